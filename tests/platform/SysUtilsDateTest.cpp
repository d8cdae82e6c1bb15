// Tests of the platform's date and time encoding, reading and formatting.
#include <gtest/gtest.h>

#include "TestSettings.h"
#include "TestSupport.h"

#include <cmath>
#include <functional>

#include "SysUtils.h"

namespace korvane {
namespace {

using testing::AmericanSettings;
using testing::CommaSettings;

using testing::ConvertErrorOf;

// Years divisible by 100 are leap only when also divisible by 400: 1900 and 2100 are not, 2000 is.
TEST(SysUtilsDate, LeapYears) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2004));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2001, 4), 30);
  // An out-of-range month gives 0 days rather than an error.
  EXPECT_EQ(DaysInMonth(2001, 13), 0);
}

TEST(SysUtilsDate, EncodeDecodeKnownDays) {
  struct Case {
    uint16_t year, month, day;
    double serial;
  };
  // Serial 0 is 30 December 1899. 1 January 1900 is 2, and 1 March 1900 is 61 = 2 + 31 + 28, so no
  // 29 February 1900 is counted.
  const Case cases[] = {
      {1899, 12, 30, 0},    {1899, 12, 29, -1},   {1900, 1, 1, 2},
      {1900, 3, 1, 61},     {2000, 2, 29, 36585}, {2003, 2, 1, 37653},
      {2024, 2, 29, 45351}, {1, 1, 1, -693593},   {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.serial);
    uint16_t y = 0, m = 0, d = 0;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

// Walks every day from 1-1-1 to 9999-12-31 and checks that each serial is exactly one more than
// the one before.
TEST(SysUtilsDate, EveryDayRoundTrips) {
  double expected = EncodeDate(1, 1, 1);
  for (int year = 1; year <= 9999; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(year, month); ++day) {
        const TDateTime serial = EncodeDate(
            static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day));
        // ASSERT stops at the first bad day instead of reporting millions of failures.
        ASSERT_EQ(serial, expected) << year << "-" << month << "-" << day;
        uint16_t y = 0, m = 0, d = 0;
        // 18:00 of the day: before 30 December 1899 the time counts away from zero.
        DecodeDate(serial >= 0 ? serial + 0.75 : serial - 0.75, y, m, d);
        ASSERT_TRUE(y == year && m == month && d == day) << year << "-" << month << "-" << day;
        expected += 1;
      }
    }
  }
}

TEST(SysUtilsDate, InvalidArgumentsToEncode) {
  // Each row is a day that does not exist, or a year, month or day of 0 or beyond the range
  // 1..9999.
  const uint16_t badDates[][3] = {{2001, 2, 29}, {1900, 2, 29}, {2000, 4, 31}, {0, 1, 1},
                                  {10000, 1, 1}, {2000, 13, 1}, {2000, 0, 1},  {2000, 1, 0}};
  for (const auto& d : badDates) {
    SCOPED_TRACE(::testing::Message() << d[0] << "-" << d[1] << "-" << d[2]);
    TDateTime value = 0;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], value));
    // EncodeDate raises a conversion error with this fixed message where TryEncodeDate only
    // returns false.
    EXPECT_EQ(ConvertErrorOf([&] { EncodeDate(d[0], d[1], d[2]); }),
              "Invalid argument to date encode");
  }
  // Each row has one field just past its range: hour 24, minute 60, second 60, millisecond 1000.
  const uint16_t badTimes[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
  for (const auto& t : badTimes) {
    SCOPED_TRACE(::testing::Message() << t[0] << ":" << t[1] << ":" << t[2] << "." << t[3]);
    TDateTime value = 0;
    EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], value));
    EXPECT_EQ(ConvertErrorOf([&] { EncodeTime(t[0], t[1], t[2], t[3]); }),
              "Invalid argument to time encode");
  }
}

TEST(SysUtilsDate, DecodeTime) {
  struct Case {
    TDateTime value;
    uint16_t hour, minute, second, msec;
    uint16_t year, month, day;
  };
  // Take -1.25: the day is -1, 29 December 1899, and the fraction 0.25 counted from zero is 06:00.
  const Case cases[] = {
      {0.5, 12, 0, 0, 0, 1899, 12, 30},
      {EncodeDate(2003, 2, 1) + EncodeTime(23, 59, 59, 999), 23, 59, 59, 999, 2003, 2, 1},
      // The time of a negative value counts away from zero.
      {-1.25, 6, 0, 0, 0, 1899, 12, 29},
      {-0.75, 18, 0, 0, 0, 1899, 12, 30},
      // Less than half a millisecond before midnight is the next day.
      {36585.0 - 1e-10, 0, 0, 0, 0, 2000, 2, 29},
      {36585.0 + 0.4 / 86400000.0, 0, 0, 0, 0, 2000, 2, 29},
      {36585.0 + 0.6 / 86400000.0, 0, 0, 0, 1, 2000, 2, 29},
      // Beyond the calendar the date is zeros but the time of day remains.
      {3e6 + 0.75, 18, 0, 0, 0, 0, 0, 0},
      {-1e6 - 0.25, 6, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value);
    // Outputs start at 99 so that an output left unwritten fails the comparison.
    uint16_t h = 99, n = 99, s = 99, z = 99, y = 0, m = 0, d = 0;
    DecodeTime(c.value, h, n, s, z);
    DecodeDate(c.value, y, m, d);
    EXPECT_EQ(h, c.hour);
    EXPECT_EQ(n, c.minute);
    EXPECT_EQ(s, c.second);
    EXPECT_EQ(z, c.msec);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

TEST(SysUtilsDate, ValuesOutsideTheCalendarDecodeAsZero) {
  // -700000 lies before 1-1-1 (-693593), and 3e6 lies after 9999-12-31 (2958465). With 1e300 and
  // NaN, even the time of day decodes as zero.
  for (TDateTime value : {-700000.0, 3e6, 1e300, std::nan("")}) {
    uint16_t y = 1, m = 1, d = 1, h = 1, n = 1, s = 1, z = 1;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, z);
    // Every output starts at 1, so a sum of 0 proves each one was set to zero.
    EXPECT_EQ(y + m + d + h + n + s + z, 0) << value;
  }
}

TEST(SysUtilsDate, EveryMillisecondOfADayRoundTrips) {
  // A step of 997 ms visits about 86,700 times of day, and since 997 is prime the millisecond part
  // takes varied values.
  for (int ms = 0; ms < 86400000; ms += 997) {
    const auto hour = static_cast<uint16_t>(ms / 3600000);
    const auto minute = static_cast<uint16_t>(ms / 60000 % 60);
    const auto second = static_cast<uint16_t>(ms / 1000 % 60);
    const auto msec = static_cast<uint16_t>(ms % 1000);
    // 45351 is 29 February 2024, per the known-days table.
    const TDateTime value = 45351 + EncodeTime(hour, minute, second, msec);
    uint16_t h = 0, n = 0, s = 0, z = 0;
    DecodeTime(value, h, n, s, z);
    ASSERT_TRUE(h == hour && n == minute && s == second && z == msec) << ms;
  }
}

TEST(SysUtilsDate, ReferenceYearComesFromTheSettings) {
  // The two-digit year window below is centred on this reference year.
  EXPECT_EQ(ReferenceYear(CommaSettings()), 2025);
}

// When american is set, AmericanSettings (month first, '/') are used, else CommaSettings (day
// first, '.'). The date fields are ignored when ok is false.
struct DateReadCase {
  const char* text;
  bool american;
  bool ok;
  uint16_t year, month, day;
};

TEST(SysUtilsDate, StrToDateReadsInTheShortDateOrder) {
  // Only the settings' separator is accepted, so "01/02/2003" fails under CommaSettings and
  // "2.1.2003" under AmericanSettings.
  const DateReadCase cases[] = {
      {"01.02.2003", false, true, 2003, 2, 1},
      {"1.2.2003", false, true, 2003, 2, 1},
      {" 1 . 2 . 2003 ", false, true, 2003, 2, 1},
      {"01.02.2003.", false, true, 2003, 2, 1},
      {"1.2.03", false, true, 2003, 2, 1},
      {"29.02.00", false, true, 2000, 2, 29},
      {"1.2.75", false, true, 1975, 2, 1},  // 50 years before the reference year
      {"1.2.74", false, true, 2074, 2, 1},  // 49 years after it
      {"1.2.0003", false, true, 3, 2, 1},   // four digits are taken as written
      {"1.2", false, true, 2025, 2, 1},     // the year of the reference
      {"2/1/2003", true, true, 2003, 2, 1},
      {"12/31/99", true, true, 1999, 12, 31},
      {"31.04.2003", false, false, 0, 0, 0},
      {"29.02.2001", false, false, 0, 0, 0},
      {"01.13.2003", false, false, 0, 0, 0},
      {"00.01.2003", false, false, 0, 0, 0},
      {"1.2.0000", false, false, 0, 0, 0},
      {"01/02/2003", false, false, 0, 0, 0},
      {"01.02.2003x", false, false, 0, 0, 0},
      {"01.02.20031", false, false, 0, 0, 0},
      {"1..2003", false, false, 0, 0, 0},
      {"", false, false, 0, 0, 0},
      {"2.1.2003", true, false, 0, 0, 0},
  };
  for (const DateReadCase& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    const FormatSettings settings = c.american ? AmericanSettings() : CommaSettings();
    // Preset to -1 and compared only when reading succeeds.
    TDateTime value = -1;
    ASSERT_EQ(TryStrToDate(c.text, value, settings), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, EncodeDate(c.year, c.month, c.day));
    }
  }
  FormatSettings yearFirst = CommaSettings();
  yearFirst.ShortDateFormat = "yyyy-mm-dd";
  yearFirst.DateSeparator = '-';
  EXPECT_EQ(StrToDate("2003-02-01", yearFirst), EncodeDate(2003, 2, 1));
  FormatSettings blankSeparated = CommaSettings();
  // Here the separator is a blank, and the two blanks before the year are still read as one
  // separation.
  blankSeparated.DateSeparator = ' ';
  EXPECT_EQ(StrToDate("1 2  2003", blankSeparated), EncodeDate(2003, 2, 1));
  // The error message quotes the text that failed to read.
  EXPECT_EQ(ConvertErrorOf([] { StrToDate("31.04.2003", CommaSettings()); }),
            "'31.04.2003' is not a valid date");
}

TEST(SysUtilsDate, StrToTime) {
  struct Case {
    const char* text;
    bool american;
    bool ok;
    uint16_t hour, minute, second, msec;
  };
  // CommaSettings accept both ',' and '.' before the milliseconds. 12 AM is hour 0 and 12 PM is
  // hour 12, while 13 PM and 0 AM are rejected. "12.05.07" fails because the time separator is
  // ':'.
  const Case cases[] = {
      {"12:05:07", false, true, 12, 5, 7, 0},
      {"7:05", false, true, 7, 5, 0, 0},
      {" 23 : 59 : 59 ", false, true, 23, 59, 59, 0},
      {"12:05:07,250", false, true, 12, 5, 7, 250},
      {"12:05:07.250", false, true, 12, 5, 7, 250},
      {"12:05:07.250", true, true, 12, 5, 7, 250},
      {"1:05 PM", true, true, 13, 5, 0, 0},
      {"1:05 pm", false, true, 13, 5, 0, 0},
      {"12:00 AM", true, true, 0, 0, 0, 0},
      {"12:00 PM", true, true, 12, 0, 0, 0},
      {"AM 11:30", true, true, 11, 30, 0, 0},
      {"13:00 PM", true, false, 0, 0, 0, 0},
      {"0:00 AM", true, false, 0, 0, 0, 0},
      {"24:00:00", false, false, 0, 0, 0, 0},
      {"12:60", false, false, 0, 0, 0, 0},
      {"12:05:60", false, false, 0, 0, 0, 0},
      {"12", false, false, 0, 0, 0, 0},
      {"12:05:07x", false, false, 0, 0, 0, 0},
      {"12.05.07", false, false, 0, 0, 0, 0},
      {"", false, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    const FormatSettings settings = c.american ? AmericanSettings() : CommaSettings();
    TDateTime value = -1;
    ASSERT_EQ(TryStrToTime(c.text, value, settings), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, EncodeTime(c.hour, c.minute, c.second, c.msec));
    }
  }
  EXPECT_EQ(ConvertErrorOf([] { StrToTime("25:00", CommaSettings()); }),
            "'25:00' is not a valid time");
}

TEST(SysUtilsDate, FormatDateTime) {
  // 1 February 2003 at 13:05:07.009, and 31 December 1999 at 00:30. The single-digit millisecond
  // shows how z pads.
  const TDateTime afternoon = EncodeDate(2003, 2, 1) + EncodeTime(13, 5, 7, 9);
  const TDateTime morning = EncodeDate(1999, 12, 31) + EncodeTime(0, 30, 0, 0);
  struct Case {
    const char* format;
    TDateTime value;
    bool american;
    const char* expected;
  };
  // A '/' in a format writes the settings' DateSeparator, so "d/m/yy" gives '.' under
  // CommaSettings. "c" leaves the time out only at exact midnight, and a 5 ms time still prints
  // one.
  const Case cases[] = {
      {"dd.mm.yyyy", afternoon, false, "01.02.2003"},
      {"d/m/yy", afternoon, false, "1.2.03"},
      {"d/m/yy", afternoon, true, "1/2/03"},
      {"yyyy-mm-dd", afternoon, true, "2003-02-01"},
      {"hh:nn:ss.zzz", afternoon, false, "13:05:07.009"},
      {"h:n:s.z", afternoon, false, "13:5:7.9"},
      {"hh:mm", afternoon, false, "13:05"},  // "m" after an hour is the minute
      {"HH.MM.SS", afternoon, false, "13.05.07"},
      {"hh:nn am/pm", afternoon, false, "01:05 pm"},
      {"hh:nn AM/PM", morning, false, "12:30 AM"},
      {"h a/p", afternoon, false, "1 p"},
      {"h ampm", afternoon, true, "1 PM"},
      {"mmm yyyy", afternoon, false, "Feb 2003"},
      {"mmmm", afternoon, false, "February"},
      {"ddd dddd", afternoon, false, "Sat Saturday"},
      {"'dd' dd \"mm\"", afternoon, false, "dd 01 mm"},
      {"c", afternoon, false, "01.02.2003 13:05:07"},
      {"c", afternoon, true, "2/1/2003 1:05:07 PM"},
      {"c", EncodeDate(2003, 2, 1), false, "01.02.2003"},
      {"c", EncodeDate(2003, 2, 1) + EncodeTime(0, 0, 0, 5), false,
       "01.02.2003 00:00:00"},  // not exactly midnight
      {"c", morning, true, "12/31/1999 12:30:00 AM"},
      {"ddddd", afternoon, false, "01.02.2003"},
      {"tt", afternoon, false, "13:05:07"},
      {"yy", EncodeDate(2000, 1, 1), false, "00"},
      {"yyyy", EncodeDate(33, 1, 1), false, "0033"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatDateTime(c.format, c.value, c.american ? AmericanSettings() : CommaSettings()),
              c.expected);
  }
  // DateTimeToStr gives the same text as the "c" format.
  EXPECT_EQ(DateTimeToStr(afternoon, CommaSettings()), "01.02.2003 13:05:07");
}

}  // namespace
}  // namespace korvane
