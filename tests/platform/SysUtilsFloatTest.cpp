// Tests of the platform's real-number reading and formatting with explicit settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SysUtils.h"
#include "TestSettings.h"

namespace korvane {
namespace {

using testing::CommaSettings;
using testing::DotSettings;

TEST(SysUtilsReal, IsRealSyntax) {
  struct Case {
    const char* text;
    bool expected;
  };
  // Leading blanks are allowed, but not a tab or a trailing blank, and only '.' counts as the
  // point. "." and "E5" pass the syntax test, but StrToFloat still rejects them below.
  const Case cases[] = {
      {"1", true},
      {" -1.5e-3", true},
      {"+.5", true},
      {"5.", true},
      {"1E+300", true},
      // No mantissa digits still passes the number test.
      {".", true},
      {"E5", true},
      {"-e5", true},
      {"", false},
      {" ", false},
      {"-", false},
      {"1 ", false},
      {"1,5", false},
      {"1e", false},
      {"1e+", false},
      {"1.5.2", false},
      {"\t1", false},
      {"0x10", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    EXPECT_EQ(IsRealSyntax(c.text), c.expected);
  }
}

TEST(SysUtilsReal, StrToFloatReadsTheSettingsPoint) {
  struct Case {
    const char* text;
    bool comma;
    bool ok;
    Extended value;
  };
  // Only the settings' point is accepted, and no thousands separators are. Underflow gives zero,
  // but overflow, nan and inf fail.
  const Case cases[] = {
      {"1.5", false, true, 1.5L},
      {"1,5", true, true, 1.5L},
      {" -2.5e3", false, true, -2500.0L},
      {"+.5", false, true, 0.5L},
      {",5", true, true, 0.5L},
      {"5.", false, true, 5.0L},
      {"7", true, true, 7.0L},
      {"1e-5000", false, true, 0.0L},  // below the extended range: zero
      {"1.5", true, false, 0},
      {"1,5", false, false, 0},
      {"1,234.5", false, false, 0},
      {".", false, false, 0},
      {"E5", false, false, 0},
      {"1e", false, false, 0},
      {"1.5 ", false, false, 0},
      {"", false, false, 0},
      {"1e5000", false, false, 0},  // beyond the extended range
      {"nan", false, false, 0},
      {"inf", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + (c.comma ? "' comma" : "' dot"));
    const FormatSettings settings = c.comma ? CommaSettings() : DotSettings();
    // Preset to -1 so an unchanged value on success would be caught; StrToFloat must then agree
    // with TryStrToFloat or throw EConvertError.
    Extended value = -1;
    EXPECT_EQ(TryStrToFloat(c.text, value, settings), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(StrToFloat(c.text, settings), c.value);
    } else {
      EXPECT_THROW(StrToFloat(c.text, settings), EConvertError);
    }
  }
}

TEST(SysUtilsReal, StrToFloatRoundsCorrectlyToExtended) {
  EXPECT_EQ(StrToFloat("0.1", DotSettings()), 0.1L);
  EXPECT_EQ(StrToFloat("0,1", CommaSettings()), 0.1L);
  EXPECT_EQ(StrToFloat("3.14159265358979323846", DotSettings()), 3.14159265358979323846L);
  // 1e4000 is beyond the range of double, so the value has to be held in Extended's wider exponent
  // range.
  EXPECT_EQ(StrToFloat("1e4000", DotSettings()), 1e4000L);
}

TEST(SysUtilsReal, StrToFloatErrorNamesTheText) {
  try {
    StrToFloat("1.5x", DotSettings());
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1.5x' is not a valid floating point value");
  }
}

struct GeneralCase {
  Extended value;
  int precision;
  const char* dot;
  const char* comma;
};

TEST(SysUtilsFormat, GeneralFormat) {
  // Plain notation is kept down to 0.0001 and up to as many integer digits as the precision
  // allows; 1e15 needs 16 digits at precision 15. Exponents carry no '+' and no padding, and -0
  // prints as "0".
  const GeneralCase cases[] = {
      {0.0L, 15, "0", "0"},
      {-0.0L, 15, "0", "0"},
      {256.0L, 15, "256", "256"},
      {1.0L / 30.0L, 15, "0.0333333333333333", "0,0333333333333333"},
      {-1.0L / 3.0L, 15, "-0.333333333333333", "-0,333333333333333"},
      {1.0L / 3.0L, 30, "0.333333333333333333", "0,333333333333333333"},  // precision capped at 18
      {0.0001L, 15, "0.0001", "0,0001"},
      {0.00012345L, 15, "0.00012345", "0,00012345"},
      {9e-6L, 15, "9E-6", "9E-6"},
      {-1.5e-7L, 15, "-1.5E-7", "-1,5E-7"},
      {1e20L, 15, "1E20", "1E20"},
      {999999999999999.0L, 15, "999999999999999", "999999999999999"},
      {1e15L, 15, "1E15", "1E15"},
      {1234.56789L, 7, "1234.568", "1234,568"},
      {123456789.0L, 5, "1.2346E8", "1,2346E8"},
      {1e4000L, 15, "1E4000", "1E4000"},
      {-2.4e300L, 1, "-2E300", "-2E300"},
      // Halves round up in decimal, also where the binary value is an exact tie.
      {2.5L, 1, "3", "3"},
      {-2.5L, 1, "-3", "-3"},
      {0.125L, 2, "0.13", "0,13"},
      {999.96L, 4, "1000", "1000"},
      {99999.5L, 5, "1E5", "1E5"},
      {0.99999L, 3, "1", "1"},
      {100.0L, 3, "100", "100"},
      {100.0L, 2, "1E2", "1E2"},  // three integer digits exceed the precision
      {1000.0L, 3, "1E3", "1E3"},
  };
  for (const GeneralCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "value " << static_cast<double>(c.value) << " precision " << c.precision);
    EXPECT_EQ(FloatToStrGeneral(c.value, c.precision, DotSettings()), c.dot);
    EXPECT_EQ(FloatToStrGeneral(c.value, c.precision, CommaSettings()), c.comma);
  }
}

TEST(SysUtilsFormat, FloatToStrHasFifteenDigits) {
  EXPECT_EQ(FloatToStr(256, DotSettings()), "256");
  EXPECT_EQ(FloatToStr(1.0L / 30.0L, DotSettings()), "0.0333333333333333");
  EXPECT_EQ(FloatToStr(0.01L, CommaSettings()), "0,01");
  // The same as the general format at precision 15: 2/3 rounds its last digit up to 7.
  EXPECT_EQ(FloatToStr(2.0L / 3.0L, DotSettings()), "0.666666666666667");
}

TEST(SysUtilsFormat, FormatGWritesThreeExponentDigits) {
  struct Case {
    Extended value;
    const char* expected;
  };
  // The exponent has at least three digits and a sign only when negative, as in 1E-005 and 1E020;
  // four digits are kept as they are. 102400/3 shows 15 significant digits.
  const Case cases[] = {
      {25600.0L, "25600"},       {102400.0L / 3.0L, "34133.3333333333"},
      {1e-5L, "1E-005"},         {1e20L, "1E020"},
      {-1.5e300L, "-1.5E300"},   {44100.0L, "44100"},
      {1.5e-4000L, "1.5E-4000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatG(c.value, DotSettings()), c.expected);
  }
  EXPECT_EQ(FormatG(0.5L, CommaSettings()), "0,5");
}

TEST(SysUtilsFormat, FloatToStrFOtherFormats) {
  struct Case {
    Extended value;
    TFloatFormat format;
    int precision;
    int digits;
    const char* dot;
    const char* comma;
  };
  // For ffExponent, precision is the count of significant digits and digits is the least count of
  // exponent digits, and a '+' is always written. ffFixed writes digits after the point, drops the
  // sign of -0.00, and turns to exponent form when 1e20 needs more than 15 digits. ffNumber groups
  // with the ThousandSeparator.
  const Case cases[] = {
      {1234.5L, TFloatFormat::ffExponent, 5, 2, "1.2345E+03", "1,2345E+03"},
      {-0.00012L, TFloatFormat::ffExponent, 3, 0, "-1.20E-4", "-1,20E-4"},
      {0.0L, TFloatFormat::ffExponent, 3, 2, "0.00E+00", "0,00E+00"},
      {1234.5678L, TFloatFormat::ffFixed, 15, 2, "1234.57", "1234,57"},
      {0.005L, TFloatFormat::ffFixed, 15, 2, "0.01", "0,01"},
      {-0.001L, TFloatFormat::ffFixed, 15, 2, "0.00", "0,00"},
      {42.0L, TFloatFormat::ffFixed, 15, 0, "42", "42"},
      {1e20L, TFloatFormat::ffFixed, 15, 2, "1E20", "1E20"},
      {1234567.891L, TFloatFormat::ffNumber, 15, 2, "1,234,567.89", "1.234.567,89"},
      {-999.999L, TFloatFormat::ffNumber, 15, 2, "-1,000.00", "-1.000,00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dot);
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, DotSettings()), c.dot);
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, CommaSettings()), c.comma);
  }
}

TEST(SysUtilsFormat, SpecialValues) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  EXPECT_EQ(FloatToStr(std::numeric_limits<Extended>::quiet_NaN(), DotSettings()), "NAN");
  EXPECT_EQ(FloatToStr(inf, DotSettings()), "INF");
  EXPECT_EQ(FormatG(-inf, DotSettings()), "-INF");
  // A picture format does not apply to infinity, which still prints as -INF.
  EXPECT_EQ(FormatFloat("0.00", -inf, DotSettings()), "-INF");
}

TEST(SysUtilsFormat, FormatFloatPictures) {
  struct Case {
    const char* format;
    Extended value;
    const char* dot;
    const char* comma;
  };
  // '#' is an optional digit and '0' a required one, so "#.##" gives ".5". A ',' asks for grouping
  // with the settings' separator. E+ always writes a sign, while E- writes one only for negative
  // exponents. In three sections, the negative one supplies its own parentheses, and 0.01 rounds
  // to 0.0 and so takes the zero section.
  const Case cases[] = {
      {"#####0.###", 44100.0L / 256.0L, "172.266", "172,266"},
      {"#####0.###", 44100.0L / 200.0L, "220.5", "220,5"},
      {"#####0.###", 44100.0L / 100.0L, "441", "441"},
      {"#####0.###", 0.0004L, "0", "0"},
      {"#####0.###", 0.0005L, "0.001", "0,001"},
      {"#####0.###", 0.0625L, "0.063", "0,063"},  // an exact binary half rounds away from zero
      {"#####0.###", -0.0625L, "-0.063", "-0,063"},
      {"#####0.###", -2.5L, "-2.5", "-2,5"},
      {"#####0.###", 0.0L, "0", "0"},
      {"#####0.###", 1234567.891L, "1234567.891", "1234567,891"},
      {"#####0.###", 999.9996L, "1000", "1000"},
      {"0.00", 1.0L, "1.00", "1,00"},
      {"00.0", 5.0L, "05.0", "05,0"},
      {"#.##", 0.5L, ".5", ",5"},
      {"#,##0.00", 1234567.5L, "1,234,567.50", "1.234.567,50"},
      {"0.00E+00", 12345.0L, "1.23E+04", "1,23E+04"},
      {"0.0E-0", 0.00012L, "1.2E-4", "1,2E-4"},
      {"0 'Hz'", 50.0L, "50 Hz", "50 Hz"},
      {"0.0;(0.0);zero", -1.25L, "(1.3)", "(1,3)"},
      {"0.0;(0.0);zero", 0.01L, "zero", "zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format << " " << static_cast<double>(c.value));
    EXPECT_EQ(FormatFloat(c.format, c.value, DotSettings()), c.dot);
    EXPECT_EQ(FormatFloat(c.format, c.value, CommaSettings()), c.comma);
  }
}

}  // namespace
}  // namespace korvane
