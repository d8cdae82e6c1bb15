// Tests of the fixed-width field functions of udStr.
#include <gtest/gtest.h>

#include "TestSettings.h"
#include "TestSupport.h"

#include <functional>

#include "udStr.h"

namespace korvane {
namespace {

using testing::CommaSettings;
using testing::ConvertErrorOf;
using testing::DotSettings;

// Non-positive widths and counts give empty strings rather than failing.
TEST(udStrField, PaddingAndRepeats) {
  EXPECT_EQ(PadRight("abc", 8), "abc     ");
  EXPECT_EQ(PadRight("abcdefghij", 8), "abcdefgh");
  EXPECT_EQ(PadRight("", 8), "        ");
  EXPECT_EQ(PadRight("abc", 0), "");
  EXPECT_EQ(PadRight("abc", -3), "");
  EXPECT_EQ(StringOfChar('x', 3), "xxx");
  EXPECT_EQ(StringOfChar('x', 0), "");
  EXPECT_EQ(StringOfChar('x', -1), "");
  EXPECT_EQ(Blanks(4), "    ");
  EXPECT_EQ(Blanks(-4), "");
}

// Each expected text is the longest that fits the width. For example, 1234.56789 in 8 gives
// "1234.568", 1/3 gives "0.333333", and -1/3 loses a digit to the sign. 999999999 needs nine
// digits, so it falls to "1E9".
TEST(udStrField, FloatToWidthTakesTheLargestPrecisionThatFits) {
  struct Case {
    Extended value;
    int width;
    char dec;
    char thou;
    const char* expected;
  };
  const Case cases[] = {
      {0.5L, 8, '.', '\0', "0.5"},
      {1234.56789L, 8, '.', '\0', "1234.568"},
      {123456789.0L, 8, '.', '\0', "1.2346E8"},
      {0.00001L, 8, '.', '\0', "1E-5"},
      {0.25L, 8, ',', '\0', "0,25"},
      {-2.4e300L, 7, '.', '\0', "-2E300"},
      {0.0L, 8, '.', '\0', "0"},
      {1.0L / 3.0L, 8, '.', '\0', "0.333333"},
      {-1.0L / 3.0L, 8, '.', '\0', "-0.33333"},
      {0.0001L, 8, '.', '\0', "0.0001"},
      {99999999.0L, 8, '.', '\0', "99999999"},
      {999999999.0L, 8, '.', '\0', "1E9"},
      {1234567.0L, 8, '.', ',', "1234567"},  // the general format writes no thousands separator
      {0.5L, 8, '\0', ',', "0.5"},           // no decimal separator means "."
      {3.14159265358979L, 20, '.', '\0', "3.14159265358979"},
      {5.0L, 1, '.', '\0', "5"},
      {-5.0L, 2, '.', '\0', "-5"},
  };
  // Both platforms give the same texts, because the separators come from the arguments. The
  // defaults are unchanged afterwards.
  for (const FormatSettings& settings : {DotSettings(), CommaSettings()}) {
    ScopedFormatSettings platform(settings);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "platform '" << settings.DecimalSeparator << "' expected " << c.expected);
      EXPECT_EQ(FloatToWidth(c.value, c.width, c.dec, c.thou), c.expected);
    }
    EXPECT_EQ(DefaultFormatSettings().DecimalSeparator, settings.DecimalSeparator);
    EXPECT_EQ(DefaultFormatSettings().ThousandSeparator, settings.ThousandSeparator);
  }
}

// Each case fails with the same message. -5 in one column fails because the sign takes that
// column.
TEST(udStrField, FloatToWidthRaisesWhenNoDigitFits) {
  struct Case {
    Extended value;
    int width;
  };
  const Case cases[] = {{1.5e-300L, 4}, {12.0L, 1}, {-5.0L, 1},
                        {5.0L, 0},      {5.0L, -1}, {1.0L / 3.0L, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<double>(c.value) << " in " << c.width);
    EXPECT_EQ(ConvertErrorOf([&] { FloatToWidth(c.value, c.width, '.', '\0'); }),
              "String exceeds max string length");
  }
}

TEST(udStrField, FloatToStrSepUsesTheGivenSeparators) {
  ScopedFormatSettings platform(DotSettings());
  // Thousands grouping appears only when a thousands separator is given. Grouping by three turns
  // 1234567.891 with 2 decimals into "1.234.567,89".
  EXPECT_EQ(FloatToStrSep(TFloatFormat::ffNumber, ',', '.', 1234567.891L, 15, 2), "1.234.567,89");
  EXPECT_EQ(FloatToStrSep(TFloatFormat::ffNumber, '.', '\0', 1234567.891L, 15, 2), "1234567.89");
  // A '\0' decimal separator writes '.'.
  EXPECT_EQ(FloatToStrSep(TFloatFormat::ffGeneral, '\0', '\0', 0.5L, 15, 0), "0.5");
  EXPECT_EQ(FloatToStrSep(TFloatFormat::ffGeneral, ',', '\0', -1.5e-7L, 15, 0), "-1,5E-7");
  EXPECT_EQ(DefaultFormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(DefaultFormatSettings().ThousandSeparator, ',');
}

TEST(udStrField, SplitToken) {
  struct Case {
    const char* text;
    const char* delimiters;
    const char* token;
    const char* rest;
  };
  // Only the first delimiter is removed. Blanks and tabs around the token are trimmed, as "  ab
  // \t;cd" shows, but a blank that is itself the delimiter ends the token at once.
  const Case cases[] = {
      {"ab cd", " ", "ab", "cd"},  {"ab", " ", "ab", ""},
      {"  ab", " ", "", " ab"},  // a text starting with a delimiter gives an empty token
      {"a,,b", ",", "a", ",b"},    {",b", ",", "", "b"},
      {"ab,", ",", "ab", ""},      {"", " ", "", ""},
      {"x_y z", " _", "x", "y z"}, {"  ab \t;cd", ";", "ab", "cd"},
      {" ab ", ";", "ab", ""},     {"ab cd", "", "ab cd", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "' delimiters '" + c.delimiters + "'");
    std::string s = c.text;
    // A non-empty starting value shows that the token is overwritten even when the result is
    // empty.
    std::string token = "old";
    SplitToken(s, c.delimiters, token);
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(s, c.rest);
  }
}

TEST(udStrField, SplitTokenWalksThroughASubfieldList) {
  std::string s = "X F 02-MAY-1951 Haagse_Harry";
  std::string token;
  std::vector<std::string> tokens;
  // Each call removes one token and one delimiter from s, so the loop ends after the last token,
  // here after four calls.
  while (!s.empty()) {
    SplitToken(s, " ", token);
    tokens.push_back(token);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"X", "F", "02-MAY-1951", "Haagse_Harry"}));
}

}  // namespace
}  // namespace korvane
