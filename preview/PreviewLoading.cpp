// Reading what the preview draws (the annotations and the envelopes of the shown signals), on a
// thread of its own (a TBackgroundWork job).
#include "PreviewLoading.h"

#include <algorithm>
#include <stdexcept>

#include "PreviewRecording.h"
#include "RecordingFacts.h"
#include "SpectralLoading.h"
#include "uEDF.h"

namespace korvane {

std::vector<int> SignalsToRead(const std::vector<int>& shown, int signalCount,
                               const std::map<int, TSignalEnvelope>& read) {
  std::vector<int> missing;
  for (const int s : shown)
    if (s >= 0 && s < signalCount && !read.count(s) &&
        std::find(missing.begin(), missing.end(), s) == missing.end())
      missing.push_back(s);
  return missing;
}

int LoadPermille(int pass, int passes, int32_t done, int32_t total) {
  if (passes <= 0) return 1000;
  return static_cast<int>(
      (pass * int64_t{1000} + (total > 0 ? int64_t{done} * 1000 / total : 1000)) / passes);
}

TPreviewLoad LoadPreview(const TPreviewLoadRequest& request, const std::atomic<bool>& cancel,
                         const std::function<void(int permille)>& progress) {
  TPreviewLoad result;
  std::vector<int> read = request.Signals;
  for (const int s : request.Spectra)
    if (std::find(read.begin(), read.end(), s) == read.end()) read.push_back(s);
  const int passes = (request.Annotations ? 1 : 0) + (read.empty() ? 0 : 1);
  int pass = 0;
  const auto recordsDone = [&](int32_t done, int32_t total) {
    if (progress) progress(LoadPermille(pass, passes, done, total));
  };
  try {
    const std::unique_ptr<TEDFFile> opened = OpenValidRecording(request.FileName);
    TEDFFile& file = *opened;
    if (request.Annotations) {
      result.Annotations = ReadAnnotations(file, &cancel, recordsDone);
      result.Cancelled = result.Annotations->State == TEDFAnnotationsState::Cancelled;
      ++pass;
    }
    if (!read.empty() && !result.Cancelled) {
      TEnvelopeOptions options;
      options.Cancel = &cancel;
      options.Progress = recordsDone;
      std::optional<TSpectralPass> spectra;
      if (!request.Spectra.empty()) {
        const TEDFAnnotationList* annotations =
            result.Annotations && result.Annotations->State != TEDFAnnotationsState::NotValid
                ? &*result.Annotations
                : nullptr;
        const TPreviewRecording recording = TPreviewRecording::FromFile(file);
        const TRecordClock timeline =
            RecordClockOf(annotations ? annotations->RecordRuns : request.RecordRuns,
                          recording.RecordDuration, recording.NrDataRecords);
        spectra.emplace(file, read, request.Spectra, timeline, request.SpectrumColumns, cancel,
                        TSpectralPass::DefaultThreads());
        options.Samples = &*spectra;
      }
      TEnvelopeResult envelopes = ComputeEnvelopes(file, read, options);
      result.Cancelled = envelopes.Cancelled;
      result.Envelopes = std::move(envelopes.Envelopes);
      if (spectra && !result.Cancelled) result.Spectra = spectra->Finish();
    }
  } catch (const std::exception& e) {
    result.Error = e.what();
  } catch (...) {
    result.Error = "The recording could not be read";
  }
  return result;
}

std::string LoadSummary(const TEDFAnnotationList& annotations) {
  const auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
  };
  std::string text = count(annotations.Annotations.size(), " annotation", " annotations");
  if (annotations.RecordRuns.size() > 1)
    text +=
        ", " + std::to_string(annotations.RecordRuns.size()) + " stretches with gaps between them";
  if (annotations.ProblemCount > 0)
    text +=
        ", " + count(static_cast<std::size_t>(annotations.ProblemCount),
                     " annotation list could not be read", " annotation lists could not be read");
  return text;
}

}  // namespace korvane
