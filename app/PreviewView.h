// The drawing of the signal preview: traces, annotation marks, the clock-time axis, the
// selection and the cursors, and the mouse and keys that move them.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QList>
#include <QString>
#include <QWidget>

#include "EnvelopeColumns.h"
#include "PreviewRecording.h"
#include "RecordClock.h"
#include "SignalEnvelope.h"

namespace korvane {

// An annotation as the preview draws it.
struct TPreviewMark {
  double Clock = 0;  // clock seconds after the recording's start
  std::optional<double> Duration;
  QString Text;
};

// The drawing: traces, annotation marks, the clock-time axis, the selection and the cursors.
// Mouse: wheel zooms around the pointer (with Shift, or a sideways wheel, it scrolls), the
// left button drags a selection (a click sets the cursor), the right or middle button drags
// the view. Keyboard: + and - zoom, arrows and page keys scroll, Home and End go to the ends,
// Escape drops the selection.
class TPreviewView : public QWidget {
  Q_OBJECT
public:
  explicit TPreviewView(QWidget* parent = nullptr);

  // A new recording: the whole of it is shown, nothing is selected, no envelope yet.
  void SetRecording(const TPreviewRecording* recording, TRecordClock timeline);
  void SetTimeline(TRecordClock timeline);
  void SetMarks(QList<TPreviewMark> marks);
  // The traces drawn, top to bottom; envelopes not (yet) known are drawn empty.
  void SetTraces(std::vector<const TSignalEnvelope*> envelopes, std::vector<int> signalNumbers);

  const TRecordClock& Timeline() const { return m_Timeline; }
  double ViewStart() const { return m_ViewStart; }    // clock seconds
  double ViewLength() const { return m_ViewLength; }  // seconds
  // Shows length seconds from start on, kept inside the recording and above a few samples.
  void SetView(double start, double length);
  // Zooms by factor (below 1: in) keeping clock time `at` at its place.
  void Zoom(double factor, std::optional<double> at = std::nullopt);
  void Scroll(double seconds);

  // The selection in clock seconds, begin before end.
  std::optional<std::pair<double, double>> Selection() const { return m_Selection; }
  void SetSelection(std::optional<std::pair<double, double>> selection);
  std::optional<double> Cursor() const { return m_Cursor; }
  void SetPlayCursor(std::optional<double> clock);

  // Each trace spans its band with the samples of the stretch in view (on, the default), or
  // keeps the scale of the whole recording while zooming and scrolling (off).
  bool ScaleToView() const { return m_ScaleToView; }
  void SetScaleToView(bool on);
  // The scale trace `trace` (top to bottom) is drawn with now; nullopt without its envelope.
  std::optional<TTraceScale> TraceScale(int trace) const;

  // The marks drawn at the last paint, with the text shown for each (shortened when the next
  // mark is close).
  struct TShownMark {
    double Clock = 0;
    QString Text;       // the whole text
    QString ShownText;  // as drawn; empty when there was no room
    int X = 0;
  };
  const QList<TShownMark>& ShownMarks() const { return m_ShownMarks; }

  // Pixel column and clock time of the plot.
  int XOf(double clock) const;
  double ClockAt(int x) const;
  QRect PlotRect() const;

Q_SIGNALS:
  void ViewChanged();
  // The user made or dropped a selection.
  void SelectionChanged();
  void CursorChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

private:
  void DrawAxis(QPainter& painter, const QRect& plot);
  void DrawMarks(QPainter& painter, const QRect& plot);
  void DrawTrace(QPainter& painter, const QRect& band, const TSignalEnvelope& envelope);
  std::vector<TEnvelopeColumn> TraceColumns(const TSignalEnvelope& envelope, int width) const;
  TTraceScale ScaleOf(const TSignalEnvelope& envelope,
                      const std::vector<TEnvelopeColumn>& columns) const;
  double MinimumLength() const;

  const TPreviewRecording* m_Recording = nullptr;
  TRecordClock m_Timeline;
  QList<TPreviewMark> m_Marks;
  std::vector<const TSignalEnvelope*> m_Envelopes;
  std::vector<int> m_Signals;
  double m_ViewStart = 0;
  double m_ViewLength = 1;
  std::optional<std::pair<double, double>> m_Selection;
  std::optional<double> m_Cursor;
  std::optional<double> m_PlayCursor;
  bool m_ScaleToView = true;
  QList<TShownMark> m_ShownMarks;

  enum class TDrag { None, Select, Pan };
  TDrag m_Drag = TDrag::None;
  int m_DragX = 0;
  double m_DragClock = 0;
  double m_DragViewStart = 0;
  bool m_DragMoved = false;
};

}  // namespace korvane
