// The drawing of the signal preview: traces, annotation marks, the clock-time axis, the
// selection and the cursors, and the mouse and keys that move them.
#include "PreviewView.h"

#include <algorithm>
#include <cmath>

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

namespace korvane {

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
  m_Timeline = std::move(timeline);
  SetView(m_Timeline.Begin(), m_Timeline.End() - m_Timeline.Begin());
}

void TPreviewView::SetTimeline(TRecordClock timeline) {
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
        fastest = std::max(fastest, m_Recording->SampleFrequency(s));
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
  const double fs = envelope.SamplesPerRecord / m_Recording->RecordDuration;
  return EnvelopeColumns(envelope, m_Timeline, fs, m_ViewStart, m_ViewLength, width);
}

TTraceScale TPreviewView::ScaleOf(const TSignalEnvelope& envelope,
                                  const std::vector<TEnvelopeColumn>& columns) const {
  const TTraceScale whole = RangeScale(envelope.Range(0, envelope.SampleCount));
  return m_ScaleToView ? ViewScale(columns, whole) : whole;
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
  for (const TRecordClock::TSpan& span : m_Timeline.Spans()) {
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
    const std::string& label = m_Recording->Signals[static_cast<std::size_t>(s)].Label;
    QString text = QString("%1: %2").arg(s + 1).arg(
        QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size())));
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

void TPreviewView::DrawMarks(QPainter& painter, const QRect& plot) {
  m_ShownMarks.clear();
  const QFontMetrics metrics = fontMetrics();
  const int top = plot.bottom() + 2;
  const int height = metrics.height() + 4;
  painter.fillRect(QRect(plot.left(), top, plot.width(), height), QColor(255, 250, 235));
  // Where records are: a bar of at least two pixels per stretch, so that short stretches far
  // apart still show when the whole recording is in view.
  for (const TRecordClock::TSpan& span : m_Timeline.Spans()) {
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
  const double step = AxisStep(perPixel, metrics.horizontalAdvance("00:00:00") + 24,
                               metrics.horizontalAdvance("00:00:00.000") + 24);
  // Ticks fall on round times of the recording's clock.
  const TPreviewClock clock = m_Recording ? m_Recording->Clock : TPreviewClock();
  int lastRight = plot.left() - 1000;
  for (const TAxisTick& tick : AxisTicks(clock, m_ViewStart, m_ViewLength, step)) {
    const int x = XOf(tick.Clock);
    painter.drawLine(x, top, x, top + 4);
    const QString label = QString::fromStdString(tick.Label);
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
        const TPreviewClock clock = m_Recording ? m_Recording->Clock : TPreviewClock();
        QToolTip::showText(help->globalPos(),
                           QString::fromStdString(clock.TimeText(mark.Clock)) + "  " + mark.Text,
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
}  // namespace korvane
