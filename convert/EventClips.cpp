// One WAV file per event.
#include "EventClips.h"

#include <algorithm>
#include <cmath>

#include "EventFrames.h"

namespace korvane {

namespace {

// Folds ASCII only; bytes of 0x80 and above pass unchanged, so letters written as multibyte UTF-8
// are never folded.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the UTF-8 sequence at the start of `text` and its code point; 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8Sequence(std::string_view text, char32_t& codePoint) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // `text` must not be empty; SafeNameText calls this only while text remains.
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t lowest = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1Fu, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0Fu, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07u, lowest = 0x10000;
  } else {
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
    return 0;
  }
  // A sequence cut short by the end of the text is not one.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  // `lowest` rejects overlong forms: C0 80 decodes to 0, below 0x80. Leads F5 to F7 give values
  // past 0x10FFFF and are rejected here.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

// Every other ASCII character is refused: blanks, '/', '\', ':', '*', '?', '"', '<', '>', '|',
// controls and DEL.
bool KeptInName(char32_t c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  if (c == '-' || c == '.' || c == '_') return true;
  // Letters and signs of other scripts; not the C1 controls, the no-break space or the
  // replacement character.
  return c >= 0xA1 && c != 0xFFFD && !(c >= 0x2028 && c <= 0x2029);
}

}  // namespace

bool ClipTextMatches(std::string_view text, std::string_view match) {
  if (match.empty()) return true;
  // Compares byte by byte, so only ASCII letters match in another case.
  const auto it = std::search(text.begin(), text.end(), match.begin(), match.end(),
                              [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
  return it != text.end();
}

std::string SafeClipText(std::string_view text) { return SafeNameText(text, "event"); }

std::string SafeNameText(std::string_view text, std::string_view empty) {
  std::string name;
  std::size_t characters = 0;
  bool replaced = false;  // the last character written is a '_' standing for others
  // The limit counts the '_' written for refused characters, and it is checked before the ends are
  // trimmed, so the result can be shorter.
  while (!text.empty() && characters < kMaxClipTextLength) {
    char32_t c = 0;
    std::size_t length = Utf8Sequence(text, c);
    // A '_' in the text is treated as refused so it joins a run of replacements: "a _/b" gives
    // "a_b".
    const bool keep = length > 0 && KeptInName(c) && c != '_';
    // A byte that starts no sequence is skipped alone, and the bytes after it are tried afresh.
    if (length == 0) length = 1;
    if (keep) {
      name.append(text.substr(0, length));
      replaced = false;
      ++characters;
    } else if (!replaced) {
      name += '_';
      replaced = true;
      ++characters;
    }
    text.remove_prefix(length);
  }
  const auto edge = [](char c) { return c == '.' || c == '_'; };
  while (!name.empty() && edge(name.back())) name.pop_back();
  std::size_t first = 0;
  while (first < name.size() && edge(name[first])) ++first;
  name.erase(0, first);
  // A text such as "///" leaves only '_', which is trimmed away, so `empty` is returned.
  return name.empty() ? std::string(empty) : name;
}

std::string ClipFileName(const std::string& stem, int32_t number, std::string_view text) {
  std::string digits = std::to_string(number);
  // At least three digits: 7 gives "007", 1234 stays "1234".
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return stem + "_" + digits + "_" + SafeClipText(text) + ".wav";
}

std::vector<TEventClip> EventClips(const TEDFAnnotationList& annotations,
                                   const TConversionPlan& plan, const TClipRequest& clips,
                                   const std::string& stem) {
  std::vector<TEventClip> result;
  // Without samples per record or with a zero, negative or NaN sampling frequency no sample can be
  // placed, so there are no clips.
  if (plan.SamplesPerRecord < 1 || !(plan.SampleFrequency > 0)) return result;
  const TRecordClock clock(annotations);
  const int32_t r = plan.SamplesPerRecord;
  const int64_t total = int64_t{r} * clock.Records();
  // A NaN, infinite or negative pad or length counts as 0.
  const double pad = std::isfinite(clips.Pad) ? std::max(clips.Pad, 0.0) : 0.0;
  const double length = std::isfinite(clips.Length) ? std::max(clips.Length, 0.0) : 0.0;
  int32_t number = 0;
  for (const TEDFAnnotation& a : annotations.Annotations) {
    if (!ClipTextMatches(a.Text, clips.Match)) continue;
    ++number;
    // An annotation's own duration wins over Length; a negative one counts as 0.
    const double duration = a.Duration ? std::max(*a.Duration, 0.0) : length;
    const int64_t first = std::clamp<int64_t>(clock.SampleAt(a.Onset - pad, r), 0, total);
    const int64_t end = std::clamp<int64_t>(clock.SampleAt(a.Onset + duration + pad, r), 0, total);
    // Nothing is written for a stretch shorter than the subsample factor, at least one sample,
    // such as first == end == total at the recording's end.
    if (end - first < std::max(plan.SubSample, 1)) continue;
    TEventClip clip;
    clip.Number = number;
    clip.Text = a.Text;
    // Samples turn back into seconds: first 128 and end 896 at 256 Hz give a window from 0.5 s
    // lasting 3 s.
    clip.Window.Start = static_cast<double>(first) / plan.SampleFrequency;
    clip.Window.Length = static_cast<double>(end - first) / plan.SampleFrequency;
    clip.WavFileName = ClipFileName(stem, number, a.Text);
    result.push_back(std::move(clip));
  }
  return result;
}

TConversionRequest ClipConversionRequest(const TConversionRequest& request,
                                         const TEventClip& clip) {
  // Everything else of the run, channels and format alike, stays as requested.
  TConversionRequest clipRequest = request;
  clipRequest.Window = clip.Window;
  clipRequest.WavFileName = clip.WavFileName;
  clipRequest.WavFileNameAsGiven = true;
  return clipRequest;
}

TConversionResult RunEventClips(TEDFFile& file, const TConversionRequest& request,
                                std::span<const TEventClip> clips, IConversionObserver& observer,
                                TConversionThreads threads,
                                const std::function<void(const TEventClip&)>& starting) {
  for (const TEventClip& clip : clips) {
    // `starting` may be empty, in which case it is not called.
    if (starting) starting(clip);
    const TConversionResult result =
        RunConversion(file, ClipConversionRequest(request, clip), observer, threads);
    if (result != TConversionResult::Complete) return result;
  }
  return TConversionResult::Complete;
}

}  // namespace korvane
