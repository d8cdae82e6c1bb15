// Tests of the filter framework and the first-order high-pass filter.
#include "uFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "Exceptions.h"
#include "HPFilterReference.h"

namespace korvane {
namespace {

// A high-pass filter set up the way the conversion run does it.
std::unique_ptr<THPFilter> MakeFilter(double fs, double gain, double cutoff,
                                      TSampleKind in = TSampleKind::skInt16,
                                      TSampleKind out = TSampleKind::skInt16) {
  auto f = std::make_unique<THPFilter>();
  f->SetInputKind(in);
  f->SetOutputKind(out);
  f->SetSetting(1, fs);
  f->SetSetting(2, gain);
  f->SetSetting(3, cutoff);
  f->Reset();
  return f;
}

std::vector<std::int16_t> FilterInt16(THPFilter& f, const std::vector<std::int16_t>& in) {
  std::vector<std::int16_t> out(in.size());
  f.Filter(in, out);
  return out;
}

void ExpectRangeError(const std::function<void()>& action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "expected ERangeError \"" << message << "\"";
  } catch (const ERangeError& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

TEST(THPFilter, SettingsNamesAndUnits) {
  THPFilter f;
  EXPECT_EQ(f.SettingCount(), 3);
  EXPECT_EQ(f.SettingNames(),
            (std::vector<std::string>{"HP :First order high-pass", "SampleFrequency", "FilterGain",
                                      "-3dB frequency (Hz)"}));
  EXPECT_EQ(f.SettingValues(), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_TRUE(f.Changed());
  EXPECT_EQ(f.InputKind(), TSampleKind::skInt16);
  EXPECT_EQ(f.OutputKind(), TSampleKind::skInt16);
  EXPECT_TRUE(f.FeedForward().empty());
  EXPECT_TRUE(f.OutputHistory().empty());

  EXPECT_EQ(f.GetSettingUnit(1), "Hz");
  EXPECT_EQ(f.GetSettingUnit(2), "");
  EXPECT_EQ(f.GetSettingUnit(3), "Hz");
  ExpectRangeError([&] { f.GetSettingUnit(0); }, "Index out of range");
  ExpectRangeError([&] { f.GetSettingUnit(4); }, "Index out of range");
}

TEST(THPFilter, SettingIndexRange) {
  THPFilter f;
  ExpectRangeError([&] { f.GetSetting(0); }, "Index out of range");
  ExpectRangeError([&] { f.GetSetting(4); }, "Index out of range");
  ExpectRangeError([&] { f.SetSetting(-1, 1); }, "Index out of range");
  ExpectRangeError([&] { f.SetSetting(4, 1); }, "Index out of range");
  EXPECT_EQ(f.SettingValues(), (std::vector<double>{0, 0, 0, 0}));

  f.SetSetting(0, 7);  // the meaningless entry 0 is accepted
  EXPECT_EQ(f.SettingValues()[0], 7);
  f.SetSampleFrequency(256);
  f.SetSetting(3, 0.5);
  EXPECT_EQ(f.GetSampleFrequency(), 256);
  EXPECT_EQ(f.GetSetting(3), 0.5);
}

TEST(THPFilter, SetSettingCountKeepsEntries) {
  THPFilter f;
  f.SetSetting(3, 1.5);
  f.SetSettingCount(5);
  EXPECT_EQ(f.SettingNames().size(), 6u);
  EXPECT_EQ(f.SettingNames()[3], "-3dB frequency (Hz)");
  EXPECT_EQ(f.SettingNames()[5], "");
  EXPECT_EQ(f.GetSetting(3), 1.5);
  EXPECT_EQ(f.GetSetting(5), 0);
}

TEST(THPFilter, ValidateAndRangeErrors) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double fs, cutoff;
    std::int32_t invalid;
  } cases[] = {
      {256, 0.01, 0},  {256, 0, 0},   {256, 128, 0}, {256, std::nextafter(128.0, 200.0), 3},
      {256, -0.01, 3}, {256, nan, 3}, {256, inf, 3}, {0, 1, 1},
      {-256, 1, 1},    {nan, 1, 1},   {inf, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fs " << c.fs << " cutoff " << c.cutoff);
    THPFilter f;
    f.SetSetting(1, c.fs);
    f.SetSetting(2, 1);
    f.SetSetting(3, c.cutoff);
    EXPECT_EQ(f.Validate(), c.invalid);
    if (c.invalid == 0) {
      EXPECT_NO_THROW(f.Reset());
      EXPECT_FALSE(f.Changed());
    } else {
      ExpectRangeError([&] { f.Reset(); },
                       "THPFilter: Filter setting " + std::to_string(c.invalid) + " out of range");
      EXPECT_TRUE(f.Changed());
      EXPECT_TRUE(f.FeedForward().empty());
    }
  }
}

TEST(THPFilter, FailedRecomputationKeepsCoefficients) {
  auto f = MakeFilter(256, 1, 1);
  const auto feedForward = f->FeedForward();
  f->SetSetting(3, 200);
  std::vector<std::int16_t> data{1, 2};
  ExpectRangeError([&] { f->Filter(data, data); }, "THPFilter: Filter setting 3 out of range");
  EXPECT_EQ(f->FeedForward(), feedForward);
  EXPECT_TRUE(f->Changed());
}

// Coefficients and outputs against values worked out independently in exact arithmetic
// (hpfilter_reference.py), for 16-bit and 64-bit float output.
TEST(THPFilter, MatchesReferenceComputation) {
  for (const HPFilterReferenceCase& c : HPFilterReferenceCases()) {
    SCOPED_TRACE(c.Name);
    auto f = MakeFilter(c.SampleFrequency, c.Gain, c.Cutoff);
    EXPECT_EQ(f->FeedForward(), (std::vector<Extended>{c.G, -static_cast<Extended>(c.G)}));
    EXPECT_EQ(f->FeedBack(), (std::vector<Extended>{1, c.A1}));
    EXPECT_EQ(FilterInt16(*f, c.Input), c.Int16Output);
    ASSERT_EQ(f->OutputHistory().size(), 3u);
    EXPECT_EQ(f->OutputHistory()[1], c.LastSum);  // unrounded and unlimited
    EXPECT_EQ(f->InputHistory()[1], c.Input.back());

    auto g = MakeFilter(c.SampleFrequency, c.Gain, c.Cutoff, TSampleKind::skInt16,
                        TSampleKind::skFloat64);
    std::vector<double> out(c.Input.size());
    g->Filter(c.Input.data(), out.data(), 0, static_cast<std::int32_t>(c.Input.size()) - 1, -1);
    EXPECT_EQ(out, c.Float64Output);
  }
}

// Cutoff 0: w = 0, a1 = 1, b0 = -b1 = gain, so every output is gain x input.
TEST(THPFilter, CutoffZeroPassesScaledInput) {
  auto unity = MakeFilter(256, 1, 0);
  EXPECT_EQ(unity->FeedBack()[1], 1.0L);
  EXPECT_EQ(FilterInt16(*unity, {5, -32768, 32767, 0, -7}),
            (std::vector<std::int16_t>{5, -32767, 32767, 0, -7}));

  // Gain 0.5 makes every output an exact half: halves go to the even neighbour.
  auto half = MakeFilter(256, 0.5, 0);
  EXPECT_EQ(FilterInt16(*half, {1, 3, 5, -1, -3, -5, 6}),
            (std::vector<std::int16_t>{0, 2, 2, 0, -2, -2, 3}));
}

TEST(THPFilter, OutputKindsRoundAndLimit) {
  // Gain 1.5 and cutoff 0: y = 1.5 x exactly.
  const std::vector<std::int32_t> in{1, 3, -1, 2000000000, -2000000000, 7};

  auto toInt32 = MakeFilter(100, 1.5, 0, TSampleKind::skInt32, TSampleKind::skInt32);
  std::vector<std::int32_t> i32(in.size());
  toInt32->Filter(in.data(), i32.data(), 0, 5, -1);
  EXPECT_EQ(i32, (std::vector<std::int32_t>{2, 4, -2, 2147483647, -2147483647, 10}));

  auto toFloat = MakeFilter(100, 1.5, 0, TSampleKind::skInt32, TSampleKind::skFloat32);
  std::vector<float> f32(in.size());
  toFloat->Filter(in.data(), f32.data(), 0, 5, -1);
  EXPECT_EQ(f32, (std::vector<float>{1.5f, 4.5f, -1.5f, 3e9f, -3e9f, 10.5f}));

  const std::vector<float> fin{0.25f, -0.75f};
  auto fromFloat = MakeFilter(100, 2, 0, TSampleKind::skFloat32, TSampleKind::skFloat64);
  std::vector<double> f64(2);
  fromFloat->Filter(fin.data(), f64.data(), 0, 1, -1);
  EXPECT_EQ(f64, (std::vector<double>{0.5, -1.5}));

  const std::vector<double> din{100000.4, -1e300};
  auto fromDouble = MakeFilter(100, 1, 0, TSampleKind::skFloat64, TSampleKind::skInt16);
  std::vector<std::int16_t> i16(2);
  fromDouble->Filter(din.data(), i16.data(), 0, 1, -1);
  EXPECT_EQ(i16, (std::vector<std::int16_t>{32767, -32767}));

  // One element each through a fresh filter: huge sums and infinities are limited, halves
  // go to the even neighbour before the limit, and a non-number is written as 0. A value
  // whose rounding lies beyond the output's range is marked held at its output index; one
  // that rounds to the range's most negative number is written one above it but lay within
  // the range.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double In;
    std::int16_t Out;
    bool Held;
  } single[] = {{1e30, 32767, true},       {-1e30, -32767, true},     {inf, 32767, true},
                {-inf, -32767, true},      {nan, 0, false},           {32767.5, 32767, true},
                {32767.49, 32767, false},  {-32766.5, -32766, false}, {-32767.5, -32767, false},
                {-32768.5, -32767, false}, {-32768.51, -32767, true}, {32768, 32767, true}};
  for (const auto& c : single) {
    SCOPED_TRACE(c.In);
    auto one = MakeFilter(100, 1, 0, TSampleKind::skFloat64, TSampleKind::skInt16);
    std::uint8_t held[3] = {7, 7, 7};
    one->SetHeldMarks(held);
    std::int16_t result[3] = {1, 1, 1};
    one->Filter(&c.In, result, 0, 0, 2);
    EXPECT_EQ(result[2], c.Out);
    EXPECT_EQ(held[2], c.Held ? 1 : 0);
    EXPECT_EQ(held[0], 7);  // only the output's index is marked
  }
  // In one call every element written is marked, at its output index.
  auto twice = MakeFilter(100, 2, 0);
  const std::vector<std::int16_t> several{100, 20000, -20000, 3};
  std::vector<std::int16_t> outputs(5, 0);
  std::vector<std::uint8_t> marks(5, 7);
  twice->SetHeldMarks(marks.data());
  twice->Filter(several.data(), outputs.data(), 0, 3, 1);
  EXPECT_EQ(outputs, (std::vector<std::int16_t>{0, 200, 32767, -32767, 6}));
  EXPECT_EQ(marks, (std::vector<std::uint8_t>{7, 0, 1, 1, 0}));

  const struct {
    double In;
    std::int32_t Out;
    bool Held;
  } wide[] = {{2147483647.49, 2147483647, false},  {2147483647.5, 2147483647, true},
              {-2147483648.5, -2147483647, false}, {-2147483648.6, -2147483647, true},
              {-2147483647.6, -2147483647, false}, {3e9, 2147483647, true},
              {-inf, -2147483647, true},           {nan, 0, false}};
  for (const auto& c : wide) {
    SCOPED_TRACE(c.In);
    auto one = MakeFilter(100, 1, 0, TSampleKind::skFloat64, TSampleKind::skInt32);
    std::uint8_t held = 7;
    one->SetHeldMarks(&held);
    std::int32_t result = 1;
    one->Filter(&c.In, &result, 0, 0, -1);
    EXPECT_EQ(result, c.Out);
    EXPECT_EQ(held, c.Held ? 1 : 0);
  }
}

TEST(THPFilter, IndicesAndOutputStart) {
  std::vector<std::int16_t> in{9, 9, 1, 2, 3, 9};
  std::vector<std::int16_t> out(4, -1);
  auto f = MakeFilter(256, 1, 0);
  f->Filter(in.data(), out.data(), 2, 4, 1);  // elements 2..4 to output 1..3
  EXPECT_EQ(out, (std::vector<std::int16_t>{-1, 1, 2, 3}));
  f->Filter(in.data(), out.data(), 3, 2, 0);  // an empty range processes nothing
  EXPECT_EQ(out, (std::vector<std::int16_t>{-1, 1, 2, 3}));

  auto g = MakeFilter(256, 2, 0);
  g->Filter(in.data(), in.data(), 2, 4, -1);  // in place, to the same indices
  EXPECT_EQ(in, (std::vector<std::int16_t>{9, 9, 2, 4, 6, 9}));
}

// The history carries across calls: two calls over halves equal one call over the whole.
TEST(THPFilter, ConsecutiveCallsContinueTheSignal) {
  std::vector<std::int16_t> signal(200);
  for (std::size_t i = 0; i < signal.size(); ++i) {
    signal[i] = static_cast<std::int16_t>(1000 + 800 * std::sin(0.1 * static_cast<double>(i)));
  }
  auto whole = MakeFilter(256, 3.5, 0.7);
  const auto expected = FilterInt16(*whole, signal);

  auto halves = MakeFilter(256, 3.5, 0.7);
  std::vector<std::int16_t> out(200);
  halves->Filter(signal.data(), out.data(), 0, 99, -1);
  halves->Filter(signal.data(), out.data(), 100, 199, -1);
  EXPECT_EQ(out, expected);

  // Reset clears the history: the same input gives the same output again.
  halves->Reset();
  EXPECT_EQ(FilterInt16(*halves, signal), expected);
}

// A constant offset shows as a step that decays toward 0.
TEST(THPFilter, ConstantInputDecays) {
  auto f = MakeFilter(256, 1, 0.01);
  std::vector<std::int16_t> in(256 * 200, 1000);
  const auto out = FilterInt16(*f, in);
  EXPECT_EQ(out.front(), 1000);
  EXPECT_LT(out.back(), 1);
  for (std::size_t i = 1; i < out.size(); ++i) ASSERT_LE(out[i], out[i - 1]);
}

// A changed setting is taken up by the next call, keeping the history.
TEST(THPFilter, ChangedSettingRecomputesWithoutClearingHistory) {
  auto f = MakeFilter(256, 1, 0);
  EXPECT_EQ(FilterInt16(*f, {100}), (std::vector<std::int16_t>{100}));
  f->SetSetting(2, 2);  // plain SetSetting: recomputed at the next Filter call
  EXPECT_TRUE(f->Changed());
  // y = y1 + 2 (x - x1) = 100 + 2 (110 - 100)
  EXPECT_EQ(FilterInt16(*f, {110}), (std::vector<std::int16_t>{120}));
  EXPECT_FALSE(f->Changed());

  f->SetFilterGain(1);  // valid settings: recomputed at once
  EXPECT_FALSE(f->Changed());
  EXPECT_EQ(f->FeedForward()[0], 1.0L);

  THPFilter fresh;  // invalid settings: SetFilterGain only stores
  fresh.SetFilterGain(3);
  EXPECT_TRUE(fresh.Changed());
  EXPECT_EQ(fresh.GetFilterGain(), 3);
}

TEST(THPFilter, SpanFilterChecksKindsAndLengths) {
  auto f = MakeFilter(256, 1, 0);
  std::vector<std::int16_t> in{1, 2, 3}, shortOut(2);
  ExpectRangeError([&] { f->Filter(in, shortOut); }, "Index out of range");
  f->SetOutputKind(TSampleKind::skFloat64);
  std::vector<std::int16_t> out(3);
  EXPECT_THROW(f->Filter(in, out), EInvalidOperation);
}

}  // namespace
}  // namespace korvane
