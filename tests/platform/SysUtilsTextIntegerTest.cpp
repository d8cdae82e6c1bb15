// Tests of the platform's text helpers and integer conversion.
#include <gtest/gtest.h>

#include "SysUtils.h"

namespace korvane {
namespace {

TEST(SysUtilsText, TrimRemovesEveryCodeUpTo32) {
  // The literal is split in two because a \x escape takes every hex digit after it, so "\x01ab"
  // would be read as one out-of-range escape instead of byte 1 followed by "ab".
  EXPECT_EQ(Trim(" \t\x01"
                 "ab c\r\n "),
            "ab c");
  EXPECT_EQ(TrimLeft("  ab  "), "ab  ");
  // The explicit length of 6 keeps the trailing NUL in the view; a plain C string would end before
  // it, and the case would no longer show that code 0 is trimmed.
  EXPECT_EQ(TrimRight(std::string_view("  ab \0", 6)), "  ab");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(SysUtilsText, LetterCaseTouchesAsciiLettersOnly) {
  // Bytes above 127 pass through unchanged, so only A to Z and a to z change case.
  EXPECT_EQ(UpperCase("abz-\xe4"), "ABZ-\xe4");
  EXPECT_EQ(LowerCase("ABZ-\xc4"), "abz-\xc4");
  EXPECT_TRUE(SameText("Info", "iNFO"));
  EXPECT_FALSE(SameText("info", "infos"));
  // Because only ASCII letters are folded, these two bytes stay different under SameText.
  EXPECT_FALSE(SameText("\xe4", "\xc4"));
}

TEST(SysUtilsText, ChangeFileExtLooksAtTheLastComponentOnly) {
  struct Case {
    const char* path;
    const char* ext;
    const char* expected;
  };
  // A dot in a directory name is not an extension, both slash kinds end a directory, only the last
  // dot is replaced, and an empty extension removes the old one.
  const Case cases[] = {
      {"rec01.edf", ".wav", "rec01.wav"},
      {"C:/data.old/rec01", ".wav", "C:/data.old/rec01.wav"},
      {"C:\\data.old\\rec01", ".wav", "C:\\data.old\\rec01.wav"},
      {"/tmp/a.b.edf", ".wav", "/tmp/a.b.wav"},
      {"rec01.edf", "", "rec01"},
      {"", ".wav", ".wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ChangeFileExt(c.path, c.ext), c.expected);
  }
}

// The expected outcome of the 32-bit and 64-bit parsers for one text; each value field is checked
// only when its ok flag is true.
struct IntegerCase {
  const char* text;
  bool ok32;
  int32_t value32;
  bool ok64;
  int64_t value64;
};

TEST(SysUtilsInteger, SyntaxAndRange) {
  // Worked edge: "$80000000" is 2147483648, one past INT32_MAX, so only the 64-bit parser accepts
  // it. Leading spaces are allowed, but tabs and trailing spaces are not.
  const IntegerCase cases[] = {
      {"0", true, 0, true, 0},
      {"42", true, 42, true, 42},
      {"   42", true, 42, true, 42},
      {"+7", true, 7, true, 7},
      {"-7", true, -7, true, -7},
      {"00012", true, 12, true, 12},
      {"$10", true, 16, true, 16},
      {"-$10", true, -16, true, -16},
      {"x1f", true, 31, true, 31},
      {"X1F", true, 31, true, 31},
      {"0x1F", true, 31, true, 31},
      {"0X1f", true, 31, true, 31},
      {"2147483647", true, 2147483647, true, 2147483647},
      {"-2147483648", true, INT32_MIN, true, INT32_MIN},
      {"2147483648", false, 0, true, 2147483648LL},
      {"-2147483649", false, 0, true, -2147483649LL},
      {"$7FFFFFFF", true, 2147483647, true, 2147483647},
      {"$80000000", false, 0, true, 2147483648LL},
      {"9223372036854775807", false, 0, true, INT64_MAX},
      {"-9223372036854775808", false, 0, true, INT64_MIN},
      {"9223372036854775808", false, 0, false, 0},
      {"99999999999999999999999", false, 0, false, 0},
      {"$FFFFFFFFFFFFFFFF", false, 0, false, 0},
      // Not integers.
      {"", false, 0, false, 0},
      {" ", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"$", false, 0, false, 0},
      {"0x", false, 0, false, 0},
      {"42 ", false, 0, false, 0},
      {"\t42", false, 0, false, 0},
      {"1.0", false, 0, false, 0},
      {"1e3", false, 0, false, 0},
      {"$1G", false, 0, false, 0},
      {"- 1", false, 0, false, 0},
      {"++1", false, 0, false, 0},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    // The -99 starting values are never compared, so what a failed parse leaves in its output is
    // not checked.
    int32_t v32 = -99;
    int64_t v64 = -99;
    EXPECT_EQ(TryStrToInt(c.text, v32), c.ok32);
    EXPECT_EQ(TryStrToInt64(c.text, v64), c.ok64);
    if (c.ok32) {
      EXPECT_EQ(v32, c.value32);
    }
    if (c.ok64) {
      EXPECT_EQ(v64, c.value64);
    }
    if (c.ok32) {
      EXPECT_EQ(StrToInt(c.text), c.value32);
    } else {
      EXPECT_THROW(StrToInt(c.text), EConvertError);
    }
    // The throwing 64-bit parser is checked only for failure; its values are covered by
    // TryStrToInt64.
    if (!c.ok64) {
      EXPECT_THROW(StrToInt64(c.text), EConvertError);
    }
  }
}

TEST(SysUtilsInteger, ErrorNamesTheText) {
  try {
    StrToInt("12a");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
  }
  try {
    StrToInt64("9223372036854775808");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'9223372036854775808' is not a valid integer value");
  }
}

TEST(SysUtilsInteger, IntToStr) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  // INT64_MIN has no positive int64 counterpart, so this checks the sign handling at the very
  // edge.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

}  // namespace
}  // namespace korvane
