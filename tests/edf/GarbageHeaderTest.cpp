// The header models take any bytes in any field without raising or misbehaving.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "EDFTestHeaders.h"
#include "uEDF.h"

namespace korvane {
namespace {

// Texts made mostly of what numbers, dates and identifications are built from, with
// blanks, NULs, control characters and bytes above 127 among them.
class GarbageTexts {
public:
  explicit GarbageTexts(unsigned seed) : m_Random(seed) {}

  std::string Field(int width) {
    switch (Pick(6)) {
      case 0: return {};
      case 1: return std::string(width, ' ');
      case 2: return DateLike();
      default: break;
    }
    const int length = Pick(width + 5);  // a record may be handed longer texts than fit
    std::string text;
    for (int i = 0; i < length; ++i) text += Char();
    return text;
  }

  char Separator() {
    static const char kSeparators[] = {'.', ',', '\0', ' ', '\'', 'e', '-', '1'};
    return kSeparators[Pick(sizeof kSeparators)];
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_Random); }

private:
  char Char() {
    static const std::string kAlphabet =
        std::string("0123456789.,-+eE$xX :/_ABCMAYJUNFXM") + '\0' + '\t' + '\x7F' + '\xB0' + '\xFF';
    if (Pick(8) == 0) return static_cast<char>(Pick(256));
    return kAlphabet[Pick(static_cast<int>(kAlphabet.size()))];
  }

  // "dd.MMM.yyyy" subfields and "dd.mm.yy" texts with random parts.
  std::string DateLike() {
    static const char* const kMonths[] = {"JAN", "FEB", "APR", "MAY", "XYZ", "A_B", "apr"};
    const auto two = [&] { return std::string{Char(), Char()}; };
    const std::string day = Pick(2) ? std::to_string(Pick(40)) : two();
    if (Pick(2))
      return "P " + std::string(Pick(2) ? "M" : "F") + " " + day + "." + kMonths[Pick(7)] + "." +
             (Pick(2) ? std::to_string(Pick(10000)) : two() + two()) + " Name_" + two();
    return day + "." + two() + "." + two();
  }

  std::mt19937 m_Random;
};

TEST(GarbageHeaderTest, AnyFieldTextsParseWithoutRaising) {
  ScopedFormatSettings settings(testing::DotSettings());
  GarbageTexts garbage(20240611);
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    TEDFHeaderRec header = testing::MakeHeaderRec();
    TEDFSignalHeaderRec signalHeader = testing::MakeSignalRec();
    for (int k = 0; k < kEDFFieldCount; ++k) {
      if (garbage.Pick(3) == 0) header.Field(k) = garbage.Field(kEDFHeaderFields[k].Width);
      if (garbage.Pick(3) == 0)
        signalHeader.Field(k) = garbage.Field(kEDFSignalHeaderFields[k].Width);
    }

    TEDFFileInfo info;
    TEDFSignalInfo signal;
    ASSERT_NO_THROW({
      info.SetStrict(garbage.Pick(2) == 0);
      info.SetHeaderRecord(header);
      info.SetDecimalSeparator(garbage.Separator());
      info.SetThousandSeparator(garbage.Separator());
      info.Reparse();
      signal.SetStrict(garbage.Pick(2) == 0);
      signal.SetHeaderRecord(signalHeader);
      signal.SetDecimalSeparator(garbage.Separator());
      signal.SetThousandSeparator(garbage.Separator());
      signal.Reparse();
    });
    // A raw record keeps no more than a field holds, and parsed texts end in no blank.
    for (int k = 0; k < kEDFFieldCount; ++k) {
      EXPECT_LE(info.RawHeader().Field(k).size(), std::size_t(kEDFHeaderFields[k].Width));
      EXPECT_LE(signal.RawHeader().Field(k).size(), std::size_t(kEDFSignalHeaderFields[k].Width));
    }
    for (const std::string* text : {&info.Patient(), &info.Recording(), &info.Reserved(),
                                    &info.Version(), &signal.SignalLabel(), &signal.Prefilter()})
      EXPECT_TRUE(text->empty() || static_cast<unsigned char>(text->back()) > 32);
    if (info.IsValid()) {
      EXPECT_EQ(int64_t{info.HeaderBytes()}, 256 * (int64_t{info.NrSignals()} + 1));
      EXPECT_GT(info.SampleRecDuration(), 0);
      EXPECT_NO_THROW(info.EndDateTime());
    }
    if (signal.IsValid()) {
      EXPECT_LT(signal.Digimin(), signal.Digimax());
      EXPECT_GT(signal.NrSamples(), 0);
    }
  }
}

}  // namespace
}  // namespace korvane
