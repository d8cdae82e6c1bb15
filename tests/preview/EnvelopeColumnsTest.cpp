// Tests of the mapping from a signal's envelope to the pixel columns of its trace.
#include "EnvelopeColumns.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

// The envelope of `samples` at one sample a bucket: every range is exact.
TSignalEnvelope EnvelopeOf(const std::vector<int16_t>& samples, int32_t samplesPerRecord) {
  TSignalEnvelope envelope;
  envelope.SamplesPerRecord = samplesPerRecord;
  envelope.SampleCount = static_cast<int64_t>(samples.size());
  TEnvelopeLevel level;
  for (const int16_t s : samples) level.Buckets.push_back({s, s});
  envelope.Levels.push_back(level);
  return envelope;
}

// Samples 0, 1, 2, ...: a column's lowest and highest are its first and last sample.
std::vector<int16_t> Ramp(int count) {
  std::vector<int16_t> samples;
  for (int i = 0; i < count; ++i) samples.push_back(static_cast<int16_t>(i));
  return samples;
}

TEnvelopeColumn Col(int16_t min, int16_t max) { return TEnvelopePoint{min, max}; }

TEST(EnvelopeColumns, SamplesUnderEachColumn) {
  // 4 records of 1 s at 10 Hz, no gaps, from clock 0.
  const TSignalEnvelope envelope = EnvelopeOf(Ramp(40), 10);
  const TRecordClock timeline({{0, 0}}, 1, 4);
  struct Case {
    const char* name;
    double viewStart, viewLength;
    int width;
    std::vector<TEnvelopeColumn> columns;
  } cases[] = {
      {"a column a second", 0, 4, 4, {Col(0, 9), Col(10, 19), Col(20, 29), Col(30, 39)}},
      {"half a second from 1.5", 1.5, 1, 2, {Col(15, 19), Col(20, 24)}},
      // Narrower than a sample: each column still takes the sample under it.
      {"zoomed in past the samples", 0.2, 0.05, 2, {Col(2, 2), Col(2, 2)}},
      {"past the end", 3, 2, 4, {Col(30, 34), Col(35, 39), std::nullopt, std::nullopt}},
      {"before the start", -2, 4, 4, {std::nullopt, std::nullopt, Col(0, 9), Col(10, 19)}},
      {"no width", 0, 4, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EnvelopeColumns(envelope, timeline, 10, c.viewStart, c.viewLength, c.width),
              c.columns);
  }
}

TEST(EnvelopeColumns, GapsAreEmptyAndAColumnAcrossOneTakesBothSides) {
  // Records of 1 s at 10 Hz: records 0-1 from clock 0, records 2-3 from clock 5.
  const TSignalEnvelope envelope = EnvelopeOf(Ramp(40), 10);
  const TRecordClock timeline({{0, 0}, {2, 5}}, 1, 4);
  EXPECT_EQ(EnvelopeColumns(envelope, timeline, 10, 0, 7, 7),
            (std::vector<TEnvelopeColumn>{Col(0, 9), Col(10, 19), std::nullopt, std::nullopt,
                                          std::nullopt, Col(20, 29), Col(30, 39)}));
  // One column over the whole recording: both stretches.
  EXPECT_EQ(EnvelopeColumns(envelope, timeline, 10, 0, 7, 1),
            (std::vector<TEnvelopeColumn>{Col(0, 39)}));
  // A column from 1.5 to 5.5: the end of the first stretch and the start of the second.
  EXPECT_EQ(EnvelopeColumns(envelope, timeline, 10, 1.5, 4, 1),
            (std::vector<TEnvelopeColumn>{Col(15, 24)}));
}

TEST(EnvelopeColumns, NothingToDrawWithoutSamplesOrRecords) {
  const TRecordClock timeline({{0, 0}}, 1, 4);
  EXPECT_EQ(EnvelopeColumns(TSignalEnvelope{}, timeline, 10, 0, 4, 3),
            std::vector<TEnvelopeColumn>(3));
  EXPECT_EQ(EnvelopeColumns(EnvelopeOf(Ramp(40), 10), TRecordClock(), 10, 0, 4, 3),
            std::vector<TEnvelopeColumn>(3));
  // The timeline reaches past the samples the envelope holds (a shorter signal).
  EXPECT_EQ(EnvelopeColumns(EnvelopeOf(Ramp(15), 10), timeline, 10, 0, 4, 4),
            (std::vector<TEnvelopeColumn>{Col(0, 9), Col(10, 14), std::nullopt, std::nullopt}));
}

TEST(ColumnLine, JoinedToTheColumnBefore) {
  struct Case {
    const char* name;
    TEnvelopePoint column;
    TEnvelopeColumn previous;
    TEnvelopePoint line;
  } cases[] = {
      {"first column", {5, 9}, std::nullopt, {5, 9}},
      {"rising", {20, 30}, Col(5, 9), {9, 30}},
      {"falling", {-30, -20}, Col(5, 9), {-30, 5}},
      {"overlapping", {0, 10}, Col(5, 9), {0, 10}},
      {"flat", {7, 7}, Col(7, 7), {7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ColumnLine(c.column, c.previous), c.line);
  }
}

TEST(TraceScale, TheStretchInViewOrTheWholeRecording) {
  const TTraceScale whole{-100, 100};
  struct Case {
    const char* name;
    std::vector<TEnvelopeColumn> columns;
    TTraceScale scale;
  } cases[] = {
      {"lowest to highest of every column", {Col(-3, 4), Col(2, 9), Col(-7, 0)}, {-7, 9}},
      {"empty columns (a gap) left out", {std::nullopt, Col(5, 6), std::nullopt}, {5, 6}},
      {"a flat stretch: one unit around it", {Col(7, 7), Col(7, 7)}, {6.5, 7.5}},
      {"a flat stretch at the lowest sample", {Col(-32768, -32768)}, {-32768.5, -32767.5}},
      {"the full 16-bit range", {Col(-32768, 32767)}, {-32768, 32767}},
      {"no samples in view: the whole recording's", {std::nullopt, std::nullopt}, whole},
      {"no columns: the whole recording's", {}, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ViewScale(c.columns, whole), c.scale);
  }
  // The whole recording's scale spans the whole envelope; a quiet stretch in view is drawn
  // larger: it spans the band.
  const TSignalEnvelope envelope = EnvelopeOf(Ramp(40), 10);
  EXPECT_EQ(RangeScale(envelope.Range(0, envelope.SampleCount)), (TTraceScale{0, 39}));
  const TRecordClock timeline({{0, 0}}, 1, 4);
  EXPECT_EQ(ViewScale(EnvelopeColumns(envelope, timeline, 10, 1, 1, 5), {0, 39}),
            (TTraceScale{10, 19}));
}

}  // namespace
}  // namespace korvane
