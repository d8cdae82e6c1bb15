// The command's description of a recording's annotations (--list).
#include "AnnotationListing.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "EventFrames.h"
#include "SysUtils.h"
#include "TimeWindow.h"
#include "uEDF.h"

namespace korvane {

namespace {

using Json = nlohmann::ordered_json;

// Problems shown in the text; the JSON holds all that were kept.
constexpr std::size_t kProblemsShown = 10;

std::string Seconds(double value) { return FloatToStr(value) + " s"; }

// Right-aligns text in a column of `width` characters. Text that is already that long or longer is
// returned whole and never cut, so a wide value pushes the rest of its row to the right.
std::string PadLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Joins zero-based signal indices as the one-based numbers the user sees, so {0, 3} gives "1, 4".
// An empty list gives an empty string.
std::string SignalNumbers(const std::vector<int>& signals) {
  std::string text;
  for (const int s : signals) text += (text.empty() ? "" : ", ") + IntToStr(s + 1);
  return text;
}

// Where the records lie: back to back from the first one's start, or one line per run.
std::string RecordRunsText(const TEDFAnnotationList& list) {
  const auto& runs = list.RecordRuns;
  // A single run means there are no gaps: every record follows the one before it from the run's
  // start.
  if (runs.size() == 1)
    return "back to back from " + FormatTimeText(runs.front().Start) + " (" +
           Seconds(runs.front().Start) + ")";
  std::string text = IntToStr(static_cast<int64_t>(runs.size())) + " runs with gaps between them:";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const int32_t first = runs[i].FirstRecord;
    // A run ends one record before the next run's first record, and the last run ends at the
    // recording's last record. For example, runs starting at records 0 and 100 of 250 print as
    // 1..100 and 101..250, both counted from 1.
    const int32_t last = i + 1 < runs.size() ? runs[i + 1].FirstRecord - 1 : list.NrDataRecords - 1;
    text += "\n  records " + IntToStr(first + 1) + ".." + IntToStr(last + 1) + " from " +
            FormatTimeText(runs[i].Start) + " (" + Seconds(runs[i].Start) + ")";
  }
  return text;
}

}  // namespace

// Walks the bytes one at a time. Each C0 control byte and DEL becomes one three-byte replacement,
// and a two-byte C1 sequence becomes one replacement for the pair. Every other byte, including
// other multibyte UTF-8, is copied as it is.
std::string PrintableText(const std::string& utf8) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // The second byte is read only when it exists, so a lone 0xC2 at the end of the text is copied
    // unchanged.
    const bool c1 = byte == 0xC2 && i + 1 < utf8.size() &&
                    static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F) {
      out += kReplacement;
    } else if (c1) {  // U+0080..U+009F, the second set of control characters
      out += kReplacement;
      // Steps past the second byte of the pair so it is not also copied on its own.
      ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

// Writes a blank line, then label and value lines, the problems and the table. It returns early at
// each point where nothing more can be said: an invalid recording, no annotation signal, or no
// annotations.
std::string DescribeAnnotationsText(TEDFFile& file, bool readable) {
  std::ostringstream out;
  out << '\n';
  const auto line = [&out](const std::string& label, const std::string& value) {
    // Labels are padded to 18 columns so the values line up; "Annotations" (11 characters) gets 7
    // spaces. A label of 18 or more characters still gets one space.
    out << label << std::string(label.size() < 18 ? 18 - label.size() : 1, ' ') << value << '\n';
  };
  if (!readable) {
    line("Annotations", "not read (the recording is not valid)");
    return out.str();
  }
  const TEDFAnnotationList list = ReadAnnotations(file);
  if (list.Signals.empty()) {
    line("Annotations", file.FileType() == TDataFileType::BDF
                            ? "none (no \"EDF Annotations\" or \"BDF Annotations\" signal)"
                            : "none (no \"EDF Annotations\" signal)");
    return out.str();
  }
  line("Annotations", IntToStr(static_cast<int64_t>(list.Annotations.size())) + " in signal" +
                          (list.Signals.size() > 1 ? "s " : " ") + SignalNumbers(list.Signals));
  line("Record starts", RecordRunsText(list));
  if (list.ProblemCount > 0) {
    line("Skipped", IntToStr(list.ProblemCount) + " unreadable part" +
                        (list.ProblemCount > 1 ? "s" : "") + " of the annotation signals");
    // ProblemCount can be larger than the problems kept. At most kProblemsShown are listed, and
    // "..." is judged by the count, not by the list's size.
    for (std::size_t i = 0; i < list.Problems.size() && i < kProblemsShown; ++i) {
      const TEDFAnnotationProblem& p = list.Problems[i];
      out << "  record " << IntToStr(p.Record + 1) << ", signal " << IntToStr(p.Signal + 1)
          << ", byte " << IntToStr(p.Offset) << ": " << p.Reason << '\n';
    }
    if (list.ProblemCount > static_cast<int64_t>(kProblemsShown)) out << "  ...\n";
  }
  // With no annotations, the clock, the Outside line and the table are all left out.
  if (list.Annotations.empty()) return out.str();

  // Those outside the recording get a column that says where.
  const TRecordClock clock(list);
  std::vector<TClockPlace> places;
  // Each place is worked out once and kept by index, so the Outside count and the table's column
  // agree.
  for (const TEDFAnnotation& a : list.Annotations) places.push_back(AnnotationPlace(a, clock));
  const auto outside = std::count_if(places.begin(), places.end(),
                                     [](TClockPlace p) { return p != TClockPlace::Within; });
  if (outside > 0)
    line("Outside", IntToStr(static_cast<int64_t>(outside)) +
                        " before the first record starts or after the last one ends (left out "
                        "of markers, labels and clips)");
  // The Outside column appears only when at least one annotation lies outside. Its header and each
  // cell are 9 characters wide.
  out << '\n'
      << PadLeft("Onset (s)", 14) << "  " << PadLeft("h:mm:ss", 14) << "  "
      << PadLeft("Duration (s)", 14) << "  " << (outside > 0 ? "Outside  " : "") << "Text\n";
  for (std::size_t i = 0; i < list.Annotations.size(); ++i) {
    const TEDFAnnotation& a = list.Annotations[i];
    out << PadLeft(FloatToStr(a.Onset), 14) << "  " << PadLeft(FormatTimeText(a.Onset), 14) << "  "
        << PadLeft(a.Duration ? FloatToStr(*a.Duration) : std::string("-"), 14) << "  ";
    if (outside > 0) {
      const char* place = places[i] == TClockPlace::Before  ? "before   "
                          : places[i] == TClockPlace::After ? "after    "
                                                            : "         ";
      out << place;
    }
    // Control bytes in annotation text are replaced here so they cannot disturb the terminal.
    out << PrintableText(a.Text) << '\n';
  }
  return out.str();
}

// Calls ReadAnnotations itself. Unlike the text, it lists every problem kept and leaves annotation
// texts unfiltered.
Json DescribeAnnotationsJson(TEDFFile& file, bool readable) {
  if (!readable) return Json(nullptr);
  const TEDFAnnotationList list = ReadAnnotations(file);
  Json json;
  Json signals = Json::array();
  for (const int s : list.Signals) signals.push_back(s + 1);
  json["signals"] = signals;
  json["discontinuous"] = list.Discontinuous;
  Json runs = Json::array();
  for (const TEDFRecordRun& run : list.RecordRuns)
    runs.push_back({{"record", run.FirstRecord + 1}, {"start", run.Start}});
  json["record_runs"] = runs;
  Json items = Json::array();
  const TRecordClock clock(list);
  int64_t outside = 0;
  for (const TEDFAnnotation& a : list.Annotations) {
    // Uses the same test as the text, but records only whether the annotation lies outside, not
    // whether it is before or after.
    const bool out = AnnotationPlace(a, clock) != TClockPlace::Within;
    outside += out ? 1 : 0;
    items.push_back({{"onset", a.Onset},
                     {"duration", a.Duration ? Json(*a.Duration) : Json(nullptr)},
                     {"text", a.Text},
                     {"record", a.Record + 1},
                     {"signal", a.Signal + 1},
                     {"outside", out}});
  }
  json["items"] = items;
  json["outside_count"] = outside;
  Json problems = Json::array();
  for (const TEDFAnnotationProblem& p : list.Problems)
    problems.push_back({{"record", p.Record + 1},
                        {"signal", p.Signal + 1},
                        {"offset", p.Offset},
                        {"reason", p.Reason}});
  json["problems"] = problems;
  // Can be larger than the length of "problems" when not every problem was kept.
  json["problem_count"] = list.ProblemCount;
  return json;
}

}  // namespace korvane
