// The drawing of the signal preview: traces, spectral arrays, annotation marks, the clock-time
// axis, the selection and the cursors, and the mouse and keys that move them.
#include "PreviewView.h"

#include <algorithm>
#include <cmath>

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "PowerSpectrum.h"
#include "ReplayFrequency.h"
#include "SpectralLoading.h"

namespace korvane {

namespace {

// Where the recording has no records.
const QColor kGapColour(225, 225, 225);

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TPreviewView::TPreviewView(QWidget* parent) : QWidget(parent) {
  setObjectName("PreviewView");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  setMinimumSize(320, 160);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewView::SetRecording(const TPreviewRecording* recording, TRecordClock timeline) {
  m_Recording = recording;
  m_Marks.clear();
  m_Envelopes.clear();
  m_Signals.clear();
  m_Selection.reset();
  m_Cursor.reset();
  m_PlayCursor.reset();
  m_FixedRanges.clear();
  m_Pictures.clear();
  m_Viewport.SetFastestSampleFrequency(0);
  m_Viewport.Reset(std::move(timeline));
  UpdatePlot();
  ViewMoved();
}

void TPreviewView::SetTimeline(TRecordClock timeline) {
  m_Viewport.SetTimeline(std::move(timeline));
  ViewMoved();
}

void TPreviewView::SetMarks(QList<TPreviewMark> marks) {
  std::stable_sort(marks.begin(), marks.end(),
                   [](const TPreviewMark& a, const TPreviewMark& b) { return a.Clock < b.Clock; });
  m_Marks = std::move(marks);
  update();
}

void TPreviewView::SetTraces(std::vector<const TSignalEnvelope*> envelopes,
                             std::vector<int> signalNumbers) {
  m_Envelopes = std::move(envelopes);
  m_Signals = std::move(signalNumbers);
  // The pictures kept are those of the signals shown.
  std::erase_if(m_Pictures, [this](const auto& picture) {
    return std::find(m_Signals.begin(), m_Signals.end(), picture.first) == m_Signals.end();
  });
  double fastest = 0;
  for (int i = 0; i < static_cast<int>(m_Signals.size()); ++i)
    fastest = std::max(fastest, SampleFrequency(i));
  m_Viewport.SetFastestSampleFrequency(fastest);
  UpdatePlot();
  ViewMoved();
}

void TPreviewView::SetView(double start, double length) {
  m_Viewport.SetView(start, length);
  ViewMoved();
}

void TPreviewView::ShowAll() {
  m_Viewport.ShowAll();
  ViewMoved();
}

void TPreviewView::Zoom(double factor, std::optional<double> at) {
  m_Viewport.Zoom(factor, at);
  ViewMoved();
}

void TPreviewView::Scroll(double seconds) {
  m_Viewport.Scroll(seconds);
  ViewMoved();
}

void TPreviewView::ViewMoved() {
  update();
  Q_EMIT ViewChanged();
}

void TPreviewView::SetSelection(std::optional<std::pair<double, double>> selection) {
  m_Selection = selection;
  update();
}

void TPreviewView::SetPlayCursor(std::optional<double> clock) {
  m_PlayCursor = clock;
  update();
}

void TPreviewView::SetScaleToView(bool on) {
  m_ScaleToView = on;
  update();
}

std::optional<TTraceScale> TPreviewView::TraceScale(int trace) const {
  if (trace < 0 || trace >= static_cast<int>(m_Envelopes.size())) return std::nullopt;
  const TSignalEnvelope* envelope = m_Envelopes[static_cast<std::size_t>(trace)];
  if (!envelope || envelope->Levels.empty() || !m_Recording) return std::nullopt;
  return ScaleOf(*envelope, TraceColumns(*envelope, PlotRect().width()));
}

std::vector<TEnvelopeColumn> TPreviewView::TraceColumns(const TSignalEnvelope& envelope,
                                                        int width) const {
  const double fs = m_Recording->SampleFrequency(envelope.Signal);
  return EnvelopeColumns(envelope, Timeline(), fs, ViewStart(), ViewLength(), width);
}

TTraceScale TPreviewView::ScaleOf(const TSignalEnvelope& envelope,
                                  const std::vector<TEnvelopeColumn>& columns) const {
  const TTraceScale whole = RangeScale(envelope.Range(0, envelope.SampleCount));
  return m_ScaleToView ? ViewScale(columns, whole) : whole;
}

// ---- Spectral arrays -----------------------------------------------------------------------

void TPreviewView::SetTraceMode(TTraceMode mode) {
  if (mode == m_Mode) return;
  m_Mode = mode;
  UpdatePlot();
  ViewMoved();
}

void TPreviewView::SetSpectralCache(TSpectralCache* cache) {
  m_Cache = cache;
  SpectraArrived();
}

void TPreviewView::SpectraArrived() {
  ++m_Arrivals;
  update();
}

void TPreviewView::SetUpperFrequency(double frequency) {
  m_Upper = frequency > 0 ? frequency : 0;
  update();
}

double TPreviewView::UpperFrequency(int trace) const {
  const double half = SampleFrequency(trace) / 2;
  return m_Upper > 0 ? std::min(m_Upper, half) : half;
}

void TPreviewView::SetColoursFixed(bool fixed) {
  m_FixedRanges.clear();
  if (fixed)
    for (const auto& [signal, picture] : m_Pictures)
      if (!picture.Image.isNull()) m_FixedRanges[signal] = picture.Range;
  update();
}

std::optional<TPowerRange> TPreviewView::ColourRange(int trace) const {
  if (trace < 0 || trace >= static_cast<int>(m_Signals.size())) return std::nullopt;
  const auto it = m_Pictures.find(m_Signals[static_cast<std::size_t>(trace)]);
  if (it == m_Pictures.end() || it->second.Image.isNull()) return std::nullopt;
  return it->second.Range;
}

double TPreviewView::SampleFrequency(int trace) const {
  if (!m_Recording || trace < 0 || trace >= static_cast<int>(m_Signals.size())) return 0;
  return m_Recording->SampleFrequency(m_Signals[static_cast<std::size_t>(trace)]);
}

int64_t TPreviewView::SampleCount(int trace) const {
  const int s = trace >= 0 && trace < static_cast<int>(m_Signals.size())
                    ? m_Signals[static_cast<std::size_t>(trace)]
                    : -1;
  return m_Recording ? m_Recording->SampleCount(s) : 0;
}

TSpectralGrid TPreviewView::GridOf(int trace) const {
  return SpectralGridOf(Timeline(), SampleFrequency(trace), SampleCount(trace), ViewLength(),
                        m_Viewport.PlotWidth());
}

TSpectralGrid TPreviewView::WholeGrid(int signal) const {
  const auto it = std::find(m_Signals.begin(), m_Signals.end(), signal);
  if (it == m_Signals.end()) return {};
  const int trace = static_cast<int>(it - m_Signals.begin());
  return SpectralGridOf(Timeline(), SampleFrequency(trace), SampleCount(trace),
                        Timeline().End() - Timeline().Begin(), m_Viewport.PlotWidth());
}

std::vector<TPreviewView::TSpectralNeed> TPreviewView::SpectraNeeded() const {
  std::vector<TSpectralNeed> needs;
  if (!ShowsSpectra() || !m_Cache) return needs;
  for (int i = 0; i < static_cast<int>(m_Signals.size()); ++i) {
    const int signal = m_Signals[static_cast<std::size_t>(i)];
    if (std::find(m_Signals.begin(), m_Signals.begin() + i, signal) != m_Signals.begin() + i)
      continue;  // the same signal on both channels
    const TSpectralGrid grid = GridOf(i);
    if (grid.WindowSamples < 2) continue;
    std::vector<int64_t> tiles =
        m_Cache->MissingTiles(signal, grid, ViewStart(), m_Viewport.PlotWidth());
    if (!tiles.empty()) needs.push_back({signal, grid, std::move(tiles)});
  }
  return needs;
}

const TPreviewView::TArrayPicture* TPreviewView::ArrayPicture(int trace, const QRect& band) {
  if (!m_Cache || band.width() <= 0 || band.height() <= 0) return nullptr;
  const double fs = SampleFrequency(trace);
  if (!(fs > 0)) return nullptr;
  const int signal = m_Signals[static_cast<std::size_t>(trace)];
  const double upper = UpperFrequency(trace);
  const auto fixed = m_FixedRanges.find(signal);
  TArrayPicture& picture = m_Pictures[signal];
  const TShownPicture& shown = picture.Shown;
  if (!picture.Image.isNull() && picture.Arrivals == m_Arrivals && shown.Width == band.width() &&
      shown.Height == band.height() && shown.ViewStart == ViewStart() &&
      shown.ViewLength == ViewLength() && shown.UpperFrequency == upper &&
      (fixed == m_FixedRanges.end() ? !picture.FixedRange : fixed->second == picture.Range))
    return &picture;

  const TSpectralView view = m_Cache->View(signal, GridOf(trace), ViewStart(), band.width());
  const bool anyShown = std::find(view.States.begin(), view.States.end(),
                                  TSpectralColumnState::Shown) != view.States.end();
  // With nothing computed yet the range stays the one of the picture before.
  if (fixed != m_FixedRanges.end())
    picture.Range = fixed->second;
  else if (anyShown || picture.Image.isNull())
    picture.Range = SpectralColourRange(view, upper);
  picture.FixedRange = fixed != m_FixedRanges.end();
  std::vector<uint32_t> pixels = SpectralPicture(view, band.height(), upper, picture.Range);
  FillPendingColumns(pixels, view, band.height(), ViewStart(), ViewLength(), upper, shown);
  picture.Shown = {std::move(pixels), band.width(), band.height(),
                   ViewStart(),       ViewLength(), upper};
  picture.Arrivals = m_Arrivals;
  picture.Image = QImage(reinterpret_cast<const uchar*>(picture.Shown.Pixels.data()), band.width(),
                         band.height(), band.width() * 4, QImage::Format_ARGB32);
  return &picture;
}

QRect TPreviewView::TraceBand(int trace) const {
  const int n = static_cast<int>(m_Signals.size());
  if (trace < 0 || trace >= n) return {};
  const QRect plot = PlotRect();
  return {plot.left(), plot.top() + plot.height() * trace / n, plot.width(), plot.height() / n};
}

QRect TPreviewView::WaveRect(int trace) const {
  if (m_Mode == TTraceMode::Spectrum) return {};
  const QRect band = TraceBand(trace);
  return m_Mode == TTraceMode::Both ? band.adjusted(0, 0, 0, -band.height() / 2) : band;
}

QRect TPreviewView::SpectrumRect(int trace) const {
  if (m_Mode == TTraceMode::Waveform) return {};
  const QRect band = TraceBand(trace);
  if (band.isEmpty()) return {};
  // One pixel row under the band's line to the trace above.
  return m_Mode == TTraceMode::Both ? band.adjusted(0, band.height() - band.height() / 2, 0, 0)
                                    : band.adjusted(0, trace > 0 ? 1 : 0, 0, 0);
}

QString TPreviewView::SpectrumTip(QPoint at) const {
  for (int i = 0; i < static_cast<int>(m_Signals.size()); ++i) {
    const QRect band = SpectrumRect(i);
    if (!band.contains(at) || !m_Cache) continue;
    const double fs = SampleFrequency(i);
    const double upper = UpperFrequency(i);
    const int y = at.y() - band.top();
    const double frequency = PictureFrequency(y, band.height(), upper);
    const TPreviewClock clock = m_Recording ? m_Recording->Clock : TPreviewClock();
    QString tip = Text(clock.TimeText(ClockAt(at.x()))) + "   " + Text(FrequencyText(frequency));
    const TSoundRate rate = SoundRate ? SoundRate() : TSoundRate{};
    if (rate.Known())
      tip += ", heard at " +
             Text(FrequencyText(SoundFrequency(frequency, rate.ReplayRate, rate.SubSample, fs)));
    const TSpectralView view =
        m_Cache->View(m_Signals[static_cast<std::size_t>(i)], GridOf(i), ViewStart(), band.width());
    if (const std::optional<double> db =
            PictureDb(view, at.x() - band.left(), y, band.height(), upper);
        db && std::isfinite(*db))
      tip += "   " + Text(DecibelText(*db));
    return tip;
  }
  return {};
}

int TPreviewView::ScaleWidth() const {
  if (!ShowsSpectra() || !m_Recording) return 0;
  double highest = 0;
  for (int i = 0; i < static_cast<int>(m_Signals.size()); ++i)
    highest = std::max(highest, SampleFrequency(i) / 2);
  const QFontMetrics metrics = fontMetrics();
  return metrics.horizontalAdvance(QString::number(std::ceil(highest)) + " Hz") + 12;
}

// ---- Geometry ------------------------------------------------------------------------------

QRect TPreviewView::PlotRect() const {
  const int line = fontMetrics().height();
  return rect().adjusted(0, 0, -ScaleWidth(), -(2 * line + 14));
}

void TPreviewView::UpdatePlot() {
  const QRect plot = PlotRect();
  const int before = m_Viewport.PlotWidth();
  m_Viewport.SetPlot(plot.left(), plot.width());
  if (m_Viewport.PlotWidth() != before) Q_EMIT ViewChanged();
}

void TPreviewView::resizeEvent(QResizeEvent* event) {
  UpdatePlot();
  QWidget::resizeEvent(event);
}

void TPreviewView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) UpdatePlot();
  QWidget::changeEvent(event);
}

// ---- Drawing -------------------------------------------------------------------------------

void TPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect plot = PlotRect();
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.fillRect(plot, Qt::white);
  const double viewEnd = m_Viewport.End();

  // Where the recording has no records: before, between and after its stretches.
  double covered = ViewStart();
  for (const TRecordClock::TSpan& span : Timeline().Spans()) {
    if (span.ClockStart > covered)
      painter.fillRect(
          QRect(QPoint(XOf(covered), plot.top()), QPoint(XOf(span.ClockStart) - 1, plot.bottom())),
          kGapColour);
    covered = std::max(covered, span.ClockStart + span.Length);
  }
  if (covered < viewEnd)
    painter.fillRect(QRect(QPoint(XOf(covered), plot.top()), plot.bottomRight()), kGapColour);

  // Annotations that last, then the selection, under the traces.
  for (const TPreviewMark& mark : m_Marks)
    if (mark.Duration && *mark.Duration > 0 && mark.Clock < viewEnd &&
        mark.Clock + *mark.Duration > ViewStart()) {
      const int left = std::max(XOf(mark.Clock), plot.left());
      const int right = std::min(XOf(mark.Clock + *mark.Duration), plot.right());
      painter.fillRect(QRect(left, plot.top(), std::max(right - left, 1), plot.height()),
                       QColor(255, 244, 204));
    }
  if (m_Selection) {
    const int left = std::max(XOf(m_Selection->first), plot.left() - 1);
    const int right = std::min(XOf(m_Selection->second), plot.right() + 1);
    painter.fillRect(QRect(left, plot.top(), std::max(right - left, 1), plot.height()),
                     QColor(190, 215, 250));
  }

  // The traces, one band each: the waveform, the spectral array or both.
  const int n = static_cast<int>(m_Signals.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      painter.setPen(QColor(200, 200, 200));
      const QRect band = TraceBand(i);
      painter.drawLine(band.topLeft(), band.topRight());
    }
    if (const QRect band = WaveRect(i); !band.isEmpty())
      if (const TSignalEnvelope* envelope = m_Envelopes[static_cast<std::size_t>(i)])
        DrawTrace(painter, band, *envelope);
    if (const QRect band = SpectrumRect(i); !band.isEmpty()) {
      DrawSpectrum(painter, i, band);
      DrawFrequencyScale(painter, i, band);
    }
  }

  // Annotation lines, the cursor and the playing position over the traces.
  painter.setPen(QPen(QColor(230, 120, 0), 1, Qt::DashLine));
  for (auto it =
           std::lower_bound(m_Marks.begin(), m_Marks.end(), ViewStart(),
                            [](const TPreviewMark&m, double clock) { return m.Clock < clock; });
       it != m_Marks.end() && it->Clock <= viewEnd; ++it)
    painter.drawLine(XOf(it->Clock), plot.top(), XOf(it->Clock), plot.bottom());
  if (m_Cursor) {
    painter.setPen(QPen(Qt::red, 1));
    painter.drawLine(XOf(*m_Cursor), plot.top(), XOf(*m_Cursor), plot.bottom());
  }
  if (m_PlayCursor) {
    painter.setPen(QPen(QColor(0, 150, 0), 2));
    painter.drawLine(XOf(*m_PlayCursor), plot.top(), XOf(*m_PlayCursor), plot.bottom());
  }

  // The signal labels, on a light ground so that the trace under them does not hide them.
  for (int i = 0; i < n && m_Recording; ++i) {
    const int s = m_Signals[static_cast<std::size_t>(i)];
    if (s < 0 || s >= static_cast<int>(m_Recording->Signals.size())) continue;
    const std::string& label = m_Recording->Signals[static_cast<std::size_t>(s)].Label;
    QString text = QString("%1: %2").arg(s + 1).arg(
        QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size())));
    if (!m_Envelopes[static_cast<std::size_t>(i)]) text += "  (reading...)";
    const QRect textRect = fontMetrics().boundingRect(text).adjusted(-3, -1, 3, 1);
    const QPoint at = TraceBand(i).topLeft() + QPoint(6, 4);
    painter.fillRect(textRect.translated(at - textRect.topLeft()), QColor(255, 255, 255, 210));
    painter.setPen(Qt::black);
    painter.drawText(QRect(at, textRect.size()), Qt::AlignCenter, text);
  }

  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(plot.adjusted(0, 0, -1, -1));
  DrawMarks(painter, plot);
  DrawAxis(painter, plot);
}

void TPreviewView::DrawTrace(QPainter& painter, const QRect& band,
                             const TSignalEnvelope& envelope) {
  if (envelope.Levels.empty() || !m_Recording) return;
  const std::vector<TEnvelopeColumn> columns = TraceColumns(envelope, band.width());
  const TTraceScale scale = ScaleOf(envelope, columns);
  const double top = band.top() + 4;
  const double height = std::max(band.height() - 8, 1);
  const auto y = [&](double v) {
    return top + (scale.High - v) / (scale.High - scale.Low) * height;
  };

  QVector<QLineF> lines;
  lines.reserve(band.width());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i]) continue;
    const TEnvelopePoint line = ColumnLine(*columns[i], i > 0 ? columns[i - 1] : std::nullopt);
    const double x = band.left() + static_cast<int>(i) + 0.5;
    lines.append(QLineF(x, y(line.Min), x, y(line.Max) + (line.Min == line.Max ? 0.01 : 0)));
  }
  painter.setPen(QPen(QColor(20, 40, 140), 1));
  painter.drawLines(lines);
}

void TPreviewView::DrawSpectrum(QPainter& painter, int trace, const QRect& band) {
  if (const TArrayPicture* picture = ArrayPicture(trace, band))
    painter.drawImage(band.topLeft(), picture->Image);
  // The selection shows through the array, its edges drawn.
  if (m_Selection) {
    const int left = std::max(XOf(m_Selection->first), band.left() - 1);
    const int right = std::min(XOf(m_Selection->second), band.right() + 1);
    if (right >= band.left() && left <= band.right()) {
      painter.fillRect(QRect(left, band.top(), std::max(right - left, 1), band.height()),
                       QColor(190, 215, 250, 110));
      painter.setPen(QColor(120, 170, 250));
      painter.drawLine(left, band.top(), left, band.bottom());
      painter.drawLine(right, band.top(), right, band.bottom());
    }
  }
}

void TPreviewView::DrawFrequencyScale(QPainter& painter, int trace, const QRect& band) {
  const double upper = UpperFrequency(trace);
  const QFontMetrics metrics = fontMetrics();
  const int x = band.right() + 1;
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawLine(x, band.top(), x, band.bottom());
  const std::vector<double> ticks =
      RoundTicks(0, upper, band.height(), metrics.height() + metrics.height() / 2);
  for (std::size_t t = 0; t < ticks.size(); ++t) {
    const int y = band.bottom() - static_cast<int>(std::lround(ticks[t] / upper * band.height()));
    painter.drawLine(x, y, x + 3, y);
    // Numbers, the unit after the highest; each label inside the band.
    QString label = Text(ScaleValueText(ticks[t]));
    if (t + 1 == ticks.size()) label += " Hz";
    const int top =
        std::clamp(y - metrics.height() / 2, band.top(), band.bottom() - metrics.height() + 1);
    painter.drawText(QRect(x + 5, top, width() - x - 5, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label);
  }
}

void TPreviewView::DrawMarks(QPainter& painter, const QRect& plot) {
  m_ShownMarks.clear();
  const QFontMetrics metrics = fontMetrics();
  const int top = plot.bottom() + 2;
  const int height = metrics.height() + 4;
  const double viewEnd = m_Viewport.End();
  painter.fillRect(QRect(plot.left(), top, plot.width(), height), QColor(255, 250, 235));
  // Where records are: a bar of at least two pixels per stretch, so that short stretches far
  // apart still show when the whole recording is in view.
  for (const TRecordClock::TSpan& span : Timeline().Spans()) {
    if (span.ClockStart > viewEnd || span.ClockStart + span.Length < ViewStart()) continue;
    const int left = std::clamp(XOf(span.ClockStart), plot.left(), plot.right() - 1);
    const int right = std::clamp(XOf(span.ClockStart + span.Length), left + 2, plot.right() + 1);
    painter.fillRect(QRect(left, top + height - 4, right - left, 3), QColor(120, 150, 190));
  }
  auto it = std::lower_bound(m_Marks.begin(), m_Marks.end(), ViewStart(),
                             [](const TPreviewMark& m, double clock) { return m.Clock < clock; });
  auto end = std::upper_bound(it, m_Marks.end(), viewEnd,
                              [](double clock, const TPreviewMark& m) { return clock < m.Clock; });
  int textEnd = plot.left();  // where the text of the mark before ends
  for (; it != end; ++it) {
    const int x = std::min(XOf(it->Clock), plot.right());
    const bool last = std::next(it) == end;
    const int next = last ? plot.right() : XOf(std::next(it)->Clock);
    const TMarkTextRoom room =
        MarkTextRoom(x, next, last, metrics.horizontalAdvance(it->Text), textEnd);
    QString shown = metrics.elidedText(it->Text, Qt::ElideRight, room.Width);
    if (shown == QStringLiteral("…")) shown.clear();
    painter.setPen(QColor(230, 120, 0));
    painter.setBrush(QColor(230, 120, 0));
    const QPoint flag[] = {{x, top}, {x + 4, top + 4}, {x, top + 8}};
    painter.drawPolygon(flag, 3);
    painter.drawLine(x, top, x, top + height - 1);
    painter.setBrush(Qt::NoBrush);
    if (!shown.isEmpty()) {
      painter.setPen(Qt::black);
      const Qt::Alignment side = room.LeftOfMark ? Qt::AlignRight : Qt::AlignLeft;
      painter.drawText(QRect(room.Left, top, room.Width, height), side | Qt::AlignVCenter, shown);
      textEnd = room.LeftOfMark ? x : room.Left + metrics.horizontalAdvance(shown);
    } else {
      textEnd = x;
    }
    m_ShownMarks.append({it->Clock, it->Text, shown, x});
  }
}

void TPreviewView::DrawAxis(QPainter& painter, const QRect& plot) {
  const QFontMetrics metrics = fontMetrics();
  const int top = plot.bottom() + metrics.height() + 8;
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawLine(plot.left(), top, plot.right(), top);
  const double perPixel = ViewLength() / std::max(plot.width(), 1);
  const double step = AxisStep(perPixel, metrics.horizontalAdvance("00:00:00") + 24,
                               metrics.horizontalAdvance("00:00:00.000") + 24);
  // Ticks fall on round times of the recording's clock.
  const TPreviewClock clock = m_Recording ? m_Recording->Clock : TPreviewClock();
  const std::vector<TAxisTick> ticks = AxisTicks(clock, ViewStart(), ViewLength(), step);
  std::vector<TTickLabel> labels;
  for (const TAxisTick& tick : ticks) {
    const int x = XOf(tick.Clock);
    painter.drawLine(x, top, x, top + 4);
    labels.push_back({x, metrics.horizontalAdvance(Text(tick.Label))});
  }
  // Labels at the ends are kept inside the plot; one that would then touch its neighbour is
  // left out.
  const std::vector<std::optional<int>> lefts =
      PlaceTickLabels(labels, plot.left(), plot.right(), 8);
  for (std::size_t i = 0; i < ticks.size(); ++i)
    if (lefts[i])
      painter.drawText(QPoint(*lefts[i], top + 5 + metrics.ascent()), Text(ticks[i].Label));
}

// ---- Input ---------------------------------------------------------------------------------

bool TPreviewView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // Over an array: what it shows there; elsewhere the mark near the pointer.
    if (const QString tip = SpectrumTip(help->pos()); !tip.isEmpty()) {
      QToolTip::showText(help->globalPos(), tip, this);
      return true;
    }
    for (const TShownMark& mark : m_ShownMarks)
      if (std::abs(mark.X - help->pos().x()) <= 4) {
        const TPreviewClock clock = m_Recording ? m_Recording->Clock : TPreviewClock();
        QToolTip::showText(help->globalPos(), Text(clock.TimeText(mark.Clock)) + "  " + mark.Text,
                           this);
        return true;
      }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

void TPreviewView::mousePressEvent(QMouseEvent* event) {
  m_DragX = event->position().toPoint().x();
  m_DragClock = ClockAt(m_DragX);
  m_DragViewStart = ViewStart();
  m_DragMoved = false;
  if (event->button() == Qt::LeftButton)
    m_Drag = TDrag::Select;
  else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)
    m_Drag = TDrag::Pan;
  else
    m_Drag = TDrag::None;
}

void TPreviewView::mouseMoveEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  if (std::abs(x - m_DragX) > 3) m_DragMoved = true;
  if (!m_DragMoved) return;
  if (m_Drag == TDrag::Select) {
    SetSelection(m_Viewport.Selection(m_DragClock, ClockAt(x)));
  } else if (m_Drag == TDrag::Pan) {
    m_Viewport.Pan(m_DragViewStart, x - m_DragX);
    ViewMoved();
  }
}

void TPreviewView::mouseReleaseEvent(QMouseEvent* event) {
  const TDrag drag = std::exchange(m_Drag, TDrag::None);
  if (drag != TDrag::Select) return;
  if (m_DragMoved) {
    mouseMoveEvent(event);
    if (m_Selection && m_Selection->second <= m_Selection->first) m_Selection.reset();
    Q_EMIT SelectionChanged();
  } else {
    // A click puts the cursor there and drops the selection.
    m_Cursor = m_Viewport.Clamp(m_DragClock);
    const bool hadSelection = m_Selection.has_value();
    m_Selection.reset();
    update();
    Q_EMIT CursorChanged();
    if (hadSelection) Q_EMIT SelectionChanged();
  }
}

void TPreviewView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const bool sideways = (event->modifiers() & Qt::ShiftModifier) || delta.x() != 0;
  const double steps = (delta.x() != 0 ? delta.x() : delta.y()) / 120.0;
  if (sideways)
    Scroll(-steps * ViewLength() / 10);
  else
    Zoom(std::pow(1.25, -steps), ClockAt(event->position().toPoint().x()));
  event->accept();
}

void TPreviewView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: Zoom(0.5); break;
    case Qt::Key_Minus: Zoom(2); break;
    case Qt::Key_Left: Scroll(-ViewLength() / 10); break;
    case Qt::Key_Right: Scroll(ViewLength() / 10); break;
    case Qt::Key_PageUp: Scroll(-ViewLength() * 0.9); break;
    case Qt::Key_PageDown: Scroll(ViewLength() * 0.9); break;
    case Qt::Key_Home: SetView(Timeline().Begin(), ViewLength()); break;
    case Qt::Key_End: SetView(Timeline().End() - ViewLength(), ViewLength()); break;
    case Qt::Key_Escape:
      if (m_Selection) {
        SetSelection(std::nullopt);
        Q_EMIT SelectionChanged();
      }
      break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace korvane
