// 24-bit recordings (BDF, BDF+): the header rules, the 24-bit record buffer, the files
// written by other programs, files cut short or labelled as the other kind, annotations.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FixtureHeaders.h"
#include "MemoryStream.h"
#include "Sha256.h"
#include "SysUtils.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "uEDF.h"
#include "uEDFAnnotations.h"

namespace korvane {
namespace {

using testing::FixturePath;
using testing::TTestEdfFile;

// The published hashes are of 32-bit little-endian integers: this machine's own layout.
static_assert(std::endian::native == std::endian::little);

// The engine on bytes held in memory, opened leniently unless `strict`.
std::unique_ptr<TEDFFile> OpenBytes(const std::string& bytes, bool strict = false) {
  auto file = std::make_unique<TEDFFile>();
  file->SetFileName("memory.bdf");
  file->SetReadOnly(true);
  file->SetStrict(strict);
  file->SetStreamOpener([bytes](const std::string& name, TFileMode) {
    return std::make_unique<TMemoryStream>(bytes, name);
  });
  file->SetActive(true);
  return file;
}

// A 24-bit sample as the 32-bit value it stands for.
int32_t SignExtend24(int32_t raw) {
  const auto low = static_cast<uint32_t>(raw) & 0xFFFFFFu;
  return low >= 0x800000u ? static_cast<int32_t>(low) - 0x1000000 : static_cast<int32_t>(low);
}

// ---- Real recordings ---------------------------------------------------------------------

std::vector<std::string> BdfFixtureNames() {
  std::vector<std::string> names;
  for (const auto& [name, entry] : testing::FixtureBdf().items()) names.push_back(name);
  return names;
}

class BdfFixtureTest : public ::testing::TestWithParam<std::string> {
protected:
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  const nlohmann::json& Facts() const { return testing::FixtureBdf()[GetParam()]; }
};

// Opened as the window opens files (lenient, read only), each recording is valid, holds the
// records the file holds, and every signal's samples hash as published: read record by
// record with every signal loaded, with the signal alone, and as whole records at once.
// Each recording also passes the strict checks: the BDF rules are those of EDF but for the
// sample width.
TEST_P(BdfFixtureTest, ValidStrictly) {
  auto file = testing::OpenEdf(FixturePath(GetParam()), true);
  EXPECT_TRUE(file->IsValid());
  EXPECT_TRUE(file->FileStatus().Empty()) << file->FileStatus().ToString();
}

TEST_P(BdfFixtureTest, ValidWithThePublishedSamples) {
  auto file = testing::OpenEdf(FixturePath(GetParam()));
  EXPECT_TRUE(file->Valid());
  EXPECT_TRUE(file->IsValid()) << file->FileStatus().ToString();
  EXPECT_EQ(file->FileType(), TDataFileType::BDF);
  EXPECT_EQ(file->FileInfo()->FileType(), TDataFileType::BDF);
  EXPECT_EQ(file->SampleBytes(), 3);
  EXPECT_TRUE(file->FileInfo()->GetFieldValid(efVersion));
  const int records = Facts()["records_in_file"];
  EXPECT_EQ(file->FileInfo()->NrDataRecords(), records);
  EXPECT_EQ(file->FileInfo()->Reserved(), TrimRight(Facts()["reserved"].get<std::string>()));
  const nlohmann::json& signals = Facts()["signals"];
  ASSERT_EQ(file->SignalCount(), static_cast<int>(signals.size()));
  EXPECT_THROW(file->Data(), EDataFileSampleSize);
  const int n = file->SignalCount();

  std::vector<testing::Sha256> all(static_cast<std::size_t>(n));
  std::vector<int32_t> low(static_cast<std::size_t>(n), INT32_MAX);
  std::vector<int32_t> high(static_cast<std::size_t>(n), INT32_MIN);
  for (int r = 0; r < records; ++r) {
    file->ReadRecord(r);
    const auto data = file->Data24();
    for (int i = 0; i < n; ++i) {
      const TEDFSignalInfo& signal = file->Signals(i);
      const int32_t* samples = data->data() + signal.BufferOffset();
      const auto count = static_cast<std::size_t>(signal.NrSamples());
      all[static_cast<std::size_t>(i)].Update(samples, 4 * count);
      for (std::size_t j = 0; j < count; ++j) {
        low[static_cast<std::size_t>(i)] = std::min(low[static_cast<std::size_t>(i)], samples[j]);
        high[static_cast<std::size_t>(i)] = std::max(high[static_cast<std::size_t>(i)], samples[j]);
      }
    }
  }

  std::vector<int32_t> whole(static_cast<std::size_t>(records) *
                             static_cast<std::size_t>(file->RecordSize()));
  file->ReadWholeRecords(0, records, std::span<int32_t>(whole));
  EXPECT_THROW(file->ReadWholeRecords(0, 1, std::span<int16_t>()), EDataFileSampleSize);

  for (int i = 0; i < n; ++i) {
    const TEDFSignalInfo& signal = file->Signals(i);
    const nlohmann::json& facts = signals[static_cast<std::size_t>(i)];
    SCOPED_TRACE(::testing::Message() << "signal " << i << " " << signal.SignalLabel());
    const std::string want = facts["sha256_int32le"];
    EXPECT_EQ(signal.NrSamples(), facts["samples_per_record"].get<int>());
    EXPECT_EQ(IntToStr(signal.Digimin()), Trim(facts["digital_minimum"].get<std::string>()));
    EXPECT_EQ(IntToStr(signal.Digimax()), Trim(facts["digital_maximum"].get<std::string>()));
    EXPECT_EQ(all[static_cast<std::size_t>(i)].HexDigest(), want) << "every signal loaded";
    EXPECT_EQ(low[static_cast<std::size_t>(i)], facts["min"].get<int32_t>());
    EXPECT_EQ(high[static_cast<std::size_t>(i)], facts["max"].get<int32_t>());

    testing::Sha256 fromWhole;
    for (int r = 0; r < records; ++r)
      fromWhole.Update(whole.data() + static_cast<std::ptrdiff_t>(r) * file->RecordSize() +
                           signal.RecordOffset(),
                       4 * static_cast<std::size_t>(signal.NrSamples()));
    EXPECT_EQ(fromWhole.HexDigest(), want) << "whole records at once";

    for (int k = 0; k < n; ++k) file->Signals(k).SetSelected(k == i);
    ASSERT_EQ(file->Chunks().size(), 1u);
    testing::Sha256 alone;
    for (int r = 0; r < records; ++r) {
      file->ReadRecord(r);
      const auto data = file->Data24();
      ASSERT_EQ(static_cast<int>(data->size()), signal.NrSamples());
      alone.Update(data->data(), 4 * data->size());
    }
    EXPECT_EQ(alone.HexDigest(), want) << "only this signal loaded";
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, BdfFixtureTest, ::testing::ValuesIn(BdfFixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& paramInfo) {
                           std::string name = paramInfo.param.substr(0, paramInfo.param.size() - 4);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(BdfFixtures, EveryRecordingIsCovered) { EXPECT_EQ(BdfFixtureNames().size(), 5u); }

// ---- Header rules --------------------------------------------------------------------------

// The digital limits are checked against the width of the file's samples: 24 bits in a BDF
// file, 16 in an EDF file; the strict rules on number texts are those of EDF.
TEST(BdfHeader, DigitalRangeLimits) {
  struct Case {
    const char* name;
    bool bdf;
    std::string digimin, digimax;
    bool validLenient, validStrict;
  };
  const std::vector<Case> cases{
      {"24-bit extremes", true, "-8388608", "8388607", true, true},
      {"one below the 24-bit range", true, "-8388609", "8388607", false, false},
      {"one above the 24-bit range", true, "-8388608", "8388608", false, false},
      {"a 16-bit range inside 24 bits", true, "-32768", "32767", true, true},
      {"real texts without fraction", true, "-65536.0", "8388607.", true, false},
      {"a leading blank", true, " -8388608", "8388607", true, false},
      {"minimum not below maximum", true, "8388607", "8388607", false, false},
      {"EDF extremes", false, "-32768", "32767", true, true},
      {"24-bit range in an EDF file", false, "-8388608", "8388607", false, false},
      {"one above the 16-bit range", false, "-32768", "32768", false, false},
  };
  ScopedFormatSettings settings(testing::DotSettings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestEdfFile edf = c.bdf ? TTestEdfFile::Bdf({4, 4}, 2) : TTestEdfFile({4, 4}, 2);
    edf.SetSignal(1, esfDigimin, c.digimin).SetSignal(1, esfDigimax, c.digimax);
    for (const bool strict : {false, true}) {
      auto file = OpenBytes(edf.Bytes(), strict);
      EXPECT_EQ(file->FileType(), c.bdf ? TDataFileType::BDF : TDataFileType::EDF);
      EXPECT_TRUE(file->Signals(0).IsValid());
      const bool want = strict ? c.validStrict : c.validLenient;
      EXPECT_EQ(file->Signals(1).IsValid(), want) << (strict ? "strict" : "lenient");
      EXPECT_EQ(file->IsValid(), want) << file->FileStatus().ToString();
      if (!want) {
        EXPECT_EQ(file->FileStatus(), TEDFFileStatusSet{esSignalHeaderInvalid});
      }
    }
  }
}

// The setters take 32-bit limits and keep only those of the file type's range valid.
TEST(BdfHeader, SettersKeepTheRangeOfTheFileType) {
  TEDFSignalInfo signal;
  signal.SetDigimin(-40000);
  EXPECT_FALSE(signal.GetFieldValid(esfDigimin));  // an EDF model: 16 bits
  EXPECT_EQ(signal.Digimin(), -40000);
  signal.SetFileType(TDataFileType::BDF);
  signal.SetDigimin(-8388608);
  signal.SetDigimax(8388607);
  signal.SetPhysimin(-262144);
  signal.SetPhysimax(262144);
  EXPECT_TRUE(signal.GetFieldValid(esfDigimin) && signal.GetFieldValid(esfDigimax));
  EXPECT_TRUE(signal.GainValid());
  EXPECT_DOUBLE_EQ(static_cast<double>(signal.Gain()), 524288.0 / 16777215.0);
  signal.SetDigimax(8388608);
  EXPECT_FALSE(signal.GetFieldValid(esfDigimax));
}

// The Version field is "0" or the byte 0xFF followed by "BIOSEMI", nothing in between.
TEST(BdfHeader, VersionField) {
  struct Case {
    std::string version;
    bool valid;
    TDataFileType type;
  };
  const std::vector<Case> cases{
      {std::string(kBDFVersion), true, TDataFileType::BDF},
      {"0", true, TDataFileType::EDF},
      {"BIOSEMI", false, TDataFileType::EDF},
      {"\xFF"
       "BIOSEMX",
       false, TDataFileType::EDF},
      {"\xFE"
       "BIOSEMI",
       false, TDataFileType::EDF},
      {" \xFF"
       "BIOSEM",
       false, TDataFileType::EDF},
  };
  ScopedFormatSettings settings(testing::DotSettings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TTestEdfFile edf = TTestEdfFile::Bdf({4}, 2)
                           .SetSignal(0, esfDigimin, "-2048")
                           .SetSignal(0, esfDigimax, "2047");
    edf.Set(efVersion, c.version);
    for (const bool strict : {false, true}) {
      auto file = OpenBytes(edf.Bytes(), strict);
      EXPECT_EQ(file->FileInfo()->GetFieldValid(efVersion), c.valid);
      EXPECT_EQ(file->FileType(), c.type);
      if (!c.valid) {
        EXPECT_EQ(file->FileStatus(), TEDFFileStatusSet{esHeaderInvalid});
      }
    }
  }
}

// The Version setter takes only the version of the kind the header was read as, and never
// changes the kind: the samples stay laid out as they are.
TEST(BdfHeader, VersionSetterKeepsTheFileType) {
  struct Case {
    TDataFileType type;
    std::string version;
    bool valid;
  };
  const std::vector<Case> cases{
      {TDataFileType::EDF, "0", true},
      {TDataFileType::EDF, "0  ", true},
      {TDataFileType::EDF, std::string(kBDFVersion), false},
      {TDataFileType::EDF, "1", false},
      {TDataFileType::BDF, std::string(kBDFVersion), true},
      {TDataFileType::BDF, "0", false},
      {TDataFileType::BDF, "BIOSEMI", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << DataFileTypeName(c.type) << " file, " << c.version);
    const TTestEdfFile edf = c.type == TDataFileType::BDF ? TTestEdfFile::Bdf() : TTestEdfFile();
    TEDFFileInfo info;
    info.SetHeaderRecord(TEDFHeaderRec::FromBytes(edf.HeaderBytes()));
    ASSERT_TRUE(info.IsValid());
    info.SetVersion(c.version);
    EXPECT_EQ(info.GetFieldValid(efVersion), c.valid);
    EXPECT_EQ(info.FileType(), c.type);
  }
}

// A header that names the wrong kind of file: 24-bit limits under "0" make the signals
// invalid; 24-bit data under "0", or 16-bit data under the BDF version, breaks the size rule
// like any other mismatch. The size rule judges both kinds alike and only in strict mode;
// a data area of exactly the declared records at the other kind's sample size is only told.
TEST(BdfHeader, SizeRuleJudgesBothKindsAlike) {
  ScopedFormatSettings settings(testing::DotSettings());
  TTestEdfFile bdfAsEdf = TTestEdfFile::Bdf({4, 2}, 3);
  bdfAsEdf.Set(efVersion, "0");
  TTestEdfFile edfAsBdf({4, 2}, 3);
  edfAsBdf.Set(efVersion, std::string(kBDFVersion));
  TTestEdfFile bdfDataAsEdf = TTestEdfFile::Bdf({4, 2}, 3);
  bdfDataAsEdf.Set(efVersion, "0");
  for (int s = 0; s < 2; ++s)
    bdfDataAsEdf.SetSignal(s, esfDigimin, "-2048").SetSignal(s, esfDigimax, "2047");
  // Records beyond or short of the header's count; 3 EDF records of 2 declared, and 2 BDF
  // records of 3 declared, are as large as the declared ones would be in the other kind.
  auto withRecords = [](TTestEdfFile edf, int declared, int held) {
    edf.Set(efNrDataRecords, std::to_string(declared));
    edf.Records = held;
    return edf;
  };
  const TTestEdfFile edf3Of2 = withRecords(TTestEdfFile({100}, 3), 2, 3);
  const TTestEdfFile edf4Of2 = withRecords(TTestEdfFile({100}, 3), 2, 4);
  const TTestEdfFile bdf2Of3 = withRecords(TTestEdfFile::Bdf({100, 100}, 3), 3, 2);
  const TTestEdfFile bdf1Of3 = withRecords(TTestEdfFile::Bdf({100, 100}, 3), 3, 1);
  struct Case {
    const char* name;
    const TTestEdfFile& edf;
    TDataFileType type;
    TEDFFileStatusSet status;
    bool validLenient;
    bool fitsOtherType;
  };
  const std::vector<Case> cases{
      {"BDF labelled EDF", bdfAsEdf, TDataFileType::EDF, {esSignalHeaderInvalid}, false, false},
      {"EDF labelled BDF", edfAsBdf, TDataFileType::BDF, {esFileSizeMismatch}, true, true},
      {"BDF data labelled EDF", bdfDataAsEdf, TDataFileType::EDF, {esFileSizeMismatch}, true, true},
      {"EDF, 3 records of 2 declared",
       edf3Of2,
       TDataFileType::EDF,
       {esFileSizeMismatch},
       true,
       true},
      {"EDF, 4 records of 2 declared",
       edf4Of2,
       TDataFileType::EDF,
       {esFileSizeMismatch},
       true,
       false},
      {"BDF, 2 records of 3 declared",
       bdf2Of3,
       TDataFileType::BDF,
       {esFileSizeMismatch},
       true,
       true},
      {"BDF, 1 record of 3 declared",
       bdf1Of3,
       TDataFileType::BDF,
       {esFileSizeMismatch},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool strict : {false, true}) {
      SCOPED_TRACE(strict ? "strict" : "lenient");
      auto file = OpenBytes(c.edf.Bytes(), strict);
      EXPECT_EQ(file->FileType(), c.type);
      EXPECT_EQ(file->IsValid(), c.validLenient && !strict);
      EXPECT_EQ(file->FileStatus(), c.status) << file->FileStatus().ToString();
      EXPECT_EQ(file->SizeFitsOtherFileType(), c.fitsOtherType);
    }
  }
}

// ---- Data records ------------------------------------------------------------------------

// The 24-bit extremes and the values around the sign and byte boundaries come out whole,
// through the record buffer and through whole records.
TEST(BdfRecords, SamplesKeepAll24Bits) {
  const std::vector<int32_t> values{-8388608, 8388607,  -1,        0,   1,   32767, -32768, 32768,
                                    -32769,   0x123456, -0x123456, 255, 256, -256,  65535,  65536};
  TTestEdfFile edf = TTestEdfFile::Bdf({static_cast<int>(values.size()), 3}, 2);
  edf.Samples24 = [&values](int r, int s, int j) {
    return s == 0 ? values[static_cast<std::size_t>(j)] : TTestEdfFile::Sample24(r, s, j);
  };
  auto file = OpenBytes(edf.Bytes());
  ASSERT_TRUE(file->IsValid());
  for (int r = 0; r < 2; ++r) {
    file->ReadRecord(r);
    const auto data = file->Data24();
    ASSERT_EQ(data->size(), values.size() + 3);
    for (std::size_t j = 0; j < values.size(); ++j) EXPECT_EQ((*data)[j], values[j]) << j;
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ((*data)[values.size() + static_cast<std::size_t>(j)],
                SignExtend24(TTestEdfFile::Sample24(r, 1, j)));
  }
  std::vector<int32_t> whole(2 * (values.size() + 3));
  file->ReadWholeRecords(0, 2, std::span<int32_t>(whole));
  for (std::size_t j = 0; j < values.size(); ++j) {
    EXPECT_EQ(whole[j], values[j]);
    EXPECT_EQ(whole[values.size() + 3 + j], values[j]);
  }
}

// A large record read whole and widened in place (more than one block of the widening).
TEST(BdfRecords, WholeRecordsOfManySamples) {
  TTestEdfFile edf = TTestEdfFile::Bdf({5000, 7, 3001}, 4);
  auto file = OpenBytes(edf.Bytes());
  ASSERT_TRUE(file->Valid());
  const std::size_t perRecord = 8008;
  std::vector<int32_t> whole(3 * perRecord + 1, 12345);
  file->ReadWholeRecords(1, 3, std::span<int32_t>(whole));
  for (int r = 1; r < 4; ++r)
    for (std::size_t k = 0; k < perRecord; ++k) {
      const int s = k < 5000 ? 0 : k < 5007 ? 1 : 2;
      const int j = static_cast<int>(k) - (s == 0 ? 0 : s == 1 ? 5000 : 5007);
      ASSERT_EQ(whole[static_cast<std::size_t>(r - 1) * perRecord + k],
                SignExtend24(TTestEdfFile::Sample24(r, s, j)))
          << r << " " << k;
    }
  EXPECT_EQ(whole.back(), 12345);  // nothing beyond the records is touched
  EXPECT_THROW(file->ReadWholeRecords(2, 3, std::span<int32_t>(whole)), EDataFileReadData);
}

// Each kind of file hands out its samples in the buffer that holds them; the 32-bit whole
// record read serves both.
TEST(BdfRecords, EachKindHasItsBuffer) {
  ScopedFormatSettings settings(testing::DotSettings());
  auto edf = OpenBytes(TTestEdfFile({4, 2}, 3).Bytes());
  ASSERT_TRUE(edf->Valid());
  EXPECT_EQ(edf->FileType(), TDataFileType::EDF);
  EXPECT_EQ(edf->SampleBytes(), 2);
  EXPECT_EQ(testing::ErrorMessageOf<EDataFileSampleSize>([&] { edf->Data24(); }),
            "The file's samples are 16 bits wide: they are read into a 16-bit buffer");
  std::vector<int32_t> widened(12);
  edf->ReadWholeRecords(1, 2, std::span<int32_t>(widened));
  for (int r = 1; r < 3; ++r) {
    edf->ReadRecord(r);
    for (std::size_t k = 0; k < 6; ++k)
      EXPECT_EQ(widened[static_cast<std::size_t>(r - 1) * 6 + k], (*edf->Data())[k]);
  }

  auto bdf = OpenBytes(TTestEdfFile::Bdf({4, 2}, 3).Bytes());
  ASSERT_TRUE(bdf->Valid());
  EXPECT_EQ(testing::ErrorMessageOf<EDataFileSampleSize>([&] { bdf->Data(); }),
            "The file's samples are 24 bits wide: a 16-bit buffer cannot hold them");
  // One signal selected: its samples alone, at the start of the buffer.
  bdf->Signals(0).SetSelected(false);
  ASSERT_EQ(bdf->Chunks().size(), 1u);
  EXPECT_EQ(bdf->Chunks()[0], (TReadWriteDataChunk{4, 0, 2}));
  bdf->ReadRecord(2);
  const auto data = bdf->Data24();
  ASSERT_EQ(data->size(), 2u);
  EXPECT_EQ((*data)[1], SignExtend24(TTestEdfFile::Sample24(2, 1, 1)));
  // Nothing selected: no buffer of either width.
  bdf->Signals(1).SetSelected(false);
  EXPECT_THROW(bdf->Data24(), EDataFileBufferAllocation);
}

// The size rules count 3 bytes a sample: 20480 samples are a record of 61440 bytes.
TEST(BdfRecords, RecordSizeRules) {
  struct Case {
    std::vector<int> layout;
    std::string duration;
    TEDFFileStatusSet status;
  };
  const std::vector<Case> cases{
      {{20480}, "1", {}},        {{20481}, "1", {esRecordTooLarge}},
      {{10240, 10240}, "1", {}}, {{100}, "0.5", {esRecordTooShort}},  // 600 bytes a second
      {{10240}, "0.5", {}},                                           // 61440 bytes a second
  };
  ScopedFormatSettings settings(testing::DotSettings());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layout.front() << " samples, " << c.duration << " s");
    const std::string bytes = TTestEdfFile::Bdf(c.layout, 1, c.duration).Bytes();
    auto lenient = OpenBytes(bytes);
    EXPECT_TRUE(lenient->IsValid());
    EXPECT_EQ(lenient->FileStatus(), c.status) << lenient->FileStatus().ToString();
    auto strict = OpenBytes(bytes, true);
    EXPECT_EQ(strict->IsValid(), c.status.Empty());
  }
}

// A BDF file cut short: inside a record, the complete records are read (lenient) and the
// size breach is reported; inside the signal headers, the signals are not valid.
TEST(BdfRecords, FileCutShort) {
  ScopedFormatSettings settings(testing::DotSettings());
  const std::string whole = TTestEdfFile::Bdf({4, 2}, 3).Bytes();
  const std::string cut = whole.substr(0, whole.size() - 5);
  auto lenient = OpenBytes(cut);
  EXPECT_TRUE(lenient->IsValid());
  EXPECT_EQ(lenient->FileStatus(), TEDFFileStatusSet{esFileSizeMismatch});
  EXPECT_EQ(lenient->FileInfo()->NrDataRecords(), 2);
  lenient->ReadRecord(1);
  EXPECT_EQ((*lenient->Data24())[5], SignExtend24(TTestEdfFile::Sample24(1, 1, 1)));
  EXPECT_THROW(lenient->ReadRecord(2), EDataFileReadData);
  EXPECT_EQ(lenient->CurrentRecord(), 1);

  auto strict = OpenBytes(cut, true);
  EXPECT_FALSE(strict->IsValid());
  EXPECT_EQ(strict->FileStatus(), TEDFFileStatusSet{esFileSizeMismatch});

  auto inHeader = OpenBytes(whole.substr(0, 600));
  EXPECT_FALSE(inHeader->IsValid());
  EXPECT_EQ(inHeader->FileType(), TDataFileType::BDF);
  EXPECT_EQ(inHeader->FileStatus(), TEDFFileStatusSet{esSignalHeaderInvalid});
}

// An open BDF file takes records back in its own format and keeps its version field when
// its header is written back, also after the Version setter was given EDF's "0", which is
// not a BDF file's version.
TEST(BdfRecords, WriteRecordAndHeaderBack) {
  ScopedFormatSettings settings(testing::DotSettings());
  testing::TTempDir dir;
  const TTestEdfFile edf = TTestEdfFile::Bdf({4, 2}, 3);
  const std::string path = edf.Write(dir / "rw.bdf");
  {
    auto file = testing::OpenEdf(path, false, false);
    ASSERT_TRUE(file->Valid());
    file->ReadRecord(1);
    auto data = file->Data24();
    (*data)[0] = -8388608;
    (*data)[5] = 8388607;
    file->WriteRecord(1);
    file->Signals(0).SetSelected(false);  // the appended record's signal 0 is zeros
    (*file->Data24())[1] = -2;
    file->WriteRecord(3);
    file->FileInfo()->SetPatient("X F 02.MAY.1951 Other_Patient");
    file->FileInfo()->SetVersion("0");
    EXPECT_FALSE(file->FileInfo()->GetFieldValid(efVersion));
    EXPECT_EQ(file->FileType(), TDataFileType::BDF);
  }
  std::string want = edf.Bytes();
  const std::size_t record1 = 768 + 18;
  want.replace(record1, 3, "\x00\x00\x80", 3);
  want.replace(record1 + 15, 3, "\xFF\xFF\x7F", 3);
  // The selection change made a fresh buffer: signal 1 is 0 and -2, signal 0 zeros.
  std::string appended(18, '\0');
  appended.replace(15, 3, "\xFE\xFF\xFF", 3);
  want += appended;
  want.replace(236, 8, testing::PadField("4", 8));
  want.replace(8, 80, testing::PadField("X F 02.MAY.1951 Other_Patient", 80));
  EXPECT_EQ(testing::ReadFileBytes(path), want);
  auto reopened = testing::OpenEdf(path, true);
  EXPECT_TRUE(reopened->IsValid());
  EXPECT_EQ(reopened->FileType(), TDataFileType::BDF);
}

// A 24-bit sample is written whole or not at all: a value the 3 bytes cannot hold raises the
// range error, and nothing of the record reaches the file, overwritten or appended.
TEST(BdfRecords, WriteRecordRefusesValuesOutsideTwentyFourBits) {
  ScopedFormatSettings settings(testing::DotSettings());
  const TTestEdfFile edf = TTestEdfFile::Bdf({4, 2}, 3);
  const std::vector<int32_t> fit{-8388608, 8388607};
  const std::vector<int32_t> outside{-8388609, 8388608, 9000000};
  for (const bool append : {false, true}) {
    const int32_t index = append ? 3 : 1;
    for (const bool fits : {true, false}) {
      for (const int32_t value : fits ? fit : outside) {
        SCOPED_TRACE(::testing::Message() << value << (append ? " appended" : " overwritten"));
        testing::TTempDir dir;
        const std::string path = edf.Write(dir / "range.bdf");
        {
          auto file = testing::OpenEdf(path, false, false);
          file->ReadRecord(1);
          (*file->Data24())[5] = value;  // signal 1, sample 1
          if (fits) {
            file->WriteRecord(index);
          } else {
            EXPECT_EQ(testing::ErrorMessageOf<ERangeError>([&] { file->WriteRecord(index); }),
                      "Sample " + std::to_string(value) +
                          " of signal 1 (from 0) lies outside the 24-bit range "
                          "-8388608..8388607");
            EXPECT_EQ(file->FileInfo()->NrDataRecords(), 3);
            EXPECT_EQ(file->CurrentRecord(), 1);
          }
        }
        if (!fits) {
          EXPECT_EQ(testing::ReadFileBytes(path), edf.Bytes());
          continue;
        }
        auto reopened = testing::OpenEdf(path, true);
        ASSERT_TRUE(reopened->IsValid());
        reopened->ReadRecord(index);
        EXPECT_EQ((*reopened->Data24())[5], value);
      }
    }
  }
}

// ---- Annotations -----------------------------------------------------------------------------

// Annotation bytes written readably: "^" is the 20 byte, "|" the 0 byte that ends a list.
std::string Tal(std::string_view notation) {
  std::string bytes;
  for (const char c : notation) bytes += c == '^' ? '\x14' : c == '|' ? '\0' : c;
  return bytes;
}

// A BDF file of one 24-bit signal and one annotation signal of 8 "samples" (24 bytes) whose
// records hold the given annotation lists.
TTestEdfFile AnnotatedBdf(const std::string& reserved, const std::string& label,
                          const std::vector<std::string>& records) {
  TTestEdfFile edf = TTestEdfFile::Bdf({3, 8}, static_cast<int>(records.size()));
  edf.Set(efReserved, reserved).SetSignal(1, esfSignalLabel, label);
  std::vector<std::string> bytes;
  for (const std::string& text : records) {
    std::string b = Tal(text);
    b.resize(24, '\0');
    bytes.push_back(b);
  }
  edf.Samples24 = [bytes](int r, int s, int j) {
    if (s == 0) return TTestEdfFile::Sample24(r, s, j);
    const std::string& b = bytes[static_cast<std::size_t>(r)];
    const auto at = static_cast<std::size_t>(3 * j);
    return static_cast<int32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                                static_cast<uint8_t>(b[at + 2]) << 16);
  };
  return edf;
}

// "BDF Annotations" and, in a BDF file, "EDF Annotations" go through the EDF+ parser; the
// records of a BDF+D (or EDF+D-labelled) file start where their time-keeping lists say.
TEST(BdfAnnotations, GeneratedFiles) {
  struct Case {
    const char* name;
    std::string reserved, label;
    std::vector<std::string> records;
    std::vector<TEDFRecordRun> runs;
    std::size_t annotations;
  };
  const std::vector<Case> cases{
      {"BDF+C", "BDF+C", "BDF Annotations", {"+0^^|+0.5^Start^|", "+1^^|"}, {{0, 0}}, 1},
      {"BDF+D with a gap",
       "BDF+D",
       "BDF Annotations",
       {"+0^^|", "+10^^|", "+11^^|"},
       {{0, 0}, {1, 10}},
       0},
      {"EDF-labelled signal in BDF+D",
       "EDF+D",
       "EDF Annotations",
       {"+2^^|", "+5^^A^|"},
       {{0, 2}, {1, 5}},
       1},
      {"24BIT with an annotation signal",
       "24BIT",
       "BDF Annotations",
       {"+0.25^^|", "+1.25^^|"},
       {{0, 0.25}},
       0},
  };
  ScopedFormatSettings settings(testing::DotSettings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = OpenBytes(AnnotatedBdf(c.reserved, c.label, c.records).Bytes());
    ASSERT_TRUE(file->IsValid());
    EXPECT_TRUE(IsAnnotationSignal(*file, 1));
    EXPECT_FALSE(IsAnnotationSignal(*file, 0));
    const TEDFAnnotationList list = ReadAnnotations(*file);
    EXPECT_EQ(list.State, TEDFAnnotationsState::Complete);
    EXPECT_EQ(list.Signals, std::vector<int>{1});
    EXPECT_EQ(list.RecordRuns, c.runs);
    EXPECT_EQ(list.Annotations.size(), c.annotations);
    EXPECT_EQ(list.ProblemCount, 0);
    EXPECT_TRUE(file->Signals(0).Selected());  // the selection is put back
  }
  // "BDF Annotations" names an annotation signal only in a BDF file.
  TTestEdfFile edf({3, 8}, 1);
  edf.SetSignal(1, esfSignalLabel, "BDF Annotations");
  auto plain = OpenBytes(edf.Bytes());
  EXPECT_FALSE(IsAnnotationSignal(*plain, 1));
  EXPECT_TRUE(AnnotationSignals(*plain).empty());
}

TEST(BdfAnnotations, RealRecordings) {
  ScopedFormatSettings settings(testing::DotSettings());
  {
    auto file = testing::OpenEdf(FixturePath("pyedflib_test_generator.bdf"));
    const TEDFAnnotationList list = ReadAnnotations(*file);
    EXPECT_EQ(list.State, TEDFAnnotationsState::Complete);
    EXPECT_EQ(list.Signals, std::vector<int>{5});
    EXPECT_FALSE(list.Discontinuous);
    EXPECT_TRUE(list.Annotations.empty());
    EXPECT_EQ(list.RecordRuns, (std::vector<TEDFRecordRun>{{0, 0.0}}));
    EXPECT_EQ(list.ProblemCount, 0);
    EXPECT_DOUBLE_EQ(list.End(), 30.0);
  }
  {
    // Discontinuous, its Reserved field written "EDF+D" in a BDF file.
    auto file = testing::OpenEdf(FixturePath("edfreaderR_bdfPlusD.bdf"));
    const TEDFAnnotationList list = ReadAnnotations(*file);
    EXPECT_TRUE(list.Discontinuous);
    EXPECT_EQ(list.Signals, std::vector<int>{11});
    ASSERT_EQ(list.Annotations.size(), 1u);
    EXPECT_EQ(list.Annotations[0].Text, "RECORD START");
    EXPECT_DOUBLE_EQ(list.Annotations[0].Onset, 0.0);
    const std::vector<TEDFRecordRun> runs{{0, 0.0},  {1, 3.0},  {2, 5.0},  {3, 7.0},
                                          {4, 10.0}, {6, 13.0}, {7, 16.0}, {9, 19.0}};
    EXPECT_EQ(list.RecordRuns, runs);
    EXPECT_EQ(list.ProblemCount, 0);
    EXPECT_DOUBLE_EQ(list.End(), 20.0);
  }
  {
    // The first record starts 0.394531 s after the recording's start.
    auto file = testing::OpenEdf(FixturePath("edfio_test_subsecond.bdf"));
    const TEDFAnnotationList list = ReadAnnotations(*file);
    EXPECT_EQ(list.RecordRuns, (std::vector<TEDFRecordRun>{{0, 0.394531}}));
    ASSERT_EQ(list.Annotations.size(), 4u);
    EXPECT_EQ(list.Annotations[0].Text, "XLSpike");
    EXPECT_DOUBLE_EQ(list.Annotations[0].Onset, 2.3457029);
    EXPECT_EQ(list.Annotations[1].Text, "Clip Note");
    EXPECT_DOUBLE_EQ(list.Annotations[1].Onset, 3.8867185);
    EXPECT_EQ(list.Annotations[2].Text, "XLEvent");
    EXPECT_EQ(list.Annotations[3].Record, 583);
    EXPECT_EQ(list.ProblemCount, 0);
  }
  {
    // A plain BioSemi recording: no annotation signal.
    auto file = testing::OpenEdf(FixturePath("bdfjl_Newtest17-256.bdf"));
    const TEDFAnnotationList list = ReadAnnotations(*file);
    EXPECT_TRUE(list.Signals.empty());
    EXPECT_EQ(list.State, TEDFAnnotationsState::Complete);
  }
}

}  // namespace
}  // namespace korvane
