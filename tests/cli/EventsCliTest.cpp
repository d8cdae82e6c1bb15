// edf2wav's annotation options: --markers, --labels and --clips with --pad and --clip-length.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "TestAnnotated.h"
#include "TestSupport.h"
#include "WaveReader.h"

namespace korvane {
namespace {

using testing::ChildOutcome;
using testing::ReadFileBytes;
using testing::RunEdf2Wav;
using testing::TTempDir;

// A recording of 100-sample records of 1 s in two runs (0..4 s and 10..13 s) with events.
std::string WriteRecording(const TTempDir& dir) {
  testing::AnnotatedRecording rec;
  rec.SamplesPerRecord = 100;
  rec.RecordStarts = {0, 1, 2, 3, 10, 11, 12};
  rec.Annotations = {{{0.5, 1.0, "Spindle"}},
                     {{2.25, std::nullopt, "a/b: Arousal"}},
                     {{6, std::nullopt, "spindle in the gap"}},
                     {},
                     {{11.5, 0.5, "late spindle"}}};
  return testing::WriteAnnotatedRecording(dir / "night.edf", rec);
}

TEST(EventsCli, MarkersAndALabelTrack) {
  TTempDir dir;
  const std::string edf = WriteRecording(dir);
  // -p 44100 converts 100 Hz at 441 times its speed: 44100 Hz, k 1.
  const ChildOutcome run = RunEdf2Wav({"-q", "-p", "44100", "--markers", "--labels", edf});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TWaveSound sound = ReadWaveFile((dir / "night.wav").string());
  EXPECT_EQ(sound.Frames(), 700);
  EXPECT_EQ(sound.Markers, (std::vector<TWaveMarker>{{50, 100, "Spindle"},
                                                     {225, std::nullopt, "a/b: Arousal"},
                                                     {400, std::nullopt, "spindle in the gap"},
                                                     {550, 50, "late spindle"}}));
  EXPECT_EQ(ReadFileBytes(dir / "night.labels.txt"),
            "0.001134\t0.003401\tSpindle\n"
            "0.005102\t0.005102\ta/b: Arousal\n"
            "0.009070\t0.009070\tspindle in the gap\n"
            "0.012472\t0.013605\tlate spindle\n");
  // Without --force neither file is overwritten; without the options the bytes are as ever.
  const ChildOutcome again =
      RunEdf2Wav({"-q", "-p", "44100", "--labels", "-o", (dir / "other.wav").string(), edf});
  EXPECT_EQ(again.Status, 0) << again.Err;
  const ChildOutcome exists = RunEdf2Wav({"-q", "-p", "44100", "--labels", edf});
  EXPECT_EQ(exists.Status, 1);
  EXPECT_NE(exists.Err.find("file exists"), std::string::npos) << exists.Err;
  const ChildOutcome plain =
      RunEdf2Wav({"-q", "-p", "44100", "-o", (dir / "plain.wav").string(), edf});
  ASSERT_EQ(plain.Status, 0) << plain.Err;
  EXPECT_EQ(ReadFileBytes(dir / "plain.wav"), ReadFileBytes(dir / "other.wav"));
}

TEST(EventsCli, ClipsEqualTheirTimeWindowsInParallel) {
  TTempDir dir;
  const std::string edf = WriteRecording(dir);
  const ChildOutcome run = RunEdf2Wav(
      {"-p", "44100", "-j", "2", "--clips=SPINDLE", "--pad", "0.2", "--clip-length", "1", edf});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // Spindle 0.3..1.7 s; the one in the gap 5.8..7.2 s holds no sample; the late one
  // 11.3..12.2 s is recorded 5.3 s for 0.9 s.
  EXPECT_EQ(run.Out, edf + " -> " + (dir / "night_001_Spindle.wav").string() +
                         ": 140 frames from 0:00:00.300 for 0:00:01.400\n" + edf + " -> " +
                         (dir / "night_003_late_spindle.wav").string() +
                         ": 90 frames from 0:00:05.300 for 0:00:00.900\n");
  const struct {
    const char* name;
    const char* start;
    const char* length;
  } clips[] = {{"night_001_Spindle.wav", "0.3", "1.4"},
               {"night_003_late_spindle.wav", "5.3", "0.9"}};
  for (const auto& c : clips) {
    SCOPED_TRACE(c.name);
    const std::string window = (dir / "window.wav").string();
    const ChildOutcome w = RunEdf2Wav(
        {"-q", "-f", "-p", "44100", "--start", c.start, "--length", c.length, "-o", window, edf});
    ASSERT_EQ(w.Status, 0) << w.Err;
    EXPECT_EQ(ReadFileBytes(dir / c.name), ReadFileBytes(window));
  }
  // The overwrite rule holds for each clip.
  const ChildOutcome again = RunEdf2Wav({"-q", "-p", "44100", "--clips=spindle", edf});
  EXPECT_EQ(again.Status, 1);
  EXPECT_NE(again.Err.find("night_001_Spindle.wav: file exists"), std::string::npos) << again.Err;
  // All annotations without a text: "a/b: Arousal" named safely.
  // A text given with "=" is the text, even one that names the recording.
  const ChildOutcome named = RunEdf2Wav({"-q", "-p", "44100", "--clips=" + edf, edf});
  EXPECT_EQ(named.Status, 0) << named.Err;
  EXPECT_EQ(named.Err,
            "edf2wav: " + edf + ": warning: no annotation holding \"" + edf + "\" makes a clip\n");
  const ChildOutcome all = RunEdf2Wav({"-q", "-f", "-p", "44100", "--clips", edf});
  ASSERT_EQ(all.Status, 0) << all.Err;
  EXPECT_TRUE(std::filesystem::exists(dir / "night_002_a_b_Arousal.wav"));
}

TEST(EventsCli, AnnotationsOutsideTheRecordingAreListedAndCounted) {
  // Records of 1 s from 1 s to 4 s; the recording's end is marked, what lies before its start
  // or after its end is not.
  TTempDir dir;
  testing::AnnotatedRecording rec;
  rec.SamplesPerRecord = 100;
  rec.RecordStarts = {1, 2, 3};
  rec.Annotations = {{{0.5, std::nullopt, "before"}, {0.2, 0.5, "ends before"}},
                     {{0.5, 1.0, "across the start"}, {4, std::nullopt, "at the end"}},
                     {{4.5, std::nullopt, "after"}}};
  const std::string edf = testing::WriteAnnotatedRecording(dir / "edges.edf", rec);

  const ChildOutcome run =
      RunEdf2Wav({"-p", "44100", "--no-highpass", "--markers", "--labels", edf});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find(" 300 frames (subsample factor 1, no filter)\n" + edf +
                         ": 3 annotations outside the recording left out\n"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(
      ReadWaveFile((dir / "edges.wav").string()).Markers,
      (std::vector<TWaveMarker>{{0, 50, "across the start"}, {300, std::nullopt, "at the end"}}));
  EXPECT_EQ(ReadFileBytes(dir / "edges.labels.txt"),
            "0.000000\t0.001134\tacross the start\n"
            "0.006803\t0.006803\tat the end\n");

  // Clips of those inside only, numbered among them; the one at the end is its pad before it.
  const ChildOutcome clips = RunEdf2Wav({"-p", "44100", "--clips", "--pad", "0.5", edf});
  ASSERT_EQ(clips.Status, 0) << clips.Err;
  EXPECT_EQ(clips.Out, edf + " -> " + (dir / "edges_001_across_the_start.wav").string() +
                           ": 100 frames from 0:00:00 for 0:00:01\n" + edf + " -> " +
                           (dir / "edges_002_at_the_end.wav").string() +
                           ": 50 frames from 0:00:02.500 for 0:00:00.500\n" + edf +
                           ": 3 annotations outside the recording left out\n");

  const ChildOutcome list = RunEdf2Wav({"--list", edf});
  ASSERT_EQ(list.Status, 0) << list.Err;
  EXPECT_NE(list.Out.find("Outside           3 before the first record starts or after the last "
                          "one ends (left out of markers, labels and clips)\n"),
            std::string::npos)
      << list.Out;
  for (const char* row :
       {"  Outside  Text\n", "-  before   before\n", "0.5  before   ends before\n",
        "1           across the start\n", "-  after    after\n"})
    EXPECT_NE(list.Out.find(row), std::string::npos) << row << "\n" << list.Out;
  const nlohmann::json json =
      nlohmann::json::parse(RunEdf2Wav({"--list", "--json", edf}).Out)["annotations"];
  EXPECT_EQ(json["outside_count"], 3);
  std::vector<bool> outside;
  for (const auto& item : json["items"]) outside.push_back(item["outside"]);
  EXPECT_EQ(outside, (std::vector<bool>{true, true, false, false, true}));
}

// Two recordings whose clips (and their label tracks) have one name: a.edf's first event
// "x_001_y" and a_001_x.edf's first event "y" both make a_001_x_001_y.wav. Nothing is written,
// whatever the jobs and --force.
TEST(EventsCli, ClipsOfTwoInputsWithOneNameAreRefusedBeforeAnyIsWritten) {
  TTempDir dir;
  const auto write = [&dir](const char* name, const char* text) {
    testing::AnnotatedRecording rec;
    rec.SamplesPerRecord = 100;
    rec.RecordStarts = {0, 1, 2};
    rec.Annotations = {{{0.5, 1.0, text}}, {}, {}};
    return testing::WriteAnnotatedRecording(dir / name, rec);
  };
  const std::string a = write("a.edf", "x_001_y");
  const std::string b = write("a_001_x.edf", "y");
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--clips"},
                                                  {"--clips", "--labels", "-f"},
                                                  {"--clips=Y", "-j", "2"},
                                                  {"--clips", "-f", "-j", "2", "--labels"}}) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"-p", "44100", a, b});
    const ChildOutcome run = RunEdf2Wav(arguments);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "edf2wav: " + a + " and " + b + " would both write " +
                           (dir / "a_001_x_001_y.wav").string() + " (see edf2wav --help)\n");
    EXPECT_EQ(run.Out, "");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      ++files;
    EXPECT_EQ(files, 2u);  // the recordings only
  }
  // One at a time they convert.
  EXPECT_EQ(RunEdf2Wav({"-q", "--clips", "--labels", "-p", "44100", a}).Status, 0);
  EXPECT_EQ(RunEdf2Wav({"-q", "--clips", "-p", "44100", b}).Status, 1);  // the file exists
}

TEST(EventsCli, UsageErrors) {
  TTempDir dir;
  const std::string edf = WriteRecording(dir);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--pad", "1", edf},
                                                    {"--clip-length", "1", edf},
                                                    {"--clips", "--start", "1", edf},
                                                    {"--clips", "--pad", "-1", edf},
                                                    {"--clips=Spindle", "--length", "1", edf},
                                                    {"--clips=Spindle", "--spectrum", edf}}) {
    const ChildOutcome run = RunEdf2Wav(arguments);
    EXPECT_EQ(run.Status, 2) << arguments[0] << ": " << run.Err;
  }
}

}  // namespace
}  // namespace korvane
