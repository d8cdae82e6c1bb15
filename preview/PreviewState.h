// What the signal preview shows and decides, without a window: its recording, signals,
// envelopes and annotations, the stretch in view, the selection and the cursor, the trace mode,
// the upper frequency and fixed colours, the spectral arrays kept, and every stretch and request
// the window asks of them (what Play plays, what Export events covers, whose spectrum is shown,
// what a load reads, which column batches a view lacks, whether a picture holds, where gaps are drawn).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EnvelopeColumns.h"
#include "EventFrames.h"
#include "ListeningBand.h"
#include "PreviewLoading.h"
#include "PreviewRecording.h"
#include "PreviewViewport.h"
#include "RecordClock.h"
#include "SignalEnvelope.h"
#include "SpectralArray.h"
#include "SpectralLoading.h"
#include "SpectralPicture.h"
#include "TimeWindow.h"
#include "uEDFAnnotations.h"

namespace korvane {

// How each shown signal is drawn: its waveform, its spectral array, or both, the waveform
// above the array.
enum class TTraceMode { Waveform, Spectrum, Both };

// The replay settings the sound is made with: a frequency f of a signal sampled at fs sounds
// at f x ReplayRate x SubSample / fs.
struct TSoundRate {
  double ReplayRate = 0;
  int32_t SubSample = 0;

  bool Known() const { return ReplayRate > 0 && SubSample > 0; }
};

// What an array in view still waits for: its signal, the grid of the view and the column batches of it
// that the arrays kept do not hold.
struct TSpectralNeed {
  int Signal = 0;
  TSpectralGrid Grid;
  std::vector<int64_t> Batches;
};

// The column batches `request` computes include every column batch `needs` asks for.
bool Covers(const std::vector<TSpectralNeed>& request, const std::vector<TSpectralNeed>& needs);

// Pixel columns from Left to Right, both included.
struct TColumnSpan {
  int Left = 0;
  int Right = 0;

  bool operator==(const TColumnSpan&) const = default;
};

// A spectral array's picture as last drawn, and what it was drawn for.
struct TArrayPicture {
  TShownPicture Shown;      // its pixels and the view, band and upper frequency they show
  TPowerRange Range;        // the colour range it was drawn with
  bool FixedRange = false;  // Range was fixed, not taken from the view
  uint64_t Arrivals = 0;    // the arrivals of arrays it has seen
};

// A sound as Play plays it: 16-bit samples, stereo interleaved with channel 1 first.
struct TPlaybackSound {
  int32_t SampleRate = 0;
  int32_t Channels = 1;
  std::vector<int16_t> Samples;
  bool OnClock = false;  // the gaps inside it written as silence: it runs on the clock

  // Whole frames (a stereo sound's last lone sample is none).
  int64_t Frames() const {
    return Channels > 0 ? static_cast<int64_t>(Samples.size()) / Channels : 0;
  }
};

// The stretch of a recording a sound was made of, and the sound's length.
struct TPlayedStretch {
  TTimeWindow Window;    // recorded seconds, both given
  int64_t Frames = 0;    // of the sound
  bool OnClock = false;  // the sound holds the gaps inside the window as silence
};

// A channel of the main window as the preview shows it: a signal (zero-based), or with a
// Reference (zero-based signals) the derived channel of that signal less their mean, named
// Label (in UTF-8, as ChannelLabel names it).
struct TPreviewChannel {
  int Signal = 0;
  std::vector<int32_t> Reference = {};
  std::string Label = {};
};

// What the preview shows of one recording. Used on one thread (the window's).
class TPreviewState {
public:
  TPreviewState();

  // ---- The recording and its signals ----
  // A new recording: its signals `signalNumbers` (zero-based), no envelope, annotation,
  // selection, cursor, array or fixed colour kept, the whole of it in view on the records
  // without gaps (until its annotations are read).
  void SetRecording(TPreviewRecording recording, std::vector<int> signalNumbers);
  const TPreviewRecording& Recording() const { return m_Recording; }
  // Other signals of the same recording, top to bottom; envelopes and arrays read are kept,
  // the pictures of signals no longer shown go.
  void SetSignals(std::vector<int> signalNumbers);
  const std::vector<int>& Signals() const { return m_Signals; }
  // The signal numbers `channels` are shown by: a signal's own, and for a derived channel one
  // past the file's signals, added to the recording's signals the first time and kept for the
  // recording, so that its envelope and arrays are read once like a signal's.
  std::vector<int> ChannelSignals(const std::vector<TPreviewChannel>& channels);
  int TraceCount() const { return static_cast<int>(m_Signals.size()); }
  // The signal of trace `trace` (top to bottom); -1 outside the traces.
  int SignalOf(int trace) const;
  // The shown signals inside the recording, each once, in the order shown.
  std::vector<int> DistinctSignals() const;
  // Samples per second of signal `signal`, and its samples; 0 outside the recording.
  double SampleFrequency(int signal) const;
  int64_t SampleCount(int signal) const;
  // The fastest sampling frequency of the shown signals (0: none), and the highest frequency
  // their arrays can show (half of it).
  double FastestSampleFrequency() const;
  double HighestFrequency() const { return FastestSampleFrequency() / 2; }

  // ---- What loads bring ----
  // The annotations and record runs read (`complete`: the reading was not cancelled): the
  // timeline becomes theirs, and the arrays made on the timeline before go.
  void SetAnnotations(TEDFAnnotationList annotations, bool complete);
  const TEDFAnnotationList& Annotations() const { return m_Annotations; }
  bool AnnotationsRead() const { return m_AnnotationsRead; }
  void AddEnvelope(TSignalEnvelope envelope);
  // The envelope of trace `trace`; nullptr when not (yet) read.
  const TSignalEnvelope* TraceEnvelope(int trace) const;
  // What a load reads for the signals shown, the whole recording's arrays in `columns`
  // columns among it when arrays are shown and any of them lacks column batches; nullopt when every
  // envelope and the annotations are read.
  std::optional<TPreviewLoadRequest> LoadRequest(int columns) const;

  // ---- The stretch in view, the selection and the cursor ----
  TPreviewViewport& Viewport() { return m_Viewport; }
  const TPreviewViewport& Viewport() const { return m_Viewport; }
  const TRecordClock& Timeline() const { return m_Viewport.Timeline(); }
  // The selection in clock seconds, begin before end.
  const std::optional<std::pair<double, double>>& Selection() const { return m_Selection; }
  void SetSelection(std::optional<std::pair<double, double>> selection);
  // The selection dragged between clock times `a` and `b` (either order), held to the
  // recording.
  void DragSelection(double a, double b);
  // The drag ended: a selection of no length is dropped.
  void EndSelection();
  // A click at clock time `clock`: the cursor there, held to the recording, and no selection.
  // Returns whether there was a selection.
  bool Click(double clock);
  const std::optional<double>& Cursor() const { return m_Cursor; }
  // The selection as a time window in recorded seconds, milliseconds exact; nullopt without a
  // selection or for one holding no recorded time.
  std::optional<TTimeWindow> SelectionWindow() const;
  // Selects the stretch of a time window (recorded seconds; no length: to the end); all of
  // the recording selects nothing.
  void SelectTimeWindow(const TTimeWindow& window);
  // What Play plays: the selection, else from the cursor (when in view, else the view's
  // start) to the end of the view; nullopt when that holds no recorded time.
  std::optional<TTimeWindow> PlayWindow() const;
  // The clock time heard at frame `frame` of a sound of `played` (its frames spread over the
  // window's recorded seconds, or with its gaps as silence over the window's clock time);
  // nullopt for a sound of no frames.
  std::optional<double> PlayClock(const TPlayedStretch& played, int64_t frame) const;
  // The annotations whose onset lies in the selection (its end included), or without one in
  // the whole recording, and those left out for lying outside it.
  TChosenEvents EventsToExport() const;
  // The stretch whose spectrum is shown: the selection, else the stretch in view; `selected`
  // tells which.
  TTimeWindow SpectrumTimeWindow(bool& selected) const;
  // The spectrum of that stretch for each distinct shown signal. Raises ETimeWindow when the
  // stretch does not fit a signal.
  std::vector<TStretchSpectrumRequest> StretchSpectrumRequests(const TTimeWindow& window) const;

  // ---- Drawing ----
  // Each trace spans its band with the samples of the stretch in view (on), or keeps the
  // scale of the whole recording (off).
  bool ScaleToView() const { return m_ScaleToView; }
  void SetScaleToView(bool on) { m_ScaleToView = on; }
  // The `width` envelope columns of trace `trace` in view, and the scale it is drawn with.
  std::vector<TEnvelopeColumn> TraceColumns(int trace, int width) const;
  TTraceScale TraceScale(int trace, const std::vector<TEnvelopeColumn>& columns) const;
  // The stretches of the plot where the recording has no records, before, between and after
  // its spans, as pixel columns.
  std::vector<TColumnSpan> GapColumns() const;
  // The bar drawn under each span in view: at least two columns, inside the plot.
  std::vector<TColumnSpan> SpanColumns() const;
  // The selection's columns, held to one column outside the plot on each side (Right may lie
  // left of Left when it lies outside the plot).
  std::optional<TColumnSpan> SelectionColumns() const;

  // ---- Spectral arrays ----
  TTraceMode TraceMode() const { return m_Mode; }
  void SetTraceMode(TTraceMode mode) { m_Mode = mode; }
  bool ShowsSpectra() const { return m_Mode != TTraceMode::Waveform; }
  // The upper frequency chosen (0: half of each signal's sampling frequency), and the one of
  // trace `trace` (never above half its sampling frequency).
  void SetUpperFrequency(double frequency);
  double UpperFrequency(int trace) const;
  // The upper frequencies a person can choose for the signals shown.
  std::vector<double> UpperFrequencyChoices() const;
  // Fixed colours: each array keeps the colour range it was last drawn with; else the range
  // follows the stretch in view.
  void SetColoursFixed(bool fixed);
  // The colour range trace `trace`'s array was last drawn with.
  std::optional<TPowerRange> ColourRange(int trace) const;
  TSpectralCache& Spectra() { return m_Spectra; }
  // New arrays were kept: every picture is made again.
  void SpectraArrived() { ++m_Arrivals; }
  // The grid of trace `trace`'s array at the current zoom, and of the whole recording's array
  // of signal `signal`.
  TSpectralGrid GridOf(int trace) const;
  TSpectralGrid WholeGrid(int signal) const;
  // What the arrays in view lack, each signal once.
  std::vector<TSpectralNeed> SpectraNeeded() const;
  // The computations of `needs`, on the record runs read.
  std::vector<TSpectralBatchesRequest> BatchRequests(const std::vector<TSpectralNeed>& needs) const;
  // The view of trace `trace`'s array `width` columns wide (marks the arrays used).
  TSpectralView ArrayView(int trace, int width);
  // The picture of trace `trace`'s array for a band of width x height: the one drawn before
  // while it still shows the same (view, band, upper frequency, colour range, arrays), else made
  // anew, its colour range fixed or from the powers in view (kept from the picture before
  // while nothing is computed yet), its pending columns from the picture before. nullptr for a
  // band of no size or a signal without a sampling frequency. Lives until the next call for
  // the same signal or the next change of the signals.
  const TArrayPicture* ArrayPicture(int trace, int width, int height);

  // ---- The band for listening ----
  // The band marked or chosen in the main window (none: the sound is not band-limited); kept
  // for every recording. A band's order and zero-phase stay for the bands marked after it.
  const std::optional<TListeningBand>& Band() const { return m_Band; }
  void SetBand(std::optional<TListeningBand> band);
  // The band a drag from pixel row `fromY` to `toY` marks on trace `trace`'s array `height`
  // rows high (BandOfRows at its upper frequency and sampling frequency); nullopt for a drag of
  // no width or outside the traces.
  std::optional<TListeningBand> ArrayBand(int trace, int fromY, int toY, int height) const;
  // The band a drag between the frequencies `a` and `b` marks on the spectrum, `resolution` Hz
  // a pixel (BandBetween at the fastest shown sampling frequency).
  std::optional<TListeningBand> SpectrumBand(double a, double b, double resolution) const;
  // The rows of trace `trace`'s array `height` rows high the band covers.
  std::vector<TRowRange> BandRows(int trace, int height) const;
  // The band in words for trace `trace`'s signal, with where the sound has it when `rate` is
  // known ("band 8–12 Hz, heard at 1600–2400 Hz"); empty without a band.
  std::string BandTip(int trace, const TSoundRate& rate) const;

private:
  void ResetTimeline();

  TPreviewRecording m_Recording;
  std::vector<int> m_Signals;
  std::map<int, TSignalEnvelope> m_Envelopes;  // by signal, read once per file
  TEDFAnnotationList m_Annotations;
  bool m_AnnotationsRead = false;

  TPreviewViewport m_Viewport;
  std::optional<std::pair<double, double>> m_Selection;
  std::optional<double> m_Cursor;
  bool m_ScaleToView = true;

  TTraceMode m_Mode = TTraceMode::Waveform;
  double m_Upper = 0;
  TSpectralCache m_Spectra;
  uint64_t m_Arrivals = 0;                   // how often new arrays came
  std::map<int, TPowerRange> m_FixedRanges;  // by signal
  std::map<int, TArrayPicture> m_Pictures;   // by signal

  std::optional<TListeningBand> m_Band;
  TListeningBand m_BandSettings;  // the order and zero-phase of the bands marked
};

}  // namespace korvane
