// The drawing of the signal preview: traces, spectral arrays, annotation marks, the clock-time
// axis, the selection and the cursors, and the mouse and keys that move them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include "EnvelopeColumns.h"
#include "PreviewState.h"
#include "PreviewViewport.h"
#include "RecordClock.h"
#include "SpectralPicture.h"

namespace korvane {

// How signal `signal` of `recording` is named on its trace and its spectrum: its number and
// label ("3: EEG T3"); a derived channel by its own signal's number ("3: EEG T3 − EEG T5").
QString SignalTitle(const TPreviewRecording& recording, int signal);

// An annotation as the preview draws it.
struct TPreviewMark {
  double Clock = 0;  // clock seconds after the recording's start
  std::optional<double> Duration;
  QString Text;
};

// The drawing: traces, spectral arrays, annotation marks, the clock-time axis, the selection
// and the cursors. Mouse: wheel zooms around the pointer (with Shift, or a sideways wheel, it
// scrolls), the left button drags a selection (a click sets the cursor), the right or middle
// button drags the view; on a spectral array the right button (or Shift and the left) drags
// across frequencies to mark a band for listening (a click drops it), the middle button drags
// the view. Keyboard: + and - zoom, arrows and page keys scroll, Home and End go
// to the ends, Escape drops the selection. What it shows is `state`'s, which the preview
// window owns.
class TPreviewView : public QWidget {
  Q_OBJECT
public:
  TPreviewView(TPreviewState& state, QWidget* parent = nullptr);

  // The state has a new recording: no marks, no playing position.
  void RecordingChanged();
  // The state's timeline, signals, envelopes, arrays or settings changed: drawn again (and the
  // view told changed where its stretch may have moved).
  void TimelineChanged();
  void TracesChanged();
  void SetMarks(QList<TPreviewMark> marks);

  const TRecordClock& Timeline() const { return m_State.Timeline(); }
  const TPreviewViewport& Viewport() const { return m_State.Viewport(); }
  double ViewStart() const { return Viewport().Start(); }    // clock seconds
  double ViewLength() const { return Viewport().Length(); }  // seconds
  // Shows length seconds from start on, kept inside the recording and above a few samples.
  void SetView(double start, double length);
  void ShowAll();
  // Zooms by factor (below 1: in) keeping clock time `at` at its place.
  void Zoom(double factor, std::optional<double> at = std::nullopt);
  void Scroll(double seconds);

  // The selection in clock seconds, begin before end.
  std::optional<std::pair<double, double>> Selection() const { return m_State.Selection(); }
  void SetSelection(std::optional<std::pair<double, double>> selection);
  std::optional<double> Cursor() const { return m_State.Cursor(); }
  void SetPlayCursor(std::optional<double> clock);

  // Each trace spans its band with the samples of the stretch in view (on, the default), or
  // keeps the scale of the whole recording while zooming and scrolling (off).
  bool ScaleToView() const { return m_State.ScaleToView(); }
  void SetScaleToView(bool on);
  // The scale trace `trace` (top to bottom) is drawn with now; nullopt without its envelope.
  std::optional<TTraceScale> TraceScale(int trace) const;

  // ---- Spectral arrays ----
  TTraceMode TraceMode() const { return m_State.TraceMode(); }
  void SetTraceMode(TTraceMode mode);
  bool ShowsSpectra() const { return m_State.ShowsSpectra(); }
  // The state keeps new arrays: the pictures are made again.
  void SpectraArrived();
  // The highest frequency the arrays show (0: half of each signal's sampling frequency), and
  // the one trace `trace` shows (never above half its sampling frequency).
  void SetUpperFrequency(double frequency);
  double UpperFrequency(int trace) const { return m_State.UpperFrequency(trace); }
  // Fixed colours: each array keeps the colour range it has when they are fixed; else the
  // range follows the stretch in view.
  void SetColoursFixed(bool fixed);
  // The colour range trace `trace`'s array was last drawn with.
  std::optional<TPowerRange> ColourRange(int trace) const { return m_State.ColourRange(trace); }
  // The name written on trace `trace` (SignalTitle of its signal).
  QString TraceTitle(int trace) const {
    return SignalTitle(m_State.Recording(), m_State.SignalOf(trace));
  }
  // Asked for the replay settings when a frequency of the sound is shown.
  std::function<TSoundRate()> SoundRate;

  // The bands of trace `trace`: its waveform's and its array's (empty when not drawn).
  QRect WaveRect(int trace) const;
  QRect SpectrumRect(int trace) const;
  // The tooltip over an array at `at`: the time, the frequency in the recording and in the
  // sound, and the power; empty elsewhere.
  QString SpectrumTip(QPoint at) const;

  // The band for listening is the state's: drawn again.
  void BandChanged();

  // The marks drawn at the last paint, with the text shown for each (shortened when the next
  // mark is close).
  struct TShownMark {
    double Clock = 0;
    QString Text;       // the whole text
    QString ShownText;  // as drawn; empty when there was no room
    int X = 0;
  };
  const QList<TShownMark>& ShownMarks() const { return m_ShownMarks; }

  // Takes the plot's width from the view's size as it is now (resize events reach a hidden
  // view only when it is shown).
  void UpdatePlot();

  // Pixel column and clock time of the plot.
  int XOf(double clock) const { return Viewport().XOf(clock); }
  double ClockAt(int x) const { return Viewport().ClockAt(x); }
  QRect PlotRect() const;

Q_SIGNALS:
  void ViewChanged();
  // The user made or dropped a selection.
  void SelectionChanged();
  void CursorChanged();
  // The user marked a band on an array or dropped it (the state holds it).
  void BandMarked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

private:
  // Moves the stretch in view by `move` and draws it again.
  void MoveView(const std::function<void(TPreviewViewport&)>& move);
  void ViewMoved();
  // The band of trace `trace`, top to bottom in the plot (empty for no trace).
  QRect TraceBand(int trace) const;
  int ScaleWidth() const;
  void DrawAxis(QPainter& painter, const QRect& plot);
  void DrawMarks(QPainter& painter, const QRect& plot);
  void DrawTrace(QPainter& painter, int trace, const QRect& band);
  void DrawSpectrum(QPainter& painter, int trace, const QRect& band);
  void DrawFrequencyScale(QPainter& painter, int trace, const QRect& band);
  void DrawBand(QPainter& painter, int trace, const QRect& band);
  // The array under `at`; -1 where there is none.
  int SpectrumTraceAt(QPoint at) const;

  TPreviewState& m_State;
  QList<TPreviewMark> m_Marks;
  std::optional<double> m_PlayCursor;
  QList<TShownMark> m_ShownMarks;

  enum class TDrag { None, Select, Pan, Band };
  TDrag m_Drag = TDrag::None;
  int m_DragX = 0;
  int m_DragY = 0;
  int m_BandTrace = -1;  // the array a band is marked on
  double m_DragClock = 0;
  double m_DragViewStart = 0;
  bool m_DragMoved = false;
};

}  // namespace korvane
