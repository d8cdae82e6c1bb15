// Reading what the preview draws (the annotations and the envelopes of the shown signals), on a
// thread of its own (a TBackgroundWork job).
#include "PreviewLoading.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "PreviewRecording.h"
#include "RecordingFacts.h"
#include "SpectralLoading.h"
#include "uEDF.h"

namespace korvane {

// Keeps each entry of `shown` that lies inside 0..signalCount-1 and has no entry in `read`. A
// linear search of `missing` drops repeats while keeping the order in which signals first appear.
// For example, shown {3, 1, 3, 9} with 5 signals and signal 1 already read gives {3}.
std::vector<int> SignalsToRead(const std::vector<int>& shown, int signalCount,
                               const std::map<int, TSignalEnvelope>& read) {
  std::vector<int> missing;
  for (const int s : shown)
    if (s >= 0 && s < signalCount && !read.count(s) &&
        std::find(missing.begin(), missing.end(), s) == missing.end())
      missing.push_back(s);
  return missing;
}

// Each finished pass counts a full thousand and the current pass adds done*1000/total; the sum is
// then divided by `passes`. For example, pass 1 of 3 at 50 of 200 records gives (1000 + 250) / 3 =
// 416. A total of zero counts the current pass as complete. The 64-bit products keep done*1000
// from overflowing.
int LoadPermille(int pass, int passes, int32_t done, int32_t total) {
  if (passes <= 0) return 1000;
  return static_cast<int>(
      (pass * int64_t{1000} + (total > 0 ? int64_t{done} * 1000 / total : 1000)) / passes);
}

namespace {

// The place of `signal` in `order` (its end when it is not there).
std::size_t PlaceIn(const std::vector<int>& order, int signal) {
  // Because a missing signal gets the size of `order`, signals absent from it sort after every
  // signal that is present.
  return static_cast<std::size_t>(std::find(order.begin(), order.end(), signal) - order.begin());
}

}  // namespace

TPreviewLoad LoadPreview(const TPreviewLoadRequest& request, const std::atomic<bool>& cancel,
                         const std::function<void(int permille)>& progress) {
  TPreviewLoad result;
  // Signals first, then the entries of Spectra not already among them, each once. The envelopes
  // are sorted back into this order at the end.
  std::vector<int> read = request.Signals;
  for (const int s : request.Spectra)
    if (std::find(read.begin(), read.end(), s) == read.end()) read.push_back(s);
  // The file's signals share one read; each derived channel has one of its own.
  std::vector<int> plain;
  std::vector<int> derived;
  for (const int s : read) (request.Derived.count(s) ? derived : plain).push_back(s);
  std::vector<int> plainSpectra;
  for (const int s : request.Spectra)
    if (!request.Derived.count(s)) plainSpectra.push_back(s);
  // One pass for the annotations, one shared pass for all the file's signals, and one pass per
  // derived channel. `pass` is advanced after each, so the permille reported only rises.
  const int passes =
      (request.Annotations ? 1 : 0) + (plain.empty() ? 0 : 1) + static_cast<int>(derived.size());
  int pass = 0;
  // `pass` is captured by reference, so this one callback reports within whichever pass is
  // current.
  const auto recordsDone = [&](int32_t done, int32_t total) {
    if (progress) progress(LoadPermille(pass, passes, done, total));
  };
  try {
    const std::unique_ptr<TEDFFile> opened = OpenValidRecording(request.FileName);
    TEDFFile& file = *opened;
    if (request.Annotations) {
      result.Annotations = ReadAnnotations(file, &cancel, recordsDone);
      // A cancelled annotation read skips every envelope read below.
      result.Cancelled = result.Annotations->State == TEDFAnnotationsState::Cancelled;
      ++pass;
    }
    if (!read.empty() && !result.Cancelled) {
      TEnvelopeOptions options;
      options.Cancel = &cancel;
      options.Progress = recordsDone;
      // Annotations that are not valid fall back to the request's RecordRuns for the timeline.
      const TEDFAnnotationList* annotations =
          result.Annotations && result.Annotations->State != TEDFAnnotationsState::NotValid
              ? &*result.Annotations
              : nullptr;
      const TPreviewRecording recording = TPreviewRecording::FromFile(file);
      const TRecordClock timeline =
          RecordClockOf(annotations ? annotations->RecordRuns : request.RecordRuns,
                        recording.RecordDuration, recording.NrDataRecords);
      if (!plain.empty()) {
        std::optional<TSpectralPass> spectra;
        // The spectral pass rides on the same read as the envelopes and exists only when some
        // signal of the file wants an array.
        if (!plainSpectra.empty()) {
          spectra.emplace(file, plain, plainSpectra, timeline, request.SpectrumColumns, cancel,
                          TSpectralPass::DefaultThreads());
          options.Samples = &*spectra;
        }
        TEnvelopeResult envelopes = ComputeEnvelopes(file, plain, options);
        // `options` outlives `spectra` and is reused for the derived channels below, so the
        // pointer into `spectra` is cleared before `spectra` is destroyed.
        options.Samples = nullptr;
        result.Cancelled = envelopes.Cancelled;
        result.Envelopes = std::move(envelopes.Envelopes);
        if (spectra && !result.Cancelled) result.Spectra = spectra->Finish();
        ++pass;
      }
      for (const int s : derived) {
        if (result.Cancelled) break;
        const TDerivedChannel& channel = request.Derived.at(s);
        // The whole recording's array is made from the values the envelope's read hands over.
        std::unique_ptr<TSpectralArrayBuilder> builder;
        // A derived channel gets an array builder only when it is among the requested Spectra.
        if (PlaceIn(request.Spectra, s) < request.Spectra.size()) {
          const double fs = SamplingFrequency(file, channel.Signal);
          const int64_t samples = SampleCount(file, channel.Signal);
          // The column count is clamped to 0..kMaxSpectralColumns before it sizes the grid.
          const int columns = std::clamp(request.SpectrumColumns, 0, kMaxSpectralColumns);
          builder = std::make_unique<TSpectralArrayBuilder>(
              s, fs, samples, TPhysicalScale{.Gain = 1, .Offset = 0, .Calibrated = true}, timeline,
              SpectralGridOf(timeline, fs, samples, timeline.End() - timeline.Begin(), columns), 0,
              columns);
        }
        TEnvelopeResult envelope = ComputeDerivedEnvelope(
            file, s, channel, options, [&](int64_t first, std::span<const double> values) {
              if (builder) builder->Add(first, values);
            });
        result.Cancelled = envelope.Cancelled;
        if (result.Cancelled) break;
        // Only the first envelope of the derived read is kept, under the channel's number `s`.
        result.Envelopes.push_back(std::move(envelope.Envelopes.front()));
        if (builder) result.Spectra.push_back(builder->Finish());
        ++pass;
      }
      // Partial envelopes and arrays are dropped so that a cancelled load hands back none.
      if (result.Cancelled) {
        result.Envelopes.clear();
        result.Spectra.clear();
      }
      // In the order asked for.
      std::stable_sort(result.Envelopes.begin(), result.Envelopes.end(),
                       [&](const TSignalEnvelope& a, const TSignalEnvelope& b) {
                         return PlaceIn(read, a.Signal) < PlaceIn(read, b.Signal);
                       });
      std::stable_sort(result.Spectra.begin(), result.Spectra.end(),
                       [&](const TSpectralArray& a, const TSpectralArray& b) {
                         return PlaceIn(request.Spectra, a.Signal) <
                                PlaceIn(request.Spectra, b.Signal);
                       });
    }
  } catch (const std::exception& e) {
    // Annotations read before the throw stay in the result beside the Error.
    result.Error = e.what();
  } catch (...) {
    result.Error = "The recording could not be read";
  }
  return result;
}

// Gives text such as "12 annotations, 3 stretches with gaps between them, 1 annotation list could
// not be read". The two later parts appear only when there is more than one run or any problem.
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
