// edf2wav --each: one WAV file per signal, each the bytes of that signal's conversion alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestEdf.h"
#include "TestSupport.h"

namespace korvane {
namespace {

using testing::ChildOutcome;
using testing::FixturePath;
using testing::ReadFileBytes;
using testing::RunEdf2Wav;
using testing::TTempDir;

std::set<std::string> FileNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Real recordings whose signals differ in rate and which hold annotation signals; the settings
// take both runs of a normalised level (the recording read twice) and the zero-phase band's.
TEST(EachCli, EveryFileIsItsSignalsConversionAlone) {
  const struct {
    const char* fixture;
    std::vector<std::string> settings;
    std::vector<int> signals;  // those --each writes: all but the annotation signals
    std::vector<std::string> names;
  } cases[] = {
      // Two annotation signals, the first of them signal 1; data at 30 kHz and 20 kHz.
      {"edfreaderR_edfAnnonC.edf",
       {"-p", "eeg"},
       {2, 4},
       {"s_2_Channel_1.wav", "s_4_Channel_2.wav"}},
      {"edfreaderR_edfAnnonC.edf", {"-p", "11025", "--normalize", "-3"}, {2, 4}, {}},
      // Five signals at five rates, 24 bits, and "BDF Annotations".
      {"pyedflib_test_generator.bdf",
       {"-p", "44100", "--bandpass", "10", "40", "--zero-phase"},
       {1, 2, 3, 4, 5},
       {}},
      {"pyedflib_test_generator.bdf",
       {"-a", "20", "-k", "3", "--resample", "--gain", "6"},
       {1, 2, 3, 4, 5},
       {}},
      // Sixteen EEG signals, each less their average: the reference's signals read with them.
      {"eeglab_test.edf",
       {"-p", "eeg", "--ref", "average"},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.settings.front() + " " + c.settings[1]);
    TTempDir dir;
    const std::filesystem::path each = dir / "each";
    std::filesystem::create_directory(each);
    const ChildOutcome run =
        RunEdf2Wav(Joined({"-q", "--each", "-j", "2", "-o", (each / "s.wav").string(),
                           FixturePath(c.fixture).string()},
                          c.settings));
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::set<std::string> names = FileNames(each);
    ASSERT_EQ(names.size(), c.signals.size());
    if (!c.names.empty()) {
      EXPECT_EQ(names, std::set<std::string>(c.names.begin(), c.names.end()));
    }
    auto name = names.begin();
    for (const int signal : c.signals) {
      SCOPED_TRACE("signal " + std::to_string(signal));
      const std::filesystem::path alone = dir / ("alone_" + std::to_string(signal) + ".wav");
      const ChildOutcome single =
          RunEdf2Wav(Joined({"-q", "-c", std::to_string(signal), "-o", alone.string(),
                             FixturePath(c.fixture).string()},
                            c.settings));
      ASSERT_EQ(single.Status, 0) << single.Err;
      std::string number = std::to_string(signal);
      number.insert(0, std::to_string(c.signals.back()).size() - number.size(), '0');
      EXPECT_TRUE(name->starts_with("s_" + number + "_")) << *name;
      EXPECT_EQ(ReadFileBytes(each / *name), ReadFileBytes(alone));
      ++name;
    }
  }
}

// A generated recording of twelve signals: two digits for every number; labels made safe.
TEST(EachCli, NamesPaddingAndTheSummary) {
  TTempDir dir;
  testing::TTestRecording recording;
  recording.Signals.clear();
  for (int i = 1; i <= 12; ++i) {
    testing::TTestSignal signal;
    signal.Label = i == 3 ? "EEG Fpz/Cz" : i == 7 ? "" : "S" + std::to_string(i);
    recording.Signals.push_back(signal);
  }
  const std::string edf = (dir / "night.edf").string();
  testing::WriteTestRecording(edf, recording);
  const ChildOutcome run = RunEdf2Wav({"--each", "-p", "44100", edf});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::set<std::string> expected{"night.edf"};
  for (int i = 1; i <= 12; ++i) {
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    expected.insert("night_" + number + "_" +
                    (i == 3   ? "EEG_Fpz_Cz"
                     : i == 7 ? "signal"
                              : "S" + std::to_string(i)) +
                    ".wav");
  }
  EXPECT_EQ(FileNames(dir.Path()), expected);
  EXPECT_NE(run.Out.find(edf + " -> " + (dir / "night_03_EEG_Fpz_Cz.wav").string() +
                         ": 44100 Hz, 12 frames\n"),
            std::string::npos)
      << run.Out;

  // -o naming a folder that is there: the files go in it, named after the input.
  std::filesystem::create_directory(dir / "out");
  const ChildOutcome into = RunEdf2Wav({"-q", "--each", "-o", (dir / "out").string(), edf});
  ASSERT_EQ(into.Status, 0) << into.Err;
  EXPECT_EQ(FileNames(dir / "out").size(), 12u);
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "night_12_S12.wav"));
}

TEST(EachCli, OverwritingCoversEveryFile) {
  TTempDir dir;
  testing::TTestRecording recording;
  recording.Signals.assign(2, testing::TTestSignal{});
  recording.Signals[0].Label = "A";
  recording.Signals[1].Label = "B";
  const std::string edf = (dir / "r.edf").string();
  testing::WriteTestRecording(edf, recording);
  testing::WriteFileBytes(dir / "r_2_B.wav", "keep");
  const ChildOutcome refused = RunEdf2Wav({"-q", "--each", edf});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err, "edf2wav: " + (dir / "r_2_B.wav").string() +
                             ": file exists (use --force to overwrite it)\n");
  // Nothing was written: not even the file that was not there.
  EXPECT_FALSE(std::filesystem::exists(dir / "r_1_A.wav"));
  EXPECT_EQ(ReadFileBytes(dir / "r_2_B.wav"), "keep");
  const ChildOutcome forced = RunEdf2Wav({"-q", "-f", "--each", edf});
  ASSERT_EQ(forced.Status, 0) << forced.Err;
  EXPECT_NE(ReadFileBytes(dir / "r_2_B.wav"), "keep");
  // Two inputs whose files would meet are refused before either is converted.
  const std::string copy = (dir / "sub" / "r.edf").string();
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::copy_file(edf, copy);
  std::filesystem::create_directory(dir / "o");
  std::filesystem::remove(dir / "r_1_A.wav");
  const ChildOutcome clash = RunEdf2Wav({"-q", "-f", "--each", edf, edf});
  EXPECT_EQ(clash.Status, 2);
  EXPECT_NE(clash.Err.find("r_1_A.wav"), std::string::npos) << clash.Err;
  EXPECT_FALSE(std::filesystem::exists(dir / "r_1_A.wav"));
}

TEST(EachCli, OptionsThatChooseSignalsAreUsageErrors) {
  TTempDir dir;
  testing::TTestRecording recording;
  const std::string edf = (dir / "r.edf").string();
  testing::WriteTestRecording(edf, recording);
  const struct {
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {{"-c", "1"}, "--each and --channel exclude each other"},
      {{"-s", "1"}, "--each and --stereo exclude each other"},
      {{"--clips"}, "--each and --clips exclude each other"},
      {{"--list"}, "--each and --list exclude each other"},
      {{"--spectrum"}, "--each and --spectrum exclude each other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ChildOutcome run = RunEdf2Wav(Joined(Joined({"--each"}, c.options), {edf}));
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
  }
  EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"r.edf"});
}

// A recording of annotations only has nothing to convert; a signal whose settings do not fit
// names itself, and nothing is written.
TEST(EachCli, NothingToConvertAndASignalThatDoesNotFit) {
  TTempDir dir;
  testing::TTestRecording recording;
  recording.Signals.assign(2, testing::TTestSignal{});
  recording.Signals[1].SamplesPerRecord = 400;
  const std::string edf = (dir / "r.edf").string();
  testing::WriteTestRecording(edf, recording);
  // A cutoff of 3 Hz fits 400 Hz, not 4 Hz, whose half is 2 Hz.
  const ChildOutcome run = RunEdf2Wav({"--each", "--highpass", "3", edf});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(run.Err.starts_with("edf2wav: " + edf + ": signal 1: ")) << run.Err;
  EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"r.edf"});

  testing::TTestRecording annotations;
  annotations.Signals[0].Label = "EDF Annotations";
  const std::string onlyAnnotations = (dir / "a.edf").string();
  testing::WriteTestRecording(onlyAnnotations, annotations);
  const ChildOutcome nothing = RunEdf2Wav({"--each", onlyAnnotations});
  EXPECT_EQ(nothing.Status, 1);
  EXPECT_EQ(nothing.Err, "edf2wav: " + onlyAnnotations +
                             ": the recording holds no signal to convert, only annotations\n");
  EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"a.edf", "r.edf"}));
}

}  // namespace
}  // namespace korvane
