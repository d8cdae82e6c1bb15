// EDF+ and BDF+ annotation signals: the start time of each data record and the annotations
// proper (onset, duration, UTF-8 text), read from the signals labelled "EDF Annotations"
// (and, in a BDF file, "BDF Annotations").
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TCustomEDFFile;
class TEDFFile;
class TCustomEDFSignalInfo;

// The label of a signal that holds annotations instead of samples.
inline constexpr std::string_view kEDFAnnotationsLabel = "EDF Annotations";
// The same in a BDF+ file; some writers label it as in EDF+, and a BDF file takes both.
inline constexpr std::string_view kBDFAnnotationsLabel = "BDF Annotations";

// The signal's label (trailing blanks removed) is "EDF Annotations".
bool IsAnnotationSignal(const TCustomEDFSignalInfo& signal);
// Signal `signal` (from 0) of `file` holds annotations: labelled "EDF Annotations", or in a
// BDF file also "BDF Annotations". An index outside the signals raises the engine's range error.
bool IsAnnotationSignal(const TCustomEDFFile& file, int signal);

// Zero-based numbers of the file's annotation signals, in header order.
std::vector<int> AnnotationSignals(const TCustomEDFFile& file);

// One annotation: a text that holds from Onset on, for Duration seconds when given.
struct TEDFAnnotation {
  double Onset = 0;                // seconds after the recording's start; may be negative
  std::optional<double> Duration;  // seconds; absent when the file gives none
  std::string Text;                // UTF-8
  int32_t Record = 0;              // the data record that holds it (from 0)
  int Signal = 0;                  // the annotation signal that holds it (from 0)

  bool operator==(const TEDFAnnotation&) const = default;
};

// Bytes of an annotation signal that could not be read and were skipped.
struct TEDFAnnotationProblem {
  int32_t Record = 0;  // the data record (from 0)
  int Signal = 0;      // the annotation signal (from 0)
  int32_t Offset = 0;  // where the skipped bytes begin, counted from the signal's first byte
  std::string Reason;  // what is wrong with them, in plain words
};

// What one data record's bytes of one annotation signal hold.
struct TEDFAnnotationRecord {
  // The record's start in seconds after the recording's start, from its time-keeping
  // annotation (only looked for in the first annotation signal).
  std::optional<double> RecordStart;
  std::vector<TEDFAnnotation> Annotations;      // in the order stored
  std::vector<TEDFAnnotationProblem> Problems;  // in the order found
};

// Parses one data record's bytes of an annotation signal: time-stamped annotation lists
// "+onset[\x15duration]\x14text\x14...\x14" each ended by a 0 byte, the rest of the bytes 0.
// With timeKeeping (the file's first annotation signal), the first list's first text is
// empty and its onset is the record's start; further texts of that list are annotations.
// A list that breaks the format is skipped up to its 0 byte (a text not ended by a 20 byte
// is skipped alone) and reported; broken UTF-8 sequences become U+FFFD and are reported.
// Empty texts are not annotations. Work is linear in the number of bytes.
TEDFAnnotationRecord ParseAnnotationRecord(std::span<const uint8_t> bytes, bool timeKeeping,
                                           int32_t record = 0, int signal = 0);

// A run of data records that follow each other without a gap: record FirstRecord starts
// Start seconds after the recording's start, each later one a record duration after it.
struct TEDFRecordRun {
  int32_t FirstRecord = 0;
  double Start = 0;

  bool operator==(const TEDFRecordRun&) const = default;
};

// How far reading the annotations of a recording came.
enum class TEDFAnnotationsState {
  NotValid,   // the engine is not open on a valid recording: nothing was read
  Cancelled,  // stopped by the caller; what was read so far is kept
  Complete,   // every data record was read
};

// The annotations of a whole recording and where its data records lie in time.
struct TEDFAnnotationList {
  TEDFAnnotationsState State = TEDFAnnotationsState::NotValid;
  bool Discontinuous = false;  // EDF+D or BDF+D: the records may leave gaps between them
  double RecordDuration = 0;   // seconds
  int32_t NrDataRecords = 0;   // records the file holds
  std::vector<int> Signals;    // the annotation signals read, in header order
  // Sorted by onset; annotations of equal onset keep their order in the file.
  std::vector<TEDFAnnotation> Annotations;
  // Ascending FirstRecord, the first one 0: one run for a recording without gaps.
  std::vector<TEDFRecordRun> RecordRuns{TEDFRecordRun{}};
  // The first kMaxProblems problems found; ProblemCount counts all of them.
  static constexpr std::size_t kMaxProblems = 100;
  std::vector<TEDFAnnotationProblem> Problems;
  int64_t ProblemCount = 0;

  // Seconds from the recording's start to the start of data record `record`.
  double RecordStart(int32_t record) const;
  // Seconds from the recording's start to the end of the last data record.
  double End() const;
};

// Reads every annotation signal of the open, valid recording `file` (EDF+ or BDF+; an
// annotation signal's bytes are its samples' bytes, 2 or 3 a sample), one data record after
// the other (only the annotation signals are loaded; the signals' selection is put back
// afterwards). Record starts come from the time-keeping annotations: a continuous recording
// (EDF+C, or plain EDF) keeps its records back to back from the first record's start; a
// discontinuous one (Reserved field "EDF+D" or "BDF+D") starts a new run where a record starts later than the one before
// it ends. A missing time-keeping annotation, or a start before the previous record's end,
// keeps the record back to back and is reported. Without annotation signals nothing is read.
// `progress` (when set) is told the records done and the total after each thousandth; `cancel` (when
// set) is polled once per record. Raises what the engine raises for a file it cannot read.
TEDFAnnotationList ReadAnnotations(
    TEDFFile& file, const std::atomic<bool>* cancel = nullptr,
    const std::function<void(int32_t done, int32_t total)>& progress = {});

}  // namespace korvane
