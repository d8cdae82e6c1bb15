// The data file engine on real recordings written by other programs.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FixtureHeaders.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "Sha256.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::FixturePath;

// What a lenient open must report for each recording (the verdict table of the fixtures'
// README): Valid, the number of complete data records, FileStatus after IsValid.
struct Verdict {
  bool valid;
  int records;
  TEDFFileStatusSet status;
};

const std::map<std::string, Verdict>& Verdicts() {
  static const std::map<std::string, Verdict> verdicts{
      {"pyedflib_test_generator.edf", {true, 600, {}}},
      {"eeglab_test.edf", {true, 60, {}}},
      {"edfio_short_psg.edf", {true, 10, {}}},
      {"mnepy_test_uneven_samp.edf", {true, 11, {}}},
      {"edfreaderR_edfAnnonC.edf", {true, 12, {}}},
      {"alvw_edfdata.edf", {true, 93, {}}},
      {"bids_emg_bipolar_1sig.edf", {true, 1, {esRecordTooShort}}},
      {"resmed_20260111_210649_PLD.edf", {true, 7, {}}},
      {"edfjl_test_merged_edfplusD.edf", {true, 12, {esRecordTooLarge}}},
      {"edfio_SC4001EC-Hypnogram.edf", {false, 0, {esHeaderInvalid}}},
      {"resmed_20260208_043817_BRP_norecords.edf", {true, 0, {esNoRecordCount}}},
      {"bids_cofitage_eeg_truncated.edf", {false, 0, {esSignalHeaderInvalid}}},
      {"wfdb_test_generator_2.edf", {true, 600, {}}},
      {"eyelink_not_european_edf.edf", {false, 0, {esHeaderInvalid}}},
      {"mnetd_subsecond_starttime.edf", {true, 5, {}}},
  };
  return verdicts;
}

class FixtureEngineTest : public ::testing::TestWithParam<std::string> {
protected:
  ScopedFormatSettings m_Settings{testing::DotSettings()};

  // Opened as the window opens files, lenient, but only for reading: the recordings are
  // shared and must never be written.
  std::unique_ptr<TEDFFile> OpenFixture() { return testing::OpenEdf(FixturePath(GetParam())); }
};

TEST_P(FixtureEngineTest, VerdictAndSampleHashes) {
  const Verdict& expected = Verdicts().at(GetParam());
  auto file = OpenFixture();
  EXPECT_EQ(file->Valid(), expected.valid);
  EXPECT_EQ(file->IsValid(), expected.valid);
  EXPECT_EQ(file->FileStatus(), expected.status) << file->FileStatus().ToString();
  EXPECT_EQ(file->FileInfo()->NrDataRecords(), expected.records);
  if (!expected.valid) return;

  const nlohmann::json& headers = testing::FixtureHeaders();
  const nlohmann::json& signals = headers["files"][GetParam()]["signals"];
  ASSERT_EQ(static_cast<int>(signals.size()), file->SignalCount());
  const int records = file->FileInfo()->NrDataRecords();

  // Every signal with all signals loaded: one digest per signal over all records.
  std::vector<testing::Sha256> all(static_cast<std::size_t>(file->SignalCount()));
  for (int r = 0; r < records; ++r) {
    file->ReadRecord(r);
    auto data = file->Data();
    for (int i = 0; i < file->SignalCount(); ++i)
      all[static_cast<std::size_t>(i)].Update(
          data->data() + file->Signals(i).BufferOffset(),
          2 * static_cast<std::size_t>(file->Signals(i).NrSamples()));
  }
  for (int i = 0; i < file->SignalCount(); ++i) {
    SCOPED_TRACE(::testing::Message() << "signal " << i << " " << file->Signals(i).SignalLabel());
    const std::string want =
        signals[static_cast<std::size_t>(i)]["samples"]["sha256_le16_all_complete_records"];
    EXPECT_EQ(all[static_cast<std::size_t>(i)].HexDigest(), want) << "all signals loaded";

    // The same signal alone: one chunk, the buffer holds only its samples.
    for (int k = 0; k < file->SignalCount(); ++k) file->Signals(k).SetSelected(k == i);
    ASSERT_EQ(file->Chunks().size(), 1u);
    EXPECT_EQ(file->Signals(i).BufferOffset(), 0);
    testing::Sha256 alone;
    for (int r = 0; r < records; ++r) {
      file->ReadRecord(r);
      auto data = file->Data();
      ASSERT_EQ(static_cast<int>(data->size()), file->Signals(i).NrSamples());
      alone.Update(data->data(), 2 * data->size());
    }
    EXPECT_EQ(alone.HexDigest(), want) << "only this signal loaded";
  }
}

// The verdict on a recording: validity, status and which fields read.
std::string VerdictText(TEDFFile& file) {
  std::string text = file.IsValid() ? "valid" : "invalid";
  text += " " + file.FileStatus().ToString() + " records " +
          std::to_string(file.FileInfo()->NrDataRecords()) + " fields ";
  for (int i = 0; i < kEDFFieldCount; ++i) text += file.FileInfo()->GetFieldValid(i) ? '1' : '0';
  for (int s = 0; s < file.SignalCount(); ++s) text += file.Signals(s).IsValid() ? '1' : '0';
  return text;
}

// Regional settings of locales whose date patterns carry padding flags or text: the header
// dates are read the same whatever the desktop's locale.
TEST_P(FixtureEngineTest, SameVerdictUnderRegionalSettings) {
  const auto verdictUnder = [this](const LocalePatterns& patterns) {
    FormatSettings settings = FormatSettings::FromLocalePatterns(patterns);
    settings.TwoDigitYearReference = testing::DotSettings().TwoDigitYearReference;
    ScopedFormatSettings scoped(settings);
    return VerdictText(*OpenFixture());
  };
  const std::string c = verdictUnder(LocalePatterns{});
  LocalePatterns cs;
  cs.DecimalPoint = ",";
  cs.DateFormat = "%-d.%-m.%Y";
  cs.TimeFormat = "%H:%M:%S";
  LocalePatterns ca;
  ca.DecimalPoint = ",";
  ca.ThousandsSeparator = ".";
  ca.DateFormat = "%-d/%-m/%y";
  ca.TimeFormat = "%T";
  LocalePatterns nb;
  nb.DecimalPoint = ",";
  nb.DateFormat = "%d. %b %Y";
  nb.TimeFormat = "kl. %H.%M %z";
  nb.AbbreviatedMonthNames = {"jan.", "feb.", "mars", "april", "mai",  "juni",
                              "juli", "aug.", "sep.", "okt.",  "nov.", "des."};
  EXPECT_EQ(verdictUnder(cs), c) << "cs_CZ";
  EXPECT_EQ(verdictUnder(ca), c) << "ca_ES";
  EXPECT_EQ(verdictUnder(nb), c) << "nb_NO";
}

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& [name, verdict] : Verdicts()) names.push_back(name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Recordings, FixtureEngineTest, ::testing::ValuesIn(FixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& paramInfo) {
                           const std::string& file = paramInfo.param;
                           std::string name = file.substr(0, file.size() - 4);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Every recording in the folder has a verdict here.
TEST(FixtureEngine, EveryRecordingIsCovered) {
  const nlohmann::json& headers = testing::FixtureHeaders();
  for (const auto& [name, entry] : headers["files"].items())
    EXPECT_TRUE(Verdicts().count(name)) << name;
  EXPECT_EQ(headers["files"].size(), Verdicts().size());
}

}  // namespace
}  // namespace korvane
