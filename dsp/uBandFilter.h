// The filters for listening: Butterworth low-pass and band-pass designs and notches as
// second-order sections, the sections run causally, and run forward and backward (zero-phase)
// over a whole stretch.
#pragma once

#include <array>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {

// One second-order section: b0 b1 b2 a0 a1 a2, a0 being 1.
using TSosSection = std::array<double, 6>;
// A cascade of sections, the first applied first.
using TSos = std::vector<TSosSection>;

// The quality factor of a notch.
inline constexpr double kNotchQuality = 30;
// The Butterworth orders a design takes.
inline constexpr int32_t kMinBandOrder = 1;
inline constexpr int32_t kMaxBandOrder = 8;

// The digital Butterworth low-pass of `order` (1..8) with its -3 dB point at `cutoff` Hz, for
// the sampling frequency `fs`: the analog prototype's poles, moved to the cutoff prewarped,
// the bilinear transform, and the poles and zeros paired into sections nearest first, the
// poles nearest the unit circle in the last section and the gain in the first.
// 0 < cutoff < fs / 2.
TSos ButterworthLowPass(int32_t order, double cutoff, double fs);
// The band-pass of `order` (2 x order poles, `order` sections) between the -3 dB points `low`
// and `high` Hz: 0 < low < high < fs / 2.
TSos ButterworthBandPass(int32_t order, double low, double high, double fs);
// A notch at `frequency` Hz of quality factor `quality` (its -3 dB width frequency / quality):
// one section. 0 < frequency < fs / 2.
TSosSection NotchSection(double frequency, double quality, double fs);

// The samples a zero-phase run adds at each end of a stretch: three times the taps of the
// cascade (2 per section and 1), less the sections whose b2 and a2 are both 0.
int32_t SosPadLength(const TSos& sos);

// The cascade run causally in direct form II transposed, in double precision. The state lasts
// between Filter calls.
class TSosFilter {
public:
  explicit TSosFilter(TSos sos);

  const TSos& Sos() const { return m_Sos; }
  // At rest: as after zeros forever.
  void Reset();
  // As after `value` forever: each section's steady state for a constant input.
  void SetSteadyState(double value);
  // Filters `count` values in place.
  void Filter(double* values, int64_t count);
  // Filters `count` values in place, from the last to the first.
  void FilterBackward(float* values, int64_t count);
  // The sections' states (two values each), and setting them.
  const std::vector<std::array<double, 2>>& State() const { return m_State; }
  void SetState(const std::vector<std::array<double, 2>>& state) { m_State = state; }
  // Adds to values[count - 1], values[count - 2] .. values[0] the cascade's response to no
  // input from its state, leaving the state as after them; stops early, its state then set to
  // rest, once every state value has fallen below 1e-13 of the largest it began with.
  void AddFreeResponseBackward(float* values, int64_t count);

private:
  TSos m_Sos;
  std::vector<std::array<double, 2>> m_State;
  std::vector<std::array<double, 2>> m_SteadyState;  // per unit of a constant input
};

// A cascade run forward and backward over a stretch, so that nothing moves in time: the
// stretch extended at each end by SosPadLength samples mirrored about its end sample (odd
// extension; at most the stretch's samples less one), each pass started in the steady state
// of its first value. The forward pass goes as the values come (Add), one float a value of
// the stretch and its extensions kept. The backward pass needs the state the values after a
// value leave, so it cannot go before the last value has come; but the cascade is linear: the
// backward pass over a chunk of the store is its pass started at rest plus the cascade's
// response, with no input, to the state it really starts in. So each chunk is run backward at
// rest as soon as the forward pass has filled it (while the next values are read), and Finish
// runs the stretch's last part backward from its steady state and then, chunk by chunk
// towards the start, adds the response to the state the chunk after it left, for as long as
// that response is not yet negligible (a few thousand values for most bands, the whole chunk
// for the slowest).
class TZeroPhaseFilter {
public:
  // The values of a chunk run backward at rest while the forward pass goes on.
  static constexpr int64_t kDefaultChunk = int64_t{1} << 16;

  // How the chunks' backward passes run: on the thread that adds the values, or on a thread of
  // their own (the same values either way).
  enum class TChunks { OnTheCaller, OnAThread };

  // For a stretch of `count` values. Allocates the store at once (4 bytes a value).
  TZeroPhaseFilter(TSos sos, int64_t count, int64_t chunk = kDefaultChunk,
                   TChunks chunks = TChunks::OnTheCaller);
  ~TZeroPhaseFilter();
  TZeroPhaseFilter(const TZeroPhaseFilter&) = delete;
  TZeroPhaseFilter& operator=(const TZeroPhaseFilter&) = delete;

  // The next `n` values of the stretch, in order.
  void Add(const double* values, int64_t n);
  // After the stretch's last value: the rest of the backward pass.
  void Finish();
  // The result for the stretch's values, in order (after Finish).
  const float* Values() const { return m_Store.get() + m_Edge; }
  int64_t Count() const { return m_Count; }

private:
  void Start();
  void Stored(int64_t n);
  // Runs chunk `chunk` backward at rest and keeps the state it ends in.
  void RunChunk(int64_t chunk);
  void RunChunks();
  // Waits until every chunk handed over has run (and stops the thread).
  void JoinChunks();

  TSosFilter m_Filter;
  TSosFilter m_Backward;  // the chunks' backward passes at rest
  int64_t m_Count;
  int64_t m_Edge;
  int64_t m_Chunk;
  // Left uninitialised: the forward pass writes each value before the backward pass reads it,
  // and no page is touched before its values come.
  std::unique_ptr<float[]> m_Store;
  int64_t m_Stored = 0;         // values of the store written by the forward pass
  std::vector<double> m_Block;  // the values of an Add being filtered
  std::vector<double> m_Head;   // the first Edge + 1 values, until the pass starts
  std::vector<double> m_Tail;   // the last Edge + 1 values so far (a ring)
  int64_t m_Added = 0;
  bool m_Started = false;
  // The state each chunk run backward at rest ended in, chunk 0 (the store's first) first.
  std::vector<std::vector<std::array<double, 2>>> m_ChunkEnds;
  int64_t m_ChunksFilled = 0;  // chunks the forward pass has filled (handed over)
  // With a thread for the chunks: it runs them in order as they are handed over.
  std::thread m_ChunkThread;
  std::mutex m_ChunkMutex;
  std::condition_variable m_ChunkWake;
  int64_t m_ChunksHanded = 0;  // under m_ChunkMutex
  bool m_ChunksEnd = false;    // under m_ChunkMutex: no more will come
};

}  // namespace korvane
