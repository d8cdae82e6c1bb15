// Tests of the high-precision date-time value.
#include "uHPDateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Exceptions.h"
#include "SysUtils.h"

namespace korvane {
namespace {

// 1 January 2003, the day used by most cases.
const TDateTime kDay = EncodeDate(2003, 1, 1);

// Puts the whole time of day in the seconds field through SetTimeHMS(0, 0, seconds), which stores
// it unreduced, so tests can build negative or longer-than-a-day times such as -10 or 90000.
IHPDateTimeRef At(TDateTime day, Extended seconds) {
  auto v = MakeHPDateTime();
  v->SetDate(day);
  v->SetTimeHMS(0, 0, seconds);
  return v;
}

// Both checks use exact equality with no tolerance, so every expected seconds value must come out
// of the same Extended arithmetic the value itself uses.
void ExpectValue(const IHPDateTime& v, TDateTime date, Extended seconds) {
  EXPECT_EQ(v.GetDate(), date);
  EXPECT_EQ(v.GetSeconds(), seconds);
}

TEST(THPDateTime, ZeroValue) {
  auto v = MakeHPDateTime();
  ExpectValue(*v, 0, 0);
  EXPECT_EQ(v->GetDateTime(), 0);
  EXPECT_EQ(v->GetTime(), 0);
}

TEST(THPDateTime, SetDateTimeSplitsDayAndSeconds) {
  auto v = MakeHPDateTime(2.75);
  // 2.75 splits into date 2 and 0.75 × 86400 = 64800 seconds.
  ExpectValue(*v, 2, 64800);
  EXPECT_EQ(v->GetDateTime(), 2.75);
  EXPECT_EQ(v->GetTime(), 0.75);

  const TDateTime t = kDay + EncodeTime(14, 46, 5, 123);
  auto w = FromDateTime(t);
  // 14:46:05 is 14 × 3600 + 46 × 60 + 5 = 53165 seconds, plus 123 ms as a fraction.
  ExpectValue(*w, kDay, 53165 + 123 / 1000.0L);
  EXPECT_EQ(w->GetTime(), EncodeTime(14, 46, 5, 123));

  w->SetDate(kDay + 10.9);  // the date truncates; the seconds stay
  ExpectValue(*w, kDay + 10, 53165 + 123 / 1000.0L);
  w->SetTime(0.5);  // the time of day only
  ExpectValue(*w, kDay + 10, 43200);

  // An end date beyond the year 9999 keeps its time of day.
  ExpectValue(*MakeHPDateTime(3e6 + 0.75), 3e6, 64800);
}

// A time of day within half a millisecond of midnight belongs to the next day.
TEST(THPDateTime, TimeRoundingUpToMidnightCarriesTheDay) {
  auto v = MakeHPDateTime(kDay + 0.99999999999);
  ExpectValue(*v, kDay + 1, 0);
  v->SetTime(0.99999999999);
  ExpectValue(*v, kDay + 2, 0);
}

// The one-day-at-a-time reduction that SetSeconds and IncTime are equal to.
void SetSecondsStepwise(Extended& date, Extended& seconds, Extended x) {
  // The remainder keeps the sign of x: -10 stays -10, -86400 becomes one day back with 0 seconds,
  // and 3 × 86400 + 5 becomes three days on with 5 seconds.
  while (std::fabs(x) >= 86400) {
    const int sign = x < 0 ? -1 : 1;
    date += sign;
    x -= sign * 86400;
  }
  seconds = x;
}

// Unlike the SetSeconds reference, the result is brought into [0, 86400) after adding. The upward
// loop runs first and is not repeated, so 0 + (-1e-30) borrows a day and rounds to exactly 86400,
// which stays.
void IncTimeStepwise(Extended& date, Extended& seconds, Extended add) {
  seconds = seconds + add;
  while (seconds >= 86400) {
    date += 1;
    seconds -= 86400;
  }
  while (seconds < 0) {
    date -= 1;
    seconds += 86400;
  }
}

TEST(THPDateTime, SetSecondsAndIncTimeCarryWholeDays) {
  const Extended cases[] = {
      0,
      -10,
      86399.999L,
      86400,
      -86400,
      3 * 86400 + 5,
      -2 * 86400 - 7.5L,
      1e6L + 0.1L,
      -1e6L - 1e-9L,
      123456789.123456789L,
      -0.0000001L,
      -1e-30L,
  };
  for (Extended x : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<double>(x));
    // Starts from the same state that At(kDay, 0) builds, so the two results can be compared
    // exactly.
    Extended date = kDay, seconds = 0;
    SetSecondsStepwise(date, seconds, x);
    auto v = At(kDay, 0);
    v->SetSeconds(x);
    ExpectValue(*v, static_cast<TDateTime>(date), seconds);

    date = kDay;
    seconds = 3600.25L;
    IncTimeStepwise(date, seconds, x);
    auto w = At(kDay, 3600.25L);
    w->IncTime(0, 0, x);
    ExpectValue(*w, static_cast<TDateTime>(date), seconds);
  }
}

TEST(THPDateTime, SetSecondsAndIncTimeEdgeCases) {
  auto v = At(kDay, 0);
  v->SetSeconds(-10);  // negative values above -86400 stay negative
  ExpectValue(*v, kDay, -10);
  // Reducing 1e30 one day at a time would take about 1e25 steps, so only the range of the result
  // is checked.
  v->SetSeconds(1e30L);  // a huge count is reduced at once
  EXPECT_GE(v->GetSeconds(), 0);
  EXPECT_LT(v->GetSeconds(), 86400);

  // 23 h + 25 h = 48 h gives kDay + 2 and 0 s; -1 s borrows a day to 86399; 90 min + 0.5 s gives
  // 91799.5, which carries to kDay + 2 and 5399.5; -48 h returns to kDay.
  auto w = At(kDay, 23 * 3600);
  w->IncTime(25, 0, 0);
  ExpectValue(*w, kDay + 2, 0);
  w->IncTime(0, 0, -1);
  ExpectValue(*w, kDay + 1, 86399);
  w->IncTime(0, 90, 0.5L);
  ExpectValue(*w, kDay + 2, 5399.5L);
  w->IncTime(-48, 0, 0);
  ExpectValue(*w, kDay, 5399.5L);

  // Borrowing a day for a tiny negative count rounds up to 86400, as one step at a time does.
  auto tiny = At(kDay, 0);
  tiny->IncTime(0, 0, -1e-30L);
  ExpectValue(*tiny, kDay - 1, 86400);
}

TEST(THPDateTime, SetTimeHMSStoresUnreduced) {
  auto v = At(kDay, 0);
  // 25 hours stays as 90000 seconds on the same date; 1 h 2 min 3.25 s is 3723.25.
  v->SetTimeHMS(25, 0, 0);
  ExpectValue(*v, kDay, 90000);
  v->SetTimeHMS(1, 2, 3.25L);
  ExpectValue(*v, kDay, 3723.25L);
}

// Milliseconds are rounded: 59.0004 gives 0 ms and 59.0006 gives 1 ms, while 59.9996 rounds to
// 1000 ms and throws instead of carrying into the next second.
TEST(THPDateTime, GetTimeEncodesToTheMillisecond) {
  struct Case {
    Extended seconds;
    bool valid;
    TDateTime time;
  } cases[] = {
      {3661.5L, true, EncodeTime(1, 1, 1, 500)},
      {59.0004L, true, EncodeTime(0, 0, 59, 0)},
      {59.0006L, true, EncodeTime(0, 0, 59, 1)},
      {86399.999L, true, EncodeTime(23, 59, 59, 999)},
      {59.9996L, false, 0},  // the milliseconds round to 1000
      {90000, false, 0},     // 25 hours
      {-10, false, 0},
      {1e30L, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<double>(c.seconds));
    auto v = At(kDay, c.seconds);
    if (c.valid) {
      EXPECT_EQ(v->GetTime(), c.time);
    } else {
      try {
        v->GetTime();
        ADD_FAILURE() << "expected EConvertError";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid argument to time encode");
      }
    }
  }
}

TEST(THPDateTime, AddSecondsAssignAndCopies) {
  auto v = At(kDay, 86000);
  // AddSeconds leaves v as it is: 86000 + 1000.25 = 87000.25, which is the next day at 600.25.
  auto later = v->AddSeconds(1000.25L);
  ExpectValue(*v, kDay, 86000);
  ExpectValue(*later, kDay + 1, 600.25L);

  // The copy is independent: later changes to `later` leave it alone, and Assign then overwrites
  // both its date and its seconds.
  auto copy = MakeHPDateTime(*later);
  later->IncTime(1, 0, 0);
  ExpectValue(*copy, kDay + 1, 600.25L);
  copy->Assign(*v);
  ExpectValue(*copy, kDay, 86000);
}

TEST(THPDateTime, Difference) {
  auto noonAndAHalf = FromDateTime(kDay + EncodeTime(12, 0, 0, 500));
  auto noon = FromDateTime(kDay + EncodeTime(12, 0, 0, 0));
  // The result is this value minus the other, in seconds, so swapping the two flips the sign.
  EXPECT_EQ(noonAndAHalf->Difference(*noon), 0.5L);
  EXPECT_EQ(noon->Difference(*noonAndAHalf), -0.5L);
  // 2 × 86400 + 1.25 - 86399 = 86400 + 2.25.
  EXPECT_EQ(At(kDay + 2, 1.25L)->Difference(*At(kDay, 86399)), 86400 + 2.25L);
  // 12:00:00.5 minus 06:00 is 6 hours and 0.5 seconds.
  EXPECT_EQ(noonAndAHalf->DifferenceDateTime(kDay + 0.25), 6 * 3600 + 0.5L);
}

TEST(THPDateTime, Compare) {
  const auto a = FromDateTime(kDay + 0.5);
  const auto same = FromDateTime(kDay + 0.5);
  // 1 ms past noon on the same date, so only the seconds decide the order.
  const auto laterSecond = At(kDay, 43200.001L);
  const auto laterDay = At(kDay + 1, 0);
  struct Case {
    const char* name;
    IHPDateTimeRef other;
    bool eq, ne, lt, le, gt, ge;
  } cases[] = {
      {"same", same, true, false, false, true, false, true},
      {"later second", laterSecond, false, true, true, true, false, false},
      {"later day", laterDay, false, true, true, true, false, false},
      {"earlier day", At(kDay - 1, 86399), false, true, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(a->Compare(*c.other, hprEqual), c.eq);
    EXPECT_EQ(a->Compare(*c.other, hprNotEqual), c.ne);
    EXPECT_EQ(a->Compare(*c.other, hprLess), c.lt);
    EXPECT_EQ(a->Compare(*c.other, hprLessOrEqual), c.le);
    EXPECT_EQ(a->Compare(*c.other, hprGreater), c.gt);
    EXPECT_EQ(a->Compare(*c.other, hprGreaterOrEqual), c.ge);
  }
  EXPECT_TRUE(a->CompareDateTime(hprEqual, kDay + 0.5));
  EXPECT_TRUE(a->CompareDateTime(hprLess, kDay + 0.75));
  EXPECT_FALSE(a->CompareDateTime(hprGreater, kDay + 0.75));

  // A value equals its own copy, also with negative seconds, before 1899, or a tenth of a
  // microsecond before midnight (whose date-time rounds up to the next day in 64 bits).
  for (const auto& value : {At(kDay, -10), At(-3, 3600), At(kDay, 86399.9999999L)}) {
    SCOPED_TRACE(::testing::Message()
                 << value->GetDate() << " " << static_cast<double>(value->GetSeconds()));
    // Each value must equal a copy of itself and must not be less than it.
    EXPECT_TRUE(value->Compare(*MakeHPDateTime(*value), hprEqual));
    EXPECT_FALSE(value->Compare(*MakeHPDateTime(*value), hprLess));
  }

  // Neither code is accepted as an operator, by either Compare or CompareDateTime.
  for (const std::uint16_t code : {std::uint16_t{13}, std::uint16_t{20}}) {
    SCOPED_TRACE(code);
    try {
      a->Compare(*same, code);
      ADD_FAILURE() << "expected EInvalidOperation";
    } catch (const EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), "Operation not supported");
    }
    EXPECT_THROW(a->CompareDateTime(code, kDay), EInvalidOperation);
  }
}

}  // namespace
}  // namespace korvane
