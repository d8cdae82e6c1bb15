// What the signal preview shows and decides, without a window.
#include "PreviewState.h"

#include <algorithm>

namespace korvane {

namespace {

// The timeline of a recording whose record runs are not known yet: its records without gaps.
TRecordClock TimelineWithoutGaps(const TPreviewRecording& recording) {
  // A single default run stands for the records laid end to end without gaps, until the
  // annotations give the real runs.
  return TRecordClock({TEDFRecordRun{}}, recording.RecordDuration, recording.NrDataRecords);
}

}  // namespace

// Each need must be matched by a single request entry with the same signal, the same grid and
// every one of its batches. Batches split over two entries of the same signal do not count. An
// empty `needs` is always covered.
bool Covers(const std::vector<TSpectralNeed>& request, const std::vector<TSpectralNeed>& needs) {
  return std::all_of(needs.begin(), needs.end(), [&](const TSpectralNeed& need) {
    return std::any_of(request.begin(), request.end(), [&](const TSpectralNeed& r) {
      return r.Signal == need.Signal && r.Grid.SameAs(need.Grid) &&
             std::all_of(need.Batches.begin(), need.Batches.end(), [&](int64_t batch) {
               return std::find(r.Batches.begin(), r.Batches.end(), batch) != r.Batches.end();
             });
    });
  });
}

// The default recording has no records, so the viewport starts on an empty timeline.
TPreviewState::TPreviewState() { m_Viewport.Reset(TimelineWithoutGaps(m_Recording)); }

// ---- The recording and its signals -------------------------------------------------------

void TPreviewState::SetRecording(TPreviewRecording recording, std::vector<int> signalNumbers) {
  // Everything tied to the old file is reset before SetSignals. SetSignals then gives the viewport
  // the fastest rate of the new signals.
  m_Recording = std::move(recording);
  m_Envelopes.clear();
  m_Annotations = {};
  m_AnnotationsRead = false;
  m_Selection.reset();
  m_Cursor.reset();
  m_Spectra.Clear();
  m_FixedRanges.clear();
  m_Pictures.clear();
  m_Signals.clear();
  m_Viewport.SetFastestSampleFrequency(0);
  m_Viewport.Reset(TimelineWithoutGaps(m_Recording));
  SetSignals(std::move(signalNumbers));
}

void TPreviewState::SetSignals(std::vector<int> signalNumbers) {
  m_Signals = std::move(signalNumbers);
  // Only pictures of signals no longer shown are dropped; envelopes and arrays stay, so showing a
  // signal again needs no reread.
  std::erase_if(m_Pictures, [this](const auto& picture) {
    return std::find(m_Signals.begin(), m_Signals.end(), picture.first) == m_Signals.end();
  });
  m_Viewport.SetFastestSampleFrequency(FastestSampleFrequency());
}

// A channel with a reference reuses the derived entry with the same signal and reference, else
// appends one. The returned numbers are always indices into m_Recording.Signals, and repeated
// calls do not grow the list. A reused entry keeps its first Label.
std::vector<int> TPreviewState::ChannelSignals(const std::vector<TPreviewChannel>& channels) {
  std::vector<int> signalNumbers;
  for (const TPreviewChannel& channel : channels) {
    if (channel.Reference.empty()) {
      signalNumbers.push_back(channel.Signal);
      continue;
    }
    const auto same = [&](const TPreviewRecording::TSignal& shown) {
      return shown.Derived && shown.Derived->Signal == channel.Signal &&
             shown.Derived->Reference == channel.Reference;
    };
    std::vector<TPreviewRecording::TSignal>& signals = m_Recording.Signals;
    auto found = std::find_if(signals.begin(), signals.end(), same);
    if (found == signals.end()) {
      // An out-of-range number is passed through. SignalsToRead drops it and SampleFrequency gives
      // it 0.
      if (channel.Signal < 0 || channel.Signal >= static_cast<int>(signals.size())) {
        signalNumbers.push_back(channel.Signal);  // outside the recording: not shown
        continue;
      }
      // A derived channel has its signal's rate (its reference's signals share it).
      TPreviewRecording::TSignal derived = signals[static_cast<std::size_t>(channel.Signal)];
      derived.Label = channel.Label;
      derived.Derived = TDerivedChannel{channel.Signal, channel.Reference};
      signals.push_back(std::move(derived));
      // push_back may reallocate, so `found` is taken afresh from the new end.
      found = signals.end() - 1;
    }
    signalNumbers.push_back(static_cast<int>(found - signals.begin()));
  }
  return signalNumbers;
}

int TPreviewState::SignalOf(int trace) const {
  // Gives -1 outside the traces, which matches no envelope and has a sampling frequency of 0.
  return trace >= 0 && trace < TraceCount() ? m_Signals[static_cast<std::size_t>(trace)] : -1;
}

std::vector<int> TPreviewState::DistinctSignals() const {
  // With an empty map nothing counts as read, so the result is the in-range signals of the traces,
  // each once, in trace order.
  return SignalsToRead(m_Signals, static_cast<int>(m_Recording.Signals.size()), {});
}

// The one place the preview takes a signal's sampling frequency and sample count from.
double TPreviewState::SampleFrequency(int signal) const {
  return m_Recording.SampleFrequency(signal);
}

int64_t TPreviewState::SampleCount(int signal) const {
  if (signal < 0 || signal >= static_cast<int>(m_Recording.Signals.size())) return 0;
  // A negative record count counts as none. Widening before the product keeps, for example, 10000
  // samples times 500000 records from overflowing 32 bits.
  return int64_t{m_Recording.Signals[static_cast<std::size_t>(signal)].SamplesPerRecord} *
         std::max(m_Recording.NrDataRecords, 0);
}

double TPreviewState::FastestSampleFrequency() const {
  double fastest = 0;
  // Out-of-range signals add 0, so no signals gives 0.
  for (const int s : m_Signals) fastest = std::max(fastest, SampleFrequency(s));
  return fastest;
}

// ---- What loads bring --------------------------------------------------------------------

void TPreviewState::SetAnnotations(TEDFAnnotationList annotations, bool complete) {
  m_Annotations = std::move(annotations);
  // An incomplete read leaves m_AnnotationsRead false, so LoadRequest asks for the annotations
  // again.
  m_AnnotationsRead = complete;
  // Arrays made on the clock before the record runs were known are of another timeline.
  m_Spectra.Clear();
  // The viewport moves onto the timeline of the runs just read.
  m_Viewport.SetTimeline(
      TRecordClock(m_Annotations.RecordRuns, m_Recording.RecordDuration, m_Recording.NrDataRecords));
}

void TPreviewState::AddEnvelope(TSignalEnvelope envelope) {
  const int signal = envelope.Signal;
  // A later envelope of the same signal replaces the earlier one.
  m_Envelopes[signal] = std::move(envelope);
}

const TSignalEnvelope* TPreviewState::TraceEnvelope(int trace) const {
  const auto it = m_Envelopes.find(SignalOf(trace));
  return it != m_Envelopes.end() ? &it->second : nullptr;
}

std::optional<TPreviewLoadRequest> TPreviewState::LoadRequest(int columns) const {
  TPreviewLoadRequest request{
      m_Recording.FileName,
      SignalsToRead(m_Signals, static_cast<int>(m_Recording.Signals.size()), m_Envelopes),
      !m_AnnotationsRead};
  // Emptiness is judged before the spectra are added, so spectra alone never start a load.
  if (request.Empty()) return std::nullopt;
  const auto noteDerived = [&](int s) {
    if (const std::optional<TDerivedChannel> derived = m_Recording.DerivedOf(s))
      request.Derived.emplace(s, *derived);
  };
  // A read of the recording makes the arrays of the whole recording it lacks on the way; other
  // zooms come a column batch at a time.
  if (ShowsSpectra()) {
    // A signal is asked for when any batch of its whole-recording grid is still missing.
    for (const int s : DistinctSignals())
      if (!m_Spectra.MissingBatches(s, WholeGrid(s), Timeline().Begin(), columns).empty())
        request.Spectra.push_back(s);
    request.SpectrumColumns = columns;
    // Until the annotations are read, RecordRuns stays empty and the load uses the runs it reads
    // itself.
    if (m_AnnotationsRead) request.RecordRuns = m_Annotations.RecordRuns;
  }
  for (const int s : request.Signals) noteDerived(s);
  for (const int s : request.Spectra) noteDerived(s);
  return request;
}

// ---- The stretch in view, the selection and the cursor ------------------------------------

void TPreviewState::SetSelection(std::optional<std::pair<double, double>> selection) {
  m_Selection = selection;
}

void TPreviewState::DragSelection(double a, double b) { m_Selection = m_Viewport.Selection(a, b); }

void TPreviewState::EndSelection() {
  // A drag that ends where it began, or runs backwards, leaves no selection.
  if (m_Selection && m_Selection->second <= m_Selection->first) m_Selection.reset();
}

bool TPreviewState::Click(double clock) {
  m_Cursor = m_Viewport.Clamp(clock);
  // Returns true only when a selection existed and has now been cleared.
  return std::exchange(m_Selection, std::nullopt).has_value();
}

std::optional<TTimeWindow> TPreviewState::SelectionWindow() const {
  if (!m_Selection) return std::nullopt;
  const TTimeWindow window = WindowBetween(Timeline().RecordedAt(m_Selection->first),
                                           Timeline().RecordedAt(m_Selection->second));
  // A window of unknown or non-positive length gives no selection.
  if (!(window.Length.value_or(0) > 0)) return std::nullopt;
  return window;
}

void TPreviewState::SelectTimeWindow(const TTimeWindow& window) {
  if (window.All()) {
    m_Selection.reset();
    return;
  }
  const double start = window.Start.value_or(0);
  // Without a length the selection reaches the end of the recorded time.
  const double end = window.Length ? start + *window.Length : Timeline().RecordedLength();
  m_Selection = std::pair(Timeline().ClockOf(start), Timeline().ClockOf(end));
}

std::optional<TTimeWindow> TPreviewState::PlayWindow() const {
  std::optional<TTimeWindow> window = SelectionWindow();
  if (!window) {
    // From the cursor (or the start of the shown stretch) to the end of the shown stretch.
    const double viewEnd = m_Viewport.End();
    double from = m_Viewport.Start();
    // The cursor is used only while it lies inside the shown stretch.
    if (m_Cursor && *m_Cursor >= from && *m_Cursor < viewEnd) from = *m_Cursor;
    window = WindowBetween(Timeline().RecordedAt(from), Timeline().RecordedAt(viewEnd));
  }
  if (!(window->Length.value_or(0) > 0)) return std::nullopt;
  return window;
}

std::optional<double> TPreviewState::PlayClock(const TPlayedStretch& played, int64_t frame) const {
  // `share` is the played fraction. For example, frame 250 of 1000 frames over a window starting
  // at 10 with length 20 gives ClockOf(15). With OnClock the fraction is laid linearly between the
  // clock times of the two ends instead.
  if (played.Frames <= 0) return std::nullopt;
  const double share = static_cast<double>(frame) / static_cast<double>(played.Frames);
  const double start = played.Window.Start.value_or(0);
  const double length = played.Window.Length.value_or(0);
  if (played.OnClock) {
    const double from = Timeline().ClockOf(start);
    return from + share * (Timeline().ClockOf(start + length) - from);
  }
  return Timeline().ClockOf(start + share * length);
}

TChosenEvents TPreviewState::EventsToExport() const {
  // The events whose onset lies in the selection (on the recorded seconds it counts), or in
  // the whole recording.
  const std::optional<TTimeWindow> selection = SelectionWindow();
  const double whole = Timeline().RecordedLength();
  const double from = selection ? selection->Start.value_or(0) : 0;
  // A selection without a length reaches from its start over a whole recording's length.
  const double to = selection ? from + selection->Length.value_or(whole) : whole;
  return EventsInStretch(m_Annotations.Annotations, Timeline(), from, to);
}

TTimeWindow TPreviewState::SpectrumTimeWindow(bool& selected) const {
  const std::optional<TTimeWindow> selection = SelectionWindow();
  // `selected` tells the caller whether the window came from the selection or from the shown
  // stretch.
  selected = selection.has_value();
  if (selection) return *selection;
  return WindowBetween(Timeline().RecordedAt(m_Viewport.Start()),
                       Timeline().RecordedAt(m_Viewport.End()));
}

std::vector<TStretchSpectrumRequest> TPreviewState::StretchSpectrumRequests(
    const TTimeWindow& window) const {
  std::vector<TStretchSpectrumRequest> requests;
  // One request per distinct signal, with the window turned into that signal's sample span. A
  // derived channel carries its channel along.
  for (const int s : DistinctSignals())
    requests.push_back(
        {m_Recording.FileName, s,
         SampleSpanOf(window, m_Recording.Signals[static_cast<std::size_t>(s)].SamplesPerRecord,
                      m_Recording.RecordDuration, m_Recording.NrDataRecords),
         0, m_Recording.DerivedOf(s)});
  return requests;
}

// ---- Drawing -----------------------------------------------------------------------------

std::vector<TEnvelopeColumn> TPreviewState::TraceColumns(int trace, int width) const {
  const TSignalEnvelope* envelope = TraceEnvelope(trace);
  if (!envelope) return {};
  return EnvelopeColumns(*envelope, Timeline(), SampleFrequency(SignalOf(trace)),
                         m_Viewport.Start(), m_Viewport.Length(), width);
}

TTraceScale TPreviewState::TraceScale(int trace,
                                      const std::vector<TEnvelopeColumn>& columns) const {
  const TSignalEnvelope* envelope = TraceEnvelope(trace);
  if (!envelope) return {};
  // The scale over the whole envelope is the base; with m_ScaleToView, ViewScale derives the scale
  // from the shown columns and this base.
  const TTraceScale whole = RangeScale(envelope->Range(0, envelope->SampleCount));
  return m_ScaleToView ? ViewScale(columns, whole) : whole;
}

std::vector<TColumnSpan> TPreviewState::GapColumns() const {
  std::vector<TColumnSpan> gaps;
  // Walks the spans from the view's start; clock time not covered before a span begins is a gap.
  // For example, in a view of 0..100 with spans 0..40 and 60..100, the gap runs from XOf(40) to
  // XOf(60)-1. `covered` never moves back.
  double covered = m_Viewport.Start();
  for (const TRecordClock::TSpan& span : Timeline().Spans()) {
    if (span.ClockStart > covered)
      gaps.push_back({m_Viewport.XOf(covered), m_Viewport.XOf(span.ClockStart) - 1});
    covered = std::max(covered, span.ClockStart + span.Length);
  }
  // Time after the last span up to the view's end is a gap reaching the plot's right edge.
  if (covered < m_Viewport.End()) gaps.push_back({m_Viewport.XOf(covered), m_Viewport.PlotRight()});
  return gaps;
}

std::vector<TColumnSpan> TPreviewState::SpanColumns() const {
  std::vector<TColumnSpan> bars;
  const int plotLeft = m_Viewport.PlotLeft(), plotRight = m_Viewport.PlotRight();
  for (const TRecordClock::TSpan& span : Timeline().Spans()) {
    if (span.ClockStart > m_Viewport.End() || span.ClockStart + span.Length < m_Viewport.Start())
      continue;
    // Clamping keeps every bar at least two columns wide and within one column past the plot on
    // each side, so a short run stays visible.
    const int left = std::clamp(m_Viewport.XOf(span.ClockStart), plotLeft, plotRight - 1);
    const int right =
        std::clamp(m_Viewport.XOf(span.ClockStart + span.Length), left + 2, plotRight + 1);
    bars.push_back({left, right});
  }
  return bars;
}

std::optional<TColumnSpan> TPreviewState::SelectionColumns() const {
  if (!m_Selection) return std::nullopt;
  // Ends outside the view are clipped to one column past the plot's edges.
  return TColumnSpan{std::max(m_Viewport.XOf(m_Selection->first), m_Viewport.PlotLeft() - 1),
                     std::min(m_Viewport.XOf(m_Selection->second), m_Viewport.PlotRight() + 1)};
}

// ---- Spectral arrays ---------------------------------------------------------------------

void TPreviewState::SetUpperFrequency(double frequency) { m_Upper = frequency > 0 ? frequency : 0; }

double TPreviewState::UpperFrequency(int trace) const {
  const double half = SampleFrequency(SignalOf(trace)) / 2;
  // An m_Upper of 0 means half the sampling rate; any other value is capped at that half. For
  // example, a 256 Hz signal with m_Upper 200 gives 128.
  return m_Upper > 0 ? std::min(m_Upper, half) : half;
}

std::vector<double> TPreviewState::UpperFrequencyChoices() const {
  return korvane::UpperFrequencyChoices(FastestSampleFrequency());
}

void TPreviewState::SetColoursFixed(bool fixed) {
  // Fixing freezes the current range of each signal that has a drawn picture; unfixing clears
  // them, so ArrayPicture recomputes the ranges.
  m_FixedRanges.clear();
  if (fixed)
    for (const auto& [signal, picture] : m_Pictures)
      if (!picture.Shown.Pixels.empty()) m_FixedRanges[signal] = picture.Range;
}

std::optional<TPowerRange> TPreviewState::ColourRange(int trace) const {
  const auto it = m_Pictures.find(SignalOf(trace));
  // None until a picture of the signal has been drawn.
  if (it == m_Pictures.end() || it->second.Shown.Pixels.empty()) return std::nullopt;
  return it->second.Range;
}

TSpectralGrid TPreviewState::GridOf(int trace) const {
  const int signal = SignalOf(trace);
  return SpectralGridOf(Timeline(), SampleFrequency(signal), SampleCount(signal),
                        m_Viewport.Length(), m_Viewport.PlotWidth());
}

TSpectralGrid TPreviewState::WholeGrid(int signal) const {
  // A signal not among the traces gets a default grid.
  if (std::find(m_Signals.begin(), m_Signals.end(), signal) == m_Signals.end()) return {};
  return SpectralGridOf(Timeline(), SampleFrequency(signal), SampleCount(signal),
                        Timeline().End() - Timeline().Begin(), m_Viewport.PlotWidth());
}

std::vector<TSpectralNeed> TPreviewState::SpectraNeeded() const {
  std::vector<TSpectralNeed> needs;
  if (!ShowsSpectra()) return needs;
  for (int i = 0; i < TraceCount(); ++i) {
    const int signal = m_Signals[static_cast<std::size_t>(i)];
    // A signal shown on two traces is asked for once.
    if (std::find(m_Signals.begin(), m_Signals.begin() + i, signal) != m_Signals.begin() + i)
      continue;  // the same signal on both channels
    const TSpectralGrid grid = GridOf(i);
    // A grid with fewer than two samples per segment asks for nothing.
    if (grid.SegmentSamples < 2) continue;
    std::vector<int64_t> batches =
        m_Spectra.MissingBatches(signal, grid, m_Viewport.Start(), m_Viewport.PlotWidth());
    if (!batches.empty()) needs.push_back({signal, grid, std::move(batches)});
  }
  return needs;
}

std::vector<TSpectralBatchesRequest> TPreviewState::BatchRequests(
    const std::vector<TSpectralNeed>& needs) const {
  std::vector<TSpectralBatchesRequest> requests;
  for (const TSpectralNeed& need : needs)
    requests.push_back({m_Recording.FileName, need.Signal,
                        m_AnnotationsRead ? m_Annotations.RecordRuns : std::vector<TEDFRecordRun>{},
                        need.Grid, need.Batches, m_Recording.DerivedOf(need.Signal)});
  return requests;
}

TSpectralView TPreviewState::ArrayView(int trace, int width) {
  return m_Spectra.View(SignalOf(trace), GridOf(trace), m_Viewport.Start(), width);
}

const TArrayPicture* TPreviewState::ArrayPicture(int trace, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const int signal = SignalOf(trace);
  if (!(SampleFrequency(signal) > 0)) return nullptr;
  const double upper = UpperFrequency(trace);
  const double viewStart = m_Viewport.Start(), viewLength = m_Viewport.Length();
  const auto fixed = m_FixedRanges.find(signal);
  // operator[] makes an empty picture for the signal on its first call.
  TArrayPicture& picture = m_Pictures[signal];
  const TShownPicture& shown = picture.Shown;
  // The drawn picture is reused while the size, view, upper frequency and arrival count are
  // unchanged and its range is fixed exactly as before.
  if (!shown.Pixels.empty() && picture.Arrivals == m_Arrivals && shown.Width == width &&
      shown.Height == height && shown.ViewStart == viewStart && shown.ViewLength == viewLength &&
      shown.UpperFrequency == upper &&
      (fixed == m_FixedRanges.end() ? !picture.FixedRange : fixed->second == picture.Range))
    return &picture;

  const TSpectralView view = ArrayView(trace, width);
  const bool anyShown = std::find(view.States.begin(), view.States.end(),
                                  TSpectralColumnState::Shown) != view.States.end();
  // With nothing computed yet the range stays the one of the picture before.
  if (fixed != m_FixedRanges.end())
    picture.Range = fixed->second;
  else if (anyShown || shown.Pixels.empty())
    picture.Range = SpectralColourRange(view, upper);
  picture.FixedRange = fixed != m_FixedRanges.end();
  std::vector<uint32_t> pixels = SpectralPicture(view, height, upper, picture.Range);
  // This reads the earlier picture through `shown` before the next line replaces it.
  FillPendingColumns(pixels, view, height, viewStart, viewLength, upper, shown);
  picture.Shown = {std::move(pixels), width, height, viewStart, viewLength, upper};
  picture.Arrivals = m_Arrivals;
  return &picture;
}

// ---- The band for listening -------------------------------------------------------------

void TPreviewState::SetBand(std::optional<TListeningBand> band) {
  if (band) {
    // Order and zero phase are remembered for bands made later by ArrayBand and SpectrumBand;
    // clearing the band keeps them.
    m_BandSettings.Order = band->Order;
    m_BandSettings.ZeroPhase = band->ZeroPhase;
  }
  m_Band = std::move(band);
}

std::optional<TListeningBand> TPreviewState::ArrayBand(int trace, int fromY, int toY,
                                                       int height) const {
  // A trace outside the traces yields no band.
  if (SignalOf(trace) < 0) return std::nullopt;
  std::optional<TListeningBand> band =
      BandOfRows(fromY, toY, height, UpperFrequency(trace), SampleFrequency(SignalOf(trace)),
                 m_BandSettings.Order);
  if (band) band->ZeroPhase = m_BandSettings.ZeroPhase;
  return band;
}

std::optional<TListeningBand> TPreviewState::SpectrumBand(double a, double b,
                                                          double resolution) const {
  std::optional<TListeningBand> band =
      BandBetween(a, b, resolution, FastestSampleFrequency(), m_BandSettings.Order);
  if (band) band->ZeroPhase = m_BandSettings.ZeroPhase;
  return band;
}

std::vector<TRowRange> TPreviewState::BandRows(int trace, int height) const {
  if (!m_Band || SignalOf(trace) < 0) return {};
  return korvane::BandRows(*m_Band, height, UpperFrequency(trace));
}

std::string TPreviewState::BandTip(int trace, const TSoundRate& rate) const {
  if (!m_Band || SignalOf(trace) < 0) return {};
  return ListeningBandText(*m_Band, SampleFrequency(SignalOf(trace)),
                           rate.Known() ? rate.ReplayRate : 0, rate.Known() ? rate.SubSample : 0);
}

}  // namespace korvane
