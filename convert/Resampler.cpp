// Subsampling without aliasing with libsoxr.
#include "Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace korvane {

struct TResampler::TState {
  soxr_t Soxr = nullptr;
  // Each soxr_process call writes at most this many values, so Process loops until a call leaves
  // the buffer partly filled.
  std::array<double, 4096> Output{};  // soxr's output of one call
};

// Members are initialised before the factor check, so max(factor, 1) keeps this division from
// dividing by zero; 1000 inputs at factor 3 promise 333 outputs.
TResampler::TResampler(int32_t factor, int64_t inputValues)
    : m_Factor(factor),
      m_InputLeft(std::max<int64_t>(inputValues, 0)),
      m_OutputValues(m_InputLeft / std::max(factor, 1)),
      m_State(std::make_unique<TState>()) {
  if (factor < 2) throw std::invalid_argument("the resampling factor must be 2 or more");
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  // Input rate factor and output rate 1 give soxr the ratio k, for one channel of interleaved
  // doubles.
  m_State->Soxr = soxr_create(static_cast<double>(factor), 1.0, 1, &error, &io, &quality, nullptr);
  if (error != nullptr || m_State->Soxr == nullptr) {
    soxr_delete(m_State->Soxr);
    throw std::runtime_error(std::string("the resampler cannot start: ") +
                             (error != nullptr ? error : "no memory"));
  }
}

TResampler::~TResampler() { soxr_delete(m_State->Soxr); }

void TResampler::Add(const double* values, int64_t count, std::vector<double>& out) {
  // Values past the stretch's end, and negative counts, are dropped here.
  const int64_t taken = std::clamp<int64_t>(count, 0, m_InputLeft);
  if (taken == 0) return;
  m_InputLeft -= taken;
  Process(values, static_cast<size_t>(taken), out);
  if (m_InputLeft > 0) return;
  // The stretch is whole: the filter's tail, then silence should the tail fall short.
  Process(nullptr, 0, out);
  // Zeros pad only when the flushed tail gave fewer than W div k values; afterwards OutputGiven
  // equals OutputValues.
  out.insert(out.end(), static_cast<size_t>(m_OutputValues - m_Given), 0.0);
  m_Given = m_OutputValues;
}

void TResampler::Process(const double* input, size_t count, std::vector<double>& out) {
  const double gain = m_Factor;
  for (;;) {
    size_t used = 0;
    size_t made = 0;
    const soxr_error_t error =
        soxr_process(m_State->Soxr, input, count, input != nullptr ? &used : nullptr,
                     m_State->Output.data(), m_State->Output.size(), &made);
    if (error != nullptr) throw std::runtime_error(std::string("the resampler failed: ") + error);
    // Output is capped at the promised count, so any surplus soxr values are discarded.
    const auto kept = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(made), m_OutputValues - m_Given));
    for (size_t i = 0; i < kept; ++i) out.push_back(m_State->Output[i] * gain);
    m_Given += static_cast<int64_t>(kept);
    if (input != nullptr) {
      input += used;
      count -= used;
      // A full output buffer may mean soxr holds more, so input mode returns only once all input
      // is taken and a call filled less than the buffer.
      if (count == 0 && made < m_State->Output.size()) return;
    } else if (made == 0) {
      // When flushing, a call that makes nothing ends the tail.
      return;
    }
  }
}

}  // namespace korvane
