// Where annotations fall in a run's WAV file, against a sample-by-sample count of the same.
#include "EventFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {

void PrintTo(const TEventFrame& e, std::ostream* out) {
  *out << "{frame " << e.Frame << ", length " << e.Length << (e.HasDuration ? "" : " (none)")
       << ", \"" << e.Text << "\"}";
}

namespace {

// The event frames counted the long way: every sample's own moment on the clock (its record's
// start plus its place in the record), the samples an annotation covers (from its onset, up to
// but not including its end) and the positions those samples have in the sound: the frame they
// make, or the sound's end for those after its last frame up to the window's end (the first
// sample after it, or the recording's end, included) in a whole run. One that covers no sample
// is a point: the first sample from its onset on, the recording's end after the last one. An
// annotation that ends before the first record starts, or begins after the last one ends, is
// outside the recording.
std::vector<TEventFrame> CountedFrames(const TEDFAnnotationList& list, const TConversionPlan& plan,
                                       int64_t present) {
  const int32_t r = plan.SamplesPerRecord;
  const double step = list.RecordDuration / r;
  const double slack = 1e-6 * step;
  const auto moment = [&](int64_t s) {
    const auto q = static_cast<int32_t>(s / r);
    return list.RecordStart(q) + static_cast<double>(s % r) * step;
  };
  const int64_t total = int64_t{r} * list.NrDataRecords;
  const bool whole = present == plan.Frames;
  const int64_t made = plan.FirstSample + present * plan.SubSample;
  const int64_t windowEnd = plan.FirstSample + plan.SpanSamples;
  const auto position = [&](int64_t s) -> std::optional<int64_t> {
    if (s < plan.FirstSample) return std::nullopt;
    if (s < made) return (s - plan.FirstSample) / plan.SubSample;
    if (whole && s <= windowEnd) return present;
    return std::nullopt;
  };
  std::vector<TEventFrame> events;
  for (const TEDFAnnotation& a : list.Annotations) {
    const double end = a.Duration ? a.Onset + *a.Duration : a.Onset;
    if (a.Onset > list.End() + slack) continue;
    if (a.Onset < list.RecordStart(0) - slack && !(end > list.RecordStart(0))) continue;
    std::optional<int64_t> low, high, lastFrame;
    const auto touch = [&](int64_t s) {
      const std::optional<int64_t> p = position(s);
      if (!p) return;
      if (!low) low = p;
      high = p;
      if (*p < present) lastFrame = p;
    };
    bool covers = false;
    for (int64_t s = 0; s < total && end > a.Onset; ++s) {
      if (moment(s) >= a.Onset - slack && moment(s) < end - slack) {
        covers = true;
        touch(s);
      }
    }
    if (!covers) {
      int64_t s = 0;
      while (s < total && moment(s) < a.Onset - slack) ++s;
      touch(s);
    }
    if (!low) continue;
    const int64_t length = covers && *low < present ? *lastFrame - *low + 1 : 0;
    events.push_back({*low, length, a.Duration.has_value(), a.Text});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const TEventFrame& x, const TEventFrame& y) { return x.Frame < y.Frame; });
  return events;
}

// Annotations placed where mistakes show: on and between samples, before the first record, in
// each gap, across every window edge, at and after the end.
void AddTestAnnotations(TEDFAnnotationList& list, const TConversionPlan& plan) {
  const double step = list.RecordDuration / plan.SamplesPerRecord;
  const double begin = list.RecordStart(0);
  const double end = list.End();
  std::vector<TEDFAnnotation> added{
      {begin - 1, std::nullopt, "before"},
      {begin - 0.5, 1.0, "across the start"},
      {begin - 0.5, 0.5, "up to the start"},
      {begin + 3 * step, std::nullopt, "on a sample"},
      {begin + 3.5 * step, 2 * step, "between samples"},
      {begin + 7.25 * step, 0.0, "no length"},
      {end - 0.5 * step, std::nullopt, "in the last sample"},
      {end, std::nullopt, "at the end"},
      {end + 2, 1.0, "after the end"},
      {end - step, 10.0, "across the end"},
  };
  for (std::size_t i = 1; i < list.RecordRuns.size(); ++i) {
    const double gapStart =
        list.RecordStart(list.RecordRuns[i].FirstRecord - 1) + list.RecordDuration;
    const double gapEnd = list.RecordRuns[i].Start;
    added.push_back({(gapStart + gapEnd) / 2, std::nullopt, "in a gap"});
    added.push_back({gapStart - step / 3, gapEnd - gapStart, "into a gap"});
    added.push_back({(gapStart + gapEnd) / 2, gapEnd - gapStart, "out of a gap"});
  }
  // Around the window's edges, on the recording's clock.
  const int32_t r = plan.SamplesPerRecord;
  const auto momentOf = [&](int64_t s) {
    return list.RecordStart(static_cast<int32_t>(s / r)) + static_cast<double>(s % r) * step;
  };
  const int64_t last = plan.FirstSample + plan.SpanSamples - 1;
  for (const double edge : {momentOf(plan.FirstSample), momentOf(last) + step}) {
    added.push_back({edge, std::nullopt, "on an edge"});
    added.push_back({edge, step, "from an edge"});
    added.push_back({edge - 2.5 * step, 2 * step, "just before an edge"});
    added.push_back({edge - 2.5 * step, 5 * step, "across an edge"});
    added.push_back({edge - 0.4 * step, std::nullopt, "near an edge"});
    added.push_back({edge + 0.4 * step, std::nullopt, "near an edge"});
  }
  for (TEDFAnnotation& a : added) list.Annotations.push_back(a);
  std::stable_sort(
      list.Annotations.begin(), list.Annotations.end(),
      [](const TEDFAnnotation& x, const TEDFAnnotation& y) { return x.Onset < y.Onset; });
}

struct FixtureCase {
  const char* file;
  int32_t channel;           // 1-based
  const char* windowStart;   // recorded seconds; empty for all of it
  const char* windowLength;  // empty for to the end
};

TEST(EventFrames, EqualASampleBySampleCountOnRealRecordings) {
  ScopedFormatSettings settings(testing::DotSettings());
  const FixtureCase cases[] = {
      {"edfjl_test_merged_edfplusD.edf", 1, "", ""},
      {"edfjl_test_merged_edfplusD.edf", 1, "4.3", "3.5"},  // across the gap after record 6
      {"edfjl_test_merged_edfplusD.edf", 7, "6", ""},
      {"edfreaderR_edfAnnonC.edf", 2, "", ""},
      {"edfreaderR_edfAnnonC.edf", 4, "0.05", "0.8"},
      {"pyedflib_test_generator.edf", 5, "", ""},
      {"pyedflib_test_generator.edf", 5, "100.003", "250"},
      {"pyedflib_test_generator.edf", 5, "590.5", ""},
      {"wfdb_test_generator_2.edf", 2, "", ""},
      {"mnetd_subsecond_starttime.edf", 1, "", ""},  // 2560 samples: one left over with k 3
  };
  for (const FixtureCase& c : cases) {
    for (const int32_t k : {1, 3}) {
      SCOPED_TRACE(std::string(c.file) + " window " + c.windowStart + "+" + c.windowLength + " k " +
                   std::to_string(k));
      auto file = testing::OpenEdf(testing::FixturePath(c.file));
      ASSERT_TRUE(file->Valid());
      TConversionProblems problems;
      TConversionRequest request{
          .WavFileName = "/nonexistent/out.wav",
          .Channel1 = c.channel,
          .ReplayRate = 8000,
          .SubSample = k,
          .Window = ReadTimeWindowTexts(c.windowStart, c.windowLength, problems)};
      ASSERT_TRUE(problems.empty());
      const TConversionPlan plan = PlanConversion(*file, request);
      ASSERT_TRUE(plan.Problems.empty()) << ConversionProblemText(plan.Problems.front());
      TEDFAnnotationList list = ReadAnnotations(*file);
      ASSERT_EQ(list.State, TEDFAnnotationsState::Complete);
      const std::vector<TEDFAnnotation> ownAnnotations = list.Annotations;
      AddTestAnnotations(list, plan);
      const std::vector<TEventFrame> frames = EventFrames(list, plan);
      EXPECT_EQ(frames, CountedFrames(list, plan, plan.Frames));
      // The recording's own annotations are all there when the whole of it is converted, the
      // one at its very end ("Recording ends" at 600 s in a 600 s recording) at the end of the
      // sound.
      if (plan.Window.All()) {
        for (const TEDFAnnotation& a : ownAnnotations) {
          SCOPED_TRACE(a.Text);
          const auto it = std::find_if(frames.begin(), frames.end(),
                                       [&a](const TEventFrame& e) { return e.Text == a.Text; });
          ASSERT_NE(it, frames.end());
          if (a.Onset == list.End()) {
            EXPECT_EQ(it->Frame, plan.Frames);
          }
        }
      }
      // A run cut short keeps only the frames it wrote.
      const int64_t present = plan.Frames / 2;
      const std::vector<TEventFrame> cut = EventFrames(list, plan, present);
      EXPECT_EQ(cut, CountedFrames(list, plan, present));
      for (const TEventFrame& e : cut) {
        EXPECT_LT(e.Frame, present);
        EXPECT_LE(e.Frame + e.Length, present);
      }
    }
  }
}

TEST(EventFrames, GeneratedGapsMapToTheFirstSampleAfterThem) {
  // Through a plan: k = 3 from sample 4 on, 30 samples: 10 frames.
  TEDFAnnotationList list;
  list.RecordDuration = 1;
  list.NrDataRecords = 4;
  list.RecordRuns = {{0, 0.0}, {2, 100.0}};
  list.Annotations = {{0.2, std::nullopt, "before the window"},
                      {0.2, 1.0, "across the window's start"},
                      {50, std::nullopt, "in the gap"},
                      {1.5, 98.0, "into the gap"},
                      {103, std::nullopt, "after the end"}};
  TConversionPlan plan;
  plan.SamplesPerRecord = 10;
  plan.SubSample = 3;
  plan.FirstSample = 4;
  plan.SpanSamples = 30;
  plan.Frames = 10;
  std::vector<TEventFrame> frames = EventFrames(list, plan);
  // Samples 4..11 with k 3 from 4: frames 0 (4-6), 1 (7-9), 2 (10-12): 3 frames.
  ASSERT_EQ(frames.size(), 3U);
  EXPECT_EQ(frames[0].Text, "across the window's start");
  EXPECT_EQ(frames[0].Frame, 0);
  EXPECT_EQ(frames[0].Length, 3);
  EXPECT_EQ(frames[1].Text, "into the gap");  // samples 15..19: frames 3..5
  EXPECT_EQ(frames[1].Frame, 3);
  EXPECT_EQ(frames[1].Length, 3);
  EXPECT_EQ(frames[2].Text, "in the gap");
  EXPECT_EQ(frames[2].Frame, 5);
  EXPECT_EQ(frames[2].Length, 0);
}

}  // namespace
}  // namespace korvane
