// Tests of the edf2wav command, run as a program on real recordings and small generated ones.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Conversion.h"
#include "ConversionTexts.h"
#include "FileStream.h"
#include "FixtureHeaders.h"
#include "FormatSettings.h"
#include "ReplayFrequency.h"
#include "Sha256.h"
#include "SysUtils.h"
#include "TestConvert.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "uEDFFile.h"
#include "uWav.h"

namespace korvane {
namespace {

using testing::ChildOutcome;
using testing::FixtureHeaders;
using testing::FixturePath;
using testing::ReadFileBytes;
using testing::ReadWav;
using testing::RunEdf2Wav;
using testing::Sha256Hex;
using testing::StopChild;
using testing::TTempDir;
using testing::TTestRecording;
using testing::TTestSignal;
using testing::TWavContents;
using testing::WavConsistent;
using testing::WriteTestRecording;

// Counts newline characters, so a message that ends in a single newline counts as one line. The
// tests use it to check that each error or summary takes the number of lines they expect.
size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Recordings that open valid (lenient), and those that do not.
const char* const ValidFixtures[] = {
    "pyedflib_test_generator.edf",
    "eeglab_test.edf",
    "edfio_short_psg.edf",
    "mnepy_test_uneven_samp.edf",
    "edfreaderR_edfAnnonC.edf",
    "alvw_edfdata.edf",
    "bids_emg_bipolar_1sig.edf",
    "resmed_20260111_210649_PLD.edf",
    "edfjl_test_merged_edfplusD.edf",
    "resmed_20260208_043817_BRP_norecords.edf",
    "wfdb_test_generator_2.edf",
    "mnetd_subsecond_starttime.edf",
};
// Each of these must be refused under the default lenient checks; the refusal test expects exit
// status 1, a one-line reason and no output file for every entry.
const char* const InvalidFixtures[] = {
    "edfio_SC4001EC-Hypnogram.edf",
    "bids_cofitage_eeg_truncated.edf",
    "eyelink_not_european_edf.edf",
};

// Converts one signal unfiltered at 44100 Hz and compares the sample data with the
// published hash of that signal.
void ExpectSignalHashes(const std::string& fixture, const nlohmann::json& signals, size_t count,
                        const TTempDir& dir) {
  // i counts from zero, while -c takes the signal number counted from one, hence i + 1 in the
  // trace, in the argument and in the warning text.
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(fixture + ", signal " + std::to_string(i + 1));
    // Every signal of every fixture writes to this one path; -f lets each run replace the file
    // left by the one before.
    const std::filesystem::path wav = dir / "out.wav";
    // --no-highpass and the fixed 44100 Hz preset leave the samples comparable with the published
    // hash, -q keeps standard output empty, and -c picks the single signal to convert.
    const ChildOutcome run =
        RunEdf2Wav({"--no-highpass", "-p", "44100", "-q", "-f", "-c", std::to_string(i + 1), "-o",
                    wav.string(), FixturePath(fixture).string()});
    // An ASSERT here returns from ExpectSignalHashes, so the remaining signals of this fixture are
    // skipped once one conversion fails.
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
    const TWavContents contents = ReadWav(wav);
    // An annotation signal converts too, after a warning that it holds text; a recording
    // without data records converts with a warning.
    const std::string warning = "edf2wav: " + FixturePath(fixture).string() + ": warning: ";
    // The expected standard error starts empty and only gains the warnings the two checks below
    // call for, so an unexpected warning or a missing one fails the comparison.
    std::string warnings;
    // rfind at position 0 only tests for a prefix, so a label that continues after "EDF
    // Annotations" still counts as an annotation signal.
    if (signals[i]["label"].get<std::string>().rfind("EDF Annotations", 0) == 0)
      warnings.append(warning)
          .append("Signal " + std::to_string(i + 1))
          .append(
              " is an \"EDF Annotations\" signal: it holds text and the times of the "
              "records, not samples, and sounds like noise\n");
    // Whether the no-records warning is due is taken from the written file itself: it is expected
    // exactly when the conversion produced no samples.
    if (contents.Samples.empty())
      warnings.append(warning)
          .append("the recording holds no data records; ")
          .append(wav.string())
          .append(" has no samples\n");
    EXPECT_EQ(run.Err, warnings);
    EXPECT_TRUE(WavConsistent(contents));
    EXPECT_EQ(contents.SampleRate, 44100u);
    EXPECT_EQ(contents.Channels, 1);
    EXPECT_EQ(contents.BitsPerSample, 16);
    // The published hash covers 16-bit little-endian samples of all complete records, which is why
    // the output must be mono, 16-bit and unfiltered at a fixed rate.
    EXPECT_EQ(Sha256Hex(testing::WavDataBytes(contents)),
              signals[i]["samples"]["sha256_le16_all_complete_records"].get<std::string>());
  }
}

// Converts every listed valid fixture and compares the sample data with the hashes in the fixture
// headers. ExpectSignalHashes does the per-signal work, and one temporary directory serves all
// fixtures.
TEST(Edf2WavTest, ValidFixturesConvertToTheirPublishedSampleData) {
  // Holds, for each fixture file name, the signal list with each label and the published sample
  // hash.
  const nlohmann::json& headers = FixtureHeaders();
  TTempDir dir;
  for (const char* fixture : ValidFixtures) {
    const nlohmann::json& signals = headers["files"][fixture]["signals"];
    // Every signal of the smaller files, the first one of the others.
    const size_t count = signals.size() <= 16 ? signals.size() : 1;
    ExpectSignalHashes(fixture, signals, count, dir);
  }
}

// The refusal says why, in one line: the file status in words and the fields that do not read.
TEST(Edf2WavTest, InvalidFixturesFailWithTheReasonAndLeaveNoFile) {
  // Runs each not-valid fixture without -f and checks the exit status, the fixed message prefix, a
  // single line and that no output file appears.
  TTempDir dir;
  for (const char* fixture : InvalidFixtures) {
    SCOPED_TRACE(fixture);
    // All fixtures share this path, and the check at the end of each pass needs it to be absent
    // after every refusal.
    const std::filesystem::path wav = dir / "out.wav";
    const std::string input = FixturePath(fixture).string();
    const ChildOutcome run = RunEdf2Wav({"-o", wav.string(), input});
    EXPECT_EQ(run.Status, 1);
    // Only the prefix is the same for every fixture; what follows the colon differs and is checked
    // below for two of them.
    EXPECT_EQ(
        run.Err.rfind("edf2wav: " + input + ": The selected file is not a valid EDF file: ", 0), 0u)
        << run.Err;
    EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(wav));
  }
  // Runs a refusal again only to read its message; status and file were checked in the loop above.
  const auto reason = [&dir](const char* fixture) {
    return RunEdf2Wav({"-o", (dir / "out.wav").string(), FixturePath(fixture).string()}).Err;
  };
  EXPECT_NE(reason("eyelink_not_european_edf.edf")
                .find(": file-level header not valid (invalid fields: "),
            std::string::npos);
  EXPECT_NE(reason("bids_cofitage_eeg_truncated.edf").find(": signal header not valid (signal 1"),
            std::string::npos);

  // A second temporary directory keeps the plain-text file apart from the output path used above.
  TTempDir own;
  testing::WriteFileBytes(own / "text.edf", "not an EDF file");
  const std::string notEdf = (own / "text.edf").string();
  // Plain text fails every file-level field, so the message lists all seven field names in this
  // order, on one line ending in a newline.
  EXPECT_EQ(RunEdf2Wav({notEdf}).Err,
            "edf2wav: " + notEdf +
                ": The selected file is not a valid EDF file: file-level header not valid "
                "(invalid fields: Version, StartDate, StartTime, HeaderBytes, NrDataRecords, "
                "SampleRecDuration, NrSignals)\n");
}

// Uses a recording whose records last 0.5 s: --strict refuses it with status 1 and writes nothing,
// while the default checks convert it.
TEST(Edf2WavTest, StrictChecksRejectWhatTheWindowAccepts) {
  TTempDir dir;
  const std::string input = FixturePath("bids_emg_bipolar_1sig.edf").string();  // 0.5 s records
  const std::filesystem::path wav = dir / "out.wav";
  // With --strict the short records count as a file that is not valid (status 1), not as a usage
  // error.
  const ChildOutcome strict = RunEdf2Wav({"--strict", "-o", wav.string(), input});
  EXPECT_EQ(strict.Status, 1);
  EXPECT_EQ(strict.Err, "edf2wav: " + input +
                            ": The selected file is not a valid EDF file: records shorter than 1 s "
                            "although one second of data fits in 61440 bytes\n");
  EXPECT_FALSE(std::filesystem::exists(wav));
  // The same input under the default lenient checks converts with status 0, so only --strict made
  // the difference.
  EXPECT_EQ(RunEdf2Wav({"-q", "-o", wav.string(), input}).Status, 0);
}

// -o names the WAV file exactly: two names that differ only in their extension stay apart.
TEST(Edf2WavTest, OutputIsWrittenExactlyAsNamed) {
  // Converts one generated recording to three output names that share a stem, checks that each
  // file holds the recording's 12 samples, then checks that an existing name is refused without
  // -f.
  TTempDir dir;
  TTestRecording rec;
  const std::string input = (dir / "rec.edf").string();
  WriteTestRecording(input, rec);
  // take.01 and take.02 differ only after the last dot; a tool that replaced or appended an
  // extension would make them clash or write take.wav, which the check after the loop rules out.
  for (const char* name : {"take.01", "take.02", "take"}) {
    SCOPED_TRACE(name);
    const ChildOutcome run =
        RunEdf2Wav({"-f", "--no-highpass", "-o", (dir / name).string(), input});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The summary line on standard output names the output path exactly as it was given.
    EXPECT_NE(run.Out.find(" -> " + (dir / name).string() + ": "), std::string::npos) << run.Out;
    // The default TTestRecording gives 12 samples, the same count the other tests expect from it.
    EXPECT_EQ(ReadWav(dir / name).Samples.size(), 12u);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "take.wav"));
  // An existing file of exactly that name is what --force is about.
  const ChildOutcome refused = RunEdf2Wav({"-o", (dir / "take.01").string(), input});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err, "edf2wav: " + (dir / "take.01").string() +
                             ": file exists (use --force to overwrite it)\n");
}

// Settings that the recording cannot take are usage errors that name the signal, its rate,
// what is allowed and the option that helps.
TEST(Edf2WavTest, SettingsThatDoNotFitTheRecordingAreUsageErrors) {
  TTempDir dir;
  // A signal's rate is samples per record over the record duration: 1 sample in 100 s is 0.01 Hz.
  TTestRecording slow;  // one sample per 100 s: 0.01 Hz
  slow.Duration = "100";
  slow.Signals[0].Label = "Temp";
  slow.Signals[0].SamplesPerRecord = 1;
  WriteTestRecording(dir / "slow.edf", slow);
  // The copy keeps the label and the single sample per record; only the duration grows tenfold,
  // giving 1 / 1000 s = 0.001 Hz.
  TTestRecording slower = slow;  // 0.001 Hz: the EEG preset replays it at 0.2 Hz
  slower.Duration = "1000";
  WriteTestRecording(dir / "slower.edf", slower);
  // The first signal comes from the default TTestRecording; the one added here has 2 samples per
  // record, half the rate of the first, as the case texts below state.
  TTestRecording mixed;  // 4 Hz and 2 Hz
  mixed.Signals.push_back(TTestSignal{});
  mixed.Signals[1].Label = "Resp";
  mixed.Signals[1].SamplesPerRecord = 2;
  WriteTestRecording(dir / "mixed.edf", mixed);
  const std::string wav = (dir / "out.wav").string();

  // Each case lists fragments that must all occur somewhere in the single-line message; their
  // order within it is not checked.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> said;
  } cases[] = {
      {"default cutoff above half of 0.01 Hz",
       {(dir / "slow.edf").string()},
       {"cutoff 0.01 Hz", "signal 1 \"Temp\" (0.01 Hz)", "from 0 to half", "(0.005 Hz)",
        "--highpass", "--no-highpass"}},
      {"cutoff above half of 4 Hz",
       {"--highpass", "2.5", (dir / "mixed.edf").string()},
       {"cutoff 2.5 Hz", "signal 1 \"EEG\" (4 Hz)", "(2 Hz)", "--highpass", "--no-highpass"}},
      {"replay rate below 1 Hz",
       {"--no-highpass", (dir / "slower.edf").string()},
       {"signal 1 \"Temp\" (0.001 Hz)", "at 0.2 Hz", "at least 1 Hz", "-p", "-a"}},
      {"acceleration giving a replay rate below 1 Hz",
       {"--no-highpass", "-a", "0.1", (dir / "mixed.edf").string()},
       {"signal 1 \"EEG\" (4 Hz)", "at 0.4 Hz", "at least 1 Hz", "-a"}},
      {"stereo of 4 Hz and 2 Hz",
       {"-s", "2", (dir / "mixed.edf").string()},
       {"signal 1 \"EEG\" (4 Hz) and signal 2 \"Resp\" (2 Hz)", "same rate", "-s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes to the same path through -o, placed first, and that path must stay absent
    // afterwards.
    std::vector<std::string> arguments{"-o", wav};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ChildOutcome run = RunEdf2Wav(arguments);
    // Status 2 marks these as usage errors, unlike the status 1 given for files that are not
    // valid.
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
    for (const std::string& words : c.said)
      EXPECT_NE(run.Err.find(words), std::string::npos) << words << " in " << run.Err;
    // The message must not mention this internal type name.
    EXPECT_EQ(run.Err.find("THPFilter"), std::string::npos) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(wav));
  }
  // What the messages offer works.
  EXPECT_EQ(RunEdf2Wav({"-q", "-f", "-o", wav, "--highpass", "0.005", (dir / "slow.edf").string()})
                .Status,
            0);
  // A fixed replay rate of 44100 Hz meets the "at least 1 Hz" the third case asks for, so the
  // slower recording converts.
  EXPECT_EQ(RunEdf2Wav({"-q", "-f", "-o", wav, "--no-highpass", "-p", "44100",
                        (dir / "slower.edf").string()})
                .Status,
            0);
}

// A recording without data records gives an empty, playable WAV file and a warning.
TEST(Edf2WavTest, NoDataRecordsGiveAnEmptyWavWithAWarning) {
  // A zero-record recording must still produce an output file, with status 0 and a single warning
  // on standard error.
  TTempDir dir;
  TTestRecording empty;
  // Zero data records in a generated recording: the header is still complete, only the data part
  // is empty.
  empty.Records = 0;
  const std::string input = (dir / "empty.edf").string();
  WriteTestRecording(input, empty);
  // Without -o the output name is derived from the input, so empty.edf writes empty.wav in the
  // same directory.
  const ChildOutcome run = RunEdf2Wav({"-q", input});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // The warning reaches standard error even with -q, and it names the file that has no samples.
  EXPECT_EQ(run.Err, "edf2wav: " + input + ": warning: the recording holds no data records; " +
                         (dir / "empty.wav").string() + " has no samples\n");
  const TWavContents wav = ReadWav(dir / "empty.wav");
  // The file still carries a header that WavConsistent accepts, only with no samples after it.
  EXPECT_TRUE(WavConsistent(wav));
  EXPECT_TRUE(wav.Samples.empty());
}

// Each case holds an option or value mistake; all must exit with 2, print one line that starts
// with the program name, and write nothing.
TEST(Edf2WavTest, UsageErrorsExitWithTwoAndWriteNothing) {
  TTempDir dir;
  const std::string alvw = FixturePath("alvw_edfdata.edf").string();    // 2 signals
  const std::string psg = FixturePath("edfio_short_psg.edf").string();  // 100 Hz and 1 Hz
  const std::string wav = (dir / "out.wav").string();
  // A named list of argument lists, one per mistake; the names only appear in the trace of a
  // failing case.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"unknown option", {"--loud", "-o", wav, alvw}},
      {"no input", {"-o", wav}},
      {"channel 0", {"-c", "0", "-o", wav, alvw}},
      {"channel beyond the signals", {"-c", "3", "-o", wav, alvw}},
      {"second channel beyond the signals", {"-s", "3", "-o", wav, alvw}},
      {"channel not a number", {"-c", "one", "-o", wav, alvw}},
      {"stereo of 100 Hz and 1 Hz", {"-c", "1", "-s", "5", "-o", wav, psg}},
      {"unknown preset", {"-p", "48000", "-o", wav, alvw}},
      {"preset and acceleration", {"-p", "emg", "-a", "2", "-o", wav, alvw}},
      {"subsample without acceleration", {"-k", "2", "-o", wav, alvw}},
      {"subsample 0", {"-a", "1", "-k", "0", "-o", wav, alvw}},
      {"acceleration not a number", {"-a", "fast", "-o", wav, alvw}},
      {"cutoff not a number", {"--highpass", "low", "-o", wav, alvw}},
      {"cutoff without filter", {"--highpass", "1", "--no-highpass", "-o", wav, alvw}},
      {"output for two inputs", {"-o", wav, alvw, psg}},
      {"json without list", {"--json", alvw}},
      {"gain above 60 dB", {"--gain", "61", "-o", wav, alvw}},
      {"gain below -40 dB", {"--gain", "-40.5", "-o", wav, alvw}},
      {"gain not a number", {"--gain", "loud", "-o", wav, alvw}},
      {"gain without a number", {"-o", wav, alvw, "--gain"}},
      {"peak above 0 dBFS", {"--normalize", "0.5", "-o", wav, alvw}},
      {"peak below -30 dBFS", {"--normalize=-31", "-o", wav, alvw}},
      {"gain and normalize", {"--gain", "6", "--normalize", "-o", wav, alvw}},
  };
  // All cases share the output path, and none may create it, whether the mistake lies in the
  // options alone or in what the recording allows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildOutcome run = RunEdf2Wav(c.arguments);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
    // Every message starts with the program name, even for an unknown option or a missing input.
    EXPECT_EQ(run.Err.rfind("edf2wav: ", 0), 0u) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(wav));
  }
}

// --help must mention each long option and exit with 0; --version must start with the program
// name.
TEST(Edf2WavTest, HelpAndVersion) {
  const ChildOutcome help = RunEdf2Wav({"--help"});
  EXPECT_EQ(help.Status, 0);
  // Only the presence of each option name anywhere in the help text is checked, not its wording or
  // position.
  for (const char* option :
       {"--output", "--channel", "--stereo", "--preset", "--acceleration", "--subsample",
        "--resample", "--highpass", "--no-highpass", "--gain", "--normalize", "--force", "--strict",
        "--quiet", "--list", "--json", "--spectrum", "--window"})
    EXPECT_NE(help.Out.find(option), std::string::npos) << option;
  const ChildOutcome version = RunEdf2Wav({"--version"});
  EXPECT_EQ(version.Status, 0);
  // Only the program name at the start of the version output is fixed.
  EXPECT_EQ(version.Out.rfind("edf2wav", 0), 0u);
}

// --resample reaches the run: with a factor above 1 other bytes in a file of the same size,
// with a factor of 1 the same bytes.
TEST(Edf2WavTest, ResampleWithAFactorAboveOneOnly) {
  // Converts the same recording twice for each k, once summing and once with --resample, and
  // compares the two files.
  TTempDir dir;
  const std::string psg = FixturePath("edfio_short_psg.edf").string();
  // With -k 1 there is nothing to reduce, so both runs must give identical bytes; with -k 3
  // --resample must change the samples while the file size stays the same.
  for (const char* k : {"1", "3"}) {
    SCOPED_TRACE(std::string("k = ") + k);
    const std::string summed = (dir / "summed.wav").string();
    const std::string resampled = (dir / "resampled.wav").string();
    // -a 1 gives a user-defined acceleration, which -k needs; the usage test refuses -k without
    // it.
    EXPECT_EQ(RunEdf2Wav({"-q", "-f", "-a", "1", "-k", k, "-o", summed, psg}).Status, 0);
    EXPECT_EQ(
        RunEdf2Wav({"-q", "-f", "-a", "1", "-k", k, "--resample", "-o", resampled, psg}).Status, 0);
    const testing::TWavContents a = testing::ReadWav(summed), b = testing::ReadWav(resampled);
    // Equal sizes show that the frame count does not depend on how the samples are reduced.
    EXPECT_EQ(a.Bytes.size(), b.Bytes.size());
    // A positive data size makes the byte comparison meaningful; two empty files would compare
    // equal for any k.
    EXPECT_GT(a.DataSize, 0u);
    EXPECT_EQ(a.Bytes == b.Bytes, std::string(k) == "1");
  }
}

// The level: --normalize with or without a number (before the input too), --gain; the
// clipped samples follow the conversion line when there are any.
TEST(Edf2WavTest, LevelOptionsAndTheClippedSamples) {
  // Checks how each level option appears at the end of the first summary line and whether a line
  // about clipped samples follows it.
  TTempDir dir;
  const std::string psg = FixturePath("edfio_short_psg.edf").string();
  const std::string wav = (dir / "out.wav").string();
  // level is the expected end of the first standard output line, and clipped says whether a second
  // line about clipped samples must follow.
  struct Case {
    std::vector<std::string> arguments;
    const char* level;  // in the conversion line
    bool clipped;
  } cases[] = {
      {{"-f", "-o", wav, psg}, ")", false},
      {{"-f", "-o", wav, "--normalize", psg}, ", normalised to -1 dBFS)", false},
      {{"-f", "-o", wav, psg, "--normalize", "-6"}, ", normalised to -6 dBFS)", false},
      {{"-f", "-o", wav, "--gain", "20", psg}, ", gain 20 dB)", true},
      {{"-f", "-o", wav, "--gain", "-0", psg}, ", gain 0 dB)", false},
      {{"-f", "-o", wav, "--normalize=-3", psg}, ", normalised to -3 dBFS)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // The cases include --normalize placed after the input and --normalize=-3, so where the option
    // stands and how its value is joined must not change the result.
    const ChildOutcome run = RunEdf2Wav(c.arguments);
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The conversion line is the first line of standard output.
    const size_t end = run.Out.find('\n');
    ASSERT_NE(end, std::string::npos);
    // Compares the tail of that line with level: for ")" only its last character, for ", gain 20
    // dB)" its last 13 characters.
    EXPECT_EQ(run.Out.substr(0, end).substr(end - std::string(c.level).size()), c.level);
    // Only the 20 dB gain clips this recording; "-0" is reported as a gain of 0 dB and clips
    // nothing, nor do the normalised peaks.
    EXPECT_EQ(LineCount(run.Out), c.clipped ? 2u : 1u) << run.Out;
    if (c.clipped) {
      // The clipped line must start right after the first newline, with the input path and a
      // colon.
      EXPECT_EQ(run.Out.rfind(psg + ": ", end + 1), end + 1) << run.Out;
      EXPECT_NE(run.Out.find(" samples clipped\n"), std::string::npos) << run.Out;
    }
  }
}

// A value given with "=" is the option's own: one that is no level is refused in the level's
// words, not taken as an input (nor is the real input converted at the default peak).
TEST(Edf2WavTest, AValueGivenWithEqualsIsTheOptionsValue) {
  // Passes level texts through --normalize= and checks that each is refused as a level; then
  // checks that a bare --normalize followed by a separate input leaves that input in place.
  TTempDir dir;
  const std::string alvw = FixturePath("alvw_edfdata.edf").string();
  const std::string wav = (dir / "out.wav").string();
  // Each of these texts is something a general number parser accepts wholly or in part, yet none
  // may be taken as a level.
  for (const char* level : {"nan", "0x10", "-3dB", "inf"}) {
    SCOPED_TRACE(level);
    const ChildOutcome run = RunEdf2Wav({"--normalize=" + std::string(level), "-o", wav, alvw});
    EXPECT_EQ(run.Status, 2);
    // The message quotes the value exactly as written after the equals sign and points to --help.
    EXPECT_EQ(run.Err, "edf2wav: The level \"" + std::string(level) +
                           "\" is not a number (see edf2wav --help)\n");
    // Nothing is converted: standard output stays empty and the output path absent, so alvw was
    // not processed at the default peak.
    EXPECT_EQ(run.Out, "");
    EXPECT_FALSE(std::filesystem::exists(wav));
  }
  // Given apart, a word that is no number and unsigned is still the input after a bare
  // --normalize, in its place among the inputs.
  TTempDir work;
  TTestRecording rec;
  WriteTestRecording(work / "a.edf", rec);
  WriteTestRecording(work / "b.edf", rec);
  const std::string a = (work / "a.edf").string();
  const std::string b = (work / "b.edf").string();
  // b follows a bare --normalize and is not a number, so it stays an input, and the two conversion
  // lines come in the order a, then b.
  const ChildOutcome apart = RunEdf2Wav({"--no-highpass", a, "--normalize", b});
  EXPECT_EQ(apart.Status, 0) << apart.Err;
  // A position of 0 places a's conversion line first in standard output.
  EXPECT_EQ(apart.Out.find(a + " -> "), 0u) << apart.Out;
  EXPECT_NE(apart.Out.find("\n" + b + " -> "), std::string::npos) << apart.Out;
}

// Inputs that would write one file (rec.edf and rec.bdf both make rec.wav), or one that would
// write over another input, are refused before anything is written, whatever -f and -j.
TEST(Edf2WavTest, TwoInputsWritingOneFileAreAUsageError) {
  // Two inputs whose outputs share a name, the same input named twice, and an input that is
  // another's output must all be refused with status 2 before anything is written.
  TTempDir dir;
  const std::filesystem::path edf = dir / "rec.edf";
  const std::filesystem::path bdf = dir / "rec.bdf";
  std::filesystem::copy_file(FixturePath("alvw_edfdata.edf"), edf);
  std::filesystem::copy_file(FixturePath("alvw_ekg.bdf"), bdf);
  // Counts the directory's entries, so the loop can show that nothing was written beside the two
  // inputs.
  const auto files = [&dir] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      ++count;
    return count;
  };
  // Both inputs map to rec.wav because the output name takes the input's stem with the .wav
  // extension.
  const std::string clash = "edf2wav: " + edf.string() + " and " + bdf.string() +
                            " would both write " + (dir / "rec.wav").string() +
                            " (see edf2wav --help)\n";
  // Forcing, running several jobs, and adding --labels or --markers must not get past the clash
  // check.
  for (const std::vector<std::string>& options : {std::vector<std::string>{},
                                                  {"-f"},
                                                  {"-j", "2"},
                                                  {"-f", "-j", "2", "--labels"},
                                                  {"-q", "-j", "1", "--markers"}}) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {edf.string(), bdf.string()});
    const ChildOutcome run = RunEdf2Wav(arguments);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, clash);
    EXPECT_EQ(run.Out, "");
    // Only rec.edf and rec.bdf remain: the refusal came before any output was written.
    EXPECT_EQ(files(), 2u);
  }
  // The same recording named twice, the second time through a folder and back.
  std::filesystem::create_directory(dir / "sub");
  // The path goes into sub and back out, so it names rec.edf again in another spelling; the
  // message quotes both spellings, and the derived output keeps the sub/.. part.
  const std::string again = (dir / "sub" / ".." / "rec.edf").string();
  const ChildOutcome twice = RunEdf2Wav({"-f", edf.string(), again});
  EXPECT_EQ(twice.Status, 2);
  EXPECT_EQ(twice.Err, "edf2wav: " + edf.string() + " and " + again + " would both write " +
                           (dir / "sub" / ".." / "rec.wav").string() + " (see edf2wav --help)\n");
  std::filesystem::remove(dir / "sub");
  // A recording named rec.wav that rec.edf's conversion would replace.
  const std::filesystem::path wavInput = dir / "rec.wav";
  // A BDF recording copied under the name rec.wav is a valid input whose name equals the output
  // rec.edf would write.
  std::filesystem::copy_file(FixturePath("alvw_ekg.bdf"), wavInput);
  const std::string before = ReadFileBytes(wavInput);
  // Even with -f the run is refused, and the message names the input that would be replaced.
  const ChildOutcome over = RunEdf2Wav({"-f", edf.string(), wavInput.string()});
  EXPECT_EQ(over.Status, 2);
  EXPECT_EQ(over.Err, "edf2wav: " + edf.string() + " would write " + wavInput.string() +
                          ", which is the input " + wavInput.string() + " (see edf2wav --help)\n");
  // The input's bytes are unchanged, so the refusal came before any write.
  EXPECT_EQ(ReadFileBytes(wavInput), before);
  // Apart, each converts.
  std::filesystem::remove(wavInput);
  // With the clashing names apart, rec.bdf alone writes rec.wav, and rec.edf writes to another
  // name through -o.
  EXPECT_EQ(RunEdf2Wav({"-q", "-f", bdf.string()}).Status, 0);
  EXPECT_EQ(RunEdf2Wav({"-q", "-f", "-o", (dir / "other.wav").string(), edf.string()}).Status, 0);
}

// An existing output file blocks the conversion with status 1 and stays unchanged until --force is
// given.
TEST(Edf2WavTest, AnExistingFileIsOverwrittenOnlyWithForce) {
  TTempDir dir;
  TTestRecording rec;
  WriteTestRecording(dir / "rec.edf", rec);
  const std::string input = (dir / "rec.edf").string();
  // rec.edf gives rec.wav by default, so this is the file the conversion would write.
  const std::filesystem::path wav = dir / "rec.wav";  // the default name
  testing::WriteFileBytes(wav, "keep me");

  // No force option: the existing rec.wav ends the run with status 1, and the message names that
  // file.
  const ChildOutcome refused = RunEdf2Wav({input});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err,
            "edf2wav: " + wav.string() + ": file exists (use --force to overwrite it)\n");
  EXPECT_EQ(testing::ReadFileBytes(wav), "keep me");

  // With --force the same input replaces the file, unfiltered so the samples below can be compared
  // exactly.
  const ChildOutcome forced = RunEdf2Wav({"--force", "--no-highpass", input});
  EXPECT_EQ(forced.Status, 0) << forced.Err;
  // Without -q the run prints one summary line.
  EXPECT_EQ(LineCount(forced.Out), 1u);  // the summary
  // The default recording's samples come out unchanged as the numbers 1 to 12.
  EXPECT_EQ(ReadWav(wav).Samples, std::vector<int16_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// Four inputs with two failures in the middle: the other two still convert, and the run ends with
// status 1.
TEST(Edf2WavTest, SeveralInputsAreConvertedInTurnAndAFailureStopsNone) {
  TTempDir dir;
  TTestRecording rec;
  WriteTestRecording(dir / "a.edf", rec);
  // A .rec input converts too, its output named c.wav in the same directory.
  WriteTestRecording(dir / "c.rec", rec);
  testing::WriteFileBytes(dir / "b.edf", "not an EDF file");
  // -q leaves only the two errors on standard error: b.edf is not valid and missing.edf does not
  // exist.
  const ChildOutcome run = RunEdf2Wav({"-q", (dir / "a.edf").string(), (dir / "b.edf").string(),
                                       (dir / "missing.edf").string(), (dir / "c.rec").string()});
  // Any failed input makes the whole run end with status 1, though the inputs before and after the
  // failures still convert.
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(LineCount(run.Err), 2u) << run.Err;
  EXPECT_TRUE(WavConsistent(ReadWav(dir / "a.wav")));
  EXPECT_TRUE(WavConsistent(ReadWav(dir / "c.wav")));
  EXPECT_FALSE(std::filesystem::exists(dir / "b.wav"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.wav"));
}

// Inputs converted at once print the same lines in the same order, exit with the same
// status and write the same files as inputs converted one after the other.
TEST(Edf2WavTest, InputsConvertedAtOnceReportAsInTurn) {
  // Converts ten inputs with one job as the reference, then with several jobs and the default,
  // comparing the output, status and written files with the reference.
  TTempDir dir;
  // Builds the path dir/r<i><extension>, used both for the inputs and for their outputs.
  const auto path = [&dir](int i, const char* extension) {
    std::string name = "r";
    name += std::to_string(i);
    name += extension;
    return dir / name;
  };
  std::vector<std::string> inputs;
  for (int i = 0; i < 7; ++i) {
    TTestRecording rec;
    // i from 0 to 6 gives 50, 90, ... 290 records, 64 samples each.
    rec.Records = 50 + 40 * i;  // of different lengths, so that they finish out of turn
    rec.Signals[0].SamplesPerRecord = 64;
    const std::string name = path(i, ".edf").string();
    WriteTestRecording(name, rec);
    inputs.push_back(name);
  }
  testing::WriteFileBytes(dir / "bad.edf", "not an EDF file");
  // Inserting at index 2 and then at 5 puts bad.edf third and missing.edf sixth among the ten
  // inputs, so the failures fall between conversions.
  inputs.insert(inputs.begin() + 2, (dir / "bad.edf").string());
  inputs.insert(inputs.begin() + 5, (dir / "missing.edf").string());
  TTestRecording empty;
  empty.Records = 0;
  WriteTestRecording(dir / "empty.edf", empty);
  inputs.push_back((dir / "empty.edf").string());

  // -j 1 converts one input after the other; this run is the reference for the rest.
  std::vector<std::string> inTurn{"-f", "-j", "1"};
  inTurn.insert(inTurn.end(), inputs.begin(), inputs.end());
  const ChildOutcome first = RunEdf2Wav(inTurn);
  std::vector<std::string> written;
  // Keeps the bytes of the seven written files, to compare the later runs byte for byte.
  for (int i = 0; i < 7; ++i) written.push_back(ReadFileBytes(path(i, ".wav")));
  EXPECT_EQ(first.Status, 1);
  // Eight summary lines: the seven recordings and the empty one.
  EXPECT_EQ(LineCount(first.Out), 8u) << first.Out;
  // Three lines on standard error: bad.edf, missing.edf and the warning about the empty recording.
  EXPECT_EQ(LineCount(first.Err), 3u) << first.Err;

  // 16 jobs is more than the ten inputs.
  for (const char* jobs : {"2", "3", "16"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    std::vector<std::string> atOnce{"-f", "-j", jobs};
    atOnce.insert(atOnce.end(), inputs.begin(), inputs.end());
    const ChildOutcome run = RunEdf2Wav(atOnce);
    EXPECT_EQ(run.Status, first.Status);
    EXPECT_EQ(run.Out, first.Out);
    EXPECT_EQ(run.Err, first.Err);
    for (int i = 0; i < 7; ++i)
      EXPECT_TRUE(ReadFileBytes(path(i, ".wav")) == written[static_cast<size_t>(i)])
          << "r" << i << ".wav differs";
  }
  // The default converts at once too.
  std::vector<std::string> byDefault{"-f"};
  byDefault.insert(byDefault.end(), inputs.begin(), inputs.end());
  // Without -j the run must report exactly like the reference too.
  const ChildOutcome run = RunEdf2Wav(byDefault);
  EXPECT_EQ(run.Status, first.Status);
  EXPECT_EQ(run.Out, first.Out);
  EXPECT_EQ(run.Err, first.Err);
  // Zero jobs is a usage error.
  EXPECT_EQ(RunEdf2Wav({"-j", "0", inputs[0]}).Status, 2);
}

// Converts signal 3 with each case's options, and compares the file with a conversion from the
// window's texts read into a request.
TEST(Edf2WavTest, GivesTheSameBytesAsTheWindowsSettings) {
  // Keeps the format settings from DotSettings in force until the test ends; the window texts
  // below hold numbers such as 0.75 and 1.5 written with a dot.
  ScopedFormatSettings scoped(testing::DotSettings());
  TTempDir dir;
  const std::string input = FixturePath("eeglab_test.edf").string();
  // Each case pairs command-line options with the window texts expected to give the same
  // conversion.
  struct Case {
    std::vector<std::string> arguments;
    TReplayPreset preset;
    const char* acceleration;
    const char* subSample;
    bool stereo;
    bool filter;
    const char* cutoff;
  } cases[] = {
      {{}, TReplayPreset::EEGDefault, "", "1", false, true, "0.01"},
      {{"-p", "emg", "-s", "1"}, TReplayPreset::EMGDefault, "", "1", true, true, "0.01"},
      {{"-a", "0.75", "-k", "3", "--highpass", "1.5"},
       TReplayPreset::UserDefined,
       "0.75",
       "3",
       false,
       true,
       "1.5"},
      {{"-p", "11025", "--no-highpass", "-s", "7"},
       TReplayPreset::To11025,
       "",
       "1",
       true,
       false,
       "0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::vector<std::string> arguments = c.arguments;
    // Every case converts signal 3 quietly, overwriting command.wav.
    for (const char* a : {"-c", "3", "-q", "-f", "-o"}) arguments.push_back(a);
    arguments.push_back((dir / "command.wav").string());
    arguments.push_back(input);
    // The command must succeed before its file can be compared.
    ASSERT_EQ(RunEdf2Wav(arguments).Status, 0);

    // The window: signal 3, the preset's texts, the same filter texts.
    const auto file = testing::OpenEdf(input);
    ASSERT_TRUE(file->IsValid());
    TConversionTexts texts;
    texts.WavFileName = (dir / "window.wav").string();
    texts.Channel1 = "3";
    texts.Stereo = c.stereo;
    // In the stereo cases the -s value is the last argument, so it doubles as the window's second
    // channel; otherwise "2" is put in and Stereo stays false.
    texts.Channel2 = c.stereo ? c.arguments.back() : "2";
    texts.Preset = c.preset;
    texts.Acceleration = c.acceleration;
    texts.SubSample = c.subSample;
    texts.FilterOn = c.filter;
    texts.Cutoff = c.cutoff;
    const TConversionReading reading = ReadConversionTexts(file.get(), texts);
    // The window's texts must read without problems, or there is no request to compare against.
    ASSERT_TRUE(reading.Plan.Problems.empty());
    const TConversionRequest& settings = reading.Request;
    // The command's file must equal, byte for byte, the bytes from converting the same input with
    // the request the window texts gave.
    EXPECT_EQ(ReadFileBytes(dir / "command.wav"), testing::Convert(input, settings).Bytes);
  }
}

// The recording stays open under a share-deny-write mode while the command converts it, and the
// conversion must still succeed.
TEST(Edf2WavTest, RecordingIsOpenedReadOnly) {
  TTempDir dir;
  TTestRecording rec;
  WriteTestRecording(dir / "rec.edf", rec);
  // Another program reads the recording and lets nobody write it.
  TFileStream reader((dir / "rec.edf").string(), TFileMode::fmOpenReadShareDenyWrite);
  const ChildOutcome run = RunEdf2Wav({"-q", "--no-highpass", (dir / "rec.edf").string()});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // The default recording gives 12 samples, so the whole file was read.
  EXPECT_EQ(ReadWav(dir / "rec.wav").Samples.size(), 12u);
}

// Lists a known recording as JSON and checks the order of the top-level and signal keys and the
// values read from the header and annotations.
TEST(Edf2WavTest, ListDescribesTheRecordingAsJson) {
  const ChildOutcome run =
      RunEdf2Wav({"--list", "--json", FixturePath("pyedflib_test_generator.edf").string()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // ordered_json keeps the members in the order printed, so the key order itself is part of the
  // check.
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(run.Out);
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "file", "valid", "status", "format", "version", "patient", "recording",
                      "startdate", "starttime", "headerbytes", "reserved", "datarecords",
                      "datarecords_header", "recordduration", "fields_valid", "patient_fields",
                      "recording_fields", "signals", "annotations"}));
  EXPECT_EQ(json["valid"], true);
  EXPECT_EQ(json["status"], nlohmann::json::array());
  EXPECT_EQ(json["format"], "EDF+C");
  EXPECT_EQ(json["version"], "0");
  EXPECT_EQ(json["patient"], "abcxyz99 M 30-JUN-1969 Hans_Muller patient");
  EXPECT_EQ(json["startdate"], "2011-04-04");
  EXPECT_EQ(json["starttime"], "12:57:02");
  EXPECT_EQ(json["headerbytes"], 3328);
  EXPECT_EQ(json["reserved"], "EDF+C");
  EXPECT_EQ(json["datarecords"], 600);
  EXPECT_EQ(json["datarecords_header"], 600);
  EXPECT_EQ(json["recordduration"], 1.0);
  // Ten header fields, all read as valid.
  EXPECT_EQ(json["fields_valid"], nlohmann::json(std::vector<bool>(10, true)));
  EXPECT_EQ(json["patient_fields"]["code"], "abcxyz99");
  EXPECT_EQ(json["patient_fields"]["sex"], "M");
  // The birth date uses dashes, which is not read as a date: the value is null and the text is
  // kept under birthdate_text.
  EXPECT_EQ(json["patient_fields"]["birthdate"], nullptr);  // dashes: not read as a date
  EXPECT_EQ(json["patient_fields"]["birthdate_text"], "30-JUN-1969");
  EXPECT_EQ(json["patient_fields"]["name"], "Hans Muller");
  EXPECT_EQ(json["patient_fields"]["additional"], "patient");
  EXPECT_EQ(json["recording_fields"]["technician"], "Mr. Spotty");
  // Twelve signals, the last of them the annotation signal.
  ASSERT_EQ(json["signals"].size(), 12u);
  const auto& first = json["signals"][0];
  std::vector<std::string> signalKeys;
  for (const auto& item : first.items()) signalKeys.push_back(item.key());
  EXPECT_EQ(signalKeys,
            (std::vector<std::string>{"label", "transducer", "physdim", "physmin", "physmax",
                                      "digmin", "digmax", "prefilter", "samples", "reserved",
                                      "valid", "gain_valid", "fs"}));
  EXPECT_EQ(first["label"], "squarewave");
  EXPECT_EQ(first["transducer"], "trans1");
  EXPECT_EQ(first["physmin"], -1000.0);
  EXPECT_EQ(first["digmax"], 32767);
  EXPECT_EQ(first["prefilter"], "pre1");
  EXPECT_EQ(first["samples"], 200);
  EXPECT_EQ(first["fs"], 200.0);
  EXPECT_EQ(json["signals"][11]["label"], "EDF Annotations");
  // Signal and record numbers here count from one; the two annotations lie in records 1 and 2 of
  // signal 12.
  EXPECT_EQ(json["annotations"],
            nlohmann::ordered_json::parse(R"({"signals": [12], "discontinuous": false,
                "record_runs": [{"record": 1, "start": 0.0}],
                "items": [
                  {"onset": 0.0, "duration": null, "text": "Recording starts", "record": 1,
                   "signal": 12, "outside": false},
                  {"onset": 600.0, "duration": null, "text": "Recording ends", "record": 2,
                   "signal": 12, "outside": false}],
                "outside_count": 0, "problems": [], "problem_count": 0})"));
}

// Lists a discontinuous recording's runs of records, then a generated recording with one readable
// and one broken annotation list, in text and JSON, and a file that is not valid.
TEST(Edf2WavTest, ListShowsAnnotationsAndWhereTheRecordsLie) {
  // EDF+D: the records in two runs with a gap of almost 12 hours.
  const ChildOutcome discontinuous =
      RunEdf2Wav({"--list", FixturePath("edfjl_test_merged_edfplusD.edf").string()});
  ASSERT_EQ(discontinuous.Status, 0) << discontinuous.Err;
  // Each run of records is shown with its range, its start as h:mm:ss and its start in seconds.
  EXPECT_NE(discontinuous.Out.find("Annotations       0 in signal 140\n"
                                   "Record starts     2 runs with gaps between them:\n"
                                   "  records 1..6 from 0:00:00 (0 s)\n"
                                   "  records 7..12 from 12:00:00 (43200 s)\n"),
            std::string::npos)
      << discontinuous.Out;

  // Texts as UTF-8, control characters kept off the terminal, broken lists reported.
  TTempDir dir;
  // Two signals of 10 and 32 samples per record, in 2 records; signal 2 (index 1) becomes the
  // annotation signal.
  testing::TTestEdfFile edf({10, 32}, 2);
  edf.SetSignal(1, esfSignalLabel, "EDF Annotations");
  using namespace std::string_literals;
  // One list per record; lists[r] is indexed by the record number, so there must be as many
  // entries as records.
  const std::string lists[] = {
      "+0\x14\x14\0+0.5\x15"
      "2\x14Schlaf \xC3\xBC\x1B[2J\x14\0"s,
      "+1\x14\x14\0+x\x14oops\x14\0"s};
  // Signal 1 holds its sample index; the annotation signal packs its record's list two bytes to a
  // sample, low byte first, with zeros past the end of the list, so 32 samples hold up to 64
  // bytes.
  edf.Samples = [&lists](int r, int s, int j) -> int16_t {
    if (s == 0) return static_cast<int16_t>(j);
    const std::string& text = lists[r];
    const auto byte = [&text](std::size_t at) {
      return at < text.size() ? static_cast<uint8_t>(text[at]) : uint8_t{0};
    };
    // Sample j takes bytes 2j and 2j + 1: sample 3, for example, takes bytes 6 and 7.
    const std::size_t at = 2 * static_cast<std::size_t>(j);
    return static_cast<int16_t>(byte(at) | (byte(at + 1) << 8));
  };
  const std::string path = edf.Write(dir / "annotated.edf");
  const ChildOutcome text = RunEdf2Wav({"--list", path});
  ASSERT_EQ(text.Status, 0) << text.Err;
  // The list in record 2 fails to read, so one annotation is counted and one skipped part is
  // reported with its record, signal and byte position.
  EXPECT_NE(text.Out.find("Annotations       1 in signal 2\n"
                          "Record starts     back to back from 0:00:00 (0 s)\n"
                          "Skipped           1 unreadable part of the annotation signals\n"
                          "  record 2, signal 2, byte 5: an annotation list whose onset is not "
                          "a signed number of seconds\n"),
            std::string::npos)
      << text.Out;
  // The text listing prints the annotation's row with the control character not passed through to
  // the terminal.
  EXPECT_NE(text.Out.find("0.5     0:00:00.500               2  Schlaf \xC3\xBC\xEF\xBF\xBD[2J\n"),
            std::string::npos)
      << text.Out;
  const ChildOutcome json = RunEdf2Wav({"--list", "--json", path});
  const nlohmann::json annotations = nlohmann::json::parse(json.Out)["annotations"];
  // JSON carries the annotation text unchanged, control character included, and counts the one
  // problem.
  EXPECT_EQ(annotations["items"][0]["text"], "Schlaf \xC3\xBC\x1B[2J");
  EXPECT_EQ(annotations["problem_count"], 1);

  // Nothing is read from a recording that is not valid.
  const ChildOutcome hypnogram =
      RunEdf2Wav({"--list", "--json", FixturePath("edfio_SC4001EC-Hypnogram.edf").string()});
  // For a file that is not valid, annotations is null: nothing is read from the data records.
  EXPECT_EQ(nlohmann::json::parse(hypnogram.Out)["annotations"], nullptr);
}

// Converts the whole recording, then a stretch given by --start and --length in two notations, and
// checks that the stretch matches the whole; then checks time texts and windows that are refused.
TEST(Edf2WavTest, StartAndLengthConvertAStretch) {
  TTempDir dir;
  TTestRecording rec;
  // 40 records of 100 samples is 4000 samples, 40 s at 100 Hz.
  rec.Records = 40;
  rec.Signals[0].SamplesPerRecord = 100;  // 100 Hz
  WriteTestRecording(dir / "rec.edf", rec);
  const std::string input = (dir / "rec.edf").string();
  // The whole recording, unfiltered at 44100 Hz, is the reference for the stretches.
  const ChildOutcome whole = RunEdf2Wav({"-q", "--no-highpass", "-p", "44100", input});
  ASSERT_EQ(whole.Status, 0) << whole.Err;
  const TWavContents all = ReadWav(dir / "rec.wav");

  // Both pairs mean a start of 12.5 s and a length of 10 s, written once in seconds and once as
  // h:mm:ss, swapped between start and length.
  for (const auto& [start, length] : {std::pair{"12.5", "0:00:10"}, {"0:00:12.5", "10"}}) {
    SCOPED_TRACE(start);
    const ChildOutcome run =
        RunEdf2Wav({"--no-highpass", "-p", "44100", "-f", "--start", start, "--length", length,
                    "-o", (dir / "part.wav").string(), input});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // 10 s at 100 Hz is 1000 frames.
    EXPECT_NE(run.Out.find("1000 frames from 0:00:12.500 for 0:00:10 "), std::string::npos)
        << run.Out;
    const TWavContents part = ReadWav(dir / "part.wav");
    ASSERT_TRUE(WavConsistent(part));
    ASSERT_EQ(part.Samples.size(), 1000u);
    // 12.5 s at 100 Hz starts at sample 1250, so the stretch must equal samples 1250 to 2249 of
    // the whole file.
    EXPECT_TRUE(std::equal(part.Samples.begin(), part.Samples.end(), all.Samples.begin() + 1250));
  }

  // Times that are no times, and windows outside the recording, are usage errors.
  const std::string wav = (dir / "refused.wav").string();
  // The first two texts are refused as times and quoted; the last two are windows outside the 40 s
  // recording: a start at 40 s is not before the end, and 30 s plus 11 s ends at 41 s.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } refused[] = {
      {{"--start", "1:75"},
       "edf2wav: The time window's start \"1:75\" is not a time: seconds (90 or 90.5) or h:mm:ss "
       "(0:01:30) (see edf2wav --help)\n"},
      {{"--length", "1e3"},
       "edf2wav: The time window's length \"1e3\" is not a time: seconds (90 or 90.5) or "
       "h:mm:ss (0:01:30) (see edf2wav --help)\n"},
      {{"--start", "40"},
       "The time window starts at 40 s, not before the end of the recording (40 s)\n"},
      {{"--start", "30", "--length", "0:00:11"},
       "The time window from 30 s for 11 s ends after the recording (40 s)\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-o", wav, input});
    const ChildOutcome run = RunEdf2Wav(arguments);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
    // Only the end of each message is fixed, since the window errors carry a prefix not written
    // here.
    EXPECT_TRUE(run.Err.ends_with(c.message)) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(wav));
  }
}

// Lists irregular fixtures as JSON and checks validity, status names and the declared record
// count, then checks the text listing's wording of the status, lenient and strict.
TEST(Edf2WavTest, ListShowsVerdictsOfIrregularFiles) {
  struct Case {
    const char* fixture;
    bool valid;
    std::vector<std::string> status;
    nlohmann::json declared;
  } cases[] = {
      {"resmed_20260208_043817_BRP_norecords.edf", true, {"esNoRecordCount"}, -1},
      {"bids_emg_bipolar_1sig.edf", true, {"esRecordTooShort"}, 1},
      {"eyelink_not_european_edf.edf", false, {"esHeaderInvalid"}, nullptr},
      {"bids_cofitage_eeg_truncated.edf", false, {"esSignalHeaderInvalid"}, 2952},
  };
  // declared is the header's record count as listed: -1, 1, null or 2952 for these fixtures.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const ChildOutcome run = RunEdf2Wav({"--list", "--json", FixturePath(c.fixture).string()});
    // --list ends with status 0 even for files that are not valid.
    ASSERT_EQ(run.Status, 0) << run.Err;
    const nlohmann::json json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json["valid"], c.valid);
    EXPECT_EQ(json["status"], nlohmann::json(c.status));
    EXPECT_EQ(json["datarecords_header"], c.declared);
  }
  // A byte above 126 in a text reads as one character.
  const ChildOutcome wfdb =
      RunEdf2Wav({"--list", "--json", FixturePath("wfdb_test_generator_2.edf").string()});
  const nlohmann::json json = nlohmann::json::parse(wfdb.Out);
  bool degree = false;
  // Passes if any signal's physical dimension reads as the degree sign.
  for (const auto& signal : json["signals"]) degree = degree || signal["physdim"] == "\u00b0";
  EXPECT_TRUE(degree);

  // The text says the status in words; the member names are for JSON.
  const ChildOutcome text =
      RunEdf2Wav({"--list", FixturePath("bids_emg_bipolar_1sig.edf").string()});
  EXPECT_EQ(text.Status, 0);
  // Under lenient checks the text adds why the file was still accepted; under --strict the status
  // stands alone.
  EXPECT_NE(text.Out.find("FileStatus        records shorter than 1 s although one second of "
                          "data fits in 61440 bytes: accepted because checks are lenient\n"),
            std::string::npos)
      << text.Out;
  // The text listing never shows the JSON member name of the status.
  EXPECT_EQ(text.Out.find("esRecordTooShort"), std::string::npos);
  // 1000 samples in a 0.5 s record is 2000 Hz, which the listing shows.
  EXPECT_NE(text.Out.find("2000"), std::string::npos);  // 1000 samples in 0.5 s
  const ChildOutcome strict =
      RunEdf2Wav({"--list", "--strict", FixturePath("bids_emg_bipolar_1sig.edf").string()});
  EXPECT_NE(strict.Out.find("FileStatus        records shorter than 1 s although one second of "
                            "data fits in 61440 bytes\n"),
            std::string::npos)
      << strict.Out;
  const ChildOutcome large =
      RunEdf2Wav({"--list", FixturePath("edfjl_test_merged_edfplusD.edf").string()});
  EXPECT_NE(large.Out.find("record larger than 61440 bytes: accepted because checks are lenient"),
            std::string::npos)
      << large.Out;
  const ChildOutcome none =
      RunEdf2Wav({"--list", FixturePath("resmed_20260208_043817_BRP_norecords.edf").string()});
  EXPECT_NE(none.Out.find("no record count in the header (-1)"), std::string::npos) << none.Out;
  const ChildOutcome valid = RunEdf2Wav({"--list", FixturePath("eeglab_test.edf").string()});
  // A file without irregularities lists its status as none.
  EXPECT_NE(valid.Out.find("FileStatus        none\n"), std::string::npos) << valid.Out;
}

// A file size that differs from the header's record count is accepted leniently and refused
// strictly, whatever the ratio; one that fits the other kind's sample size is told so.
TEST(Edf2WavTest, ListJudgesEverySizeMismatchAlike) {
  // Writes a recording holding 3 or 4 records while its header declares 2, and checks the
  // listing's verdict leniently and strictly.
  TTempDir dir;
  const std::string mismatch = "file size differs from the header's record count";
  const std::string fitsBdf = ", but matches it at 3 bytes a sample (BDF data labelled EDF?)";
  const std::string lenient = ": accepted because checks are lenient";
  struct Case {
    // Records actually written; the header is set to declare 2 whatever this is.
    int records;  // held; the header declares 2
    std::string words;
  } cases[] = {
      {3, mismatch + fitsBdf},  // 3 x 200 bytes = 2 x 300 bytes
      {4, mismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    // One 100-sample signal takes 200 bytes a record at 2 bytes a sample; 3 records make 600
    // bytes, which 2 records at 3 bytes a sample also fill, so the BDF hint is added, while 4
    // records make 800 bytes and match neither.
    testing::TTestEdfFile edf({100}, c.records);
    edf.Set(efNrDataRecords, "2");
    const std::string input = edf.Write(dir / ("held" + std::to_string(c.records) + ".edf"));
    const ChildOutcome run = RunEdf2Wav({"--list", input});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // Leniently the file is valid and the status carries the note that it was accepted.
    EXPECT_NE(run.Out.find("Valid             yes\nFileStatus        " + c.words + lenient + "\n"),
              std::string::npos)
        << run.Out;
    const ChildOutcome strict = RunEdf2Wav({"--list", "--strict", input});
    // Strictly the file is not valid and the status stands alone.
    EXPECT_NE(strict.Out.find("Valid             no\nFileStatus        " + c.words + "\n"),
              std::string::npos)
        << strict.Out;
  }
}

// Replaces the patient and recording identification of a written recording.
void SetIdentification(const std::filesystem::path& path, const std::string& patient,
                       const std::string& recording) {
  // The patient identification takes bytes 8 to 87 of the header and the recording identification
  // bytes 88 to 167, each padded to 80 bytes, as the EDF header layout places them.
  std::string bytes = testing::ReadFileBytes(path);
  bytes.replace(8, 80, testing::PadField(patient, 80));
  bytes.replace(88, 80, testing::PadField(recording, 80));
  testing::WriteFileBytes(path, bytes);
}

// File names as the file system gives them; dates before 1900; date subfields the
// identification does not read, as written.
TEST(Edf2WavTest, ListShowsNamesAndDatesAsGiven) {
  // Lists a recording with a UTF-8 file name and dotted dates before 1900, then one with a
  // non-UTF-8 name and dashed dates, in text and JSON.
  TTempDir dir;
  const std::string utf8 = (dir / "t\u00e9st.edf").string();
  WriteTestRecording(utf8, TTestRecording{});
  // Day, month and year separated by dots are read as dates, even before 1900.
  SetIdentification(utf8, "P1 F 02.MAY.1851 Old_Patient", "Startdate 29.DEC.1899 A T E");
  const ChildOutcome text = RunEdf2Wav({"--list", utf8});
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_NE(text.Out.find("File              " + utf8 + "\n"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("  birthdate       1851-05-02\n"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("  startdate       1899-12-29\n"), std::string::npos) << text.Out;
  const nlohmann::json json = nlohmann::json::parse(RunEdf2Wav({"--list", "--json", utf8}).Out);
  EXPECT_EQ(json["file"], utf8);
  EXPECT_EQ(json["patient_fields"]["birthdate"], "1851-05-02");
  EXPECT_EQ(json["patient_fields"]["birthdate_text"], "02.MAY.1851");
  EXPECT_EQ(json["recording_fields"]["startdate"], "1899-12-29");

  // A name that is not UTF-8 stays valid JSON, read one character per byte.
  const std::string latin1 = (dir / "t\xe9st.edf").string();
  WriteTestRecording(latin1, TTestRecording{});
  // Dates written with dashes are not read as dates and are shown as written.
  SetIdentification(latin1, "P2 M 30-JUN-1969 Hans", "Startdate 05-JAN-2021 A T E");
  const ChildOutcome raw = RunEdf2Wav({"--list", latin1});
  EXPECT_NE(raw.Out.find("File              " + latin1 + "\n"), std::string::npos);
  EXPECT_NE(raw.Out.find("  birthdate       30-JUN-1969 (as written, not read as a date)\n"),
            std::string::npos)
      << raw.Out;
  EXPECT_NE(raw.Out.find("  startdate       05-JAN-2021 (as written, not read as a date)\n"),
            std::string::npos)
      << raw.Out;
  const ChildOutcome rawJson = RunEdf2Wav({"--list", "--json", latin1});
  ASSERT_EQ(rawJson.Status, 0) << rawJson.Err;
  const nlohmann::json described = nlohmann::json::parse(rawJson.Out);
  // Read one character per byte, the 0xe9 byte becomes the same character as the UTF-8 é, so the
  // JSON file name equals the UTF-8 spelling.
  EXPECT_EQ(described["file"], (dir / "t\u00e9st.edf").string());
  EXPECT_EQ(described["patient_fields"]["birthdate"], nullptr);
  EXPECT_EQ(described["patient_fields"]["birthdate_text"], "30-JUN-1969");
  EXPECT_EQ(described["recording_fields"]["startdate"], nullptr);
  EXPECT_EQ(described["recording_fields"]["startdate_text"], "05-JAN-2021");
}

// Runs a long conversion on a pseudo-terminal, sends SIGINT once part of the samples is written,
// and checks the exit, the canceled message, the progress bar and the kept file.
TEST(Edf2WavTest, CtrlCCancelsAndKeepsAValidFile) {
  TTempDir dir;
  TTestRecording rec;
  // One sample per record and three million records make a run long enough to interrupt midway.
  constexpr int32_t kRecords = 3000000;
  rec.Records = kRecords;
  rec.Signals[0].SamplesPerRecord = 1;
  // Each sample is its record index cut to 16 bits, the same wrap the check at the end applies.
  rec.Signals[0].Sample = [](int32_t q, int32_t) { return static_cast<int16_t>(q); };
  WriteTestRecording(dir / "long.edf", rec);
  const std::filesystem::path wav = dir / "long.wav";

  // On a terminal, so that the bar shows too.
  int terminal = -1;
  // forkpty gives the child a pseudo-terminal as its standard streams and hands the master side to
  // terminal for reading what is shown.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    // In the child, execl replaces it with the program; _exit(127) is reached only if execl fails.
    execl(EDF2WAV_PATH, EDF2WAV_PATH, "--no-highpass", (dir / "long.edf").c_str(), nullptr);
    _exit(127);
  }
  if (child < 0) GTEST_SKIP() << "no pseudo-terminal";
  std::string shown;
  char buffer[256];
  bool interrupted = false;
  for (;;) {
    // Waits at most 1 ms for output, so the loop keeps checking the file while the child is quiet.
    pollfd output{terminal, POLLIN, 0};
    if (poll(&output, 1, 1) > 0) {
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      // A failed or empty read ends the loop; this is how it ends once the child exits.
      if (got <= 0) break;
      shown.append(buffer, static_cast<size_t>(got));
    }
    // Looked at while stopped: once samples have reached the file but not all of them, the run
    // is interrupted midway, whatever the machine's speed.
    if (!interrupted && StopChild(child)) {
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(wav, error);
      // A file of only the header has no samples yet, and one of header plus 2 × kRecords bytes
      // holds every 16-bit sample, one per record; SIGINT is sent only in between.
      if (!error && size > kWaveHeaderSize &&
          size < kWaveHeaderSize + 2 * std::uintmax_t{kRecords}) {
        kill(child, SIGINT);
        interrupted = true;
      }
      // The child is resumed whether or not it was interrupted, so it can handle SIGINT and
      // finish.
      kill(child, SIGCONT);
    }
  }
  int status = 0;
  // Reaps the child and collects its exit status before the checks.
  waitpid(child, &status, 0);
  close(terminal);
  ASSERT_TRUE(interrupted) << shown;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130) << shown;
  EXPECT_NE(shown.find("Conversion Canceled"), std::string::npos) << shown;
  EXPECT_NE(shown.find("["), std::string::npos) << shown;  // the bar
  // The kept file must have a header consistent with the samples written before the cancel.
  const TWavContents contents = ReadWav(wav);
  EXPECT_TRUE(WavConsistent(contents));
  EXPECT_GT(contents.Samples.size(), 0u);
  EXPECT_LT(contents.Samples.size(), std::size_t{kRecords});
  // Each kept sample i must equal i cut to 16 bits, so the kept part is the start of the
  // recording, in order.
  for (size_t i = 0; i < contents.Samples.size(); ++i)
    if (contents.Samples[i] != static_cast<int16_t>(i)) FAIL() << "sample " << i;
}

}  // namespace
}  // namespace korvane
