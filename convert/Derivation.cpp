// Derived channels: a channel less its reference, in physical values.
#include "Derivation.h"

#include <algorithm>
#include <string_view>

#include "RecordReader.h"
#include "Recording.h"
#include "SysUtils.h"
#include "uDataFile.h"
#include "uEDFFile.h"

namespace korvane {

TDerivedValues::TDerivedValues(const TEDFFile& file, const TConversionPlan& plan)
    : m_Wide(file.FileType() == TDataFileType::BDF) {
  const struct {
    int32_t Signal;
    const TReference& Reference;
    const std::vector<int32_t>& Signals;
  } channels[] = {{plan.Channel1, plan.Reference1, plan.ReferenceSignals1},
                  {plan.Channel2, plan.Reference2, plan.ReferenceSignals2}};
  for (const auto& channel : channels) {
    if (m_Channels.size() == (plan.Stereo ? 2u : 1u)) break;
    TChannelTerms terms;
    terms.Derived = channel.Reference.On();
    terms.Signal = {IndexOf(channel.Signal), PhysicalScale(file, channel.Signal)};
    if (terms.Derived)
      for (const int32_t signal : channel.Signals)
        terms.Reference.push_back({IndexOf(signal), PhysicalScale(file, signal)});
    m_Channels.push_back(std::move(terms));
  }
  for (const int signal : m_Signals) m_SamplesPerRecord.push_back(file.Signals(signal).NrSamples());
  if (m_Wide)
    m_Read24.resize(m_Signals.size());
  else
    m_Narrow.resize(m_Signals.size());
}

namespace {

constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212 in UTF-8

TConversionPlan OneDerivedChannel(int32_t signal, const std::vector<int32_t>& reference) {
  TConversionPlan plan;
  plan.Channel1 = plan.Channel2 = signal;
  plan.Reference1 = {.Kind = TReferenceKind::Average, .Signal = 0};
  plan.ReferenceSignals1 = reference;
  return plan;
}

}  // namespace

TDerivedValues::TDerivedValues(const TEDFFile& file, int32_t signal,
                               const std::vector<int32_t>& reference)
    : TDerivedValues(file, OneDerivedChannel(signal, reference)) {}

std::string ChannelLabel(const TEDFFile& file, int32_t signal, const TReference& reference) {
  const auto label = [&file](int32_t s) { return HeaderTextUtf8(Trim(file.Signals(s).SignalLabel())); };
  switch (reference.Kind) {
    case TReferenceKind::None: break;
    case TReferenceKind::Signal: return label(signal) + " " + std::string(kMinusSign) + " " + label(reference.Signal);
    case TReferenceKind::Average: return label(signal) + " " + std::string(kMinusSign) + " average";
  }
  return label(signal);
}

size_t TDerivedValues::IndexOf(int signal) {
  const auto found = std::find(m_Signals.begin(), m_Signals.end(), signal);
  if (found != m_Signals.end()) return static_cast<size_t>(found - m_Signals.begin());
  m_Signals.push_back(signal);
  return m_Signals.size() - 1;
}

void TDerivedValues::Read(TRecordReader& reader, int32_t first, int32_t count,
                          std::span<double* const> out) {
  // Every signal of a derived channel has the channel's record length; a plain channel's
  // signal is the first channel's length too (a stereo run's signals share it).
  const size_t samples =
      static_cast<size_t>(std::max(count, 0)) * static_cast<size_t>(m_SamplesPerRecord[0]);
  const auto readInto = [&](auto& arrays) {
    using TSample = typename std::decay_t<decltype(arrays)>::value_type::value_type;
    std::vector<TSample*> targets;
    for (size_t s = 0; s < arrays.size(); ++s) {
      const size_t n =
          static_cast<size_t>(std::max(count, 0)) * static_cast<size_t>(m_SamplesPerRecord[s]);
      if (arrays[s].size() < n) arrays[s].resize(n);
      targets.push_back(arrays[s].data());
    }
    reader.Read(first, count, std::span<TSample* const>(targets));
    Make(arrays, samples, out);
  };
  if (m_Wide)
    readInto(m_Read24);
  else
    readInto(m_Narrow);
}

template <class TSample>
void TDerivedValues::Make(std::vector<std::vector<TSample>>& read, size_t samples,
                          std::span<double* const> out) {
  for (size_t c = 0; c < m_Channels.size(); ++c) {
    const TChannelTerms& terms = m_Channels[c];
    double* values = out[c];
    const TSample* own = read[terms.Signal.Index].data();
    if (!terms.Derived) {
      for (size_t i = 0; i < samples; ++i) values[i] = static_cast<double>(own[i]);
      continue;
    }
    // The reference's mean: the sum of its signals' gain x digital value, their offsets
    // added once, divided by their number.
    if (m_Sum.size() < samples) m_Sum.resize(samples);
    std::fill_n(m_Sum.begin(), samples, 0.0);
    double offsets = 0;
    for (const TTerm& term : terms.Reference) {
      const TSample* signal = read[term.Index].data();
      const double gain = term.Scale.Gain;
      for (size_t i = 0; i < samples; ++i) m_Sum[i] += gain * static_cast<double>(signal[i]);
      offsets += term.Scale.Offset;
    }
    const double n = static_cast<double>(std::max<size_t>(terms.Reference.size(), 1));
    const double gain = terms.Signal.Scale.Gain;
    const double offset = terms.Signal.Scale.Offset - offsets / n;
    for (size_t i = 0; i < samples; ++i)
      values[i] =
          (gain * static_cast<double>(own[i]) + offset - m_Sum[i] / n) * kDerivedStepsPerUnit;
  }
}

}  // namespace korvane
