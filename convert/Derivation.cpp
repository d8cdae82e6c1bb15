// Derived channels: a channel less its reference, in physical values.
#include "Derivation.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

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
      for (const int32_t signal : channel.Signals) {
        const TTerm term{IndexOf(signal), PhysicalScale(file, signal)};
        terms.Reference.push_back(term);
        terms.ReferenceOffsets += term.Scale.Offset;
        auto group =
            std::find_if(terms.Groups.begin(), terms.Groups.end(),
                         [&term](const TGainGroup& g) { return g.Gain == term.Scale.Gain; });
        if (group == terms.Groups.end())
          group = terms.Groups.insert(terms.Groups.end(), TGainGroup{term.Scale.Gain, {}});
        group->Indices.push_back(term.Index);
      }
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
  const auto label = [&file](int32_t s) {
    return HeaderTextUtf8(Trim(file.Signals(s).SignalLabel()));
  };
  switch (reference.Kind) {
    case TReferenceKind::None: break;
    case TReferenceKind::Signal:
      return label(signal) + " " + std::string(kMinusSign) + " " + label(reference.Signal);
    case TReferenceKind::Average: return label(signal) + " " + std::string(kMinusSign) + " average";
  }
  return label(signal);
}

namespace {

// to[i] += from[i], eight at a time: a loop of a fixed length the compiler makes vector
// instructions of, whatever it does with the loops around it.
template <class TWhole, class TSample>
void AddWhole(TWhole* to, const TSample* from, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8)
    for (size_t k = 0; k < 8; ++k) to[i + k] += from[i + k];
  for (; i < count; ++i) to[i] += from[i];
}

}  // namespace

size_t TDerivedValues::IndexOf(int signal) {
  const auto found = std::find(m_Signals.begin(), m_Signals.end(), signal);
  if (found != m_Signals.end()) return static_cast<size_t>(found - m_Signals.begin());
  m_Signals.push_back(signal);
  return m_Signals.size() - 1;
}

void TDerivedValues::Read(TRecordSource& reader, int32_t first, int32_t count,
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
    // The reference's mean: the sum of its signals' physical values, divided by their number.
    // Signals of one gain are added as whole numbers first, then scaled once; their offsets
    // are added once. The sums are made a block at a time, small enough to stay in the
    // processor's nearest cache while every signal adds to it.
    using TWhole = std::conditional_t<sizeof(TSample) == 2, int32_t, int64_t>;
    constexpr size_t kBlock = 2048;
    TWhole whole[kBlock];
    if (m_Sum.size() < kBlock) m_Sum.resize(kBlock);
    const double n = static_cast<double>(std::max<size_t>(terms.Reference.size(), 1));
    const double gain = terms.Signal.Scale.Gain;
    const double offset = terms.Signal.Scale.Offset - terms.ReferenceOffsets / n;
    double* sum = m_Sum.data();
    for (size_t from = 0; from < samples; from += kBlock) {
      const size_t count = std::min(kBlock, samples - from);
      std::fill_n(sum, count, 0.0);
      for (const TGainGroup& group : terms.Groups) {
        std::fill_n(whole, count, TWhole{0});
        for (const size_t index : group.Indices) {
          AddWhole(whole, read[index].data() + from, count);
        }
        for (size_t i = 0; i < count; ++i) sum[i] += group.Gain * static_cast<double>(whole[i]);
      }
      for (size_t i = 0; i < count; ++i)
        values[from + i] = (gain * static_cast<double>(own[from + i]) + offset - sum[i] / n) *
                           kDerivedStepsPerUnit;
    }
  }
}

}  // namespace korvane
