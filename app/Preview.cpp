// The signal preview: the chosen signals over the whole recording on its clock, its annotations
// as marks on the time axis, a selection that becomes the time window, and playback.
#include "Preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <QAudioFormat>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "PreviewPlayback.h"
#include "WindowFont.h"
#include "uEDF.h"

namespace korvane {

namespace {

// TDateTime counts days from 30 December 1899.
QDateTime ClockOfDays(double days) {
  const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  return epoch.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

// A time of day from seconds after midnight: "13:05:09", or "13:05:09.250" with milliseconds.
QString TimeOfDayText(double seconds, bool milliseconds) {
  auto ms = static_cast<long long>(std::llround(seconds * 1000));
  ms %= 86400000LL;
  if (ms < 0) ms += 86400000LL;
  const long long s = ms / 1000;
  QString text = QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  if (milliseconds) text += QString::asprintf(".%03lld", ms % 1000);
  return text;
}

// Steps of the time axis, in seconds.
constexpr double kAxisSteps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05,  0.1,   0.2,   0.5,
                                 1,     2,     5,     10,   15,   30,    60,    120,   300,
                                 600,   900,   1800,  3600, 7200, 10800, 21600, 43200, 86400};

// The time window between two recorded times, to the millisecond: the start rounded, the length
// rounded down so that the window never ends after `end`.
TTimeWindow WindowBetween(double begin, double end) {
  const double start = std::max(0.0, std::round(begin * 1000) / 1000);
  const double length = std::floor((end - start) * 1000 + 1e-6) / 1000;
  return {start, length};
}

}  // namespace

// ---- Timeline ----------------------------------------------------------------------------

TRecordTimeline::TRecordTimeline(const std::vector<TEDFRecordRun>& runs, double recordDuration,
                                 int32_t records) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const int32_t first = std::clamp(runs[i].FirstRecord, 0, records);
    const int32_t next =
        i + 1 < runs.size() ? std::clamp(runs[i + 1].FirstRecord, first, records) : records;
    if (next <= first) continue;
    m_Spans.push_back({runs[i].Start, first * recordDuration, (next - first) * recordDuration});
  }
}

double TRecordTimeline::Begin() const { return m_Spans.empty() ? 0 : m_Spans.front().ClockStart; }

double TRecordTimeline::End() const {
  return m_Spans.empty() ? 0 : m_Spans.back().ClockStart + m_Spans.back().Length;
}

double TRecordTimeline::RecordedLength() const {
  return m_Spans.empty() ? 0 : m_Spans.back().RecordedStart + m_Spans.back().Length;
}

double TRecordTimeline::ClockOf(double recorded) const {
  if (m_Spans.empty()) return recorded;
  auto it = std::upper_bound(m_Spans.begin(), m_Spans.end(), recorded,
                             [](double r, const TSpan& s) { return r < s.RecordedStart; });
  if (it != m_Spans.begin()) --it;
  return it->ClockStart + std::clamp(recorded - it->RecordedStart, 0.0, it->Length);
}

double TRecordTimeline::RecordedAt(double clock) const {
  if (m_Spans.empty()) return clock;
  auto it = std::upper_bound(m_Spans.begin(), m_Spans.end(), clock,
                             [](double c, const TSpan& s) { return c < s.ClockStart; });
  if (it != m_Spans.begin()) --it;
  return it->RecordedStart + std::clamp(clock - it->ClockStart, 0.0, it->Length);
}

TPreviewRecording TPreviewRecording::FromFile(const TEDFFile& file) {
  TPreviewRecording recording;
  recording.FileName = file.FileName();
  const TEDFFileInfo& info = *file.FileInfo();
  recording.Start = ClockOfDays(info.StartDateTime());
  const double duration = static_cast<double>(info.SampleRecDuration());
  recording.RecordDuration = duration > 0 && std::isfinite(duration) ? duration : 1;
  recording.NrDataRecords = std::max<int32_t>(info.NrDataRecords(), 0);
  const int n = std::min<int>(info.NrSignals(), file.SignalCount());
  for (int i = 0; i < n; ++i) {
    const TEDFSignalInfo& signal = file.Signals(i);
    const std::string& label = signal.SignalLabel();
    recording.Signals.push_back(
        {QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size())).trimmed(),
         signal.NrSamples()});
  }
  return recording;
}

// ---- The drawing -------------------------------------------------------------------------

TPreviewView::TPreviewView(QWidget* parent) : QWidget(parent) {
  setObjectName("PreviewView");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  setMinimumSize(320, 160);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewView::SetRecording(const TPreviewRecording* recording, TRecordTimeline timeline) {
  m_Recording = recording;
  m_Marks.clear();
  m_Envelopes.clear();
  m_Signals.clear();
  m_Selection.reset();
  m_Cursor.reset();
  m_PlayCursor.reset();
  m_Timeline = std::move(timeline);
  SetView(m_Timeline.Begin(), m_Timeline.End() - m_Timeline.Begin());
}

void TPreviewView::SetTimeline(TRecordTimeline timeline) {
  const bool wholeShown =
      m_ViewStart <= m_Timeline.Begin() && m_ViewStart + m_ViewLength >= m_Timeline.End();
  m_Timeline = std::move(timeline);
  if (wholeShown)
    SetView(m_Timeline.Begin(), m_Timeline.End() - m_Timeline.Begin());
  else
    SetView(m_ViewStart, m_ViewLength);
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
  SetView(m_ViewStart, m_ViewLength);
  update();
}

double TPreviewView::MinimumLength() const {
  double fastest = 0;
  if (m_Recording)
    for (const int s : m_Signals)
      if (s >= 0 && s < static_cast<int>(m_Recording->Signals.size()))
        fastest =
            std::max(fastest, m_Recording->Signals[static_cast<std::size_t>(s)].SamplesPerRecord /
                                  m_Recording->RecordDuration);
  // A few dozen samples of the fastest signal fill the plot at the closest zoom.
  return fastest > 0 ? std::max(32 / fastest, 0.001) : 0.01;
}

void TPreviewView::SetView(double start, double length) {
  const double begin = m_Timeline.Begin();
  const double total = m_Timeline.End() - begin;
  if (!(total > 0)) {
    m_ViewStart = 0;
    m_ViewLength = 1;
  } else {
    if (!std::isfinite(length)) length = total;
    if (!std::isfinite(start)) start = begin;
    m_ViewLength = std::clamp(length, std::min(MinimumLength(), total), total);
    m_ViewStart = std::clamp(start, begin, begin + total - m_ViewLength);
  }
  update();
  Q_EMIT ViewChanged();
}

void TPreviewView::Zoom(double factor, std::optional<double> at) {
  const double anchor = at.value_or(m_ViewStart + m_ViewLength / 2);
  SetView(anchor - (anchor - m_ViewStart) * factor, m_ViewLength * factor);
}

void TPreviewView::Scroll(double seconds) { SetView(m_ViewStart + seconds, m_ViewLength); }

void TPreviewView::SetSelection(std::optional<std::pair<double, double>> selection) {
  m_Selection = selection;
  update();
}

void TPreviewView::SetPlayCursor(std::optional<double> clock) {
  m_PlayCursor = clock;
  update();
}

QRect TPreviewView::PlotRect() const {
  const int line = fontMetrics().height();
  return rect().adjusted(0, 0, 0, -(2 * line + 14));
}

int TPreviewView::XOf(double clock) const {
  const QRect plot = PlotRect();
  return plot.left() +
         static_cast<int>(std::floor((clock - m_ViewStart) / m_ViewLength * plot.width()));
}

double TPreviewView::ClockAt(int x) const {
  const QRect plot = PlotRect();
  return m_ViewStart + (x - plot.left()) * m_ViewLength / std::max(plot.width(), 1);
}

void TPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect plot = PlotRect();
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.fillRect(plot, Qt::white);

  // Where the recording has no records: before, between and after its stretches.
  const QColor gap(225, 225, 225);
  double covered = m_ViewStart;
  for (const TRecordTimeline::TSpan& span : m_Timeline.Spans()) {
    if (span.ClockStart > covered)
      painter.fillRect(
          QRect(QPoint(XOf(covered), plot.top()), QPoint(XOf(span.ClockStart) - 1, plot.bottom())),
          gap);
    covered = std::max(covered, span.ClockStart + span.Length);
  }
  if (covered < m_ViewStart + m_ViewLength)
    painter.fillRect(QRect(QPoint(XOf(covered), plot.top()), plot.bottomRight()), gap);

  // Annotations that last, then the selection, under the traces.
  for (const TPreviewMark& mark : m_Marks)
    if (mark.Duration && *mark.Duration > 0 && mark.Clock < m_ViewStart + m_ViewLength &&
        mark.Clock + *mark.Duration > m_ViewStart) {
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

  // The traces, one band each.
  const int n = static_cast<int>(m_Signals.size());
  for (int i = 0; i < n; ++i) {
    const QRect band(plot.left(), plot.top() + plot.height() * i / n, plot.width(),
                     plot.height() / n);
    if (i > 0) {
      painter.setPen(QColor(200, 200, 200));
      painter.drawLine(band.topLeft(), band.topRight());
    }
    if (const TSignalEnvelope* envelope = m_Envelopes[static_cast<std::size_t>(i)])
      DrawTrace(painter, band, *envelope);
  }

  // Annotation lines, the cursor and the playing position over the traces.
  painter.setPen(QPen(QColor(230, 120, 0), 1, Qt::DashLine));
  for (auto it =
           std::lower_bound(m_Marks.begin(), m_Marks.end(), m_ViewStart,
                            [](const TPreviewMark&m, double clock) { return m.Clock < clock; });
       it != m_Marks.end() && it->Clock <= m_ViewStart + m_ViewLength; ++it)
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
    QString text =
        QString("%1: %2").arg(s + 1).arg(m_Recording->Signals[static_cast<std::size_t>(s)].Label);
    if (!m_Envelopes[static_cast<std::size_t>(i)]) text += "  (reading...)";
    const QRect textRect = fontMetrics().boundingRect(text).adjusted(-3, -1, 3, 1);
    const QPoint at(plot.left() + 6, plot.top() + plot.height() * i / n + 4);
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
  const double fs = envelope.SamplesPerRecord / m_Recording->RecordDuration;
  // The height follows the signal's whole range, so that scrolling keeps the scale.
  TEnvelopePoint all = envelope.Range(0, envelope.SampleCount);
  const double low = all.Min;
  const double high = all.Max > all.Min ? all.Max : all.Min + 1.0;
  const double top = band.top() + 4;
  const double height = std::max(band.height() - 8, 1);
  const auto y = [&](int16_t v) { return top + (high - v) / (high - low) * height; };

  const std::vector<TRecordTimeline::TSpan>& spans = m_Timeline.Spans();
  QVector<QLineF> lines;
  lines.reserve(band.width());
  std::optional<TEnvelopePoint> previous;
  for (int x = band.left(); x <= band.right(); ++x) {
    const double c0 = ClockAt(x);
    const double c1 = ClockAt(x + 1);
    auto it = std::upper_bound(
        spans.begin(), spans.end(), c0,
        [](double c, const TRecordTimeline::TSpan& s) { return c < s.ClockStart; });
    if (it != spans.begin()) --it;
    std::optional<TEnvelopePoint> column;
    for (; it != spans.end() && it->ClockStart < c1; ++it) {
      const double o0 = std::max(c0, it->ClockStart);
      const double o1 = std::min(c1, it->ClockStart + it->Length);
      if (o1 <= o0) continue;
      const auto first =
          static_cast<int64_t>(std::floor((it->RecordedStart + o0 - it->ClockStart) * fs));
      const auto last = std::max<int64_t>(
          static_cast<int64_t>(std::ceil((it->RecordedStart + o1 - it->ClockStart) * fs)),
          first + 1);
      if (first >= envelope.SampleCount) continue;
      const TEnvelopePoint p = envelope.Range(first, last);
      column =
          column ? TEnvelopePoint{std::min(column->Min, p.Min), std::max(column->Max, p.Max)} : p;
    }
    if (!column) {
      previous.reset();
      continue;
    }
    // Joined to the column before, so that a steep slope stays one line.
    const int16_t from = previous ? std::min(column->Min, previous->Max) : column->Min;
    const int16_t to = previous ? std::max(column->Max, previous->Min) : column->Max;
    lines.append(QLineF(x + 0.5, y(from), x + 0.5, y(to) + (from == to ? 0.01 : 0)));
    previous = column;
  }
  painter.setPen(QPen(QColor(20, 40, 140), 1));
  painter.drawLines(lines);
}

void TPreviewView::DrawMarks(QPainter& painter, const QRect& plot) {
  m_ShownMarks.clear();
  const QFontMetrics metrics = fontMetrics();
  const int top = plot.bottom() + 2;
  const int height = metrics.height() + 4;
  painter.fillRect(QRect(plot.left(), top, plot.width(), height), QColor(255, 250, 235));
  // Where records are: a bar of at least two pixels per stretch, so that short stretches far
  // apart still show when the whole recording is in view.
  for (const TRecordTimeline::TSpan& span : m_Timeline.Spans()) {
    if (span.ClockStart > m_ViewStart + m_ViewLength || span.ClockStart + span.Length < m_ViewStart)
      continue;
    const int left = std::clamp(XOf(span.ClockStart), plot.left(), plot.right() - 1);
    const int right = std::clamp(XOf(span.ClockStart + span.Length), left + 2, plot.right() + 1);
    painter.fillRect(QRect(left, top + height - 4, right - left, 3), QColor(120, 150, 190));
  }
  auto it = std::lower_bound(m_Marks.begin(), m_Marks.end(), m_ViewStart,
                             [](const TPreviewMark& m, double clock) { return m.Clock < clock; });
  auto end = std::upper_bound(it, m_Marks.end(), m_ViewStart + m_ViewLength,
                              [](double clock, const TPreviewMark& m) { return clock < m.Clock; });
  int textEnd = plot.left();  // where the text of the mark before ends
  for (; it != end; ++it) {
    const int x = std::min(XOf(it->Clock), plot.right());
    const int next = std::next(it) != end ? XOf(std::next(it)->Clock) : plot.right();
    QRect room(x + 6, top, next - x - 8, height);
    // The last mark's text goes to its left when there is more room there (a mark at the end).
    if (std::next(it) == end && metrics.horizontalAdvance(it->Text) > room.width() &&
        x - 6 - textEnd > room.width())
      room = QRect(textEnd + 4, top, x - 6 - textEnd - 4, height);
    QString shown = metrics.elidedText(it->Text, Qt::ElideRight, room.width());
    if (shown == QStringLiteral("…")) shown.clear();
    painter.setPen(QColor(230, 120, 0));
    painter.setBrush(QColor(230, 120, 0));
    const QPoint flag[] = {{x, top}, {x + 4, top + 4}, {x, top + 8}};
    painter.drawPolygon(flag, 3);
    painter.drawLine(x, top, x, top + height - 1);
    painter.setBrush(Qt::NoBrush);
    if (!shown.isEmpty()) {
      painter.setPen(Qt::black);
      const Qt::Alignment side = room.left() > x ? Qt::AlignLeft : Qt::AlignRight;
      painter.drawText(room, side | Qt::AlignVCenter, shown);
      textEnd = room.left() > x ? room.left() + metrics.horizontalAdvance(shown) : x;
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
  const double perPixel = m_ViewLength / std::max(plot.width(), 1);
  double step = kAxisSteps[std::size(kAxisSteps) - 1];
  for (const double candidate : kAxisSteps) {
    const int width = metrics.horizontalAdvance(candidate < 1 ? "00:00:00.000" : "00:00:00") + 24;
    if (candidate / perPixel >= width) {
      step = candidate;
      break;
    }
  }
  // Ticks fall on round times of the recording's clock.
  const double dayOffset = m_Recording && m_Recording->Start.isValid()
                               ? m_Recording->Start.time().msecsSinceStartOfDay() / 1000.0
                               : 0;
  const double first = std::ceil((dayOffset + m_ViewStart) / step - 1e-9) * step;
  int lastRight = plot.left() - 1000;
  for (double a = first; a <= dayOffset + m_ViewStart + m_ViewLength; a += step) {
    const int x = XOf(a - dayOffset);
    painter.drawLine(x, top, x, top + 4);
    QString label = TimeOfDayText(a, step < 1);
    if (step >= 86400 && m_Recording && m_Recording->Start.isValid())
      label =
          m_Recording->Start.date().addDays(static_cast<qint64>(a / 86400)).toString("d MMM yyyy");
    const int width = metrics.horizontalAdvance(label);
    // Labels at the ends are kept inside the plot; one that would then touch its neighbour is
    // left out.
    const int left = std::clamp(x - width / 2, plot.left(), plot.right() - width);
    if (left < lastRight + 8) continue;
    painter.drawText(QPoint(left, top + 5 + metrics.ascent()), label);
    lastRight = left + width;
  }
}

bool TPreviewView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    for (const TShownMark& mark : m_ShownMarks)
      if (std::abs(mark.X - help->pos().x()) <= 4) {
        const double seconds = m_Recording && m_Recording->Start.isValid()
                                   ? m_Recording->Start.time().msecsSinceStartOfDay() / 1000.0
                                   : 0;
        QToolTip::showText(help->globalPos(),
                           TimeOfDayText(seconds + mark.Clock, true) + "  " + mark.Text, this);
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
  m_DragViewStart = m_ViewStart;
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
    const double begin =
        std::clamp(std::min(m_DragClock, ClockAt(x)), m_Timeline.Begin(), m_Timeline.End());
    const double end =
        std::clamp(std::max(m_DragClock, ClockAt(x)), m_Timeline.Begin(), m_Timeline.End());
    SetSelection(std::pair(begin, end));
  } else if (m_Drag == TDrag::Pan) {
    SetView(m_DragViewStart - (x - m_DragX) * m_ViewLength / std::max(PlotRect().width(), 1),
            m_ViewLength);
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
    m_Cursor = std::clamp(m_DragClock, m_Timeline.Begin(), m_Timeline.End());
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
    Scroll(-steps * m_ViewLength / 10);
  else
    Zoom(std::pow(1.25, -steps), ClockAt(event->position().toPoint().x()));
  event->accept();
}

void TPreviewView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: Zoom(0.5); break;
    case Qt::Key_Minus: Zoom(2); break;
    case Qt::Key_Left: Scroll(-m_ViewLength / 10); break;
    case Qt::Key_Right: Scroll(m_ViewLength / 10); break;
    case Qt::Key_PageUp: Scroll(-m_ViewLength * 0.9); break;
    case Qt::Key_PageDown: Scroll(m_ViewLength * 0.9); break;
    case Qt::Key_Home: SetView(m_Timeline.Begin(), m_ViewLength); break;
    case Qt::Key_End: SetView(m_Timeline.End() - m_ViewLength, m_ViewLength); break;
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

// ---- The window --------------------------------------------------------------------------

// What the reading thread hands back.
struct TFrmPreview::TLoadResult {
  std::optional<TEDFAnnotationList> Annotations;
  std::vector<TSignalEnvelope> Envelopes;
  bool Cancelled = false;
  QString Error;
};

namespace {

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

}  // namespace

TFrmPreview::TFrmPreview(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FrmPreview");
  setWindowTitle("Preview");
  setFont(WindowFont());

  m_Info = new QLabel(this);
  m_Info->setObjectName("LblPreviewInfo");
  m_Info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_View = new TPreviewView(this);
  m_ScrollBar = new QScrollBar(Qt::Horizontal, this);
  m_ScrollBar->setObjectName("ScrPreview");
  m_Progress = new QProgressBar(this);
  m_Progress->setObjectName("PbPreview");
  m_Progress->setRange(0, 1000);
  m_Progress->setTextVisible(false);
  m_Progress->setFixedWidth(160);
  m_Progress->hide();
  m_Status = new QLabel(this);
  m_Status->setObjectName("LblPreviewStatus");
  m_SelectionText = new QLabel(this);
  m_SelectionText->setObjectName("LblPreviewSelection");

  auto* zoomIn = NewButton(this, "BtnZoomIn", "Zoom in");
  auto* zoomOut = NewButton(this, "BtnZoomOut", "Zoom out");
  auto* zoomAll = NewButton(this, "BtnZoomAll", "Whole recording");
  m_Play = NewButton(this, "BtnPlay", "Play");
  m_Stop = NewButton(this, "BtnStop", "Stop");
  m_Stop->setEnabled(false);
  m_Loop = new QCheckBox("Loop", this);
  m_Loop->setObjectName("CBLoop");
  auto* close = NewButton(this, "BtnPreviewClose", "Close");

  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(m_Progress);
  statusRow->addWidget(m_Status, 1);
  statusRow->addWidget(m_SelectionText);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(zoomIn);
  buttonRow->addWidget(zoomOut);
  buttonRow->addWidget(zoomAll);
  buttonRow->addStretch(1);
  buttonRow->addWidget(m_Play);
  buttonRow->addWidget(m_Stop);
  buttonRow->addWidget(m_Loop);
  buttonRow->addSpacing(16);
  buttonRow->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_Info);
  layout->addWidget(m_View, 1);
  layout->addWidget(m_ScrollBar);
  layout->addLayout(statusRow);
  layout->addLayout(buttonRow);

  m_Player = new TPreviewPlayer(this);
  connect(m_Player, &TPreviewPlayer::Position, this, &TFrmPreview::PlaybackTick);
  connect(m_Player, &TPreviewPlayer::Finished, this, [this] { PlaybackStateChanged({}); });
  connect(m_Player, &TPreviewPlayer::Failed, this, &TFrmPreview::PlaybackStateChanged);
  connect(m_Player, &TPreviewPlayer::AvailabilityChanged, this,
          &TFrmPreview::PlaybackAvailabilityChanged);
  connect(m_Loop, &QCheckBox::toggled, m_Player, &TPreviewPlayer::SetLoop);

  connect(zoomIn, &QPushButton::clicked, this, [this] { m_View->Zoom(0.5); });
  connect(zoomOut, &QPushButton::clicked, this, [this] { m_View->Zoom(2); });
  connect(zoomAll, &QPushButton::clicked, this, [this] {
    m_View->SetView(m_View->Timeline().Begin(),
                    m_View->Timeline().End() - m_View->Timeline().Begin());
  });
  connect(m_Play, &QPushButton::clicked, this, &TFrmPreview::Play);
  connect(m_Stop, &QPushButton::clicked, this, &TFrmPreview::Stop);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(m_View, &TPreviewView::ViewChanged, this, &TFrmPreview::UpdateScrollBar);
  connect(m_View, &TPreviewView::SelectionChanged, this, &TFrmPreview::SelectionMade);
  connect(m_View, &TPreviewView::CursorChanged, this, &TFrmPreview::UpdateSelectionText);
  connect(m_ScrollBar, &QScrollBar::valueChanged, this, &TFrmPreview::ScrollBarMoved);

  PlaybackAvailabilityChanged(m_Player->Available());

  resize(1000, 560);
  m_View->setFocus();
}

TFrmPreview::~TFrmPreview() {
  StopLoading();
  Stop();
}

QString TFrmPreview::NoAudioText() {
  return "No audio output device was found: playback is not possible";
}

void TFrmPreview::closeEvent(QCloseEvent* event) {
  Stop();
  StopLoading();
  QWidget::closeEvent(event);
}

void TFrmPreview::ShowRecording(TPreviewRecording recording, std::vector<int> signalNumbers) {
  StopLoading();
  Stop();
  m_Recording = std::move(recording);
  m_Envelopes.clear();
  m_Annotations = {};
  m_AnnotationsRead = false;
  m_Signals = std::move(signalNumbers);
  m_View->SetRecording(&m_Recording, TRecordTimeline({TEDFRecordRun{}}, m_Recording.RecordDuration,
                                                     m_Recording.NrDataRecords));
  const QString name = QFileInfo(QFile::decodeName(m_Recording.FileName.c_str())).fileName();
  setWindowTitle("Preview - " + name);
  m_Info->setText(QString("%1    started %2    %3 data records of %4 s")
                      .arg(name)
                      .arg(m_Recording.Start.toString("d MMM yyyy HH:mm:ss"))
                      .arg(m_Recording.NrDataRecords)
                      .arg(m_Recording.RecordDuration));
  UpdateTraces();
  UpdateSelectionText();
  StartLoading();
}

void TFrmPreview::SetSignals(std::vector<int> signalNumbers) {
  if (signalNumbers == m_Signals) return;
  m_Signals = std::move(signalNumbers);
  UpdateTraces();
  StartLoading();
}

void TFrmPreview::StopLoading() {
  ++m_Generation;  // whatever the thread still hands back is dropped
  m_Cancel = true;
  if (m_Worker.joinable()) m_Worker.join();
  m_Progress->hide();
}

void TFrmPreview::StartLoading() {
  StopLoading();
  std::vector<int> missing;
  for (const int s : m_Signals)
    if (s >= 0 && s < static_cast<int>(m_Recording.Signals.size()) && !m_Envelopes.count(s) &&
        std::find(missing.begin(), missing.end(), s) == missing.end())
      missing.push_back(s);
  const bool annotations = !m_AnnotationsRead;
  if (missing.empty() && !annotations) {
    m_Loaded = true;
    Q_EMIT LoadFinished();
    return;
  }
  m_Loaded = false;
  m_Progress->setValue(0);
  m_Progress->show();
  ShowStatus("Reading the recording...");
  const uint64_t generation = m_Generation;
  m_Cancel = false;
  m_Worker = std::thread([this, generation, fileName = m_Recording.FileName, missing, annotations] {
    auto result = std::make_shared<TLoadResult>();
    const int passes = (annotations ? 1 : 0) + (missing.empty() ? 0 : 1);
    int pass = 0;
    const auto progress = [this, generation, &pass, passes](int32_t done, int32_t total) {
      const int permille = static_cast<int>(
          (pass * 1000 + (total > 0 ? int64_t{done} * 1000 / total : 1000)) / passes);
      QMetaObject::invokeMethod(
          this,
          [this, generation, permille] {
            if (generation == m_Generation) m_Progress->setValue(permille);
          },
          Qt::QueuedConnection);
    };
    try {
      // An engine object of this thread's own: the window's one stays on its thread.
      TEDFFile file;
      file.SetFileName(fileName);
      file.SetStrict(false);
      file.SetReadOnly(true);
      file.SetActive(true);
      if (!file.IsValid()) throw std::runtime_error("The selected file is not a valid EDF file");
      if (annotations) {
        result->Annotations = ReadAnnotations(file, &m_Cancel, progress);
        result->Cancelled = result->Annotations->State == TEDFAnnotationsState::Cancelled;
        ++pass;
      }
      if (!missing.empty() && !result->Cancelled) {
        TEnvelopeOptions options;
        options.Cancel = &m_Cancel;
        options.Progress = progress;
        TEnvelopeResult envelopes = ComputeEnvelopes(file, missing, options);
        result->Cancelled = envelopes.Cancelled;
        result->Envelopes = std::move(envelopes.Envelopes);
      }
    } catch (const std::exception& e) {
      result->Error = QString::fromLocal8Bit(e.what());
    } catch (...) {
      result->Error = "The recording could not be read";
    }
    QMetaObject::invokeMethod(
        this, [this, generation, result] { LoadDone(generation, result); }, Qt::QueuedConnection);
  });
}

void TFrmPreview::LoadDone(uint64_t generation, std::shared_ptr<TLoadResult> result) {
  if (generation != m_Generation) return;
  if (m_Worker.joinable()) m_Worker.join();
  m_Progress->hide();
  if (result->Annotations && result->Annotations->State != TEDFAnnotationsState::NotValid) {
    m_Annotations = std::move(*result->Annotations);
    m_AnnotationsRead = !result->Cancelled;
    m_View->SetTimeline(TRecordTimeline(m_Annotations.RecordRuns, m_Recording.RecordDuration,
                                        m_Recording.NrDataRecords));
    QList<TPreviewMark> marks;
    for (const TEDFAnnotation& a : m_Annotations.Annotations)
      marks.append({a.Onset, a.Duration, QString::fromStdString(a.Text)});
    m_View->SetMarks(std::move(marks));
  }
  for (TSignalEnvelope& envelope : result->Envelopes)
    m_Envelopes[envelope.Signal] = std::move(envelope);
  UpdateTraces();
  m_Loaded = result->Error.isEmpty() && !result->Cancelled;
  if (!result->Error.isEmpty()) {
    ShowStatus(result->Error, true);
  } else {
    QString text = QString("%1 annotations").arg(m_Annotations.Annotations.size());
    if (m_Annotations.RecordRuns.size() > 1)
      text += QString(", %1 stretches with gaps between them").arg(m_Annotations.RecordRuns.size());
    if (m_Annotations.ProblemCount > 0)
      text += QString(", %1 annotation lists could not be read").arg(m_Annotations.ProblemCount);
    ShowStatus(text);
  }
  Q_EMIT LoadFinished();
}

void TFrmPreview::UpdateTraces() {
  std::vector<const TSignalEnvelope*> envelopes;
  for (const int s : m_Signals) {
    const auto it = m_Envelopes.find(s);
    envelopes.push_back(it != m_Envelopes.end() ? &it->second : nullptr);
  }
  m_View->SetTraces(std::move(envelopes), m_Signals);
}

void TFrmPreview::UpdateScrollBar() {
  const double begin = m_View->Timeline().Begin();
  const double total = m_View->Timeline().End() - begin;
  // A million steps over the recording, whatever its length.
  const double unit = total > 0 ? total / 1e6 : 1;
  const QSignalBlocker blocker(m_ScrollBar);
  m_ScrollBar->setRange(0, static_cast<int>(std::lround((total - m_View->ViewLength()) / unit)));
  m_ScrollBar->setPageStep(std::max(1, static_cast<int>(std::lround(m_View->ViewLength() / unit))));
  m_ScrollBar->setSingleStep(std::max(1, m_ScrollBar->pageStep() / 10));
  m_ScrollBar->setValue(static_cast<int>(std::lround((m_View->ViewStart() - begin) / unit)));
}

void TFrmPreview::ScrollBarMoved(int value) {
  const double begin = m_View->Timeline().Begin();
  const double total = m_View->Timeline().End() - begin;
  const double unit = total > 0 ? total / 1e6 : 1;
  m_View->SetView(begin + value * unit, m_View->ViewLength());
}

std::optional<TTimeWindow> TFrmPreview::SelectionWindow() const {
  const auto selection = m_View->Selection();
  if (!selection) return std::nullopt;
  const TRecordTimeline& timeline = m_View->Timeline();
  const TTimeWindow window =
      WindowBetween(timeline.RecordedAt(selection->first), timeline.RecordedAt(selection->second));
  if (!(window.Length.value_or(0) > 0)) return std::nullopt;
  return window;
}

void TFrmPreview::SelectionMade() {
  UpdateSelectionText();
  if (OnSelectionWindow) OnSelectionWindow(SelectionWindow().value_or(TTimeWindow{}));
}

void TFrmPreview::ShowTimeWindow(const TTimeWindow& window) {
  const TRecordTimeline& timeline = m_View->Timeline();
  if (window.All()) {
    m_View->SetSelection(std::nullopt);
  } else {
    const double start = window.Start.value_or(0);
    const double end = window.Length ? start + *window.Length : timeline.RecordedLength();
    m_View->SetSelection(std::pair(timeline.ClockOf(start), timeline.ClockOf(end)));
  }
  UpdateSelectionText();
}

void TFrmPreview::UpdateSelectionText() {
  const double dayOffset =
      m_Recording.Start.isValid() ? m_Recording.Start.time().msecsSinceStartOfDay() / 1000.0 : 0;
  if (const auto selection = m_View->Selection()) {
    const std::optional<TTimeWindow> window = SelectionWindow();
    m_SelectionText->setText(
        QString("Selected %1 to %2 (%3)")
            .arg(TimeOfDayText(dayOffset + selection->first, true),
                 TimeOfDayText(dayOffset + selection->second, true),
                 QString::fromStdString(FormatTimeText(window ? *window->Length : 0))));
  } else if (const auto cursor = m_View->Cursor()) {
    m_SelectionText->setText("Cursor at " + TimeOfDayText(dayOffset + *cursor, true));
  } else {
    m_SelectionText->clear();
  }
}

void TFrmPreview::ShowStatus(const QString& text, bool error) {
  m_Status->setText(text);
  QPalette palette = m_Status->palette();
  palette.setColor(QPalette::WindowText, error ? QColor(Qt::red) : palette.color(QPalette::Text));
  m_Status->setPalette(palette);
}

// ---- Playback ----------------------------------------------------------------------------

void TFrmPreview::Play() {
  Stop();
  if (!m_Player->Available() || !OnConvertForPlayback) return;
  const TRecordTimeline& timeline = m_View->Timeline();
  std::optional<TTimeWindow> window = SelectionWindow();
  if (!window) {
    // From the cursor (or the start of the shown stretch) to the end of the shown stretch.
    const double viewEnd = m_View->ViewStart() + m_View->ViewLength();
    double from = m_View->ViewStart();
    if (const auto cursor = m_View->Cursor(); cursor && *cursor >= from && *cursor < viewEnd)
      from = *cursor;
    window = WindowBetween(timeline.RecordedAt(from), timeline.RecordedAt(viewEnd));
  }
  if (!(window->Length.value_or(0) > 0)) {
    ShowStatus("Nothing to play here", true);
    return;
  }
  QByteArray bytes;
  try {
    bytes = OnConvertForPlayback(*window);
  } catch (const std::exception& e) {
    ShowStatus(QString::fromLocal8Bit(e.what()), true);
    return;
  }
  const std::optional<TWavSound> sound = ParseWavSound(bytes);
  if (!sound || sound->Data.isEmpty()) {
    ShowStatus("The stretch gives no sound", true);
    return;
  }
  QAudioFormat format;
  format.setSampleRate(sound->SampleRate);
  format.setChannelCount(sound->Channels);
  format.setSampleFormat(QAudioFormat::Int16);
  m_SoundFrames = sound->Data.size() / format.bytesPerFrame();
  m_PlayRecordedStart = *window->Start;
  m_PlayRecordedLength = *window->Length;
  if (!m_Player->Play(sound->Data, format, m_Loop->isChecked())) return;
  m_Stop->setEnabled(true);
  ShowStatus(QString("Playing %1 at %2 Hz")
                 .arg(QString::fromStdString(FormatTimeText(m_PlayRecordedLength)))
                 .arg(sound->SampleRate));
}

void TFrmPreview::Stop() {
  m_Player->Stop();
  m_View->SetPlayCursor(std::nullopt);
  m_Stop->setEnabled(false);
}

bool TFrmPreview::Playing() const { return m_Player->Playing(); }

// The player finished (no failure) or failed; it has stopped.
void TFrmPreview::PlaybackStateChanged(const QString& failure) {
  Stop();
  if (failure.isEmpty())
    ShowStatus("Played");
  else
    ShowStatus(failure, true);
}

// The cursor follows the frame being heard.
void TFrmPreview::PlaybackTick(int64_t frame) {
  if (m_SoundFrames <= 0) return;
  const double share = static_cast<double>(frame) / static_cast<double>(m_SoundFrames);
  m_View->SetPlayCursor(
      m_View->Timeline().ClockOf(m_PlayRecordedStart + share * m_PlayRecordedLength));
}

// Playback needs an audio output; without one (a machine without sound, an output unplugged, a
// test run) Play says why it is off.
void TFrmPreview::PlaybackAvailabilityChanged(bool available) {
  m_Play->setEnabled(available);
  m_Loop->setEnabled(available);
  m_Play->setToolTip(available ? "Plays the selection, or from the cursor to the end of the shown "
                                 "stretch, as the conversion would write it"
                               : NoAudioText());
}

std::optional<TWavSound> ParseWavSound(const QByteArray& bytes) {
  const auto u16 = [&bytes](qsizetype at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  const auto u32 = [&u16](qsizetype at) {
    return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
  };
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
    return std::nullopt;
  TWavSound sound;
  bool format = false;
  for (qsizetype at = 12; at + 8 <= bytes.size();) {
    const QByteArray id = bytes.mid(at, 4);
    const qsizetype size = u32(at + 4);
    const qsizetype body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
      if (u16(body) != 1 || u16(body + 14) != 16) return std::nullopt;  // 16-bit PCM only
      sound.Channels = u16(body + 2);
      sound.SampleRate = static_cast<int>(u32(body + 4));
      format = sound.Channels > 0 && sound.SampleRate > 0;
    } else if (id == "data") {
      const qsizetype available = std::min<qsizetype>(size, bytes.size() - body);
      sound.Data = bytes.mid(body, available);
      if (sound.Channels > 0) sound.Data.truncate(available - available % (2 * sound.Channels));
      return format ? std::optional(sound) : std::nullopt;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace korvane
