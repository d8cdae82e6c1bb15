// The envelope of a signal, against the lowest and highest samples counted one by one.
#include "SignalEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "FormatSettings.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::TTempDir;
using testing::TTestRecording;
using testing::TTestSignal;

// A wandering signal with spikes: neighbours differ, and the extremes fall anywhere.
int16_t Wander(int32_t q, int32_t j, int32_t perRecord, int seed) {
  // n counts samples across records in file order, so record q sample j of a 250-sample signal is
  // n = 250 q + j; it is 64-bit so the product with 7919 cannot overflow.
  const int64_t n = int64_t{q} * perRecord + j;
  // For n ≥ 0 the remainder lies in 0..20010, so value lies in -10005..10005; the large odd
  // multipliers make neighbouring samples jump about.
  const auto value = static_cast<int32_t>((n * 7919 + seed * 104729) % 20011) - 10005;
  // Every 997th sample is tripled into a spike of at most ±30015, still inside int16_t; for seed
  // 1, n = 0 gives 4674 - 10005 = -5331, then -15993.
  return static_cast<int16_t>(n % 997 == 0 ? value * 3 : value);
}

// Two signals of different lengths per record; the envelope's samples counted one by one.
class SignalEnvelopeTest : public ::testing::Test {
protected:
  // Signal C has no generator and is never checked against counted samples; only A and B get
  // reference vectors.
  void SetUp() override {
    TTestRecording rec;
    rec.Records = 37;
    rec.Signals = {TTestSignal{"EEG A", 250, "-100", "100", "-32768", "32767",
                               [](int32_t q, int32_t j) { return Wander(q, j, 250, 1); }},
                   TTestSignal{"EEG B", 13, "-100", "100", "-32768", "32767",
                               [](int32_t q, int32_t j) { return Wander(q, j, 13, 2); }},
                   TTestSignal{"EEG C", 40, "-100", "100", "-32768", "32767", {}}};
    testing::WriteTestRecording(m_Dir / "wander.edf", rec);
    m_File = testing::OpenEdf(m_Dir / "wander.edf");
    ASSERT_TRUE(m_File->Valid());
    // The references are filled in the same record-major order as Wander's n, so m_A[i] is sample
    // i of the envelope of signal 0.
    for (int32_t q = 0; q < rec.Records; ++q) {
      for (int32_t j = 0; j < 250; ++j) m_A.push_back(Wander(q, j, 250, 1));
      for (int32_t j = 0; j < 13; ++j) m_B.push_back(Wander(q, j, 13, 2));
    }
  }

  // Min and max of the half-open stretch first..last; callers must keep first < last inside the
  // vector, since an empty stretch would dereference the end.
  static TEnvelopePoint Counted(const std::vector<int16_t>& samples, int64_t first, int64_t last) {
    const auto [lo, hi] = std::minmax_element(samples.begin() + first, samples.begin() + last);
    return {*lo, *hi};
  }

  // Members are destroyed in reverse order, so m_File closes before m_Dir removes the directory it
  // lies in.
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  TTempDir m_Dir;
  std::unique_ptr<TEDFFile> m_File;
  std::vector<int16_t> m_A, m_B;
};

TEST_F(SignalEnvelopeTest, OneSamplePerBucketIsExactAtEveryZoom) {
  // The envelopes come back in the order asked for, not file order: Envelopes[0] is signal 1 (B),
  // Envelopes[1] is signal 0 (A).
  const TEnvelopeResult result = ComputeEnvelopes(*m_File, {1, 0});
  ASSERT_FALSE(result.Cancelled);
  ASSERT_EQ(result.Envelopes.size(), 2u);
  const TSignalEnvelope& b = result.Envelopes[0];
  const TSignalEnvelope& a = result.Envelopes[1];
  EXPECT_EQ(b.Signal, 1);
  EXPECT_EQ(b.SamplesPerRecord, 13);
  EXPECT_EQ(a.SampleCount, 250 * 37);
  EXPECT_EQ(b.SampleCount, 13 * 37);

  // The finest level is the samples themselves; each coarser level holds four buckets of the
  // one before, down to at most 512 buckets.
  ASSERT_FALSE(a.Levels.empty());
  EXPECT_EQ(a.Levels.front().BucketSamples, 1);
  for (std::size_t i = 0; i < m_A.size(); ++i)
    ASSERT_EQ(a.Levels.front().Buckets[i], (TEnvelopePoint{m_A[i], m_A[i]}));
  for (const TSignalEnvelope* e : {&a, &b}) {
    const std::vector<int16_t>& samples = e == &a ? m_A : m_B;
    EXPECT_LE(e->Levels.back().Buckets.size(), 512u);
    for (std::size_t l = 0; l < e->Levels.size(); ++l) {
      const TEnvelopeLevel& level = e->Levels[l];
      if (l > 0) {
        EXPECT_EQ(level.BucketSamples, 4 * e->Levels[l - 1].BucketSamples);
      }
      const auto n = static_cast<int64_t>(samples.size());
      // A level holds ceil(n / BucketSamples) buckets; for B, n = 481 and buckets of 4 give (481 +
      // 3) / 4 = 121, the last holding one sample.
      ASSERT_EQ(static_cast<int64_t>(level.Buckets.size()),
                (n + level.BucketSamples - 1) / level.BucketSamples);
      for (std::size_t i = 0; i < level.Buckets.size(); ++i) {
        const int64_t first = static_cast<int64_t>(i) * level.BucketSamples;
        ASSERT_EQ(level.Buckets[i],
                  Counted(samples, first, std::min(n, first + level.BucketSamples)))
            << "level " << l << " bucket " << i;
      }
    }
  }

  // Any stretch, short or long, aligned or not.
  std::mt19937 random(5);
  const auto n = static_cast<int64_t>(m_A.size());
  for (int i = 0; i < 2000; ++i) {
    int64_t first = std::uniform_int_distribution<int64_t>(0, n - 1)(random);
    int64_t last = std::uniform_int_distribution<int64_t>(first + 1, n)(random);
    // Every third stretch is cut to 1..40 samples so short ranges inside one coarse bucket are
    // tried as well.
    if (i % 3 == 0) last = std::min(n, first + 1 + i % 40);
    ASSERT_EQ(a.Range(first, last), Counted(m_A, first, last)) << first << ".." << last;
  }
  // A range reaching past either end is taken as the whole signal; an empty one gives a default
  // point.
  EXPECT_EQ(a.Range(-50, n + 50), Counted(m_A, 0, n));
  EXPECT_EQ(a.Range(10, 10), TEnvelopePoint{});

  // The selection of the caller is put back.
  for (int i = 0; i < m_File->SignalCount(); ++i) EXPECT_TRUE(m_File->Signals(i).Selected());
}

TEST_F(SignalEnvelopeTest, BoundedBucketsNeverMissAPeak) {
  TEnvelopeOptions options;
  options.MaxBuckets = 100;  // 9250 samples: buckets of 128 samples, 73 of them
  options.CoarsestBuckets = 4;
  const TSignalEnvelope a = ComputeEnvelopes(*m_File, {0}, options).Envelopes.at(0);
  ASSERT_EQ(a.Levels.front().BucketSamples, 128);
  EXPECT_EQ(a.Levels.front().Buckets.size(), 73u);
  EXPECT_EQ(a.Levels.back().Buckets.size(), 2u);  // 73 -> 19 -> 5 -> 2

  const auto n = static_cast<int64_t>(m_A.size());
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    const int64_t first = std::uniform_int_distribution<int64_t>(0, n - 1)(random);
    const int64_t last = std::uniform_int_distribution<int64_t>(first + 1, n)(random);
    // The stretch widened to the edges of the finest buckets, counted one by one.
    const int64_t from = first / 128 * 128, to = std::min(n, (last + 127) / 128 * 128);
    ASSERT_EQ(a.Range(first, last), Counted(m_A, from, to)) << first << ".." << last;
  }
}

TEST_F(SignalEnvelopeTest, ProgressCancelAndRefusals) {
  std::vector<int32_t> told;
  TEnvelopeOptions options;
  // Progress is told once per record, 37 times, with the record count as total.
  options.Progress = [&told](int32_t done, int32_t total) {
    EXPECT_EQ(total, 37);
    told.push_back(done);
  };
  ComputeEnvelopes(*m_File, {2}, options);
  ASSERT_EQ(told.size(), 37u);
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_EQ(told.back(), 37);

  // Raised before the call, so the computation stops without any envelope.
  std::atomic<bool> cancel{true};
  options.Cancel = &cancel;
  const TEnvelopeResult cancelled = ComputeEnvelopes(*m_File, {0}, options);
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_TRUE(cancelled.Envelopes.empty());

  // Only signals 0..2 exist, so 3 throws; the loop after checks the caller's selection is restored
  // even on that throw.
  EXPECT_THROW(ComputeEnvelopes(*m_File, {3}), ERangeError);
  for (int i = 0; i < m_File->SignalCount(); ++i) EXPECT_TRUE(m_File->Signals(i).Selected());
  // A default-constructed file has no header read, so it is refused.
  TEDFFile closed;
  EXPECT_THROW(ComputeEnvelopes(closed, {0}), EDataFileHeaderInvalid);
}

// A 24-bit recording's envelope holds the samples as the file has them, not cut to 16 bits.
TEST(SignalEnvelope24, HoldsTheTwentyFourBitValues) {
  constexpr int32_t kRecordSamples = 64;
  testing::TTempDir dir;
  testing::TTestEdfFile file = testing::TTestEdfFile::Bdf({kRecordSamples, kRecordSamples, 32}, 12);
  file.Samples24 = [](int r, int s, int j) -> int32_t {
    const int i = r * kRecordSamples + j;
    // 8388607 and -8388608 are the ends of the 24-bit range; other samples start near 3000000 or
    // -1500000, far outside 16 bits, so any cut to 16 bits would change them.
    if (i % 97 == 5) return 8388607;
    if (i % 89 == 7) return -8388608;
    return (s == 0 ? 3000000 : -1500000) + (i * 7919) % 409600;
  };
  file.Write(dir / "in.bdf");
  const auto recording = testing::OpenEdf(dir / "in.bdf");
  ASSERT_TRUE(recording->IsValid());
  const TEnvelopeResult result = ComputeEnvelopes(*recording, {0, 2});
  ASSERT_EQ(result.Envelopes.size(), 2u);
  for (const int k : {0, 1}) {
    const int s = k == 0 ? 0 : 2;
    const int32_t n = k == 0 ? kRecordSamples : 32;
    // The extremes are counted from the writer's own samples, over 12 records and the per-record
    // count of each signal.
    int32_t low = file.Sample24At(0, s, 0), high = low;
    for (int r = 0; r < 12; ++r)
      for (int j = 0; j < n; ++j) {
        low = std::min(low, file.Sample24At(r, s, j));
        high = std::max(high, file.Sample24At(r, s, j));
      }
    const TSignalEnvelope& envelope = result.Envelopes[static_cast<size_t>(k)];
    // The whole stretch 0..SampleCount must give exactly those counted 24-bit extremes.
    EXPECT_EQ(envelope.Range(0, envelope.SampleCount), (TEnvelopePoint{low, high}));
    // The finest level holds each sample as it is.
    EXPECT_EQ(envelope.Range(5, 6),
              (TEnvelopePoint{file.Sample24At(0, s, 5), file.Sample24At(0, s, 5)}));
  }
}

}  // namespace
}  // namespace korvane
