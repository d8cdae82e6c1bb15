// Tests of the numeric text functions of udStr under a full-stop and a comma platform.
#include <gtest/gtest.h>

#include "TestSettings.h"
#include "TestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

#include "udStr.h"

namespace korvane {
namespace {

using testing::CommaSettings;
using testing::ConvertErrorOf;
using testing::DotSettings;

// The rows pin the bounds. IsInteger takes the whole 32-bit signed range, -2147483648 to
// 2147483647, and refuses 2147483648. IsSmallInt takes only -32768 to 32767. Both ignore
// surrounding blanks and tabs, both accept the "$" and "0x" prefixes, and both refuse empty or
// blank-only text, a decimal, two numbers and a bare sign.
TEST(udStrNumeric, IsIntegerAndIsSmallInt) {
  struct Case {
    const char* text;
    bool integer;
    bool smallInt;
  };
  const Case cases[] = {
      {" 42 ", true, true},         {"\t42\r\n", true, true},     {"2147483647", true, false},
      {"-2147483648", true, false}, {"2147483648", false, false}, {"99999999999", false, false},
      {"$10", true, true},          {"0x7FFF", true, true},       {"-32768", true, true},
      {"32767", true, true},        {"32768", true, false},       {"-32769", true, false},
      {"", false, false},           {"   ", false, false},        {"1.0", false, false},
      {"1 2", false, false},        {"+", false, false},
  };
  // SCOPED_TRACE puts the text into any failure message, since one loop checks every row.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    EXPECT_EQ(IsInteger(c.text), c.integer);
    EXPECT_EQ(IsSmallInt(c.text), c.smallInt);
  }
}

// Each text is checked under both platforms, so a row shows which separator IsFloat honours. "1.5"
// passes only with a full stop and "1,5" only with a comma. Texts without a separator pass under
// both, except "99999999999", which passes only on the dot platform.
TEST(udStrNumeric, IsFloatFollowsThePlatformSeparator) {
  struct Case {
    const char* text;
    bool onDot;
    bool onComma;
  };
  const Case cases[] = {
      {"1.5", true, false},    {"1,5", false, true},   {"15", true, true},
      {"-15", true, true},     {"1e5", true, false},   {"1,5e3", false, true},
      {" 2.5 ", true, false},  {" 2,5 ", false, true}, {".", true, false},
      {"$10", false, false},   {"abc", false, false},  {"1.5.2", false, false},
      {"1,5,2", false, false}, {"", false, false},     {"99999999999", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    {
      // The inner braces limit each ScopedFormatSettings object to one check, so the comma
      // settings are set up only after the dot settings' object has gone out of scope.
      ScopedFormatSettings platform(DotSettings());
      EXPECT_EQ(IsFloat(c.text), c.onDot) << "dot platform";
    }
    {
      ScopedFormatSettings platform(CommaSettings());
      EXPECT_EQ(IsFloat(c.text), c.onComma) << "comma platform";
    }
  }
}

// IsFloatInRange also needs the value to fit. "1.7e308" passes, while "1.8e308", "1e309" and
// "1e5000" fail. "1e-400" passes, so a value too small is still in range, and "E5" passes on both
// platforms.
TEST(udStrNumeric, IsFloatInRange) {
  struct Case {
    const char* text;
    bool onDot;
    bool onComma;
  };
  const Case cases[] = {
      {"1e309", false, false},   {"-1.7e308", true, true}, {"1.7e308", true, true},
      {"1.8e308", false, false}, {"1.5", true, true},      {"1,5", false, true},
      {"0.01", true, true},      {"E5", true, true},       {"1e5000", false, false},
      {"abc", false, false},     {"", false, false},       {"1e-400", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    {
      ScopedFormatSettings platform(DotSettings());
      EXPECT_EQ(IsFloatInRange(c.text), c.onDot) << "dot platform";
    }
    {
      ScopedFormatSettings platform(CommaSettings());
      EXPECT_EQ(IsFloatInRange(c.text), c.onComma) << "comma platform";
    }
  }
}

// IsFloatSep takes the decimal and thousands separators as arguments. After a thousands separator,
// every group must have three digits: "1,23.5" and "12,34" fail, "1,234,567" passes. No thousands
// separator may follow the decimal one, and a leading "-" is allowed with grouping where "+" is
// not. Most rows agree on both platforms; "1E-5", "1,5" and "1.5" with '\0' separators show where
// the platform still decides.
TEST(udStrNumeric, IsFloatSepChecksDigitGrouping) {
  struct Case {
    const char* text;
    char dec;
    char thou;
    bool onDot;
    bool onComma;
  };
  const Case cases[] = {
      {"1,234.5", '.', ',', true, true},    {"1,23.5", '.', ',', false, false},
      {"1.5,6", '.', ',', false, false},    {"1,234.5,6", '.', ',', false, false},
      {"1,234,567", '.', ',', true, true},  {"1234,567", '.', ',', false, false},
      {"12,34", '.', ',', false, false},    {"-123,456", '.', ',', true, true},
      {"+123,456", '.', ',', false, false}, {" 1,234.5 ", '.', ',', true, true},
      {"1,234", '.', ',', true, true},      {"1,2a4", '.', ',', false, false},
      {"0.25", '.', '\0', true, true},      {"0.5", '.', '\0', true, true},
      {"1E-5", '.', '\0', true, false},  // no separator in a non-integer text on a comma platform
      {"42", '.', '\0', true, true},        {"1.234,5", ',', '.', true, true},
      {"1 234,5", ',', ' ', true, true},    {"0,25", ',', '\0', true, true},
      {"1,5", '.', '\0', false, true},      {"1.5", '\0', '\0', true, false},
      {"abc", '.', ',', false, false},      {"", '.', ',', false, false},
  };
  for (const Case& c : cases) {
    // ::testing::Message is used because the trace mixes char values with text.
    SCOPED_TRACE(::testing::Message()
                 << "text '" << c.text << "' dec '" << c.dec << "' thou '" << c.thou << "'");
    {
      ScopedFormatSettings platform(DotSettings());
      EXPECT_EQ(IsFloatSep(c.text, c.dec, c.thou), c.onDot) << "dot platform";
    }
    {
      ScopedFormatSettings platform(CommaSettings());
      EXPECT_EQ(IsFloatSep(c.text, c.dec, c.thou), c.onComma) << "comma platform";
    }
  }
}

// The same expectations run under both platforms to show that StrToFloatSep reads with the
// separators it is given.
TEST(udStrNumeric, StrToFloatSepIgnoresThePlatformSeparator) {
  for (const FormatSettings& settings : {DotSettings(), CommaSettings()}) {
    SCOPED_TRACE(::testing::Message() << "platform separator " << settings.DecimalSeparator);
    ScopedFormatSettings platform(settings);
    // The grouping comma is dropped, so "1,234.5" reads as exactly 1234.5.
    EXPECT_EQ(StrToFloatSep("1,234.5", '.', ','), 1234.5L);
    // The expected value is read by StrToFloat with invariant settings rather than written as a
    // literal, so both sides come from the same conversion.
    EXPECT_EQ(StrToFloatSep(" 1.234,56 ", ',', '.'),
              StrToFloat("1234.56", FormatSettings::Invariant()));
    EXPECT_EQ(StrToFloatSep("0.1", '.', '\0'), 0.1L);
    EXPECT_EQ(StrToFloatSep("-5", '.', '\0'), -5.0L);
    // Text that fails the separator check raises "Invalid Float Format", whichever platform is
    // set.
    EXPECT_EQ(ConvertErrorOf([] { StrToFloatSep("abc", '.', ','); }), "Invalid Float Format");
    EXPECT_EQ(ConvertErrorOf([] { StrToFloatSep("1,23.5", '.', ','); }), "Invalid Float Format");
  }
  // A text that passes the test but cannot be read raises the platform's own error.
  ScopedFormatSettings platform(DotSettings());
  // The message quotes the text itself, which tells this error apart from the "Invalid Float
  // Format" raised by the separator check.
  EXPECT_EQ(ConvertErrorOf([] { StrToFloatSep("E5", '.', '\0'); }),
            "'E5' is not a valid floating point value");
}

// dec and thou are both input and output. On the way in, a known separator is kept and kNone means
// unknown; on return each holds what was found or kNone. In every row, the result is true exactly
// when both end up set, and the rows marked raises must throw instead.
TEST(udStrNumeric, DetectSeparators) {
  // kNone stands for "unknown" on input and "not found" on output.
  constexpr char kNone = '\0';
  struct Case {
    const char* text;
    char decIn;
    char thouIn;
    // force changes how an undecided text is settled: "1,234,567" yields a thousands ',' without
    // it and a decimal ',' with it.
    bool force;
    // Rows marked raises expect "Invalid Float Format"; their outputs are not checked.
    bool raises;
    char decOut;
    char thouOut;
    bool result;
  };
  const Case cases[] = {
      {"1.234,56", kNone, kNone, false, false, ',', '.', true},
      {"-1.234,5", kNone, kNone, false, false, ',', '.', true},
      {"1,234.56", kNone, kNone, false, false, '.', ',', true},
      {"0.5", kNone, kNone, false, false, '.', kNone, false},
      {"1234.5", kNone, kNone, false, false, '.', kNone, false},
      {"0.25", kNone, kNone, false, false, '.', kNone, false},
      {"1.234", kNone, kNone, false, false, kNone, '.', false},  // ambiguous: taken for grouping
      {"1,234,567", kNone, kNone, false, false, kNone, ',', false},  // the comma occurs twice
      {"1,234,567", kNone, kNone, true, false, ',', kNone, false},   // forced
      {"1,234,567", kNone, ',', true, false, kNone, ',',
       false},  // a known thousands separator stops the scan
      {"1,2345.6", kNone, kNone, false, false, '.', kNone,
       false},  // grouping broken: no thousands separator
      {"12345", kNone, kNone, true, false, kNone, kNone, false},
      {"1.234", ',', kNone, false, false, ',', '.', true},  // a known separator is kept
      {"1.234,5", '.', kNone, false, false, '.', kNone, false},
      {"12345,678.9", kNone, kNone, false, false, '.', kNone,
       false},  // first separator past the fourth character
      {"", kNone, kNone, false, false, kNone, kNone, false},
      {".5", kNone, kNone, false, true, kNone, kNone, false},  // starts with a point
      {"abc", kNone, kNone, false, true, kNone, kNone, false},
      {"1,23.5", kNone, kNone, false, true, kNone, kNone, false},  // the point breaks the grouping
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "text '" << c.text << "' force " << c.force);
    // Copies are needed because DetectSeparators writes through its reference arguments and the
    // table is const.
    char dec = c.decIn;
    char thou = c.thouIn;
    // A raising row skips the result checks with continue, since a throw leaves no result to
    // compare.
    if (c.raises) {
      EXPECT_EQ(ConvertErrorOf([&] { DetectSeparators(c.text, dec, thou, c.force); }),
                "Invalid Float Format");
      continue;
    }
    EXPECT_EQ(DetectSeparators(c.text, dec, thou, c.force), c.result);
    EXPECT_EQ(dec, c.decOut);
    EXPECT_EQ(thou, c.thouOut);
  }
}

// The first calls leave thou at '.' and dec unset. The forced call on "12,5" then finds ',' as the
// decimal separator and returns true because both separators are now known.
TEST(udStrNumeric, DetectSeparatorsInTwoPasses) {
  // The engine keeps the separators between a first pass and a forced second one.
  char dec = '\0';
  char thou = '\0';
  EXPECT_FALSE(DetectSeparators("1.234", dec, thou, false));
  EXPECT_FALSE(DetectSeparators("1.234", dec, thou, true));
  EXPECT_EQ(dec, '\0');
  EXPECT_EQ(thou, '.');
  EXPECT_TRUE(DetectSeparators("12,5", dec, thou, true));
  EXPECT_EQ(dec, ',');
}

// These rows show that a leading space or tab counts as a blank. Blank-only and empty texts still
// count as having no leading blanks.
TEST(udStrNumeric, BlanksPrintablesDigits) {
  EXPECT_TRUE(HasNoLeadingBlanks("12  "));
  EXPECT_FALSE(HasNoLeadingBlanks(" 12"));
  EXPECT_FALSE(HasNoLeadingBlanks("\t12"));
  EXPECT_TRUE(HasNoLeadingBlanks("    "));
  EXPECT_TRUE(HasNoLeadingBlanks(""));

  // IsPrintable accepts the empty text and characters from space to '~'. A tab, 0x7F, a byte above
  // 0x7F and a NUL each make it fail.
  EXPECT_TRUE(IsPrintable(""));
  EXPECT_TRUE(IsPrintable(" az~AZ09"));
  EXPECT_FALSE(IsPrintable("a\tb"));
  EXPECT_FALSE(IsPrintable("a\x7f"));
  EXPECT_FALSE(IsPrintable("caf\xe9"));
  // The length argument keeps the embedded NUL, which a C string would end at, so the check must
  // see past it.
  EXPECT_FALSE(IsPrintable(std::string("a\0b", 3)));

  // '/' and ':' sit just before '0' and just after '9', so these rows test both edges of the digit
  // range.
  EXPECT_TRUE(IsDigit('0'));
  EXPECT_TRUE(IsDigit('9'));
  EXPECT_FALSE(IsDigit('a'));
  EXPECT_FALSE(IsDigit('/'));
  EXPECT_FALSE(IsDigit(':'));
}

// RoundHalfAway rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3, while 2.4999 gives 2.
// It saturates at INT64_MAX and INT64_MIN for values beyond int64_t and maps NaN to 0.
TEST(udStrNumeric, RoundHalfAway) {
  struct Case {
    Extended x;
    int64_t expected;
  };
  const Case cases[] = {
      {2.5L, 3},
      {-2.5L, -3},
      {2.4999L, 2},
      {-2.4999L, -2},
      {0.0L, 0},
      {0.5L, 1},
      {-0.5L, -1},
      {7.0L, 7},
      {1e30L, INT64_MAX},
      {-1e30L, INT64_MIN},
      {std::numeric_limits<Extended>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.x));
    EXPECT_EQ(RoundHalfAway(c.x), c.expected);
  }
}

}  // namespace
}  // namespace korvane
