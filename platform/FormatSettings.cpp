// Regional settings: the process-wide default, read once from the C library's locale.
#include "FormatSettings.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <vector>

namespace korvane {

FormatSettings FormatSettings::Invariant() {
  FormatSettings s;
  s.DecimalSeparator = '.';
  s.ThousandSeparator = ',';
  s.DateSeparator = '.';
  s.TimeSeparator = ':';
  s.ShortDateFormat = "dd.mm.yyyy";
  s.LongTimeFormat = "hh:nn:ss";
  return s;
}

namespace {

enum class PatternKind { Date, Time };

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Blanks and punctuation: what joins a field to its neighbour.
bool IsJoiner(char c) { return IsAscii(c) && !IsAsciiLetter(c) && !IsAsciiDigit(c); }

// A character that can separate the numbers of a date or time: not a letter, digit or
// blank, and not a quote, which our formats read as the start of literal text.
bool IsSeparatorCandidate(char c) { return IsJoiner(c) && !IsBlank(c) && c != '"' && c != '\''; }

// One piece of a pattern: literal text, a field with its format, or a code left out.
struct Piece {
  enum Kind { Literal, Field, Dropped } Type;
  std::string Text;       // the literal text, or the field's format
  char Separator = '\0';  // a composite field's own separator (%D, %T, ...)
};

TranslatedPattern Translate(std::string_view pattern, std::string_view amPmPattern,
                            PatternKind kind, int depth);

// The field of a conversion character with its flag, or a Dropped piece. %r is the
// locale's 12-hour time, translated once (a %r inside it is the C locale's).
Piece FieldFor(char conversion, char flag, std::string_view amPmPattern, int depth) {
  const bool unpadded = flag == '-' || flag == '_';
  const bool zeroPadded = flag == '0';
  const auto field = [](std::string format, char separator = '\0') {
    return Piece{Piece::Field, std::move(format), separator};
  };
  switch (conversion) {
    case 'd': return field(unpadded ? "d" : "dd");
    case 'e': return field(zeroPadded ? "dd" : "d");
    case 'm': return field(unpadded ? "m" : "mm");
    case 'y': return field("yy");
    case 'Y': return field("yyyy");
    case 'b':
    case 'h': return field("mmm");
    case 'B': return field("mmmm");
    case 'H':
    case 'I': return field(unpadded ? "h" : "hh");
    case 'k':
    case 'l': return field(zeroPadded ? "hh" : "h");
    case 'M': return field(unpadded ? "n" : "nn");
    case 'S': return field(unpadded ? "s" : "ss");
    case 'p':
    case 'P': return field("AMPM");
    case 'D': return field("mm/dd/yy", '/');
    case 'F': return field("yyyy-mm-dd", '-');
    case 'T': return field("hh:nn:ss", ':');
    case 'R': return field("hh:nn", ':');
    case 'r': {
      if (depth == 0 && !amPmPattern.empty()) {
        const TranslatedPattern inner = Translate(amPmPattern, {}, PatternKind::Time, 1);
        if (!inner.Format.empty()) return field(inner.Format, inner.Separator);
      }
      return field("hh:nn:ss AMPM", ':');
    }
    default: return Piece{Piece::Dropped, {}};
  }
}

// The pattern split into pieces; neighbouring literal text is joined.
std::vector<Piece> SplitPattern(std::string_view pattern, std::string_view amPmPattern, int depth) {
  std::vector<Piece> pieces;
  const auto literal = [&pieces](char c) {
    if (pieces.empty() || pieces.back().Type != Piece::Literal)
      pieces.push_back(Piece{Piece::Literal, {}});
    pieces.back().Text += c;
  };
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      literal(pattern[i]);
      continue;
    }
    ++i;
    char flag = '\0';
    while (i < pattern.size() &&
           std::string_view("-_0^#").find(pattern[i]) != std::string_view::npos) {
      if (pattern[i] == '-' || pattern[i] == '_' || pattern[i] == '0') flag = pattern[i];
      ++i;
    }
    while (i < pattern.size() && IsAsciiDigit(pattern[i])) ++i;  // a field width
    if (i < pattern.size() && (pattern[i] == 'E' || pattern[i] == 'O')) ++i;
    if (i >= pattern.size()) break;
    switch (pattern[i]) {
      case '%': literal('%'); break;
      case 'n':
      case 't': literal(' '); break;
      default: pieces.push_back(FieldFor(pattern[i], flag, amPmPattern, depth)); break;
    }
  }
  return pieces;
}

// Leaves out the codes without a counterpart, each with the blanks and punctuation that
// join it to the text after it or, when there are none, to the text before it.
void RemoveDropped(std::vector<Piece>& pieces) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].Type != Piece::Dropped) continue;
    bool joined = false;
    if (i + 1 < pieces.size() && pieces[i + 1].Type == Piece::Literal) {
      std::string& after = pieces[i + 1].Text;
      size_t n = 0;
      while (n < after.size() && IsJoiner(after[n])) ++n;
      after.erase(0, n);
      joined = n > 0;
    }
    if (!joined && i > 0 && pieces[i - 1].Type == Piece::Literal) {
      std::string& before = pieces[i - 1].Text;
      size_t n = before.size();
      while (n > 0 && IsJoiner(before[n - 1])) --n;
      before.erase(n);
    }
  }
  std::erase_if(pieces, [](const Piece& piece) {
    return piece.Type == Piece::Dropped || (piece.Type == Piece::Literal && piece.Text.empty());
  });
}

// The first separator between two fields, in pattern order.
char FindSeparator(const std::vector<Piece>& pieces) {
  bool fieldBefore = false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.Type == Piece::Field) {
      if (piece.Separator != '\0') return piece.Separator;
      fieldBefore = true;
      continue;
    }
    const bool fieldAfter =
        std::any_of(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, pieces.end(),
                    [](const Piece& p) { return p.Type == Piece::Field; });
    if (!fieldBefore || !fieldAfter) continue;
    for (char c : piece.Text)
      if (IsSeparatorCandidate(c)) return c;
  }
  return '\0';
}

// Literal text as our formats read it back: letters, quotes and the separator characters
// that stand for the settings' own ('/' in dates, ':' in times) are quoted unless they are
// this pattern's separator.
std::string QuoteLiteral(const std::string& text, PatternKind kind, char separator) {
  std::string out;
  char quote = '\0';
  const auto close = [&]() {
    if (quote != '\0') out += quote;
    quote = '\0';
  };
  for (char c : text) {
    bool bare = !IsAsciiLetter(c) && c != '"' && c != '\'' && c != '/' && c != ':';
    if (c == '/') bare = kind == PatternKind::Date && separator == '/';
    if (c == ':') bare = kind == PatternKind::Time && separator == ':';
    if (bare) {
      close();
      out += c;
      continue;
    }
    const char needed = c == '"' ? '\'' : '"';
    if (quote != needed) {
      close();
      quote = needed;
      out += quote;
    }
    out += c;
  }
  close();
  return out;
}

TranslatedPattern Translate(std::string_view pattern, std::string_view amPmPattern,
                            PatternKind kind, int depth) {
  std::vector<Piece> pieces = SplitPattern(pattern, amPmPattern, depth);
  RemoveDropped(pieces);
  TranslatedPattern result{{}, FindSeparator(pieces)};
  if (std::none_of(pieces.begin(), pieces.end(),
                   [](const Piece& p) { return p.Type == Piece::Field; }))
    return {{}, '\0'};
  for (const Piece& piece : pieces)
    result.Format +=
        piece.Type == Piece::Field ? piece.Text : QuoteLiteral(piece.Text, kind, result.Separator);
  return result;
}

FormatSettings& Current() {
  static FormatSettings settings = FormatSettings::FromSystemLocale();
  return settings;
}

}  // namespace

TranslatedPattern TranslateDatePattern(std::string_view pattern) {
  return Translate(pattern, {}, PatternKind::Date, 1);
}

TranslatedPattern TranslateTimePattern(std::string_view pattern, std::string_view amPmPattern) {
  return Translate(pattern, amPmPattern, PatternKind::Time, 0);
}

FormatSettings FormatSettings::FromLocalePatterns(const LocalePatterns& patterns) {
  FormatSettings s;
  if (patterns.DecimalPoint.size() == 1) s.DecimalSeparator = patterns.DecimalPoint[0];
  if (patterns.ThousandsSeparator.size() == 1)
    s.ThousandSeparator = patterns.ThousandsSeparator[0];
  else
    s.ThousandSeparator = s.DecimalSeparator == ',' ? '.' : ',';

  const TranslatedPattern date = TranslateDatePattern(patterns.DateFormat);
  if (!date.Format.empty()) {
    s.ShortDateFormat = date.Format;
    if (date.Separator != '\0') s.DateSeparator = date.Separator;
  }
  const TranslatedPattern time = TranslateTimePattern(patterns.TimeFormat, patterns.TimeFormatAmPm);
  if (!time.Format.empty()) {
    s.LongTimeFormat = time.Format;
    if (time.Separator != '\0') s.TimeSeparator = time.Separator;
  }
  for (size_t i = 0; i < s.ShortMonthNames.size(); ++i)
    if (!patterns.AbbreviatedMonthNames[i].empty())
      s.ShortMonthNames[i] = patterns.AbbreviatedMonthNames[i];
  if (!patterns.AmString.empty()) s.TimeAMString = patterns.AmString;
  if (!patterns.PmString.empty()) s.TimePMString = patterns.PmString;
  return s;
}

FormatSettings FormatSettings::FromSystemLocale() {
  // Take the user's locale for numbers and dates without leaving it switched on:
  // the rest of the program parses with explicit settings.
  std::string savedNumeric =
      std::setlocale(LC_NUMERIC, nullptr) ? std::setlocale(LC_NUMERIC, nullptr) : "C";
  std::string savedTime = std::setlocale(LC_TIME, nullptr) ? std::setlocale(LC_TIME, nullptr) : "C";
  std::setlocale(LC_NUMERIC, "");
  std::setlocale(LC_TIME, "");

  const auto text = [](const char* value) { return std::string(value ? value : ""); };
  LocalePatterns patterns;
  if (const std::lconv* lc = std::localeconv()) {
    patterns.DecimalPoint = text(lc->decimal_point);
    patterns.ThousandsSeparator = text(lc->thousands_sep);
  }
  patterns.DateFormat = text(nl_langinfo(D_FMT));
  patterns.TimeFormat = text(nl_langinfo(T_FMT));
  patterns.TimeFormatAmPm = text(nl_langinfo(T_FMT_AMPM));
  const nl_item months[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                              ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  for (size_t i = 0; i < 12; ++i) patterns.AbbreviatedMonthNames[i] = text(nl_langinfo(months[i]));
  patterns.AmString = text(nl_langinfo(AM_STR));
  patterns.PmString = text(nl_langinfo(PM_STR));

  std::setlocale(LC_NUMERIC, savedNumeric.c_str());
  std::setlocale(LC_TIME, savedTime.c_str());
  return FromLocalePatterns(patterns);
}

const FormatSettings& DefaultFormatSettings() { return Current(); }

void SetDefaultFormatSettings(const FormatSettings& settings) { Current() = settings; }

ScopedFormatSettings::ScopedFormatSettings(const FormatSettings& settings) : m_Saved(Current()) {
  Current() = settings;
}

ScopedFormatSettings::~ScopedFormatSettings() { Current() = m_Saved; }

}  // namespace korvane
