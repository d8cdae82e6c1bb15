// Tests of the spectral array: the segment-length rule, tones where they belong, a short burst
// in a long silence, BDF against EDF, the gaps of a discontinuous recording, the array made in
// the envelope's read against the one made from a read of its stretch, cancel, the kept column batches,
// and the picture (colour map, colour range, frequency rows).
#include "SpectralArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

#include "BackgroundWork.h"
#include "PreviewLoading.h"
#include "SpectralLoading.h"
#include "SpectralPicture.h"
#include "TestSettings.h"
#include "TestSpectra.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::TTempDir;
using testing::TTestTone;

TEST(SpectralSegmentSamples, APowerOfTwoNearTheColumnHeldToItsLimits) {
  struct TCase {
    double ColumnSamples;
    int64_t SignalSamples;
    int32_t N;
  };
  for (const TCase& c : std::vector<TCase>{
           {0.5, 1000000, 256},  // zoomed in: the shortest segment
           {362, 1000000, 256},  // below 256 x sqrt 2
           {363, 1000000, 512},
           {1000, 1000000, 1024},
           {1448, 1000000, 1024},
           {1449, 1000000, 2048},
           {13824, 100000000, 2048},  // a day in 1600 columns at 256 Hz: the longest segment
           {1e7, 100000000, 2048},
           {1000, 700, 512},  // a short signal: what it holds
           {10, 3, 2},
           {10, 1, 0},  // no segment at all
       })
    EXPECT_EQ(SpectralSegmentSamples(c.ColumnSamples, c.SignalSamples), c.N)
        << c.ColumnSamples << " of " << c.SignalSamples;
}

// The brightest row of a column.
int32_t BrightestRow(std::span<const float> column) {
  return static_cast<int32_t>(std::max_element(column.begin(), column.end()) - column.begin());
}

class SpectralArrayTest : public ::testing::Test {
protected:
  // The whole recording's array, made in the envelope's read.
  TSpectralArray WholeView(const std::filesystem::path& path, int columns,
                           bool annotations = false) {
    const std::atomic<bool> cancel{false};
    TPreviewLoadRequest request{path.string(), {}, annotations};
    request.Spectra = {0};
    request.SpectrumColumns = columns;
    TPreviewLoad load = LoadPreview(request, cancel);
    EXPECT_EQ(load.Error, "");
    EXPECT_EQ(load.Envelopes.size(), 1u);  // the envelope comes out of the same read
    if (load.Spectra.size() != 1) {
      ADD_FAILURE() << "no array";
      return {};
    }
    return std::move(load.Spectra.front());
  }

  TTempDir m_Dir;
};

TEST_F(SpectralArrayTest, TwoTonesAreTheBrightRowsAtTheirPowerRatioInEDFAndBDF) {
  // 10 Hz at 100 uV and 40 Hz at 25 uV (12.04 dB less) for two minutes at 256 Hz.
  const std::vector<TTestTone> tones{{10, 100}, {40, 25}};
  const double ratioDb = 20 * std::log10(100.0 / 25.0);
  std::vector<TSpectralArray> arrays;
  for (const bool bdf : {false, true}) {
    const std::filesystem::path path = m_Dir / (bdf ? "tones.bdf" : "tones.edf");
    testing::ToneRecordingFile(tones, 256, 120, bdf).Write(path);
    arrays.push_back(WholeView(path, 30));
  }
  for (const TSpectralArray& array : arrays) {
    ASSERT_EQ(array.Columns, 30);
    ASSERT_EQ(array.Grid.SegmentSamples, 1024);  // 4 s columns of 1024 samples
    ASSERT_EQ(array.Rows(), 513);
    const double bin = array.RowFrequency(1);
    for (int64_t x = 0; x < array.Columns; ++x) {
      SCOPED_TRACE(x);
      const std::span<const float> column = array.Column(x);
      ASSERT_FALSE(column.empty());
      const int32_t first = BrightestRow(column);
      EXPECT_NEAR(array.RowFrequency(first), 10, bin);
      // The brightest row away from the first tone's.
      std::vector<float> rest(column.begin(), column.end());
      for (int32_t k = std::max(first - 8, 0); k <= first + 8; ++k)
        rest[static_cast<std::size_t>(k)] = 0;
      const int32_t second = BrightestRow(rest);
      EXPECT_NEAR(array.RowFrequency(second), 40, bin);
      EXPECT_NEAR(PowerDb(column[static_cast<std::size_t>(first)]) -
                      PowerDb(column[static_cast<std::size_t>(second)]),
                  ratioDb, 1);
    }
  }
  // The same picture from 16 and 24 bits: every power within 70 dB of the tone the same to a
  // tenth of a dB (below that lies the 16-bit recording's rounding noise).
  const TSpectralArray& edf = arrays[0];
  const TSpectralArray& bdf = arrays[1];
  ASSERT_EQ(edf.Segments, bdf.Segments);
  const float loudest = *std::max_element(edf.Power.begin(), edf.Power.end());
  for (std::size_t i = 0; i < edf.Power.size(); ++i)
    if (PowerDb(edf.Power[i]) > PowerDb(loudest) - 70) {
      ASSERT_NEAR(PowerDb(edf.Power[i]), PowerDb(bdf.Power[i]), 0.1) << i;
    }
}

TEST_F(SpectralArrayTest, ABurstInAnHourOfSilenceShowsInTheMinuteThatHoldsIt) {
  // Two seconds of 20 Hz, 25 s into minute 30 of an hour of silence; one column a minute.
  const std::filesystem::path path = m_Dir / "burst.edf";
  testing::ToneRecordingFile({TTestTone{20, 50, 1825, 1827}}, 256, 3600).Write(path);
  const TSpectralArray array = WholeView(path, 60);
  ASSERT_EQ(array.Columns, 60);
  EXPECT_EQ(array.Grid.SegmentSamples, kMaxSpectralSegment);
  for (int64_t x = 0; x < array.Columns; ++x) {
    const std::span<const float> column = array.Column(x);
    ASSERT_FALSE(column.empty());
    const float loudest = *std::max_element(column.begin(), column.end());
    if (x != 30) {
      EXPECT_EQ(loudest, 0) << "column " << x;
      continue;
    }
    EXPECT_GT(array.Segments[static_cast<std::size_t>(x)], 1);  // averaged with silent segments
    EXPECT_NEAR(array.RowFrequency(BrightestRow(column)), 20, 0.5);
    EXPECT_GT(PowerDb(loudest), 0);
  }

  // The array made in the envelope's read is the one made from a read of its own stretch.
  const auto file = testing::OpenEdf(path);
  const TRecordClock timeline({TEDFRecordRun{}}, 1, 3600);
  const TSpectralArray part = ComputeSpectralArray(*file, 0, timeline, array.Grid, 25, 10);
  ASSERT_EQ(part.Columns, 10);
  for (int64_t x = 25; x < 35; ++x) {
    const std::span<const float> a = array.Column(x);
    const std::span<const float> b = part.Column(x);
    ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << x;
  }
}

TEST_F(SpectralArrayTest, TheArrayIsTheSameOnTheReadingThreadAndInPartsOnThreadsOfItsOwn) {
  const std::filesystem::path path = m_Dir / "two.edf";
  testing::ToneRecordingFile({TTestTone{12, 100}, TTestTone{31, 10, 40, 70}}, 256, 100).Write(path);
  const auto file = testing::OpenEdf(path);
  const TRecordClock timeline({TEDFRecordRun{}}, 1, 100);
  const std::atomic<bool> cancel{false};
  std::vector<TSpectralArray> arrays;
  for (const int threads : {0, 1, 2, 3}) {
    // Signal 0 read twice: the pass takes the samples of the first.
    TSpectralPass pass(*file, {0, 0}, {0}, timeline, 37, cancel, threads);
    TEnvelopeOptions options;
    options.Samples = &pass;
    ASSERT_EQ(ComputeEnvelopes(*file, {0, 0}, options).Envelopes.size(), 2u);
    std::vector<TSpectralArray> made = pass.Finish();
    ASSERT_EQ(made.size(), 1u);
    arrays.push_back(std::move(made.front()));
  }
  for (const TSpectralArray& array : arrays) {
    SCOPED_TRACE(&array - arrays.data());
    ASSERT_EQ(array.Columns, 37);
    EXPECT_EQ(array.FirstColumn, 0);
    EXPECT_EQ(array.Segments, arrays.front().Segments);
    EXPECT_EQ(array.Power, arrays.front().Power);
  }
}

TEST_F(SpectralArrayTest, GapsOfADiscontinuousRecordingStayGrey) {
  // Records of 1 s at 0-3 s and 10-13 s: the 7 s between them hold no sample.
  testing::TTestEdfFile edf = testing::ToneRecordingWithGaps(8, {0, 1, 2, 10, 11, 12});
  const std::filesystem::path path = m_Dir / "gaps.edf";
  edf.Write(path);

  const TSpectralArray array = WholeView(path, 13, true);  // 1 s columns over the 13 s clock
  ASSERT_EQ(array.Columns, 13);
  for (int64_t x = 0; x < 13; ++x) {
    const bool gap = x >= 3 && x < 10;
    EXPECT_EQ(array.IsGap(x), gap) << x;
    EXPECT_EQ(array.Segments[static_cast<std::size_t>(x)] == kGapColumn, gap) << x;
    if (!gap) {
      EXPECT_NEAR(array.RowFrequency(BrightestRow(array.Column(x))), 8, 1) << x;
    }
  }
  // Through the kept arrays to the picture: gap columns stay transparent for the grey.
  TSpectralCache cache;
  cache.Add(array);
  const TSpectralView view = cache.View(0, array.Grid, 0, 13);
  const std::vector<uint32_t> picture = SpectralPicture(view, 4, 128, {-10, 40});
  for (std::size_t x = 0; x < 13; ++x) {
    const bool gap = x >= 3 && x < 10;
    EXPECT_EQ(view.States[x], gap ? TSpectralColumnState::Gap : TSpectralColumnState::Shown);
    for (std::size_t y = 0; y < 4; ++y) EXPECT_EQ(picture[y * 13 + x] == 0, gap) << x << "," << y;
  }
}

TEST_F(SpectralArrayTest, ZoomedInFurtherThanHalfASegmentEachColumnTakesTheNearestSegment) {
  const std::filesystem::path path = m_Dir / "tone.edf";
  testing::ToneRecordingFile({TTestTone{30, 100}}, 256, 10).Write(path);
  const auto file = testing::OpenEdf(path);
  const TRecordClock timeline({TEDFRecordRun{}}, 1, 10);
  // Two seconds in 100 columns: a segment (256 samples) every half second, 25 columns apart.
  const TSpectralGrid grid = SpectralGridOf(timeline, 256, 2560, 2, 100);
  ASSERT_EQ(grid.SegmentSamples, kMinSpectralSegment);
  const TSpectralArray array = ComputeSpectralArray(*file, 0, timeline, grid, 200, 100);
  int averaged = 0;
  for (int64_t x = 200; x < 300; ++x) {
    const int32_t segments = array.Segments[static_cast<std::size_t>(x - 200)];
    EXPECT_GE(segments, 0);
    averaged += segments;
    EXPECT_NEAR(array.RowFrequency(BrightestRow(array.Column(x))), 30, 1) << x;
  }
  EXPECT_EQ(averaged, 4);  // the segments centred at 4, 4.5, 5 and 5.5 s (columns 4 to 6 s)
}

TEST_F(SpectralArrayTest, CancelDropsTheComputation) {
  const std::filesystem::path path = m_Dir / "long.edf";
  testing::ToneRecordingFile({TTestTone{10, 100}}, 256, 600).Write(path);
  // Raised while the envelope's read runs: neither envelopes nor arrays come back, and the
  // FFT thread ends.
  std::atomic<bool> cancel{false};
  TPreviewLoadRequest request{path.string(), {0}, false};
  request.Spectra = {0};
  request.SpectrumColumns = 100;
  const TPreviewLoad load = LoadPreview(request, cancel, [&cancel](int permille) {
    if (permille >= 300) cancel = true;
  });
  EXPECT_TRUE(load.Cancelled);
  EXPECT_TRUE(load.Envelopes.empty());
  EXPECT_TRUE(load.Spectra.empty());

  // A computation of column batches whose view went stale: its work stops, its result is dropped.
  std::vector<std::function<void()>> posted;
  TBackgroundWork work([&posted](std::function<void()> deliver) {
    posted.push_back(std::move(deliver));  // only after Cancel has waited for the thread
  });
  TSpectralBatchesRequest batches{path.string(), 0, {}, {0, 1.0, 1024}, {0, 1, 2}};
  TSpectralLoad result;
  bool delivered = false;
  work.Start([&](const TBackgroundWork::TJob& job) {
    result = LoadSpectralBatches(batches, job.CancelFlag());
    job.Hand([&] { delivered = true; });
  });
  work.Cancel();
  for (const auto& deliver : posted) deliver();
  EXPECT_FALSE(delivered);
  EXPECT_TRUE(result.Cancelled || result.Arrays.size() == 3);  // it may have ended first
  const std::atomic<bool> raised{true};
  const TSpectralLoad cancelled = LoadSpectralBatches(batches, raised);
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_TRUE(cancelled.Arrays.empty());
  EXPECT_EQ(LoadSpectralBatches({(m_Dir / "none.edf").string(), 0, {}, {0, 1.0, 1024}, {0}}, raised)
                .Error.empty(),
            false);
}

TEST_F(SpectralArrayTest, ColumnBatchesOfAScrolledViewAreComputedOnceAndKeptWithinTheBound) {
  const std::filesystem::path path = m_Dir / "tone.edf";
  testing::ToneRecordingFile({TTestTone{10, 100}}, 256, 600).Write(path);
  const TRecordClock timeline({TEDFRecordRun{}}, 1, 600);
  // A minute in 300 columns, scrolled to 100.1 s.
  const TSpectralGrid grid = SpectralGridOf(timeline, 256, 600 * 256, 60, 300);
  TSpectralCache cache;
  const std::vector<int64_t> missing = cache.MissingBatches(0, grid, 100.1, 300);
  ASSERT_EQ(missing, (std::vector<int64_t>{1, 2, 3}));  // columns 500 to 800
  const std::atomic<bool> cancel{false};
  TSpectralLoad load = LoadSpectralBatches({path.string(), 0, {}, grid, missing}, cancel);
  ASSERT_EQ(load.Error, "");
  ASSERT_EQ(load.Arrays.size(), 3u);
  for (TSpectralArray& array : load.Arrays) cache.Add(std::move(array));
  EXPECT_TRUE(cache.MissingBatches(0, grid, 100.1, 300).empty());
  EXPECT_EQ(cache.MissingBatches(0, grid, 150, 300), (std::vector<int64_t>{4}));
  EXPECT_EQ(cache.MissingBatches(1, grid, 100.1, 300).size(), 3u);  // another signal
  const TSpectralView view = cache.View(0, grid, 100.1, 300);
  EXPECT_EQ(view.Rows(), grid.SegmentSamples / 2 + 1);
  for (const TSpectralColumnState state : view.States)
    ASSERT_EQ(state, TSpectralColumnState::Shown);

  // Over the bound the arrays used least recently go first.
  const std::size_t batch = cache.Bytes() / 3;
  TSpectralCache small(2 * batch + batch / 2);
  load = LoadSpectralBatches({path.string(), 0, {}, grid, {1, 2, 3}}, cancel);
  small.Add(std::move(load.Arrays[0]));
  small.Add(std::move(load.Arrays[1]));
  (void)small.View(0, grid, 51.2, 1);  // uses column batch 1 (column 256)
  small.Add(std::move(load.Arrays[2]));
  EXPECT_LE(small.Bytes(), 2 * batch + batch / 2);
  EXPECT_EQ(small.MissingBatches(0, grid, 51.2, 3 * 256), (std::vector<int64_t>{2}));
}

TEST(SpectralColour, DarkToBrightWithLightnessRisingAllTheWay) {
  const auto luminance = [](uint32_t c) {
    return 0.2126 * ((c >> 16) & 0xFF) + 0.7152 * ((c >> 8) & 0xFF) + 0.0722 * (c & 0xFF);
  };
  EXPECT_LT(luminance(SpectralColour(0)), 5);
  EXPECT_GT(luminance(SpectralColour(1)), 240);
  // Each hundredth lighter than the one before (finer steps differ by a byte's rounding).
  double before = -1;
  for (int i = 0; i <= 100; ++i) {
    const uint32_t colour = SpectralColour(i / 100.0);
    EXPECT_EQ(colour >> 24, 0xFFu);
    EXPECT_GT(luminance(colour), before + 0.5) << i;
    before = luminance(colour);
  }
  EXPECT_EQ(SpectralColour(-3), SpectralColour(0));
  EXPECT_EQ(SpectralColour(7), SpectralColour(1));
  EXPECT_EQ(SpectralColour(NAN), SpectralColour(0));
}

// A view of `columns` columns of N = 8 (rows at 0, 32, 64, 96 and 128 Hz at 256 Hz), with
// column x's row k at the power `power(x, k)`.
struct THandView {
  std::vector<std::vector<float>> Powers;
  TSpectralView View;

  THandView(int columns, float (*power)(int, int)) {
    View.SampleFrequency = 256;
    View.SegmentSamples = 8;
    for (int x = 0; x < columns; ++x) {
      Powers.emplace_back();
      for (int k = 0; k < 5; ++k) Powers.back().push_back(power(x, k));
    }
    for (auto& column : Powers) {
      View.States.push_back(TSpectralColumnState::Shown);
      View.Columns.push_back(column.data());
    }
  }
};

TEST(SpectralColourRange, PercentilesOfThePowerInViewUnlessFixed) {
  // Powers 10^(i/10) for i = 0..199 at rows 0..4: dB 0 to 199 in one-dB steps.
  THandView hand(
      40, [](int x, int k) { return static_cast<float>(std::pow(10.0, (x * 5 + k) / 10.0)); });
  const TPowerRange range = SpectralColourRange(hand.View, 128);
  EXPECT_NEAR(range.LowDb, 0.05 * 199, 0.6);
  EXPECT_NEAR(range.HighDb, 0.995 * 199, 0.6);
  // Only the rows up to the upper frequency count: rows 0 and 1 (0, 32 Hz).
  const TPowerRange low = SpectralColourRange(hand.View, 40, std::nullopt, 0, 1);
  EXPECT_NEAR(low.LowDb, 0, 1e-4);
  EXPECT_NEAR(low.HighDb, 39 * 5 + 1, 1e-4);
  // Columns not shown do not count; a fixed range wins.
  for (std::size_t x = 20; x < 40; ++x) {
    hand.View.States[x] = TSpectralColumnState::Pending;
    hand.View.Columns[x] = nullptr;
  }
  EXPECT_NEAR(SpectralColourRange(hand.View, 128, std::nullopt, 0, 1).HighDb, 99, 1e-4);
  EXPECT_EQ(SpectralColourRange(hand.View, 128, TPowerRange{-20, 30}), (TPowerRange{-20, 30}));
  // Silence: no power at all.
  THandView silent(3, [](int, int) { return 0.0f; });
  EXPECT_EQ(SpectralColourRange(silent.View, 128), (TPowerRange{0, 1}));
}

TEST(SpectralPicture, RowsRunFromZeroHzAtTheBottomToTheUpperFrequencyAtTheTop) {
  // One bright row per column: 32 Hz in column 0, 128 Hz in column 1.
  THandView hand(2, [](int x, int k) { return k == (x == 0 ? 1 : 4) ? 1000.0f : 1.0f; });
  // The whole range in 5 pixel rows: each row of the array in one pixel row.
  std::vector<uint32_t> picture = SpectralPicture(hand.View, 5, 128, {0, 30});
  const uint32_t bright = SpectralColour(1);
  const uint32_t dark = SpectralColour(0);
  EXPECT_EQ(picture[3 * 2 + 0], bright);  // 32 Hz: second row from the bottom
  EXPECT_EQ(picture[4 * 2 + 0], dark);    // 0 Hz at the bottom
  EXPECT_EQ(picture[0 * 2 + 1], bright);  // 128 Hz at the top
  // Up to 50 Hz in 2 pixel rows (0-25, 25-50 Hz): 32 Hz lies in the top one, 128 Hz nowhere.
  picture = SpectralPicture(hand.View, 2, 50, {0, 30});
  EXPECT_EQ(picture[0 * 2 + 0], bright);
  EXPECT_EQ(picture[1 * 2 + 0], dark);
  EXPECT_EQ(picture[0 * 2 + 1], dark);
  EXPECT_NEAR(*PictureDb(hand.View, 0, 0, 2, 50), 30, 1e-4);
  EXPECT_FALSE(PictureDb(hand.View, 2, 0, 2, 50));
  EXPECT_DOUBLE_EQ(PictureFrequency(0, 2, 50), 37.5);
  // More pixel rows than array rows: each takes the nearest row.
  picture = SpectralPicture(hand.View, 40, 128, {0, 30});
  EXPECT_EQ(picture[30 * 2 + 0], bright);  // 32 Hz
  EXPECT_EQ(picture[20 * 2 + 0], dark);    // 64 Hz
}

// Each pixel is the colour map's colour of the power PictureDb gives there, to a unit of a
// colour byte, over the range and below and above it.
TEST(SpectralPicture, EachPixelIsTheColourOfItsPower) {
  THandView hand(
      64, [](int x, int k) { return static_cast<float>(std::pow(10.0, (x * 5 + k) / 32.0 - 2)); });
  const TPowerRange range{-10, 60};
  const std::vector<uint32_t> picture = SpectralPicture(hand.View, 5, 128, range);
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 5; ++y) {
      const uint32_t expected =
          SpectralColour((*PictureDb(hand.View, x, y, 5, 128) - range.LowDb) / 70);
      const uint32_t shown = picture[static_cast<std::size_t>(y * 64 + x)];
      for (const int shift : {0, 8, 16, 24})
        ASSERT_NEAR((shown >> shift) & 0xFF, (expected >> shift) & 0xFF, 1) << x << "," << y;
    }
}

// Pending columns show the picture drawn before at the same clock time and frequency.
TEST(SpectralPicture, PendingColumnsShowTheLastPictureStretched) {
  // The last picture: 4 columns over clock 0..4, 2 rows (64-128 Hz at the top, y = 0, and 0-64
  // Hz at the bottom); pixel (x, y) holds 0xFF000000 + 10 y + x, column 3 a gap (nothing shown).
  TShownPicture last{{0xFF000000, 0xFF000001, 0xFF000002, 0, 0xFF00000A, 0xFF00000B, 0xFF00000C, 0},
                     4,
                     2,
                     0,
                     4,
                     128};
  const auto pending = [](int width) {
    TSpectralView view;
    view.SampleFrequency = 256;
    view.SegmentSamples = 8;
    view.States.assign(static_cast<std::size_t>(width), TSpectralColumnState::Pending);
    view.Columns.assign(static_cast<std::size_t>(width), nullptr);
    return view;
  };
  const uint32_t p = kPendingColour;
  struct TCase {
    const char* Name;
    double ViewStart, ViewLength, Upper;
    int Height;
    std::vector<uint32_t> Picture;
  } cases[] = {
      {"zoomed in on clock 1..3",
       1,
       2,
       128,
       2,
       {0xFF000001, 0xFF000001, 0xFF000002, 0xFF000002, 0xFF00000B, 0xFF00000B, 0xFF00000C,
        0xFF00000C}},
      {"scrolled: nothing before, a gap", 2, 4, 128, 2, {0xFF000002, p, p, p, 0xFF00000C, p, p, p}},
      {"half the upper frequency in twice the rows",
       0,
       4,
       64,
       4,
       {0xFF00000A, 0xFF00000B, 0xFF00000C, p, 0xFF00000A, 0xFF00000B, 0xFF00000C, p, 0xFF00000A,
        0xFF00000B, 0xFF00000C, p, 0xFF00000A, 0xFF00000B, 0xFF00000C, p}},
      {"above the last picture's upper frequency",
       0,
       4,
       256,
       4,
       {p, p, p, p, p, p, p, p, 0xFF000000, 0xFF000001, 0xFF000002, p, 0xFF00000A, 0xFF00000B,
        0xFF00000C, p}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSpectralView view = pending(4);
    std::vector<uint32_t> picture(4 * static_cast<std::size_t>(c.Height), 0u);
    FillPendingColumns(picture, view, c.Height, c.ViewStart, c.ViewLength, c.Upper, last);
    EXPECT_EQ(picture, c.Picture);
  }
  // Columns that are shown or gaps keep what the picture holds; with no picture before,
  // pending columns take the pending colour.
  TSpectralView view = pending(2);
  view.States[0] = TSpectralColumnState::Gap;
  std::vector<uint32_t> picture(2, 0u);
  FillPendingColumns(picture, view, 1, 0, 4, 128, {});
  EXPECT_EQ(picture, (std::vector<uint32_t>{0, p}));
}

TEST(RoundTicks, MultiplesOfOneTwoOrFiveTimesAPowerOfTenFarEnoughApart) {
  struct TCase {
    double Low, High;
    int Pixels, Spacing;
    std::vector<double> Ticks;
  } cases[] = {
      {0, 128, 200, 30, {0, 20, 40, 60, 80, 100, 120}},
      {0, 30, 300, 30, {0, 5, 10, 15, 20, 25, 30}},
      {0, 50, 40, 30, {0, 50}},
      {-97.3, -12, 120, 25, {-80, -60, -40, -20}},
      {0, 0.5, 100, 20, {0, 0.1, 0.2, 0.3, 0.4, 0.5}},
      {5, 5, 100, 20, {}},
      {0, 100, 0, 20, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Low << ".." << c.High << " in " << c.Pixels);
    const std::vector<double> ticks = RoundTicks(c.Low, c.High, c.Pixels, c.Spacing);
    ASSERT_EQ(ticks.size(), c.Ticks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.Ticks[i], 1e-9);
  }
}

TEST(FrequencyText, ThreeSignificantDigitsAndDecibelsInTheRegionalSeparator) {
  const FormatSettings dot = FormatSettings::Invariant();
  const FormatSettings comma = testing::CommaSettings();
  struct TCase {
    double Frequency;
    const char* Dot;
    const char* Comma;
  } cases[] = {
      {0, "0.00 Hz", "0,00 Hz"},       {9.5, "9.50 Hz", "9,50 Hz"},
      {9.996, "10.0 Hz", "10,0 Hz"},   {10, "10.0 Hz", "10,0 Hz"},
      {127.9, "128 Hz", "128 Hz"},     {999.4, "999 Hz", "999 Hz"},
      {999.6, "1.00 kHz", "1,00 kHz"}, {2560, "2.56 kHz", "2,56 kHz"},
      {25600, "25.6 kHz", "25,6 kHz"}, {441000, "441 kHz", "441 kHz"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FrequencyText(c.Frequency, dot), c.Dot);
    EXPECT_EQ(FrequencyText(c.Frequency, comma), c.Comma);
  }
  EXPECT_EQ(DecibelText(-12.34, comma), "-12,3 dB");
  EXPECT_EQ(DecibelText(0, dot), "0.0 dB");
  EXPECT_EQ(ScaleValueText(0.5, comma), "0,5");
  EXPECT_EQ(ScaleValueText(-20, dot), "-20");
}

TEST(UpperFrequencyChoices, TheUsualLimitsBelowHalfTheRateThenTheWholeRange) {
  EXPECT_EQ(UpperFrequencyChoices(256), (std::vector<double>{30, 50, 100, 128}));
  EXPECT_EQ(UpperFrequencyChoices(200), (std::vector<double>{30, 50, 100}));
  EXPECT_EQ(UpperFrequencyChoices(100), (std::vector<double>{30, 50}));
  EXPECT_EQ(UpperFrequencyChoices(12.8), (std::vector<double>{6.4}));
}

}  // namespace
}  // namespace korvane
