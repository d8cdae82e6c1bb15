// Tests of regional settings made from the C library's locale patterns.
#include <gtest/gtest.h>

#include <string>

#include "FormatSettings.h"
#include "SysUtils.h"

namespace korvane {
namespace {

// Date and time patterns as glibc's locale sources define them (d_fmt, t_fmt, t_fmt_ampm).
struct LocaleCase {
  // Used only as the trace label and, in TranslatedFormatsWriteTheLocalesText, as the key that
  // picks this row.
  const char* Locale;
  const char* DateFormat;
  const char* TimeFormat;
  // Passed as the second argument to TranslateTimePattern; it is empty where the locale defines
  // none, and per en_US it is what %r expands from.
  const char* TimeFormatAmPm;
  // Expected translation; a separator of '\0' means no single character is taken to separate the
  // fields, as in the ja_JP, ko_KR, ms_MY and my_MM rows.
  TranslatedPattern Date;
  TranslatedPattern Time;
};

// Expected results show the rules at work: %T and %r expand to whole times, %p becomes AMPM, %Z
// and %z drop out with their blank, %e and %k give one-letter d and h, %O is ignored, and literal
// words such as kl or eko are quoted.
const LocaleCase kLocales[] = {
    {"C", "%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", {"mm/dd/yy", '/'}, {"hh:nn:ss", ':'}},
    {"de_DE", "%d.%m.%Y", "%T", "", {"dd.mm.yyyy", '.'}, {"hh:nn:ss", ':'}},
    {"en_US", "%m/%d/%Y", "%r", "%I:%M:%S %p", {"mm/dd/yyyy", '/'}, {"hh:nn:ss AMPM", ':'}},
    {"en_GB", "%d/%m/%y", "%T", "%l:%M:%S %P %Z", {"dd/mm/yy", '/'}, {"hh:nn:ss", ':'}},
    {"fr_FR", "%d/%m/%Y", "%T", "", {"dd/mm/yyyy", '/'}, {"hh:nn:ss", ':'}},
    {"sv_SE", "%Y-%m-%d", "%H:%M:%S", "", {"yyyy-mm-dd", '-'}, {"hh:nn:ss", ':'}},
    {"cs_CZ", "%-d.%-m.%Y", "%H:%M:%S", "", {"d.m.yyyy", '.'}, {"hh:nn:ss", ':'}},
    {"ca_ES", "%-d/%-m/%y", "%T", "", {"d/m/yy", '/'}, {"hh:nn:ss", ':'}},
    {"sq_AL",
     "%-d.%-m.%y",
     "%I:%M:%S.%p %Z",
     "%I:%M:%S.%p %Z",
     {"d.m.yy", '.'},
     {"hh:nn:ss.AMPM", ':'}},
    {"hi_IN",
     "%-d/%-m/%y",
     "%I:%M:%S %p %Z",
     "%I:%M:%S %p %Z",
     {"d/m/yy", '/'},
     {"hh:nn:ss AMPM", ':'}},
    {"nb_NO", "%d. %b %Y", "kl. %H.%M %z", "", {"dd. mmm yyyy", '.'}, {"\"kl\". hh.nn", '.'}},
    {"hu_HU", "%Y-%m-%d", "%H:%M:%S", "%H:%M:%S", {"yyyy-mm-dd", '-'}, {"hh:nn:ss", ':'}},
    {"fi_FI", "%d.%m.%Y", "%H.%M.%S", "", {"dd.mm.yyyy", '.'}, {"hh.nn.ss", '.'}},
    {"bg_BG", "%e.%m.%Y", "%k:%M:%S", "", {"d.mm.yyyy", '.'}, {"h:nn:ss", ':'}},
    {"ja_JP",
     "%Y\u5e74%m\u6708%d\u65e5",
     "%H\u6642%M\u5206%S\u79d2",
     "%p%I\u6642%M\u5206%S\u79d2",
     {"yyyy\u5e74mm\u6708dd\u65e5", '\0'},
     {"hh\u6642nn\u5206ss\u79d2", '\0'}},
    {"ko_KR",
     "%Y\ub144 %m\uc6d4 %d\uc77c",
     "%H\uc2dc %M\ubd84 %S\ucd08",
     "",
     {"yyyy\ub144 mm\uc6d4 dd\uc77c", '\0'},
     {"hh\uc2dc nn\ubd84 ss\ucd08", '\0'}},
    {"fa_IR", "%Oy/%Om/%Od", "%OH:%OM:%OS", "", {"yy/mm/dd", '/'}, {"hh:nn:ss", ':'}},
    {"ar_EG",
     "%d %b, %Y",
     "%Z %I:%M:%S %p",
     "%Z %I:%M:%S %p",
     {"dd mmm, yyyy", ','},
     {"hh:nn:ss AMPM", ':'}},
    {"ms_MY", "%A %d %b %Y", "%I:%M:%S %p %Z", "", {"dd mmm yyyy", '\0'}, {"hh:nn:ss AMPM", ':'}},
    {"eu_ES",
     "%a, %Y.eko %bren %da",
     "%T",
     "",
     {"yyyy.\"eko\" mmm\"ren\" dd\"a\"", '.'},
     {"hh:nn:ss", ':'}},
    {"my_MM",
     "%OC%Oy %b %Od %A",
     "%OI:%OM:%OS %p",
     "",
     {"yy mmm dd", '\0'},
     {"hh:nn:ss AMPM", ':'}},
    {"so_SO", "%d/%m/%Y", "%l:%M:%S %p", "", {"dd/mm/yyyy", '/'}, {"h:nn:ss AMPM", ':'}},
};

// Joins format and separator into one string so a single EXPECT_EQ compares both and prints both
// on failure; a '\0' separator is shown as "none".
std::string Show(const TranslatedPattern& p) {
  return "\"" + p.Format + "\" separator " + (p.Separator ? std::string(1, p.Separator) : "none");
}

// Runs every row of kLocales, and SCOPED_TRACE puts the locale name into any failure so a wrong
// row can be found in the loop.
TEST(FormatSettingsPatterns, RealLocalePatternsTranslate) {
  for (const LocaleCase& c : kLocales) {
    SCOPED_TRACE(c.Locale);
    EXPECT_EQ(Show(TranslateDatePattern(c.DateFormat)), Show(c.Date));
    // en_GB and de_DE also pass an am/pm pattern, but their %T ignores it; only %r expands from
    // it.
    EXPECT_EQ(Show(TranslateTimePattern(c.TimeFormat, c.TimeFormatAmPm)), Show(c.Time));
  }
}

TEST(FormatSettingsPatterns, FlagsModifiersAndCodesWithoutCounterpart) {
  struct Case {
    const char* Pattern;
    TranslatedPattern Date;
  } cases[] = {
      {"%_d.%0e.%^b %#Y", {"d.dd.mmm yyyy", '.'}},  // flags are never copied as letters
      {"%10d/%Em/%EY", {"dd/mm/yyyy", '/'}},        // a width and E are not copied either
      {"%h %B", {"mmm mmmm", '\0'}},
      {"%a %d/%m", {"dd/mm", '/'}},  // left out with the blank after it
      {"%d/%m %Z", {"dd/mm", '/'}},  // with the blank before it at the end
      {"%d.%a.%m", {"dd.mm", '.'}},  // the separator stays once
      {"%D", {"mm/dd/yy", '/'}},
      {"%F", {"yyyy-mm-dd", '-'}},
      {"%d:%m:%y", {"dd\":\"mm\":\"yy", ':'}},  // ':' stands for the time separator
      {"%d%%%m", {"dd%mm", '%'}},
      {"%d'%m'%y", {"dd\"'\"mm\"'\"yy", '\0'}},  // a quote cannot separate
      {"%a %A", {"", '\0'}},
      {"", {"", '\0'}},
      {"%", {"", '\0'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pattern);
    EXPECT_EQ(Show(TranslateDatePattern(c.Pattern)), Show(c.Date));
  }
  // Called with one argument, so the am/pm pattern has a default.
  EXPECT_EQ(Show(TranslateTimePattern("%R")), Show({"hh:nn", ':'}));
  // As ':' is in a date, '/' is quoted in a time format because it stands for the date separator
  // there, yet it is still reported as the time separator.
  EXPECT_EQ(Show(TranslateTimePattern("%-H/%-M/%-S")), Show({"h\"/\"n\"/\"s", '/'}));
  // %r gives the 12-hour form even with an empty am/pm pattern, and a pattern that is itself %r
  // does not expand endlessly.
  EXPECT_EQ(Show(TranslateTimePattern("%r", "")), Show({"hh:nn:ss AMPM", ':'}));
  EXPECT_EQ(Show(TranslateTimePattern("%r", "%r")), Show({"hh:nn:ss AMPM", ':'}));
}

// The translated formats write back what the locale itself shows.
TEST(FormatSettingsPatterns, TranslatedFormatsWriteTheLocalesText) {
  struct Case {
    const char* Locale;
    const char* Date;
    const char* Time;
  } cases[] = {
      {"cs_CZ", "4.3.2011", "09:05:07"},       {"ca_ES", "4/3/11", "09:05:07"},
      {"nb_NO", "04. mar. 2011", "kl. 09.05"}, {"de_DE", "04.03.2011", "09:05:07"},
      {"en_US", "03/04/2011", "09:05:07 AM"},  {"eu_ES", "2011.eko mar.ren 04a", "09:05:07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Locale);
    LocalePatterns patterns;
    // Copies the three patterns of the matching kLocales row; a name missing from the table would
    // leave the LocalePatterns defaults in place.
    for (const LocaleCase& l : kLocales) {
      if (std::string(l.Locale) != c.Locale) continue;
      patterns.DateFormat = l.DateFormat;
      patterns.TimeFormat = l.TimeFormat;
      patterns.TimeFormatAmPm = l.TimeFormatAmPm;
    }
    // Index 2 is March, counting from 0 as ShortMonthNames[0] does below; this gives mmm the text
    // "mar." seen in the nb_NO and eu_ES results.
    patterns.AbbreviatedMonthNames[2] = "mar.";
    const FormatSettings s = FormatSettings::FromLocalePatterns(patterns);
    // 4 March 2011 at 09:05:07, with no milliseconds, so every field is told apart from the
    // others.
    const TDateTime when = EncodeDate(2011, 3, 4) + EncodeTime(9, 5, 7, 0);
    // ShortDateFormat and LongTimeFormat are where the translated date and time patterns are
    // stored.
    EXPECT_EQ(FormatDateTime(s.ShortDateFormat, when, s), c.Date);
    EXPECT_EQ(FormatDateTime(s.LongTimeFormat, when, s), c.Time);
  }
}

TEST(FormatSettingsPatterns, SettingsFromLocaleTexts) {
  const LocalePatterns cs{
      .DecimalPoint = ",",
      .ThousandsSeparator = "\u202f",  // several bytes: the usual partner of the comma
      .DateFormat = "%-d.%-m.%Y",
      .TimeFormat = "%H:%M:%S",
      .TimeFormatAmPm = "",
      .AbbreviatedMonthNames = {"led"},
      .AmString = "dop.",
      .PmString = "odp.",
  };
  const FormatSettings s = FormatSettings::FromLocalePatterns(cs);
  EXPECT_EQ(s.DecimalSeparator, ',');
  // A thousands text of more than one byte cannot be kept in a char, so the expected separator is
  // '.', not a truncated byte.
  EXPECT_EQ(s.ThousandSeparator, '.');
  EXPECT_EQ(s.DateSeparator, '.');
  EXPECT_EQ(s.TimeSeparator, ':');
  EXPECT_EQ(s.ShortDateFormat, "d.m.yyyy");
  EXPECT_EQ(s.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(s.ShortMonthNames[0], "led");
  EXPECT_EQ(s.ShortMonthNames[1], "Feb");  // a name the locale does not give stays
  EXPECT_EQ(s.TimeAMString, "dop.");
  EXPECT_EQ(s.TimePMString, "odp.");
  // The day comes first when the dates are read.
  TDateTime value = 0;
  // "4.3.2011" reads as day 4 of month 3 because ShortDateFormat starts with d.
  ASSERT_TRUE(TryStrToDate("4.3.2011", value, s));
  EXPECT_EQ(value, EncodeDate(2011, 3, 4));

  // Without a separator between fields, or without a field, the defaults stay.
  LocalePatterns ja;
  ja.DateFormat = std::string("%Y\u5e74%m\u6708%d\u65e5");
  // "%a" has no time field, so no time format is taken from it.
  ja.TimeFormat = std::string("%a");
  const FormatSettings j = FormatSettings::FromLocalePatterns(ja);
  const FormatSettings defaults;
  EXPECT_EQ(j.ShortDateFormat, "yyyy\u5e74mm\u6708dd\u65e5");
  EXPECT_EQ(j.DateSeparator, defaults.DateSeparator);
  EXPECT_EQ(j.LongTimeFormat, defaults.LongTimeFormat);
  EXPECT_EQ(j.TimeSeparator, defaults.TimeSeparator);
  // The default separator is still used for reading, and the order is year first because
  // ShortDateFormat begins with yyyy.
  ASSERT_TRUE(TryStrToDate("2011/3/4", value, j));
  EXPECT_EQ(value, EncodeDate(2011, 3, 4));
}

}  // namespace
}  // namespace korvane
