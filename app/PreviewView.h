// The drawing of the signal preview: traces, spectral arrays, annotation marks, the clock-time
// axis, the selection and the cursors, and the mouse and keys that move them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include "EnvelopeColumns.h"
#include "PreviewRecording.h"
#include "PreviewViewport.h"
#include "RecordClock.h"
#include "SignalEnvelope.h"
#include "SpectralArray.h"
#include "SpectralPicture.h"

namespace korvane {

class TSpectralCache;

// An annotation as the preview draws it.
struct TPreviewMark {
  double Clock = 0;  // clock seconds after the recording's start
  std::optional<double> Duration;
  QString Text;
};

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

// The drawing: traces, spectral arrays, annotation marks, the clock-time axis, the selection
// and the cursors. Mouse: wheel zooms around the pointer (with Shift, or a sideways wheel, it
// scrolls), the left button drags a selection (a click sets the cursor), the right or middle
// button drags the view. Keyboard: + and - zoom, arrows and page keys scroll, Home and End go
// to the ends, Escape drops the selection.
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

  const TRecordClock& Timeline() const { return m_Viewport.Timeline(); }
  const TPreviewViewport& Viewport() const { return m_Viewport; }
  double ViewStart() const { return m_Viewport.Start(); }    // clock seconds
  double ViewLength() const { return m_Viewport.Length(); }  // seconds
  // Shows length seconds from start on, kept inside the recording and above a few samples.
  void SetView(double start, double length);
  void ShowAll();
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

  // ---- Spectral arrays ----
  TTraceMode TraceMode() const { return m_Mode; }
  void SetTraceMode(TTraceMode mode);
  bool ShowsSpectra() const { return m_Mode != TTraceMode::Waveform; }
  // The arrays drawn come from `cache` (kept by the preview window; nullptr: none).
  void SetSpectralCache(TSpectralCache* cache);
  // The cache holds new arrays: the pictures are made again.
  void SpectraArrived();
  // The highest frequency the arrays show (0: half of each signal's sampling frequency), and
  // the one trace `trace` shows (never above half its sampling frequency).
  void SetUpperFrequency(double frequency);
  double UpperFrequency(int trace) const;
  // Fixed colours: each array keeps the colour range it has when they are fixed; else the
  // range follows the stretch in view.
  void SetColoursFixed(bool fixed);
  // The colour range trace `trace`'s array was last drawn with.
  std::optional<TPowerRange> ColourRange(int trace) const;
  // Asked for the replay settings when a frequency of the sound is shown.
  std::function<TSoundRate()> SoundRate;

  // What an array in view still waits for: its signal, the grid of the view and the tiles of
  // it that the cache does not hold.
  struct TSpectralNeed {
    int Signal = 0;
    TSpectralGrid Grid;
    std::vector<int64_t> Tiles;
  };
  std::vector<TSpectralNeed> SpectraNeeded() const;
  // The grid of the whole recording's array of signal `signal` at the plot's width.
  TSpectralGrid WholeGrid(int signal) const;
  // The bands of trace `trace`: its waveform's and its array's (empty when not drawn).
  QRect WaveRect(int trace) const;
  QRect SpectrumRect(int trace) const;
  // The tooltip over an array at `at`: the time, the frequency in the recording and in the
  // sound, and the power; empty elsewhere.
  QString SpectrumTip(QPoint at) const;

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
  int XOf(double clock) const { return m_Viewport.XOf(clock); }
  double ClockAt(int x) const { return m_Viewport.ClockAt(x); }
  QRect PlotRect() const;

Q_SIGNALS:
  void ViewChanged();
  // The user made or dropped a selection.
  void SelectionChanged();
  void CursorChanged();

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
  // A picture of an array as last drawn, and what it was drawn for.
  struct TArrayPicture {
    QImage Image;
    TShownPicture Shown;
    TPowerRange Range;
    bool FixedRange = false;  // Range was fixed, not taken from the view
    uint64_t Arrivals = 0;    // m_Arrivals when it was made
  };

  void ViewMoved();
  // The band of trace `trace`, top to bottom in the plot (empty for no trace).
  QRect TraceBand(int trace) const;
  int ScaleWidth() const;
  double SampleFrequency(int trace) const;
  int64_t SampleCount(int trace) const;
  TSpectralGrid GridOf(int trace) const;
  void DrawAxis(QPainter& painter, const QRect& plot);
  void DrawMarks(QPainter& painter, const QRect& plot);
  void DrawTrace(QPainter& painter, const QRect& band, const TSignalEnvelope& envelope);
  void DrawSpectrum(QPainter& painter, int trace, const QRect& band);
  void DrawFrequencyScale(QPainter& painter, int trace, const QRect& band);
  const TArrayPicture* ArrayPicture(int trace, const QRect& band);
  std::vector<TEnvelopeColumn> TraceColumns(const TSignalEnvelope& envelope, int width) const;
  TTraceScale ScaleOf(const TSignalEnvelope& envelope,
                      const std::vector<TEnvelopeColumn>& columns) const;

  const TPreviewRecording* m_Recording = nullptr;
  TPreviewViewport m_Viewport;
  QList<TPreviewMark> m_Marks;
  std::vector<const TSignalEnvelope*> m_Envelopes;
  std::vector<int> m_Signals;
  std::optional<std::pair<double, double>> m_Selection;
  std::optional<double> m_Cursor;
  std::optional<double> m_PlayCursor;
  bool m_ScaleToView = true;
  QList<TShownMark> m_ShownMarks;

  TTraceMode m_Mode = TTraceMode::Waveform;
  TSpectralCache* m_Cache = nullptr;
  uint64_t m_Arrivals = 0;  // how often new arrays came
  double m_Upper = 0;
  std::map<int, TPowerRange> m_FixedRanges;  // by signal
  std::map<int, TArrayPicture> m_Pictures;   // by signal

  enum class TDrag { None, Select, Pan };
  TDrag m_Drag = TDrag::None;
  int m_DragX = 0;
  double m_DragClock = 0;
  double m_DragViewStart = 0;
  bool m_DragMoved = false;
};

}  // namespace korvane
