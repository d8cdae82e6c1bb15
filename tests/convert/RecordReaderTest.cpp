// Tests of the one reader of records: the chosen samples, read in spans of whole records or
// record by record, and the check of a file that shrank.
#include "RecordReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FormatSettings.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "uDataFile.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::TTempDir;
using testing::TTestEdfFile;

class RecordReaderTest : public ::testing::Test {
protected:
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  TTempDir m_Dir;

  std::filesystem::path Edf() const { return m_Dir / "rec.edf"; }

  // Reads records 0 .. Records - 1 of `signals` in reads of `count` records and compares
  // every sample with what the file was written with.
  static void ExpectSamples(TRecordReader& reader, const TTestEdfFile& edf,
                            const std::vector<int>& signals, int32_t count) {
    std::vector<std::vector<int16_t>> samples(signals.size());
    std::vector<int16_t*> out(signals.size());
    int wrong = 0;
    for (int32_t first = 0; first < edf.Records; first += count) {
      const int32_t n = std::min(count, edf.Records - first);
      for (size_t i = 0; i < signals.size(); ++i) {
        samples[i].assign(static_cast<size_t>(n) * static_cast<size_t>(edf.Layout[signals[i]]), 0);
        out[i] = samples[i].data();
      }
      reader.Read(first, n, out);
      for (size_t i = 0; i < signals.size(); ++i) {
        const int per = edf.Layout[signals[i]];
        for (int32_t q = 0; q < n; ++q)
          for (int j = 0; j < per; ++j)
            if (samples[i][static_cast<size_t>(q * per + j)] !=
                edf.SampleAt(first + q, signals[i], j))
              ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(RecordReaderTest, SpansAndSingleRecordsGiveTheChosenSamples) {
  struct Case {
    std::vector<int> layout;
    std::vector<int> signals;
    bool spans;  // little besides the chosen samples in a record: read in spans
  } cases[] = {
      {{100, 13, 250}, {2, 0}, true},
      {{100, 13, 250}, {1, 1}, true},  // a signal chosen twice
      {{100, 9000, 13}, {2, 0}, false},
      {{5000, 3000}, {1}, true},  // one span holds few records
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("layout of " + std::to_string(c.layout.size()) + " signals, first chosen " +
                 std::to_string(c.signals[0]));
    TTestEdfFile edf(c.layout, 300);
    edf.Write(Edf());
    auto file = testing::OpenEdf(Edf());
    const TScopedSelection selection(*file, c.signals);
    TRecordReader reader(*file, c.signals);
    EXPECT_EQ(reader.ReadsSpans(), c.spans);
    ASSERT_EQ(reader.SignalCount(), c.signals.size());
    EXPECT_EQ(reader.SamplesPerRecord(0), c.layout[static_cast<size_t>(c.signals[0])]);
    for (const int32_t count : {1, 7, 300}) {
      SCOPED_TRACE("reads of " + std::to_string(count) + " records");
      ExpectSamples(reader, edf, c.signals, count);
    }
  }
}

TEST_F(RecordReaderTest, TheSizeCheckAgreesWithReadingTheRecord) {
  // The chosen signal lies in the middle of the record: a record whose end is cut off, but
  // not its chosen samples, is still held.
  TTestEdfFile edf({3, 5, 2}, 6);
  const std::string bytes = edf.Bytes();
  const auto header = static_cast<std::uintmax_t>(256 * 4);
  for (std::uintmax_t size = header; size <= bytes.size(); ++size) {
    SCOPED_TRACE("cut at byte " + std::to_string(size));
    edf.Write(Edf());
    auto file = testing::OpenEdf(Edf());
    const std::vector<int> signals{1};
    const TScopedSelection selection(*file, signals);
    TRecordReader reader(*file, signals);
    std::filesystem::resize_file(Edf(), size);
    std::vector<int16_t> samples(6 * 5);
    int16_t* out = samples.data();
    int64_t readable = -1;
    while (readable + 1 < 6) {
      try {
        reader.Read(static_cast<int32_t>(readable + 1), 1, {&out, 1});
      } catch (const EDataFileReadData&) {
        break;
      }
      ++readable;
    }
    EXPECT_EQ(reader.LastRecordHeld(), readable);
    if (readable + 1 < 6) {
      // A span over the cut fails as the record does; a check of a record past it too.
      EXPECT_THROW(reader.Read(0, 6, {&out, 1}), EDataFileReadData);
      EXPECT_THROW(reader.CheckHeld(static_cast<int32_t>(readable + 1), 1), EDataFileReadData);
    }
    if (readable >= 0) {
      EXPECT_NO_THROW(reader.CheckHeld(static_cast<int32_t>(readable), 100));
    }
  }
}

TEST_F(RecordReaderTest, TheFileSizeIsAskedOnceForTheRecordsAnAnswerCovers) {
  TTestEdfFile edf({4, 4}, 20);
  edf.Write(Edf());
  auto file = testing::OpenEdf(Edf());
  const std::vector<int> signals{0};
  const TScopedSelection selection(*file, signals);
  TRecordReader reader(*file, signals);
  reader.CheckHeld(0, 10);  // records 0..9 held
  std::filesystem::resize_file(Edf(), 256 * 3 + 5 * 16);
  // Records 1..9 are taken on the answer for record 0; record 10 asks again.
  for (int32_t q = 1; q < 10; ++q) EXPECT_NO_THROW(reader.CheckHeld(q, 10));
  EXPECT_THROW(reader.CheckHeld(10, 10), EDataFileReadData);
}

}  // namespace
}  // namespace korvane
