// Tests of the date and time mask functions of udStr; every result must hold on each platform.
#include <gtest/gtest.h>

#include "TestSettings.h"
#include "TestSupport.h"

#include <functional>

#include "udStr.h"

namespace korvane {
namespace {

// Three platforms with different separators and orders; the two-digit year reference is fixed.
std::vector<FormatSettings> Platforms() {
  // European dates with a full stop and ':' between time fields.
  const FormatSettings european = testing::DotSettings();

  // Month-first dates and 12-hour times with comma decimals: no separator follows another.
  FormatSettings american = testing::AmericanSettings();
  // These changes apply to a copy and leave AmericanSettings itself as it is.
  american.DecimalSeparator = ',';
  american.ThousandSeparator = '.';

  // The ISO platform uses '.' as its time separator, so the time tests skip masks that contain ':'
  // on it.
  FormatSettings iso = european;
  iso.DateSeparator = '-';
  iso.ShortDateFormat = "yyyy-mm-dd";
  iso.TimeSeparator = '.';
  iso.LongTimeFormat = "hh.nn.ss";
  return {european, american, iso};
}

// Used in traces, so a failure names the platform it happened on.
std::string PlatformName(const FormatSettings& s) {
  return "platform " + s.ShortDateFormat + " " + s.LongTimeFormat;
}

using testing::ConvertErrorOf;

struct MaskCase {
  const char* text;
  const char* mask;
  bool valid;
};

TEST(udStrDateMask, IsValidDate) {
  // A single table holds on every platform. The masks name their separators literally or with "?",
  // and the fixed year reference makes "29.02.00" fall in 2000 everywhere.
  const MaskCase cases[] = {
      {"01.02.03", "dd.mm.yy", true},
      {"1.2.03", "dd.mm.yy", false},  // leading zeros missing
      {"01-02-03", "dd.mm.yy", false},
      {"31.04.03", "dd.mm.yy", false},
      {"29.02.00", "dd.mm.yy", true},
      {"29.02.01", "dd.mm.yy", false},
      {"00.01.03", "dd.mm.yy", false},
      {"01.13.03", "dd.mm.yy", false},
      {"01.02.03 ", "dd.mm.yy", false},
      {" 01.02.03", "dd.mm.yy", false},
      {"01.02.2003", "dd.mm.yy", false},
      {"ab.cd.ef", "dd.mm.yy", false},
      {"01.02.0a", "dd.mm.yy", false},
      {"", "dd.mm.yy", false},
      {"        ", "dd.mm.yy", false},
      {"01.02.03", "DD.MM.YY", true},
      {"01-02-03", "dd?mm?yy", true},
      {"01/02/03", "dd?mm?yy", true},
      {"01.02.03", "dd?mm?yy", true},
      {"01-02.03", "dd?mm?yy", true},  // each "?" accepts its own separator
      {"01:02:03", "dd?mm?yy", true},
      {"01 02 03", "dd?mm?yy", false},
      {"0102.03", "dd?mm?yy", false},
      {"01.02.2003", "dd?mm?yyyy", true},
      {"29.02.2000", "dd?mm?yyyy", true},
      {"29.02.1900", "dd?mm?yyyy", false},
      {"01.02.03", "dd?mm?yyyy", false},
      {"2003-02-01", "yyyy-mm-dd", true},
      {"2003-2-01", "yyyy-mm-dd", false},
  };
  // The platform stays the default settings for the loop body, as the checks of
  // DefaultFormatSettings in later tests expect.
  for (const FormatSettings& platform : Platforms()) {
    ScopedFormatSettings scoped(platform);
    for (const MaskCase& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << PlatformName(platform) << ": '" << c.text << "' mask " << c.mask);
      EXPECT_EQ(IsValidDate(c.text, c.mask), c.valid);
    }
  }
}

// With reference 1949, "00" is 1900 and "03" is 1903. With 2025, "75" is 1975 but "74" is 2074, so
// the century changes between them.
TEST(udStrDateMask, TwoDigitYearWindowDecidesTheLeapDay) {
  FormatSettings platform = testing::DotSettings();
  platform.TwoDigitYearReference = 1949;  // "00" is 1900, no leap year
  {
    // This inner scope ends before the second reference year is set.
    ScopedFormatSettings scoped(platform);
    EXPECT_FALSE(IsValidDate("29.02.00", "dd.mm.yy"));
    EXPECT_EQ(StrToDateMask("01.02.03", "dd.mm.yy"), EncodeDate(1903, 2, 1));
  }
  platform.TwoDigitYearReference = 2025;  // "00" is 2000
  ScopedFormatSettings scoped(platform);
  EXPECT_TRUE(IsValidDate("29.02.00", "dd.mm.yy"));
  EXPECT_EQ(StrToDateMask("31.12.75", "dd.mm.yy"), EncodeDate(1975, 12, 31));
  EXPECT_EQ(StrToDateMask("31.12.74", "dd.mm.yy"), EncodeDate(2074, 12, 31));
}

TEST(udStrDateMask, StrToDateMask) {
  for (const FormatSettings& platform : Platforms()) {
    SCOPED_TRACE(PlatformName(platform));
    ScopedFormatSettings scoped(platform);
    EXPECT_EQ(StrToDateMask("01.02.2003", "dd?mm?yyyy"), EncodeDate(2003, 2, 1));
    EXPECT_EQ(StrToDateMask("01-02/2003", "dd?mm?yyyy"), EncodeDate(2003, 2, 1));
    EXPECT_EQ(StrToDateMask("29.02.00", "dd.mm.yy"), EncodeDate(2000, 2, 29));
    EXPECT_EQ(StrToDateMask("2003-02-01", "yyyy-mm-dd"), EncodeDate(2003, 2, 1));
    // The message repeats the text as given, followed by " is not a valid date".
    EXPECT_EQ(ConvertErrorOf([] { StrToDateMask("32.01.2003", "dd?mm?yyyy"); }),
              "32.01.2003 is not a valid date");
    // An empty text leaves the message starting with a blank.
    EXPECT_EQ(ConvertErrorOf([] { StrToDateMask("", "dd.mm.yy"); }), " is not a valid date");
    // The platform settings are the same after a failure.
    EXPECT_EQ(DefaultFormatSettings().ShortDateFormat, platform.ShortDateFormat);
  }
}

TEST(udStrDateMask, IsValidTime) {
  const MaskCase cases[] = {
      {"23.59.59", "hh.nn.ss", true},
      {"00.00.00", "hh.nn.ss", true},
      {"07.05.00", "hh.nn.ss", true},
      {"24.00.00", "hh.nn.ss", false},
      {"7.05.00", "hh.nn.ss", false},
      {"12.60.00", "hh.nn.ss", false},
      {"12.00.60", "hh.nn.ss", false},
      {"12:05:07", "hh.nn.ss", false},
      {"12.05.07 ", "hh.nn.ss", false},
      {"12.05", "hh.nn.ss", false},
      {"", "hh.nn.ss", false},
      {"  ", "hh.nn.ss", false},
      {"12:05:07", "hh?nn?ss", true},
      {"12.05.07", "hh?nn?ss", true},
      {"12-05:07", "hh?nn?ss", true},
      {"12 05 07", "hh?nn?ss", false},
      {"12:05", "hh:nn", true},
      {"12:05", "HH:MM", true},
      {"12.05.07.250", "hh.nn.ss.zzz", true},
      {"12.05.07.25", "hh.nn.ss.zzz", false},
      {"01:05:07 pm", "hh:nn:ss am/pm", true},
      {"13:05:07 pm", "hh:nn:ss am/pm", false},
      {"1:05 PM", "h:nn ampm", true},
  };
  for (const FormatSettings& platform : Platforms()) {
    ScopedFormatSettings scoped(platform);
    for (const MaskCase& c : cases) {
      // ":" in a mask is written as the platform time separator (see below).
      if (std::string(c.mask).find(':') != std::string::npos && platform.TimeSeparator != ':')
        continue;
      SCOPED_TRACE(::testing::Message()
                   << PlatformName(platform) << ": '" << c.text << "' mask " << c.mask);
      EXPECT_EQ(IsValidTime(c.text, c.mask), c.valid);
    }
  }
}

TEST(udStrDateMask, StrToTimeMask) {
  for (const FormatSettings& platform : Platforms()) {
    SCOPED_TRACE(PlatformName(platform));
    ScopedFormatSettings scoped(platform);
    // "?" accepts ':' on every platform, including ISO.
    EXPECT_EQ(StrToTimeMask("12:05:07", "hh?nn?ss"), EncodeTime(12, 5, 7, 0));
    EXPECT_EQ(StrToTimeMask("23.59.59", "hh.nn.ss"), EncodeTime(23, 59, 59, 0));
    EXPECT_EQ(StrToTimeMask("12.05.07.250", "hh.nn.ss.zzz"), EncodeTime(12, 5, 7, 250));
    // The am/pm mask contains ':', so it is tried only where that is the time separator; "01 pm"
    // reads as hour 13.
    if (platform.TimeSeparator == ':') {
      EXPECT_EQ(StrToTimeMask("01:05:07 pm", "hh:nn:ss am/pm"), EncodeTime(13, 5, 7, 0));
    }
    EXPECT_EQ(ConvertErrorOf([] { StrToTimeMask("24.00.00", "hh.nn.ss"); }),
              "24.00.00 is not a valid time");
    EXPECT_EQ(DefaultFormatSettings().LongTimeFormat, platform.LongTimeFormat);
  }
}

// With '.' as the time separator, "hh:nn" matches "12.05" and rejects "12:05", while "?" still
// accepts any of them.
TEST(udStrDateMask, ColonInAMaskIsThePlatformTimeSeparator) {
  FormatSettings platform = FormatSettings::Invariant();
  platform.TimeSeparator = '.';
  ScopedFormatSettings scoped(platform);
  EXPECT_TRUE(IsValidTime("12.05", "hh:nn"));
  EXPECT_FALSE(IsValidTime("12:05", "hh:nn"));
  EXPECT_TRUE(IsValidTime("12:05", "hh?nn"));
}

}  // namespace
}  // namespace korvane
