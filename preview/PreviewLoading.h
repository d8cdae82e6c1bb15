// Reading what the preview draws (the annotations and the envelopes of the shown signals), on a
// thread of its own (a TBackgroundWork job).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SignalEnvelope.h"
#include "SpectralArray.h"
#include "uEDFAnnotations.h"

namespace korvane {

// What a load reads.
struct TPreviewLoadRequest {
  std::string FileName;
  std::vector<int> Signals;  // envelopes to read: zero-based, each once
  bool Annotations = false;  // the annotations and record runs as well
  // Signals (zero-based, each once) whose spectral array of the whole recording, in
  // SpectrumColumns columns, to make in the same read as the envelopes (their envelopes are
  // read too); on the timeline of the annotations this load reads, else of RecordRuns (the
  // runs read before; empty: the records without gaps).
  std::vector<int> Spectra = {};
  int SpectrumColumns = 0;
  std::vector<TEDFRecordRun> RecordRuns = {};
  // The derived channels among Signals and Spectra, by the number they are known by there
  // (one past the file's signals on); read apart, each with its own read.
  std::map<int, TDerivedChannel> Derived = {};
  bool Empty() const { return Signals.empty() && Spectra.empty() && !Annotations; }
};

// What a load hands back.
struct TPreviewLoad {
  std::optional<TEDFAnnotationList> Annotations;  // when asked for and read (maybe not valid)
  // One per signal read (Signals, then those of Spectra not among them); none when cancelled.
  std::vector<TSignalEnvelope> Envelopes;
  std::vector<TSpectralArray> Spectra;  // one per signal of Spectra; none when cancelled
  bool Cancelled = false;
  std::string Error;  // why the recording could not be read; empty when it could
};

// The signals of `shown` whose envelopes are still to be read: inside 0..signalCount-1, not in
// `read`, each once, in the order shown.
std::vector<int> SignalsToRead(const std::vector<int>& shown, int signalCount,
                               const std::map<int, TSignalEnvelope>& read);

// The progress of a load of `passes` passes (annotations, envelopes) in thousandths, pass
// `pass` (zero-based) having done `done` of `total` records.
int LoadPermille(int pass, int passes, int32_t done, int32_t total);

// Opens the recording anew (read-only, lenient, with an engine object of the calling thread's
// own), reads its annotations when asked, then the envelopes and spectral arrays asked for in
// one read (the arrays' FFTs on a thread of their own where the machine has a second core),
// polling `cancel` and telling `progress` the thousandths done. Never raises: an error
// becomes the result's Error.
TPreviewLoad LoadPreview(const TPreviewLoadRequest& request, const std::atomic<bool>& cancel,
                         const std::function<void(int permille)>& progress = {});

// The status line after a load: "12 annotations", with the stretches of a recording with gaps
// and the annotation lists that could not be read.
std::string LoadSummary(const TEDFAnnotationList& annotations);

}  // namespace korvane
