// EDF+ annotation signals: the start time of each data record and the annotations proper.
#include "uEDFAnnotations.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "uEDFFile.h"
#include "uEDFHeader.h"
#include "uEDFSelection.h"

namespace korvane {

namespace {

constexpr uint8_t kEndOfList = 0x00;     // ends a time-stamped annotation list
// The problem texts call this the 20 byte and the end of list the 0 byte.
constexpr uint8_t kEndOfText = 0x14;     // follows the onset (and duration) and every text
constexpr uint8_t kDurationMark = 0x15;  // between the onset and the duration

// Seconds as the format writes them: a sign for an onset and none for a duration, digits,
// and at most one decimal point; no exponent, no blanks. Read the same whatever the locale.
std::optional<double> ParseSeconds(std::string_view text, bool signed_) {
  // Example: "+12.5" gives 12.5 and "-0.25" gives -0.25 as an onset, but "12.5" is refused there
  // for lacking a sign; as a duration "3" gives 3 and "+3" is refused, since the sign is not a
  // digit.
  bool negative = false;
  if (signed_) {
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return std::nullopt;
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The scan accepts only digits and one point, and requires at least one digit, before from_chars
  // runs; from_chars would otherwise accept forms the format does not allow.
  bool digit = false, point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // A digit string too long for a double fails here with a range error or a non-finite value, and
  // counts as no number.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return negative ? -value : value;
}

// The text with every byte that does not belong to a well-formed UTF-8 sequence replaced by
// U+FFFD; `replaced` tells whether any was.
std::string ValidUtf8(std::span<const uint8_t> bytes, bool& replaced) {
  // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF get length 0 and are replaced one byte at a time.
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  replaced = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t b = bytes[i];
    std::size_t length = 0;
    uint32_t low = 0;  // the smallest code point a sequence of this length may hold
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2, low = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, low = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, low = 0x10000;
    }
    bool good = length > 0 && i + length <= bytes.size();
    uint32_t code = 0;
    if (good) {
      // The mask keeps the lead byte's payload bits. Example: E2 82 AC gives 0x2 << 12 | 0x2 << 6
      // | 0x2C = 0x20AC, at least 0x800, so all three bytes are kept.
      code = b & (0x7F >> length);
      for (std::size_t k = 1; k < length && good; ++k) {
        const uint8_t next = bytes[i + k];
        good = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
      }
      // No overlong forms, no surrogate halves, nothing beyond U+10FFFF.
      good = good && code >= low && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    }
    if (good) {
      out.append(reinterpret_cast<const char*>(&bytes[i]), length);
      i += length;
    } else {
      out += kReplacement;
      replaced = true;
      ++i;
    }
  }
  return out;
}

// A view over the same bytes, with no copy, so it is valid only while they are.
std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Parses one annotation list (the bytes before its 0 byte) that begins at `offset`.
void ParseList(std::span<const uint8_t> list, int32_t offset, bool timeKeeping,
               TEDFAnnotationRecord& result, int32_t record, int signal) {
  const auto problem = [&](int32_t at, std::string reason) {
    result.Problems.push_back({record, signal, at, std::move(reason)});
  };
  // The head, the onset with an optional duration, ends at the first 20 byte. Any fault in it
  // drops the whole list, so none of its texts become annotations.
  const auto headEnd = std::find(list.begin(), list.end(), kEndOfText);
  if (headEnd == list.end()) {
    problem(offset, "an annotation list without the 20 byte after its onset");
    return;
  }
  const std::span<const uint8_t> head(list.begin(), headEnd);
  // Example: "+12.5", 21 byte, "3", 20 byte, "Beep", 20 byte gives onset 12.5, duration 3 and one
  // text "Beep".
  const auto mark = std::find(head.begin(), head.end(), kDurationMark);
  const std::optional<double> onset =
      ParseSeconds(AsText(std::span<const uint8_t>(head.begin(), mark)), true);
  if (!onset) {
    problem(offset, "an annotation list whose onset is not a signed number of seconds");
    return;
  }
  std::optional<double> duration;
  if (mark != head.end()) {
    duration = ParseSeconds(AsText(std::span<const uint8_t>(mark + 1, head.end())), false);
    if (!duration) {
      problem(offset, "an annotation list whose duration is not a number of seconds");
      return;
    }
  }

  bool first = true;
  auto at = headEnd + 1;
  while (at != list.end()) {
    const auto end = std::find(at, list.end(), kEndOfText);
    // `offset` is where the list starts within the record, so this is the text's position in the
    // record's bytes.
    const int32_t textOffset = offset + static_cast<int32_t>(at - list.begin());
    // Texts before the unended one are kept. When it is the first text of a time-keeping list, the
    // check after the loop also reports that no time is kept.
    if (end == list.end()) {
      problem(textOffset, "an annotation text not ended by a 20 byte");
      break;
    }
    const std::span<const uint8_t> text(at, end);
    if (first && timeKeeping) {
      if (text.empty())
        result.RecordStart = onset;
      else
        problem(offset,
                "the record's first annotation list keeps no time (its first text is "
                "not empty)");
    }
    // Empty texts, the time-keeping one included, produce no annotation.
    if (!text.empty()) {
      bool replaced = false;
      result.Annotations.push_back({*onset, duration, ValidUtf8(text, replaced), record, signal});
      if (replaced) problem(textOffset, "an annotation text that is not UTF-8 (bytes replaced)");
    }
    first = false;
    at = end + 1;
  }
  if (first && timeKeeping)
    problem(offset, "the record's first annotation list keeps no time (it has no text)");
}

}  // namespace

bool IsAnnotationSignal(const TCustomEDFSignalInfo& signal) {
  return signal.SignalLabel() == kEDFAnnotationsLabel;
}

// The BDF label counts only in BDF files; an EDF file's signal with that label is not an
// annotation signal.
bool IsAnnotationSignal(const TCustomEDFFile& file, int signal) {
  const TEDFSignalInfo& info = file.Signals(signal);
  return IsAnnotationSignal(info) ||
         (file.FileType() == TDataFileType::BDF && info.SignalLabel() == kBDFAnnotationsLabel);
}

std::vector<int> AnnotationSignals(const TCustomEDFFile& file) {
  std::vector<int> signals;
  for (int i = 0; i < file.SignalCount(); ++i)
    if (IsAnnotationSignal(file, i)) signals.push_back(i);
  return signals;
}

TEDFAnnotationRecord ParseAnnotationRecord(std::span<const uint8_t> bytes, bool timeKeeping,
                                           int32_t record, int signal) {
  TEDFAnnotationRecord result;
  bool firstList = true;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Zero bytes between or after lists are skipped, so a record padded with zeros parses the same
    // as an unpadded one.
    if (bytes[at] == kEndOfList) {  // filling after the last list
      ++at;
      continue;
    }
    const auto end =
        std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), kEndOfList);
    const auto offset = static_cast<int32_t>(at);
    if (end == bytes.end()) {
      result.Problems.push_back(
          {record, signal, offset, "an annotation list not ended by a 0 byte"});
      // Clearing the flag here keeps the unended list from also being reported as no time-keeping
      // annotation.
      firstList = false;
      break;
    }
    const std::span<const uint8_t> list(bytes.begin() + static_cast<std::ptrdiff_t>(at), end);
    // Only the record's first list may keep time.
    ParseList(list, offset, timeKeeping && firstList, result, record, signal);
    firstList = false;
    at = static_cast<std::size_t>(end - bytes.begin()) + 1;
  }
  // A time-keeping record of nothing but zero bytes gets this problem; an empty byte span gets
  // none.
  if (timeKeeping && firstList && !bytes.empty())
    result.Problems.push_back({record, signal, 0, "no time-keeping annotation"});
  return result;
}

double TEDFAnnotationList::RecordStart(int32_t record) const {
  // The first run starting after `record` is found; the run before it holds the record. RecordRuns
  // must be non-empty and ascending by FirstRecord. Example: runs {0, 0.0} and {10, 100.0} with a
  // duration of 1 give 102 for record 12 and 5 for record 5.
  const auto after =
      std::upper_bound(RecordRuns.begin(), RecordRuns.end(), record,
                       [](int32_t q, const TEDFRecordRun& run) { return q < run.FirstRecord; });
  const TEDFRecordRun& run = after == RecordRuns.begin() ? RecordRuns.front() : *(after - 1);
  return run.Start + static_cast<double>(record - run.FirstRecord) * RecordDuration;
}

double TEDFAnnotationList::End() const {
  // With no records the end is the first run's start, so this needs at least one run, which
  // ReadAnnotations always leaves.
  return NrDataRecords > 0 ? RecordStart(NrDataRecords - 1) + RecordDuration
                           : RecordRuns.front().Start;
}

TEDFAnnotationList ReadAnnotations(TEDFFile& file, const std::atomic<bool>* cancel,
                                   const std::function<void(int32_t, int32_t)>& progress) {
  TEDFAnnotationList list;
  // An inactive or invalid file, or one without file info, yields the default list with no records
  // scanned.
  if (!file.Active() || !file.Valid() || !file.FileInfo()) return list;
  const TEDFFileInfo& info = *file.FileInfo();
  list.RecordDuration = static_cast<double>(info.SampleRecDuration());
  list.NrDataRecords = info.NrDataRecords();
  list.Discontinuous = info.Reserved().starts_with("EDF+D") || info.Reserved().starts_with("BDF+D");
  list.Signals = AnnotationSignals(file);
  // Complete is set before the scan so that a file without annotation signals returns complete;
  // only the cancel check lowers it.
  list.State = TEDFAnnotationsState::Complete;
  if (list.Signals.empty()) return list;

  // Only the first kMaxProblems problems are kept, but ProblemCount counts all of them.
  const auto note = [&list](TEDFAnnotationProblem problem) {
    if (list.Problems.size() < TEDFAnnotationList::kMaxProblems)
      list.Problems.push_back(std::move(problem));
    ++list.ProblemCount;
  };

  const TScopedSelection selection(file, list.Signals);

  // A start this close to the one expected is the same instant written with fewer digits.
  const double tolerance = std::max(list.RecordDuration * 1e-3, 1e-9);
  const int32_t total = list.NrDataRecords;
  const bool bdf = file.FileType() == TDataFileType::BDF;
  std::vector<uint8_t> bytes;
  list.RecordRuns.clear();
  for (int32_t q = 0; q < total; ++q) {
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      list.State = TEDFAnnotationsState::Cancelled;
      break;
    }
    file.ReadRecord(q);
    // Only the buffer of the file's sample width is fetched.
    const std::shared_ptr<TDynSmallIntArray> data = bdf ? nullptr : file.Data();
    const std::shared_ptr<TDynIntegerArray> data24 = bdf ? file.Data24() : nullptr;
    std::optional<double> start;
    for (std::size_t k = 0; k < list.Signals.size(); ++k) {
      const int s = list.Signals[k];
      const TEDFSignalInfo& signal = file.Signals(s);
      const auto first = static_cast<std::size_t>(signal.BufferOffset());
      const auto count = static_cast<std::size_t>(signal.NrSamples());
      // The signal's bytes as the file holds them: its samples, little-endian.
      if (bdf) {
        bytes.resize(3 * count);
        for (std::size_t j = 0; j < count; ++j) {
          const auto sample = static_cast<uint32_t>((*data24)[first + j]);
          bytes[3 * j] = static_cast<uint8_t>(sample & 0xFF);
          bytes[3 * j + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
          bytes[3 * j + 2] = static_cast<uint8_t>((sample >> 16) & 0xFF);
        }
      } else {
        bytes.resize(2 * count);
        for (std::size_t j = 0; j < count; ++j) {
          const auto sample = static_cast<uint16_t>((*data)[first + j]);
          bytes[2 * j] = static_cast<uint8_t>(sample & 0xFF);
          bytes[2 * j + 1] = static_cast<uint8_t>(sample >> 8);
        }
      }
      // Only the first annotation signal keeps time and supplies the record's start.
      TEDFAnnotationRecord parsed = ParseAnnotationRecord(bytes, k == 0, q, s);
      if (k == 0) start = parsed.RecordStart;
      for (TEDFAnnotation& a : parsed.Annotations) list.Annotations.push_back(std::move(a));
      for (TEDFAnnotationProblem& p : parsed.Problems) note(std::move(p));
    }

    if (q == 0) {
      // Record 0 opens the first run at its own start, or at 0 when it kept no time.
      list.RecordRuns.push_back({0, start.value_or(0.0)});
    } else {
      // Example: with a 1 s duration and the run {0, 0.0}, record 3 expects 3. A start of 3.0005
      // stays in the run; a start of 5 opens the run {3, 5.0} in an EDF+D file, after which record
      // 4 expects 6.
      const double expected = list.RecordStart(q);
      if (!start) {
        // reported by the parse; the record stays back to back with the one before
      } else if (*start < expected - tolerance) {
        note({q, list.Signals.front(), 0,
              "a record that starts before the previous one ends (kept back to back)"});
      } else if (*start > expected + tolerance) {
        if (list.Discontinuous)
          list.RecordRuns.push_back({q, *start});
        else
          note({q, list.Signals.front(), 0,
                "a gap in a continuous recording (the record is kept back to back)"});
      }
    }
    // Told once per thousandth of the records, so that a window is not flooded.
    if (progress && (int64_t{q + 1} * 1000 / total != int64_t{q} * 1000 / total || q + 1 == total))
      progress(q + 1, total);
  }
  // When no record was read, from zero records or a cancel before record 0, a default run keeps
  // RecordStart and End usable.
  if (list.RecordRuns.empty()) list.RecordRuns.push_back({});

  // A stable sort keeps annotations with equal onsets in reading order: by record, then by signal,
  // then by position.
  std::stable_sort(
      list.Annotations.begin(), list.Annotations.end(),
      [](const TEDFAnnotation& a, const TEDFAnnotation& b) { return a.Onset < b.Onset; });
  return list;
}

}  // namespace korvane
