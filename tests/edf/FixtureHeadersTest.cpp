// The header models against the headers of real EDF files written by other programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "EDFTestHeaders.h"
#include "FixtureHeaders.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using nlohmann::json;

// headers.json holds one character per byte; characters above 127 arrive as UTF-8.
std::string BytesOf(const std::string& utf8) {
  // Turns the JSON text back into the file's raw bytes: ASCII passes through, and each two-byte
  // UTF-8 sequence is folded into one byte. Only code points below 256 are handled, so no three-
  // or four-byte sequences are expected.
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else {  // two-byte sequence of a code point below 256
      // The low two bits of the lead byte become the byte's top two bits, and the continuation
      // byte supplies the low six. For C2 B0 that gives (0x02 & 0x03) << 6 = 0x80, plus 0xB0 &
      // 0x3F = 0x30, which makes 0xB0. The ++i consumes the continuation byte.
      bytes +=
          static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    }
  }
  return bytes;
}

// at() throws when the key is absent, so a headers.json entry without the field fails the test
// instead of comparing against an empty default.
std::string TextOf(const json& node, const char* key) {
  return BytesOf(node.at(key).get<std::string>());
}

// Removes every trailing byte up to 32, which covers spaces and also control bytes and NUL. The
// engine's text accessors are compared against the raw field trimmed this way, so "EEG Fpz   "
// must read back as "EEG Fpz".
std::string WithoutTrailingBlanks(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.pop_back();
  return s;
}

// The first `count` bytes of a file (fewer when the file is shorter).
std::string ReadHead(const std::string& name, std::size_t count) {
  // Binary mode keeps every byte as written, which matters for bytes such as 0xB0.
  std::ifstream in(testing::FixturePath(name), std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  // A short file stops the read early, so the string is cut to the bytes actually read. A missing
  // file yields an empty string, and the callers' size assertions then fail.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// The outcome expected for one fixture. It gives the file-level fields rejected in lenient and in
// strict mode, whether the file holds all its signal headers, and the signal indices rejected only
// in strict mode.
struct Expectation {
  const char* file;
  std::set<int> invalidLenient;  // fields of the file-level header
  std::set<int> invalidStrict;
  bool signalHeadersComplete;
  std::set<int> strictInvalidSignals;  // every signal is valid in lenient mode
};

const std::set<int> kNoField;
const std::set<int> kEveryField{efVersion,           efPatient,     efRecording, efStartDate,
                                efStartTime,         efHeaderBytes, efReserved,  efNrDataRecords,
                                efSampleRecDuration, efNrSignals};

// Each entry must name a file in headers.json, because at() throws otherwise. EveryFixtureIsListed
// also checks that the counts agree.
const Expectation kExpectations[] = {
    {"pyedflib_test_generator.edf", kNoField, kNoField, true, {}},
    {"eeglab_test.edf", kNoField, kNoField, true, {}},
    {"edfio_short_psg.edf", kNoField, kNoField, true, {}},
    {"mnepy_test_uneven_samp.edf", kNoField, kNoField, true, {}},
    {"edfreaderR_edfAnnonC.edf", kNoField, kNoField, true, {}},
    {"alvw_edfdata.edf", kNoField, kNoField, true, {}},
    {"bids_emg_bipolar_1sig.edf", kNoField, kNoField, true, {}},
    {"resmed_20260111_210649_PLD.edf", kNoField, kNoField, true, {}},
    {"edfjl_test_merged_edfplusD.edf", kNoField, kNoField, true, {}},
    // An annotation-only file with a record duration of 0.
    {"edfio_SC4001EC-Hypnogram.edf", {efSampleRecDuration}, {efSampleRecDuration}, true, {}},
    {"resmed_20260208_043817_BRP_norecords.edf", kNoField, kNoField, true, {}},
    {"bids_cofitage_eeg_truncated.edf", kNoField, kNoField, false, {}},
    // Two physical dimensions are the single byte 0xB0.
    {"wfdb_test_generator_2.edf", kNoField, kNoField, true, {8, 9}},
    // Another format's text; the identification texts pass only the lenient rule.
    {"eyelink_not_european_edf.edf",
     {efVersion, efStartDate, efStartTime, efHeaderBytes, efNrDataRecords, efSampleRecDuration,
      efNrSignals},
     kEveryField,
     true,
     {}},
    {"mnetd_subsecond_starttime.edf", kNoField, kNoField, true, {}},
};

// Indexed by the engine's field number k. The order must follow its numbering, because each key is
// used both to look up the JSON value and to label failures.
const char* const kHeaderKeys[kEDFFieldCount] = {
    "version",      "patient",  "recording", "startdate",       "starttime",
    "header_bytes", "reserved", "n_records", "record_duration", "n_signals"};
// Indexed by the same k as kEDFSignalHeaderFields, so entry k names the JSON key for signal field
// k.
const char* const kSignalKeys[kEDFFieldCount] = {
    "label",       "transducer",  "physical_dimension", "physical_min",       "physical_max",
    "digital_min", "digital_max", "prefilter",          "samples_per_record", "reserved"};

class FixtureHeadersTest : public ::testing::Test {
protected:
  FixtureHeadersTest() : m_Settings(testing::DotSettings()) {}
  // Held for the lifetime of each test, so every parse runs under the dot settings from
  // testing::DotSettings().
  ScopedFormatSettings m_Settings;
};

TEST_F(FixtureHeadersTest, EveryFixtureIsListed) {
  EXPECT_EQ(testing::FixtureHeaders().at("files").size(), std::size(kExpectations));
}

// A field must be valid exactly when it is absent from `invalid`, and the whole header is valid
// only when that set is empty.
void CheckFileHeader(const TEDFFileInfo& info, const json& header, const std::set<int>& invalid) {
  for (int k = 0; k < kEDFFieldCount; ++k)
    EXPECT_EQ(info.GetFieldValid(k), invalid.count(k) == 0) << kHeaderKeys[k];
  EXPECT_EQ(info.IsValid(), invalid.empty());

  EXPECT_EQ(info.Version(), WithoutTrailingBlanks(TextOf(header, "version")));
  EXPECT_EQ(info.Patient(), WithoutTrailingBlanks(TextOf(header, "patient")));
  EXPECT_EQ(info.Recording(), WithoutTrailingBlanks(TextOf(header, "recording")));
  EXPECT_EQ(info.Reserved(), WithoutTrailingBlanks(TextOf(header, "reserved")));
  // Once the signal count is rejected, the numeric texts need not be numbers, and stol would throw
  // on them. Only the text fields are compared in that case.
  if (invalid.count(efNrSignals)) return;

  EXPECT_EQ(info.HeaderBytes(), std::stol(TextOf(header, "header_bytes")));
  EXPECT_EQ(info.NrDataRecords(), std::stol(TextOf(header, "n_records")));
  EXPECT_EQ(info.NrSignals(), std::stol(TextOf(header, "n_signals")));
  // strtold accepts the blank-padded field, and the comparison allows 1e-12 rather than demanding
  // exact equality.
  const long double duration = std::strtold(TextOf(header, "record_duration").c_str(), nullptr);
  EXPECT_NEAR(static_cast<double>(info.SampleRecDuration()), static_cast<double>(duration), 1e-12);

  const std::string date = TextOf(header, "startdate");  // dd.mm.yy
  // Two digits of a dd.mm.yy date or an hh.nn.ss time.
  const auto part = [](const std::string& text, std::size_t at) {
    return static_cast<std::uint16_t>(std::stoi(text.substr(at, 2)));
  };
  // Two-digit years below 85 fall in the 2000s and the rest in the 1900s: "12" gives 2012 and "99"
  // gives 1999. Day, month and year sit at offsets 0, 3 and 6.
  const std::uint16_t yy = part(date, 6);
  EXPECT_EQ(info.StartDate(),
            EncodeDate(static_cast<std::uint16_t>(yy < 85 ? 2000 + yy : 1900 + yy), part(date, 3),
                       part(date, 0)));
  const std::string time = TextOf(header, "starttime");  // hh.nn.ss
  // The time fields sit at the same offsets 0, 3 and 6, with milliseconds set to 0.
  EXPECT_NEAR(info.StartTime(), EncodeTime(part(time, 0), part(time, 3), part(time, 6), 0), 1e-9);
}

void CheckSignal(const TEDFSignalInfo& signal, const json& node) {
  EXPECT_EQ(signal.SignalLabel(), WithoutTrailingBlanks(TextOf(node, "label")));
  EXPECT_EQ(signal.Transducertype(), WithoutTrailingBlanks(TextOf(node, "transducer")));
  EXPECT_EQ(signal.Physidim(), WithoutTrailingBlanks(TextOf(node, "physical_dimension")));
  EXPECT_EQ(signal.Prefilter(), WithoutTrailingBlanks(TextOf(node, "prefilter")));
  EXPECT_EQ(signal.Reserved(), WithoutTrailingBlanks(TextOf(node, "reserved")));
  EXPECT_DOUBLE_EQ(signal.Physimin(), std::strtod(TextOf(node, "physical_min").c_str(), nullptr));
  EXPECT_DOUBLE_EQ(signal.Physimax(), std::strtod(TextOf(node, "physical_max").c_str(), nullptr));
  EXPECT_EQ(signal.Digimin(), std::stoi(TextOf(node, "digital_min")));
  EXPECT_EQ(signal.Digimax(), std::stoi(TextOf(node, "digital_max")));
  // The sample count comes from the JSON's samples object, not from the header text, so it
  // cross-checks the engine's integer parse.
  EXPECT_EQ(signal.NrSamples(), node.at("samples").at("samples_per_record").get<int>());
  EXPECT_TRUE(signal.GainValid());
  // Gain is compared exactly, so the engine must compute it in Extended with the same order of
  // operations. For physical -3200..3200 and digital -32768..32767, the gain is 6400 / 65535.
  EXPECT_EQ(signal.Gain(), (static_cast<Extended>(signal.Physimax()) - signal.Physimin()) /
                               (static_cast<Extended>(signal.Digimax()) - signal.Digimin()));
}

TEST_F(FixtureHeadersTest, HeadersParseAsWritten) {
  for (const Expectation& expected : kExpectations) {
    SCOPED_TRACE(expected.file);
    const json& entry = testing::FixtureHeaders().at("files").at(expected.file);
    const json& header = entry.at("header");
    const auto fileSize = entry.at("file_size").get<std::size_t>();

    // The file-level header: ten fields laid one after another in its first 256 bytes.
    const std::string head = ReadHead(expected.file, kEDFHeaderSize);
    ASSERT_EQ(head.size(), std::size_t{kEDFHeaderSize});
    TEDFHeaderRec rec;
    int offset = 0;
    // The fields are sliced one after another by width, and each raw, untrimmed slice must equal
    // the JSON text byte for byte.
    for (int k = 0; k < kEDFFieldCount; ++k) {
      rec.Field(k) = head.substr(offset, kEDFHeaderFields[k].Width);
      offset += kEDFHeaderFields[k].Width;
      EXPECT_EQ(rec.Field(k), TextOf(header, kHeaderKeys[k])) << kHeaderKeys[k];
    }

    // The same record is parsed by a fresh TEDFFileInfo in each mode, so strict results cannot
    // leak into lenient ones.
    for (bool strict : {false, true}) {
      SCOPED_TRACE(strict ? "strict" : "lenient");
      TEDFFileInfo info;
      info.SetStrict(strict);
      info.SetHeaderRecord(rec);
      CheckFileHeader(info, header, strict ? expected.invalidStrict : expected.invalidLenient);
    }
    // Without a readable signal count there is no way to know where the signal headers end.
    if (expected.invalidLenient.count(efNrSignals)) continue;

    TEDFFileInfo info;
    info.SetHeaderRecord(rec);
    const int ns = info.NrSignals();
    // Each signal adds one block of kEDFHeaderSize spread across the fields, so ns = 3 means four
    // blocks in all.
    const auto headerSize = static_cast<std::size_t>(kEDFHeaderSize) * (ns + 1);
    // A truncated file is shorter than its declared header, and headers.json records no signals
    // for it.
    if (!expected.signalHeadersComplete) {
      EXPECT_LT(fileSize, headerSize);
      EXPECT_TRUE(!entry.contains("signals") || entry.at("signals").empty());
      continue;
    }

    // The signal headers: each field for all signals before the next field.
    const std::string whole = ReadHead(expected.file, headerSize);
    ASSERT_EQ(whole.size(), headerSize);
    const json& signals = entry.at("signals");
    ASSERT_EQ(signals.size(), static_cast<std::size_t>(ns));
    std::vector<TEDFSignalHeaderRec> recs(ns);
    std::size_t block = kEDFHeaderSize;
    // The layout is field-major. With width w, signal i's copy of field k starts at block + i*w,
    // and the next field's block begins after all ns copies.
    for (int k = 0; k < kEDFFieldCount; ++k) {
      const int width = kEDFSignalHeaderFields[k].Width;
      for (int i = 0; i < ns; ++i) {
        recs[i].Field(k) = whole.substr(block + static_cast<std::size_t>(i) * width, width);
        EXPECT_EQ(recs[i].Field(k), TextOf(signals[i], kSignalKeys[k]))
            << kSignalKeys[k] << " " << i;
      }
      block += static_cast<std::size_t>(ns) * width;
    }

    for (int i = 0; i < ns; ++i) {
      SCOPED_TRACE("signal " + std::to_string(i));
      // The record the engine's layout table gives is the same.
      const TEDFSignalHeaderRec fromTable = TEDFSignalHeaderRec::FromBytes(whole, ns, i);
      for (int k = 0; k < kEDFFieldCount; ++k) EXPECT_EQ(fromTable.Field(k), recs[i].Field(k));

      for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "lenient");
        TEDFSignalInfo signal;
        signal.SetStrict(strict);
        signal.SetHeaderRecord(recs[i]);
        // Lenient mode accepts every signal, while strict mode rejects only the listed indices.
        EXPECT_EQ(signal.IsValid(), !strict || expected.strictInvalidSignals.count(i) == 0);
        CheckSignal(signal, signals[i]);
      }
    }
  }
}

TEST_F(FixtureHeadersTest, IdentificationSubfieldsOfRealFiles) {
  TEDFFileInfo info;
  // The patient and recording fields are split into their subfields when the header record is set.
  info.SetHeaderRecord(TEDFHeaderRec::FromBytes(ReadHead("pyedflib_test_generator.edf", 256)));
  EXPECT_EQ(info.PatientInfo().Code(), "abcxyz99");
  EXPECT_EQ(info.PatientInfo().Sex(), 'M');
  EXPECT_EQ(info.PatientInfo().Birthdate(), -1);  // written with hyphens: 30-JUN-1969
  EXPECT_EQ(info.PatientInfo().Name(), "Hans Muller");
  EXPECT_EQ(info.PatientInfo().Additional(), "patient");
  EXPECT_EQ(info.RecordingInfo().AdminCode(), "Dr. X");
  EXPECT_EQ(info.RecordingInfo().Technician(), "Mr. Spotty");
  EXPECT_EQ(info.RecordingInfo().Equipment(), "test generator");
  EXPECT_EQ(info.RecordingInfo().Additional(), "unit test file");

  // Setting a new record on the same info replaces the earlier subfields.
  info.SetHeaderRecord(TEDFHeaderRec::FromBytes(ReadHead("mnepy_test_uneven_samp.edf", 256)));
  // The rest of the recording field lands in Additional with its inner spaces kept.
  EXPECT_EQ(info.RecordingInfo().Additional(), "110 seconds from 13-JUL-2000 12.05.48hr.");
}

}  // namespace
}  // namespace korvane
