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

namespace korvane {

namespace {

// Where the recording has no records.
const QColor kGapColour(225, 225, 225);

// Reads the bytes of a std::string as UTF-8, which is what the texts made outside Qt are taken to
// be.
QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Returns an empty text for a signal index outside the recording. Numbers shown are one-based:
// index 2 of a file gives "3: " and its label, while a derived channel shows the number of the
// signal it comes from (Derived->Signal + 1).
QString SignalTitle(const TPreviewRecording& recording, int signal) {
  if (signal < 0 || signal >= static_cast<int>(recording.Signals.size())) return {};
  const TPreviewRecording::TSignal& shown = recording.Signals[static_cast<std::size_t>(signal)];
  // A file's labels are its header's bytes; a derived channel's label is UTF-8 already.
  if (shown.Derived) return QString("%1: %2").arg(shown.Derived->Signal + 1).arg(Text(shown.Label));
  // Header bytes are read as Latin-1, so each byte becomes exactly one character and no byte
  // sequence can fail to decode.
  return QString("%1: %2").arg(signal + 1).arg(
      QString::fromLatin1(shown.Label.data(), static_cast<qsizetype>(shown.Label.size())));
}

TPreviewView::TPreviewView(TPreviewState& state, QWidget* parent)
    : QWidget(parent), m_State(state) {
  // Strong focus lets a click give the view the keys that keyPressEvent handles.
  setObjectName("PreviewView");
  setFocusPolicy(Qt::StrongFocus);
  // With tracking off, mouseMoveEvent only arrives while a button is held, so every move it sees
  // belongs to a drag started in mousePressEvent.
  setMouseTracking(false);
  setMinimumSize(320, 160);
  // paintEvent fills the whole widget before anything else, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Marks and the play position refer to the old recording's clock and are dropped. UpdatePlot runs
// before ViewMoved so the viewport knows the plot's width before the repaint and before
// ViewChanged is seen.
void TPreviewView::RecordingChanged() {
  m_Marks.clear();
  m_PlayCursor.reset();
  UpdatePlot();
  ViewMoved();
}

void TPreviewView::TimelineChanged() { ViewMoved(); }

// A change of traces can add or remove spectral arrays, which changes ScaleWidth and so the plot's
// width.
void TPreviewView::TracesChanged() {
  UpdatePlot();
  ViewMoved();
}

// The stable sort keeps marks with equal clocks in the given order. paintEvent and DrawMarks
// search m_Marks with lower_bound and upper_bound, which need this order.
void TPreviewView::SetMarks(QList<TPreviewMark> marks) {
  std::stable_sort(marks.begin(), marks.end(),
                   [](const TPreviewMark& a, const TPreviewMark& b) { return a.Clock < b.Clock; });
  m_Marks = std::move(marks);
  update();
}

void TPreviewView::SetView(double start, double length) {
  m_State.Viewport().SetView(start, length);
  ViewMoved();
}

void TPreviewView::ShowAll() {
  m_State.Viewport().ShowAll();
  ViewMoved();
}

void TPreviewView::Zoom(double factor, std::optional<double> at) {
  m_State.Viewport().Zoom(factor, at);
  ViewMoved();
}

void TPreviewView::Scroll(double seconds) {
  m_State.Viewport().Scroll(seconds);
  ViewMoved();
}

// Like SetView, ShowAll, Zoom and Scroll, this changes the viewport first and then repaints and
// emits ViewChanged through ViewMoved.
void TPreviewView::MoveView(const std::function<void(TPreviewViewport&)>& move) {
  move(m_State.Viewport());
  ViewMoved();
}

void TPreviewView::ViewMoved() {
  update();
  Q_EMIT ViewChanged();
}

// Emits no SelectionChanged; callers that need it, such as the Escape key, emit it themselves.
void TPreviewView::SetSelection(std::optional<std::pair<double, double>> selection) {
  m_State.SetSelection(selection);
  update();
}

void TPreviewView::SetPlayCursor(std::optional<double> clock) {
  m_PlayCursor = clock;
  update();
}

void TPreviewView::BandChanged() { update(); }

void TPreviewView::SetScaleToView(bool on) {
  m_State.SetScaleToView(on);
  update();
}

// Empty while the trace's envelope is not read or has no levels. The columns are asked for at the
// plot's width, which is also the width of each band that DrawTrace is given, so the scale matches
// the drawn one.
std::optional<TTraceScale> TPreviewView::TraceScale(int trace) const {
  const TSignalEnvelope* envelope = m_State.TraceEnvelope(trace);
  if (!envelope || envelope->Levels.empty()) return std::nullopt;
  return m_State.TraceScale(trace, m_State.TraceColumns(trace, PlotRect().width()));
}

// ---- Spectral arrays -----------------------------------------------------------------------

void TPreviewView::SetTraceMode(TTraceMode mode) {
  // An unchanged mode skips the relayout and the ViewChanged signal.
  if (mode == m_State.TraceMode()) return;
  m_State.SetTraceMode(mode);
  // Switching to or from arrays changes whether the frequency scale takes room at the right.
  UpdatePlot();
  ViewMoved();
}

void TPreviewView::SpectraArrived() {
  m_State.SpectraArrived();
  update();
}

void TPreviewView::SetUpperFrequency(double frequency) {
  m_State.SetUpperFrequency(frequency);
  update();
}

void TPreviewView::SetColoursFixed(bool fixed) {
  m_State.SetColoursFixed(fixed);
  update();
}

// Bands split the plot's height by integer division. With a height of 301 and three traces, the
// tops lie at 0, 100 and 200, and each band is 100 rows high.
QRect TPreviewView::TraceBand(int trace) const {
  const int n = m_State.TraceCount();
  if (trace < 0 || trace >= n) return {};
  const QRect plot = PlotRect();
  return {plot.left(), plot.top() + plot.height() * trace / n, plot.width(), plot.height() / n};
}

// Empty when only arrays are shown. With both shown, the waveform takes the upper part: a band 101
// rows high gives it rows 0 to 50.
QRect TPreviewView::WaveRect(int trace) const {
  if (TraceMode() == TTraceMode::Spectrum) return {};
  const QRect band = TraceBand(trace);
  return TraceMode() == TTraceMode::Both ? band.adjusted(0, 0, 0, -band.height() / 2) : band;
}

// With both shown, the array starts at h - h/2. For h = 101 that is row 51, which leaves it 50
// rows directly under the waveform.
QRect TPreviewView::SpectrumRect(int trace) const {
  if (TraceMode() == TTraceMode::Waveform) return {};
  const QRect band = TraceBand(trace);
  if (band.isEmpty()) return {};
  // One pixel row under the band's line to the trace above.
  return TraceMode() == TTraceMode::Both ? band.adjusted(0, band.height() - band.height() / 2, 0, 0)
                                    : band.adjusted(0, trace > 0 ? 1 : 0, 0, 0);
}

// Takes the first array band under the pointer. The time comes from the column, the frequency from
// the row, and the heard frequency is added only when the replay rate is known. The level is shown
// only when it is a finite number. Returns empty over anything else, so event() then looks for a
// mark.
QString TPreviewView::SpectrumTip(QPoint at) const {
  for (int i = 0; i < m_State.TraceCount(); ++i) {
    const QRect band = SpectrumRect(i);
    if (!band.contains(at)) continue;
    const double fs = m_State.SampleFrequency(m_State.SignalOf(i));
    const double upper = UpperFrequency(i);
    const int y = at.y() - band.top();
    const double frequency = PictureFrequency(y, band.height(), upper);
    const TPreviewClock& clock = m_State.Recording().Clock;
    QString tip = Text(clock.TimeText(ClockAt(at.x()))) + "   " + Text(FrequencyText(frequency));
    const TSoundRate rate = SoundRate ? SoundRate() : TSoundRate{};
    if (rate.Known())
      tip += ", heard at " +
             Text(FrequencyText(SoundFrequency(frequency, rate.ReplayRate, rate.SubSample, fs)));
    const TSpectralView view = m_State.ArrayView(i, band.width());
    if (const std::optional<double> db =
            PictureDb(view, at.x() - band.left(), y, band.height(), upper);
        db && std::isfinite(*db))
      tip += "   " + Text(DecibelText(*db));
    // Where the band for listening lies in the sound.
    if (const std::string bandTip = m_State.BandTip(i, rate); !bandTip.empty())
      tip += "\n" + Text(bandTip);
    return tip;
  }
  return {};
}

// Returns -1 off every array; mousePressEvent then treats a band button as a pan or select.
int TPreviewView::SpectrumTraceAt(QPoint at) const {
  for (int i = 0; i < m_State.TraceCount(); ++i)
    if (SpectrumRect(i).contains(at)) return i;
  return -1;
}

// Zero when no arrays are shown, so the plot keeps the full width. Otherwise there is room for the
// widest label, the highest frequency rounded up with " Hz" (22050.4 becomes "22051 Hz"), plus 12
// pixels for the scale line, the tick and the gaps that DrawFrequencyScale leaves.
int TPreviewView::ScaleWidth() const {
  if (!ShowsSpectra()) return 0;
  const double highest = m_State.HighestFrequency();
  const QFontMetrics metrics = fontMetrics();
  return metrics.horizontalAdvance(QString::number(std::ceil(highest)) + " Hz") + 12;
}

// ---- Geometry ------------------------------------------------------------------------------

QRect TPreviewView::PlotRect() const {
  // The bottom strip holds the mark row (one text line plus 4, starting 2 below the plot) and the
  // time axis (line at plot.bottom() + line + 8, labels 5 below it), which together need about two
  // lines plus 14 pixels.
  const int line = fontMetrics().height();
  return rect().adjusted(0, 0, -ScaleWidth(), -(2 * line + 14));
}

// ViewChanged is emitted only when the width changed, so a relayout that keeps the width tells no
// one.
void TPreviewView::UpdatePlot() {
  const QRect plot = PlotRect();
  const int before = Viewport().PlotWidth();
  m_State.Viewport().SetPlot(plot.left(), plot.width());
  if (Viewport().PlotWidth() != before) Q_EMIT ViewChanged();
}

void TPreviewView::resizeEvent(QResizeEvent* event) {
  UpdatePlot();
  QWidget::resizeEvent(event);
}

// A new font changes both the reserved strip under the plot and the width of the frequency scale.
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
  // Later fills cover earlier ones: the ground, then gaps, lasting marks and the selection, then
  // traces, then lines and cursors, then labels, the frame, the mark strip and the axis.
  const double viewEnd = Viewport().End();

  // Where the recording has no records: before, between and after its stretches.
  for (const TColumnSpan& gap : m_State.GapColumns())
    painter.fillRect(QRect(QPoint(gap.Left, plot.top()), QPoint(gap.Right, plot.bottom())),
                     kGapColour);

  // Annotations that last, then the selection, under the traces.
  for (const TPreviewMark& mark : m_Marks)
    if (mark.Duration && *mark.Duration > 0 && mark.Clock < viewEnd &&
        mark.Clock + *mark.Duration > ViewStart()) {
      // Clipped to the plot and at least one pixel wide, so an annotation shorter than a column
      // still shows.
      const int left = std::max(XOf(mark.Clock), plot.left());
      const int right = std::min(XOf(mark.Clock + *mark.Duration), plot.right());
      painter.fillRect(QRect(left, plot.top(), std::max(right - left, 1), plot.height()),
                       QColor(255, 244, 204));
    }
  if (const std::optional<TColumnSpan> selection = m_State.SelectionColumns())
    painter.fillRect(QRect(selection->Left, plot.top(),
                           std::max(selection->Right - selection->Left, 1), plot.height()),
                     QColor(190, 215, 250));

  // The traces, one band each: the waveform, the spectral array or both.
  const int n = m_State.TraceCount();
  // Traces after the first get a grey line on their band's top row. In array-only mode
  // SpectrumRect starts one row lower so the array does not cover it.
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      painter.setPen(QColor(200, 200, 200));
      const QRect band = TraceBand(i);
      painter.drawLine(band.topLeft(), band.topRight());
    }
    // Depending on the mode one of the two rectangles is empty and that part is skipped.
    if (const QRect band = WaveRect(i); !band.isEmpty()) DrawTrace(painter, i, band);
    if (const QRect band = SpectrumRect(i); !band.isEmpty()) {
      DrawSpectrum(painter, i, band);
      DrawFrequencyScale(painter, i, band);
    }
  }

  // Annotation lines, the cursor and the playing position over the traces.
  painter.setPen(QPen(QColor(230, 120, 0), 1, Qt::DashLine));
  // Only marks with ViewStart <= clock <= viewEnd are visited, found by binary search in the
  // sorted list.
  for (auto it =
           std::lower_bound(m_Marks.begin(), m_Marks.end(), ViewStart(),
                            [](const TPreviewMark&m, double clock) { return m.Clock < clock; });
       it != m_Marks.end() && it->Clock <= viewEnd; ++it)
    painter.drawLine(XOf(it->Clock), plot.top(), XOf(it->Clock), plot.bottom());
  if (const std::optional<double> cursor = Cursor()) {
    painter.setPen(QPen(Qt::red, 1));
    painter.drawLine(XOf(*cursor), plot.top(), XOf(*cursor), plot.bottom());
  }
  // The play position is drawn after the cursor and twice as wide, so it stays visible where the
  // two meet.
  if (m_PlayCursor) {
    painter.setPen(QPen(QColor(0, 150, 0), 2));
    painter.drawLine(XOf(*m_PlayCursor), plot.top(), XOf(*m_PlayCursor), plot.bottom());
  }

  // The signal labels, on a light ground so that the trace under them does not hide them.
  const TPreviewRecording& recording = m_State.Recording();
  for (int i = 0; i < n; ++i) {
    const int s = m_State.SignalOf(i);
    // A trace whose signal is not in the recording gets no label.
    if (s < 0 || s >= static_cast<int>(recording.Signals.size())) continue;
    QString text = TraceTitle(i);
    if (!m_State.TraceEnvelope(i)) text += "  (reading...)";
    // The bounding rectangle is relative to the baseline; translating it by at - topLeft puts its
    // top-left corner at `at`, 6 and 4 pixels into the band.
    const QRect textRect = fontMetrics().boundingRect(text).adjusted(-3, -1, 3, 1);
    const QPoint at = TraceBand(i).topLeft() + QPoint(6, 4);
    painter.fillRect(textRect.translated(at - textRect.topLeft()), QColor(255, 255, 255, 210));
    painter.setPen(Qt::black);
    painter.drawText(QRect(at, textRect.size()), Qt::AlignCenter, text);
  }

  painter.setPen(palette().color(QPalette::Mid));
  // A one-pixel pen draws one pixel past the right and bottom edges, so the rectangle is shrunk by
  // one to keep the frame on the plot's own edges.
  painter.drawRect(plot.adjusted(0, 0, -1, -1));
  DrawMarks(painter, plot);
  DrawAxis(painter, plot);
}

// One column per pixel. y() maps High to 4 pixels under the band's top and Low to 4 above its
// bottom: with High 1, Low -1 and a height of 92, the value 0 lands 46 pixels down.
void TPreviewView::DrawTrace(QPainter& painter, int trace, const QRect& band) {
  const TSignalEnvelope* envelope = m_State.TraceEnvelope(trace);
  if (!envelope || envelope->Levels.empty()) return;
  const std::vector<TEnvelopeColumn> columns = m_State.TraceColumns(trace, band.width());
  const TTraceScale scale = m_State.TraceScale(trace, columns);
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
    // A line of zero length may draw nothing, so a flat column gets a tiny length and still leaves
    // a pixel.
    lines.append(QLineF(x, y(line.Min), x, y(line.Max) + (line.Min == line.Max ? 0.01 : 0)));
  }
  painter.setPen(QPen(QColor(20, 40, 140), 1));
  painter.drawLines(lines);
}

void TPreviewView::DrawSpectrum(QPainter& painter, int trace, const QRect& band) {
  // The picture is asked for at the band's size. QImage wraps the pixels without copying them, so
  // they must hold width × height 32-bit values and stay in place during drawImage.
  if (const TArrayPicture* picture = m_State.ArrayPicture(trace, band.width(), band.height()))
    painter.drawImage(band.topLeft(),
                      QImage(reinterpret_cast<const uchar*>(picture->Shown.Pixels.data()),
                             band.width(), band.height(), band.width() * 4, QImage::Format_ARGB32));
  // The selection shows through the array, its edges drawn.
  if (const std::optional<TColumnSpan> selection = m_State.SelectionColumns()) {
    // The selection is drawn again, translucent, because the opaque array covers the fill drawn
    // under the traces.
    const int left = selection->Left, right = selection->Right;
    if (right >= band.left() && left <= band.right()) {
      painter.fillRect(QRect(left, band.top(), std::max(right - left, 1), band.height()),
                       QColor(190, 215, 250, 110));
      painter.setPen(QColor(120, 170, 250));
      painter.drawLine(left, band.top(), left, band.bottom());
      painter.drawLine(right, band.top(), right, band.bottom());
    }
  }
  DrawBand(painter, trace, band);
}

// The band for listening across the array: its rows shaded, its edges drawn.
void TPreviewView::DrawBand(QPainter& painter, int trace, const QRect& band) {
  // Row ranges are relative to the band's top and include their bottom row, hence the + 1. The
  // lower edge is skipped on the band's last row, where the next band's separator or the frame
  // lies.
  const QColor edge(90, 210, 255);
  for (const TRowRange& rows : m_State.BandRows(trace, band.height())) {
    const int top = band.top() + rows.Top, bottom = band.top() + rows.Bottom;
    painter.fillRect(QRect(band.left(), top, band.width(), bottom - top + 1),
                     QColor(90, 210, 255, 70));
    painter.setPen(QPen(edge, 1));
    painter.drawLine(band.left(), top, band.right(), top);
    if (bottom < band.bottom()) painter.drawLine(band.left(), bottom, band.right(), bottom);
  }
}

// The scale line sits just right of the band, in the room ScaleWidth keeps. 0 Hz is at the bottom
// and `upper` at the top: with upper 4000 and a height of 200, a 1000 Hz tick lies 50 rows above
// the bottom.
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
    // Labels are centred on their tick, but shifted so none reaches above or below the band.
    const int top =
        std::clamp(y - metrics.height() / 2, band.top(), band.bottom() - metrics.height() + 1);
    painter.drawText(QRect(x + 5, top, width() - x - 5, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label);
  }
}

// m_ShownMarks is rebuilt on each paint, and event() uses it for tooltips, so tooltips follow what
// was last drawn. Each mark's text gets room from its own x, the next mark's x and where the
// previous text ended.
void TPreviewView::DrawMarks(QPainter& painter, const QRect& plot) {
  m_ShownMarks.clear();
  const QFontMetrics metrics = fontMetrics();
  const int top = plot.bottom() + 2;
  const int height = metrics.height() + 4;
  const double viewEnd = Viewport().End();
  painter.fillRect(QRect(plot.left(), top, plot.width(), height), QColor(255, 250, 235));
  // Where records are: a bar of at least two pixels per stretch, so that short stretches far
  // apart still show when the whole recording is in view.
  for (const TColumnSpan& bar : m_State.SpanColumns())
    painter.fillRect(QRect(bar.Left, top + height - 4, bar.Right - bar.Left, 3),
                     QColor(120, 150, 190));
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
    // A text cut down to just the ellipsis tells nothing and is left out; the flag alone remains.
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
      // A text placed left of its mark ends at the mark itself.
      textEnd = room.LeftOfMark ? x : room.Left + metrics.horizontalAdvance(shown);
    } else {
      textEnd = x;
    }
    m_ShownMarks.append({it->Clock, it->Text, shown, x});
  }
}

// The step is chosen from the seconds per column and the widths of the short and long label forms,
// each plus 24 pixels of gap.
void TPreviewView::DrawAxis(QPainter& painter, const QRect& plot) {
  const QFontMetrics metrics = fontMetrics();
  const int top = plot.bottom() + metrics.height() + 8;
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawLine(plot.left(), top, plot.right(), top);
  const double step = AxisStep(Viewport().SecondsPerColumn(), metrics.horizontalAdvance("00:00:00") + 24,
                               metrics.horizontalAdvance("00:00:00.000") + 24);
  // Ticks fall on round times of the recording's clock.
  const TPreviewClock& clock = m_State.Recording().Clock;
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
  // lefts holds one entry per tick, as labels does; an empty entry is a label left out.
  for (std::size_t i = 0; i < ticks.size(); ++i)
    if (lefts[i])
      painter.drawText(QPoint(*lefts[i], top + 5 + metrics.ascent()), Text(ticks[i].Label));
}

// ---- Input ---------------------------------------------------------------------------------

bool TPreviewView::event(QEvent* event) {
  // Either way the event is handled here: a tip is shown, or any shown tip is hidden.
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // Over an array: what it shows there; elsewhere the mark near the pointer.
    if (const QString tip = SpectrumTip(help->pos()); !tip.isEmpty()) {
      QToolTip::showText(help->globalPos(), tip, this);
      return true;
    }
    for (const TShownMark& mark : m_ShownMarks)
      if (std::abs(mark.X - help->pos().x()) <= 4) {
        const TPreviewClock& clock = m_State.Recording().Clock;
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
  const QPoint at = event->position().toPoint();
  // The press point and the view's start are kept, so moves can be measured from here rather than
  // from the last move.
  m_DragX = at.x();
  m_DragY = at.y();
  m_DragClock = ClockAt(m_DragX);
  m_DragViewStart = ViewStart();
  m_DragMoved = false;
  // On an array the right button, or Shift and the left, marks a band; elsewhere the right
  // button drags the view, as the middle one does everywhere.
  const bool bandButton =
      event->button() == Qt::RightButton ||
      (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
  // A band button off every array falls through, so the right button pans and Shift with the left
  // selects.
  m_BandTrace = bandButton ? SpectrumTraceAt(at) : -1;
  if (m_BandTrace >= 0)
    m_Drag = TDrag::Band;
  else if (event->button() == Qt::LeftButton)
    m_Drag = TDrag::Select;
  else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)
    m_Drag = TDrag::Pan;
  else
    m_Drag = TDrag::None;
}

void TPreviewView::mouseMoveEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  const int y = event->position().toPoint().y();
  // Moves of up to 3 pixels still count as a click. Vertical movement counts only for band drags,
  // which mark rows. Once set, m_DragMoved stays set until the next press.
  if (std::abs(x - m_DragX) > 3 || (m_Drag == TDrag::Band && std::abs(y - m_DragY) > 3))
    m_DragMoved = true;
  if (!m_DragMoved) return;
  if (m_Drag == TDrag::Band) {
    const QRect band = SpectrumRect(m_BandTrace);
    // Both rows are taken relative to the band. When no band results, the band that was there
    // stays.
    if (const std::optional<TListeningBand> marked = m_State.ArrayBand(
            m_BandTrace, m_DragY - band.top(), y - band.top(), band.height())) {
      m_State.SetBand(marked);
      update();
    }
  } else if (m_Drag == TDrag::Select) {
    m_State.DragSelection(m_DragClock, ClockAt(x));
    update();
  } else if (m_Drag == TDrag::Pan) {
    // The pan is worked out from the start taken at the press plus the total offset, so rounding
    // does not add up over many moves.
    m_State.Viewport().Pan(m_DragViewStart, x - m_DragX);
    ViewMoved();
  }
}

void TPreviewView::mouseReleaseEvent(QMouseEvent*) {
  const TDrag drag = std::exchange(m_Drag, TDrag::None);
  if (drag == TDrag::Band) {
    // A click drops the band; a drag has marked one.
    if (!m_DragMoved) m_State.SetBand(std::nullopt);
    update();
    Q_EMIT BandMarked();
    return;
  }
  if (drag != TDrag::Select) return;
  if (m_DragMoved) {
    m_State.EndSelection();
    update();
    Q_EMIT SelectionChanged();
  } else {
    // A click puts the cursor there and drops the selection.
    const bool hadSelection = m_State.Click(m_DragClock);
    update();
    Q_EMIT CursorChanged();
    if (hadSelection) Q_EMIT SelectionChanged();
  }
}

void TPreviewView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const bool sideways = (event->modifiers() & Qt::ShiftModifier) || delta.x() != 0;
  // Wheel deltas come in 120 units per notch, so one notch is one step.
  const double steps = (delta.x() != 0 ? delta.x() : delta.y()) / 120.0;
  if (sideways)
    MoveView([steps](TPreviewViewport& v) { v.ScrollTenths(-steps); });
  else
    Zoom(std::pow(1.25, -steps), ClockAt(event->position().toPoint().x()));
  event->accept();
}

void TPreviewView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Plus:
    // Equal is taken as well as Plus because on many keyboards plus is the shifted equals key.
    case Qt::Key_Equal: Zoom(0.5); break;
    case Qt::Key_Minus: Zoom(2); break;
    case Qt::Key_Left: MoveView([](TPreviewViewport& v) { v.ScrollTenths(-1); }); break;
    case Qt::Key_Right: MoveView([](TPreviewViewport& v) { v.ScrollTenths(1); }); break;
    case Qt::Key_PageUp: MoveView([](TPreviewViewport& v) { v.ScrollPages(-1); }); break;
    case Qt::Key_PageDown: MoveView([](TPreviewViewport& v) { v.ScrollPages(1); }); break;
    case Qt::Key_Home: MoveView([](TPreviewViewport& v) { v.ShowStart(); }); break;
    case Qt::Key_End: MoveView([](TPreviewViewport& v) { v.ShowEnd(); }); break;
    case Qt::Key_Escape:
      // Only a selection that is there is dropped and announced.
      if (Selection()) {
        SetSelection(std::nullopt);
        Q_EMIT SelectionChanged();
      }
      break;
    // Other keys go to QWidget and return before the accept below.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace korvane
