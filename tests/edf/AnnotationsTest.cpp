// EDF+ annotation signals: record starts and annotations, on real recordings and on broken
// bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "uEDF.h"
#include "uEDFAnnotations.h"

namespace korvane {
namespace {

using testing::FixturePath;

// Copies the text's bytes into a vector and pads it with 0 bytes up to `size`. A longer text is
// kept whole, never cut. For example, Tal("+0^^|") is 5 bytes, and padding to 64 adds 59 zero
// bytes.
std::vector<uint8_t> Bytes(const std::string& text, std::size_t size = 0) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  if (bytes.size() < size) bytes.resize(size, 0);
  return bytes;
}

// One annotation as a case expects it. An empty `duration` means the parsed annotation must carry
// no duration at all, which is not the same as a zero duration.
struct Expected {
  double onset;
  std::optional<double> duration;
  std::string text;
};

// Compares parsed and expected annotations in order. The size assertion ends the check before
// either vector could be indexed past its end. Onsets and durations are compared with
// EXPECT_DOUBLE_EQ, which allows a few ULPs; texts must match exactly.
void ExpectAnnotations(const std::vector<TEDFAnnotation>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "annotation " << i << " " << want[i].text);
    EXPECT_DOUBLE_EQ(got[i].Onset, want[i].onset);
    // The presence of a duration is compared first. The values are compared only when both sides
    // have one, so a one-sided duration gives one failure and no empty optional is dereferenced.
    EXPECT_EQ(got[i].Duration.has_value(), want[i].duration.has_value());
    if (got[i].Duration && want[i].duration) {
      EXPECT_DOUBLE_EQ(*got[i].Duration, *want[i].duration);
    }
    EXPECT_EQ(got[i].Text, want[i].text);
  }
}

// ---- One record's bytes ------------------------------------------------------------------

// Annotation bytes written readably: "^" is the 20 byte that ends an onset or a text, "~" the
// 21 byte before a duration and "|" the 0 byte that ends a list.
std::string Tal(std::string_view notation) {
  std::string bytes;
  // Every other character passes through unchanged, including bytes above 0x7F, so UTF-8 text can
  // be written directly in a notation.
  for (const char c : notation)
    bytes += c == '^' ? '\x14' : c == '~' ? '\x15' : c == '|' ? '\0' : c;
  return bytes;
}

// One case for ParseAnnotationRecord. `timeKeeping` says the first list must hold the record's
// start. `start` is the expected start, empty when none is found, and `problems` is the number of
// problems the parse must report.
struct RecordCase {
  const char* name;
  std::string notation;  // padded with 0 bytes to 64
  bool timeKeeping;
  std::optional<double> start;
  std::vector<Expected> annotations;
  std::size_t problems;
};

TEST(AnnotationRecord, WellFormedAndBrokenBytes) {
  // U+FFFD encoded as UTF-8. In the last case each bad byte becomes one R: \xFF gives one,
  // \xC0\x80 gives two and \xED\xA0\x80 gives three, so the text is R + "A" + five R.
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  const std::optional<double> none;
  // In the broken cases the faulty list is dropped and parsing resumes at the next list. For
  // example, "+1x^A^|+2^B^|" still yields B at 2 with one problem.
  const std::vector<RecordCase> cases{
      {"time and two texts with a duration",
       "+0^^|+1.5~2^A^B^|",
       true,
       0.0,
       {{1.5, 2.0, "A"}, {1.5, 2.0, "B"}},
       0},
      {"texts in the time-keeping list",
       "+12.25^^Start^|",
       true,
       12.25,
       {{12.25, none, "Start"}},
       0},
      {"no time kept in a later signal",
       "+0.749^Test1^|",
       false,
       none,
       {{0.749, none, "Test1"}},
       0},
      {"a negative onset", "+3^^|-0.5^Before^|", true, 3.0, {{-0.5, none, "Before"}}, 0},
      {"UTF-8 kept",
       "+2^^|+2^\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80^|",
       true,
       2.0,
       {{2.0, none, "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80"}},
       0},
      {"empty texts are no annotations", "+0^^|+4^^^|", true, 0.0, {}, 0},
      {"all zeros in a later signal", "", false, none, {}, 0},
      {"all zeros where time is kept", "", true, none, {}, 1},
      {"onset without a sign", "0^^|+1^A^|", true, none, {{1.0, none, "A"}}, 1},
      {"onset that is no number", "+0^^|+1x^A^|+2^B^|", true, 0.0, {{2.0, none, "B"}}, 1},
      {"onset with two points", "+0^^|+1.2.3^A^|", true, 0.0, {}, 1},
      {"onset of a sign alone", "+0^^|+^A^|", true, 0.0, {}, 1},
      {"onset with two signs", "+0^^|+-1^A^|", true, 0.0, {}, 1},
      {"onset with an exponent", "+0^^|+1e3^A^|", true, 0.0, {}, 1},
      {"onset with a blank", "+0^^|+ 1^A^|", true, 0.0, {}, 1},
      {"onset out of range", "+0^^|+1" + std::string(400, '0') + "^A^|", true, 0.0, {}, 1},
      {"empty duration", "+0^^|+1~^A^|", true, 0.0, {}, 1},
      {"signed duration", "+0^^|+1~-2^A^|", true, 0.0, {}, 1},
      {"no 20 byte after the onset", "+0^^|+1|+2^B^|", true, 0.0, {{2.0, none, "B"}}, 1},
      {"last text not ended", "+0^^|+1^A^B|", true, 0.0, {{1.0, none, "A"}}, 1},
      {"first list keeps no time", "+3^A^|", true, none, {{3.0, none, "A"}}, 1},
      {"first list without texts", "+3^|", true, none, {}, 1},
      // Each byte of a broken, overlong or surrogate sequence is replaced on its own.
      {"not UTF-8: bytes replaced",
       "+0^^|+1^\xFF"
       "A\xC0\x80\xED\xA0\x80^|",
       true,
       0.0,
       {{1.0, none, R + "A" + R + R + R + R + R}},
       1},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each notation is padded to 64 bytes and parsed as record 7 of signal 3. The loops below
    // check that these two numbers are stamped on every annotation and every problem.
    const TEDFAnnotationRecord got =
        ParseAnnotationRecord(Bytes(Tal(c.notation), 64), c.timeKeeping, 7, 3);
    EXPECT_EQ(got.RecordStart.has_value(), c.start.has_value());
    if (got.RecordStart && c.start) {
      EXPECT_DOUBLE_EQ(*got.RecordStart, *c.start);
    }
    ExpectAnnotations(got.Annotations, c.annotations);
    EXPECT_EQ(got.Problems.size(), c.problems);
    for (const TEDFAnnotation& a : got.Annotations) {
      EXPECT_EQ(a.Record, 7);
      EXPECT_EQ(a.Signal, 3);
    }
    for (const TEDFAnnotationProblem& p : got.Problems) {
      EXPECT_EQ(p.Record, 7);
      EXPECT_FALSE(p.Reason.empty());
    }
  }
}

TEST(AnnotationRecord, BytesWithoutEndAreSkippedInOnePass) {
  // Bytes that never end a list, and a sequence cut off at the very end, are skipped clearly.
  const std::vector<uint8_t> plus(100000, '+');
  // 100000 '+' bytes contain no 0 byte, so no list ever ends. The result is a single problem at
  // offset 0 with no start, not one problem per byte.
  const TEDFAnnotationRecord unended = ParseAnnotationRecord(plus, true);
  EXPECT_FALSE(unended.RecordStart);
  EXPECT_TRUE(unended.Annotations.empty());
  ASSERT_EQ(unended.Problems.size(), 1u);
  EXPECT_EQ(unended.Problems[0].Offset, 0);

  // \xE2\x82 starts a three-byte UTF-8 sequence but lacks its last byte. Each of the two bytes
  // becomes its own U+FFFD.
  const std::vector<uint8_t> cut = Bytes(Tal("+0^^|+1^\xE2\x82^|"));
  const TEDFAnnotationRecord got = ParseAnnotationRecord(cut, true);
  ASSERT_EQ(got.Annotations.size(), 1u);
  EXPECT_EQ(got.Annotations[0].Text, "\xEF\xBF\xBD\xEF\xBF\xBD");

  // Many short lists: one annotation each, nothing lost.
  std::string many = "+0^^|";
  // Appends 5000 lists after the time-keeping one. The record is not padded, so its length is set
  // by the text alone.
  for (int i = 0; i < 5000; ++i) many.append("+").append(std::to_string(i)).append("^x^|");
  const TEDFAnnotationRecord all = ParseAnnotationRecord(Bytes(Tal(many)), true);
  EXPECT_EQ(all.Annotations.size(), 5000u);
  EXPECT_TRUE(all.Problems.empty());
}

// ---- Real recordings ---------------------------------------------------------------------

class AnnotationFixtures : public ::testing::Test {
protected:
  ScopedFormatSettings m_Settings{testing::CommaSettings()};  // onsets read the same anywhere
};

TEST_F(AnnotationFixtures, RecordingStartsAndEnds) {
  auto file = testing::OpenEdf(FixturePath("pyedflib_test_generator.edf").string());
  const TEDFAnnotationList list = ReadAnnotations(*file);
  EXPECT_EQ(list.State, TEDFAnnotationsState::Complete);
  EXPECT_EQ(list.Signals, std::vector<int>{11});
  EXPECT_FALSE(list.Discontinuous);
  // One run, from record 0 at 0 s. End() lies one record after the last record's start: 599 + 1 =
  // 600.
  EXPECT_EQ(list.RecordRuns, (std::vector<TEDFRecordRun>{{0, 0.0}}));
  EXPECT_DOUBLE_EQ(list.RecordStart(599), 599.0);
  EXPECT_DOUBLE_EQ(list.End(), 600.0);
  ExpectAnnotations(list.Annotations,
                    {{0, std::nullopt, "Recording starts"}, {600, std::nullopt, "Recording ends"}});
  // "Recording ends" has onset 600 s yet is stored in record 1, so an annotation's record number
  // does not follow from its onset.
  EXPECT_EQ(list.Annotations[1].Record, 1);
  EXPECT_EQ(list.ProblemCount, 0);
}

TEST_F(AnnotationFixtures, TwoAnnotationSignalsTheFirstKeepingTime) {
  auto file = testing::OpenEdf(FixturePath("edfreaderR_edfAnnonC.edf").string());
  // A selection of the caller's own is put back afterwards.
  for (int i = 0; i < file->SignalCount(); ++i) file->Signals(i).SetSelected(i == 3);
  const TEDFAnnotationList list = ReadAnnotations(*file);
  EXPECT_EQ(list.State, TEDFAnnotationsState::Complete);
  EXPECT_EQ(list.Signals, (std::vector<int>{0, 2}));
  // The first record starts 0.7 s after the header's start time; the rest follow it.
  EXPECT_EQ(list.RecordRuns, (std::vector<TEDFRecordRun>{{0, 0.7}}));
  // With the first record at 0.7 and RecordStart(11) = 1.8, records are 0.1 s apart: 0.7 + 11 ×
  // 0.1. That sum is not exact in doubles, hence EXPECT_NEAR.
  EXPECT_NEAR(list.RecordStart(11), 1.8, 1e-12);
  // The expected order follows onsets, not text numbers: Test8 at 1.862 comes before Test7 at
  // 1.89.
  ExpectAnnotations(list.Annotations, {{0.749, std::nullopt, "Test1"},
                                       {0.8, std::nullopt, "Test2"},
                                       {0.84, std::nullopt, "Test3"},
                                       {0.872, 0.005, "Test4"},
                                       {1.719, std::nullopt, "Test5"},
                                       {1.8, std::nullopt, "Test6"},
                                       {1.862, 0.005, "Test8"},
                                       {1.89, std::nullopt, "Test7"}});
  // Test1 comes from signal 2, the second annotation signal, whose lists keep no time.
  EXPECT_EQ(list.Annotations[0].Signal, 2);
  EXPECT_EQ(list.Annotations[4].Record, 10);
  EXPECT_EQ(list.ProblemCount, 0);
  for (int i = 0; i < file->SignalCount(); ++i) EXPECT_EQ(file->Signals(i).Selected(), i == 3);
  EXPECT_EQ(file->Signals(3).BufferOffset(), 0);
}

TEST_F(AnnotationFixtures, DiscontinuousRecordingHasAGap) {
  auto file = testing::OpenEdf(FixturePath("edfjl_test_merged_edfplusD.edf").string());
  const TEDFAnnotationList list = ReadAnnotations(*file);
  EXPECT_EQ(list.State, TEDFAnnotationsState::Complete);
  EXPECT_TRUE(list.Discontinuous);
  EXPECT_EQ(list.Signals, std::vector<int>{139});
  // Two runs: records 0 to 5 from 0 s, then a new run from record 6 at 43200 s. So RecordStart(11)
  // = 43200 + (11 − 6) × 1 = 43205, and End() is 43206.
  EXPECT_EQ(list.RecordRuns, (std::vector<TEDFRecordRun>{{0, 0.0}, {6, 43200.0}}));
  EXPECT_DOUBLE_EQ(list.RecordStart(5), 5.0);
  EXPECT_DOUBLE_EQ(list.RecordStart(11), 43205.0);
  EXPECT_DOUBLE_EQ(list.End(), 43206.0);
  EXPECT_TRUE(list.Annotations.empty());
  EXPECT_EQ(list.ProblemCount, 0);
}

TEST_F(AnnotationFixtures, ExampleRecordingMarksTheBlinks) {
  auto file = testing::OpenEdf(KORVANE_EXAMPLE_EDF);
  const TEDFAnnotationList list = ReadAnnotations(*file);
  EXPECT_EQ(list.State, TEDFAnnotationsState::Complete);
  EXPECT_EQ(list.Signals, std::vector<int>{8});
  EXPECT_EQ(list.RecordRuns, (std::vector<TEDFRecordRun>{{0, 0.0}}));
  ExpectAnnotations(list.Annotations,
                    {{12.5, std::nullopt, "Eye blink"}, {41.2, std::nullopt, "Eye blink"}});
  // The blink at 41.2 s sits in record 41, matching one-second records that start at 0.
  EXPECT_EQ(list.Annotations[1].Record, 41);
  EXPECT_EQ(list.ProblemCount, 0);
}

TEST_F(AnnotationFixtures, AnnotationOnlyFileWithoutRecordDuration) {
  // The hypnogram declares a record duration of 0, which the engine refuses: nothing is
  // read through it. Its one record still parses: 154 sleep stages covering 24 hours.
  const std::string path = FixturePath("edfio_SC4001EC-Hypnogram.edf").string();
  auto file = testing::OpenEdf(path);
  // The header is refused, so ReadAnnotations reports NotValid and yields nothing. The record is
  // then parsed straight from the file's bytes.
  ASSERT_FALSE(file->Valid());
  const TEDFAnnotationList list = ReadAnnotations(*file);
  EXPECT_EQ(list.State, TEDFAnnotationsState::NotValid);
  EXPECT_TRUE(list.Annotations.empty());

  const std::string bytes = testing::ReadFileBytes(path);
  // 512 header bytes (256 plus 256 for the one signal) followed by one record of 2054 two-byte
  // samples.
  ASSERT_EQ(bytes.size(), 512u + 2 * 2054u);
  const std::vector<uint8_t> record(bytes.begin() + 512, bytes.end());
  const TEDFAnnotationRecord got = ParseAnnotationRecord(record, true);
  // Comparing the optional with 0.0 checks both that a start exists and its value.
  EXPECT_EQ(got.RecordStart, 0.0);
  EXPECT_TRUE(got.Problems.empty());
  ASSERT_EQ(got.Annotations.size(), 154u);
  double covered = 0;
  // value_or(-1e9) makes any annotation without a duration wreck the total. The 86400 check
  // therefore also shows that every stage has a duration.
  for (const TEDFAnnotation& a : got.Annotations) covered += a.Duration.value_or(-1e9);
  EXPECT_DOUBLE_EQ(covered, 86400.0);
  ExpectAnnotations({got.Annotations.front(), got.Annotations.back()},
                    {{0, 30630.0, "Sleep stage W"}, {79500, 6900.0, "Sleep stage ?"}});
}

TEST_F(AnnotationFixtures, RecordingWithoutAnnotationSignals) {
  auto file = testing::OpenEdf(FixturePath("eeglab_test.edf").string());
  const TEDFAnnotationList list = ReadAnnotations(*file);
  EXPECT_EQ(list.State, TEDFAnnotationsState::Complete);
  EXPECT_TRUE(list.Signals.empty());
  EXPECT_EQ(list.RecordRuns, (std::vector<TEDFRecordRun>{{0, 0.0}}));
  EXPECT_DOUBLE_EQ(list.End(), 60.0);
  EXPECT_FALSE(file->Signals(0).BufferOffset() < 0);  // the selection was not touched
}

// ---- Record starts of generated recordings -----------------------------------------------

// A recording of one 10-sample signal and an annotation signal of 16 samples (32 bytes),
// whose bytes per record are given in the notation of Tal.
std::filesystem::path WriteAnnotated(const testing::TTempDir& dir, const std::string& reserved,
                                     const std::vector<std::string>& records) {
  // Signal 0 has 10 samples and the annotation signal has 16 samples, which is 32 bytes.
  testing::TTestEdfFile edf({10, 16}, static_cast<int>(records.size()));
  // An empty Reserved field gives a plain EDF file. "EDF+C" and "EDF+D" mark continuous and
  // discontinuous files.
  edf.Set(efReserved, reserved);
  edf.SetSignal(1, esfSignalLabel, "EDF Annotations");
  std::string bytes = edf.HeaderBytes();
  for (const std::string& text : records) {
    // Signal 0's 10 two-byte samples are filled with 0x01 bytes; no test here checks their values.
    bytes += std::string(20, '\x01');
    std::string annotation = Tal(text);
    // resize pads with 0 bytes and cuts anything longer than 32. An empty notation therefore gives
    // an all-zero annotation area, which the missing-time case uses.
    annotation.resize(32, '\0');
    bytes += annotation;
  }
  const auto path = dir / "annotated.edf";
  testing::WriteFileBytes(path, bytes);
  return path;
}

TEST(AnnotationRecordStarts, GapsOverlapsAndMissingTimes) {
  struct Case {
    const char* name;
    std::string reserved;
    std::vector<std::string> records;
    std::vector<TEDFRecordRun> runs;
    int64_t problems;
  };
  // The continuous case shows records 1 s apart. A record that starts exactly one second after the
  // one before it continues the run. In the overlap case, 5.5 lies before 5 + 1, so it is reported
  // without starting a run. In the missing-time case, record 1 has no start and record 2 at 9 s
  // opens a new run. In the broken-time case, record 2 at 2 s still fits the run from 0.
  const std::vector<Case> cases{
      {"continuous", "EDF+C", {"+0^^|", "+1^^|", "+2^^|"}, {{0, 0}}, 0},
      {"late first record", "EDF+C", {"+5.5^^|", "+6.5^^|"}, {{0, 5.5}}, 0},
      {"a gap in EDF+D", "EDF+D", {"+0^^|", "+10^^|", "+11^^|"}, {{0, 0}, {1, 10}}, 0},
      {"a gap in EDF+C is reported", "EDF+C", {"+0^^|", "+10^^|"}, {{0, 0}}, 1},
      {"an overlap in EDF+D is reported",
       "EDF+D",
       {"+0^^|", "+5^^|", "+5.5^^|"},
       {{0, 0}, {1, 5}},
       1},
      {"a missing time is reported", "EDF+D", {"+0^^|", "", "+9^^|"}, {{0, 0}, {2, 9}}, 1},
      {"a broken time is reported", "EDF+D", {"+0^^|", "+x^^|", "+2^^|"}, {{0, 0}}, 1},
      {"plain EDF", "", {"+0^^|", "+1^^|"}, {{0, 0}}, 0},
  };
  ScopedFormatSettings settings(testing::DotSettings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh temporary directory, so every file is written anew.
    testing::TTempDir dir;
    auto file = testing::OpenEdf(WriteAnnotated(dir, c.reserved, c.records).string());
    ASSERT_TRUE(file->Valid());
    const TEDFAnnotationList list = ReadAnnotations(*file);
    EXPECT_EQ(list.RecordRuns, c.runs);
    EXPECT_EQ(list.ProblemCount, c.problems);
  }
}

TEST(AnnotationRecordStarts, CancelProgressAndManyProblems) {
  ScopedFormatSettings settings(testing::DotSettings());
  testing::TTempDir dir;
  // Every record's annotation bytes are broken: the problems kept are capped, all counted.
  const std::vector<std::string> records(300, std::string(32, '?'));
  auto file = testing::OpenEdf(WriteAnnotated(dir, "EDF+C", records).string());
  int32_t last = 0;
  const TEDFAnnotationList list =
      ReadAnnotations(*file, nullptr, [&last](int32_t done, int32_t total) {
        EXPECT_EQ(total, 300);
        EXPECT_GT(done, last);
        last = done;
      });
  EXPECT_EQ(last, 300);
  EXPECT_EQ(list.State, TEDFAnnotationsState::Complete);
  EXPECT_EQ(list.ProblemCount, 300);
  EXPECT_EQ(list.Problems.size(), TEDFAnnotationList::kMaxProblems);
  EXPECT_EQ(list.RecordRuns, (std::vector<TEDFRecordRun>{{0, 0.0}}));

  // The flag is already set when the read begins, so the result reports Cancelled.
  std::atomic<bool> cancel{true};
  const TEDFAnnotationList cancelled = ReadAnnotations(*file, &cancel);
  EXPECT_EQ(cancelled.State, TEDFAnnotationsState::Cancelled);
}

}  // namespace
}  // namespace korvane
