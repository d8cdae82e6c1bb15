// The signal preview: the chosen signals over the whole recording on its clock, its annotations
// as marks on the time axis, a selection that becomes the time window, and playback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include "SignalEnvelope.h"
#include "TimeWindow.h"
#include "uEDFAnnotations.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;

namespace korvane {

class TEDFFile;
class TPreviewPlayer;

// Where the data records of a recording lie: recorded seconds (counted over the samples, gaps
// left out, as a time window counts them) against seconds on the recording's clock after its
// start (gaps counted).
class TRecordTimeline {
public:
  // A stretch of records without a gap.
  struct TSpan {
    double ClockStart = 0;     // clock seconds of its first sample
    double RecordedStart = 0;  // recorded seconds of its first sample
    double Length = 0;         // seconds
  };

  TRecordTimeline() = default;
  // Runs in ascending FirstRecord, the first one 0; records of recordDuration seconds.
  TRecordTimeline(const std::vector<TEDFRecordRun>& runs, double recordDuration, int32_t records);

  const std::vector<TSpan>& Spans() const { return m_Spans; }
  double Begin() const;  // clock seconds of the first sample
  double End() const;    // clock seconds after the last sample
  double RecordedLength() const;
  // The clock time of a recorded time (clamped to the recording).
  double ClockOf(double recorded) const;
  // The recorded time at a clock time; in a gap, the end of the stretch before it.
  double RecordedAt(double clock) const;

private:
  std::vector<TSpan> m_Spans;
};

// What the preview shows of a recording, read from its header.
struct TPreviewRecording {
  std::string FileName;
  QDateTime Start;  // the clock time of recording second 0
  double RecordDuration = 1;
  int32_t NrDataRecords = 0;
  struct TSignal {
    QString Label;
    int32_t SamplesPerRecord = 0;
  };
  std::vector<TSignal> Signals;  // every signal of the file, in header order

  // The header values of the open, valid recording `file`.
  static TPreviewRecording FromFile(const TEDFFile& file);
};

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
  void SetRecording(const TPreviewRecording* recording, TRecordTimeline timeline);
  void SetTimeline(TRecordTimeline timeline);
  void SetMarks(QList<TPreviewMark> marks);
  // The traces drawn, top to bottom; envelopes not (yet) known are drawn empty.
  void SetTraces(std::vector<const TSignalEnvelope*> envelopes, std::vector<int> signalNumbers);

  const TRecordTimeline& Timeline() const { return m_Timeline; }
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
  double MinimumLength() const;

  const TPreviewRecording* m_Recording = nullptr;
  TRecordTimeline m_Timeline;
  QList<TPreviewMark> m_Marks;
  std::vector<const TSignalEnvelope*> m_Envelopes;
  std::vector<int> m_Signals;
  double m_ViewStart = 0;
  double m_ViewLength = 1;
  std::optional<std::pair<double, double>> m_Selection;
  std::optional<double> m_Cursor;
  std::optional<double> m_PlayCursor;
  QList<TShownMark> m_ShownMarks;

  enum class TDrag { None, Select, Pan };
  TDrag m_Drag = TDrag::None;
  int m_DragX = 0;
  double m_DragClock = 0;
  double m_DragViewStart = 0;
  bool m_DragMoved = false;
};

// The preview window. It reads the recording a second time, on a thread of its own with its own
// read-only engine object, for the annotations and the envelopes of the shown signals (each
// signal once per file); the drawing then never waits on the disk.
class TFrmPreview : public QWidget {
  Q_OBJECT
public:
  explicit TFrmPreview(QWidget* parent = nullptr);
  ~TFrmPreview() override;

  // Shows `recording` with its signals `signals` (zero-based), reading it anew.
  void ShowRecording(TPreviewRecording recording, std::vector<int> signalNumbers);
  // Shows other signals of the same recording; envelopes already read are kept.
  void SetSignals(std::vector<int> signalNumbers);
  // Shows a time window (recorded seconds) as the selection; all of it: no selection.
  void ShowTimeWindow(const TTimeWindow& window);

  // The selection as a time window in recorded seconds, milliseconds exact.
  std::optional<TTimeWindow> SelectionWindow() const;
  // Told the selection's time window when the user selects (all of it: nothing selected).
  std::function<void(const TTimeWindow&)> OnSelectionWindow;
  // Makes the sound of a time window with the current settings: a WAV file's bytes. Raises
  // what the conversion raises.
  std::function<QByteArray(const TTimeWindow&)> OnConvertForPlayback;

  // The annotations and the envelopes of the shown signals are read.
  bool Loaded() const { return m_Loaded; }
  const TEDFAnnotationList& Annotations() const { return m_Annotations; }
  TPreviewView& View() { return *m_View; }
  bool Playing() const;

  // The tooltip of Play without an audio output.
  static QString NoAudioText();

Q_SIGNALS:
  // The annotations and envelopes are read, or reading them failed (StatusText says why).
  void LoadFinished();

public Q_SLOTS:
  void Play();
  void Stop();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  struct TLoadResult;

  void StartLoading();
  void StopLoading();
  void LoadDone(uint64_t generation, std::shared_ptr<TLoadResult> result);
  void UpdateTraces();
  void UpdateScrollBar();
  void ScrollBarMoved(int value);
  void SelectionMade();
  void ShowStatus(const QString& text, bool error = false);
  void UpdateSelectionText();
  void PlaybackTick(int64_t frame);
  void PlaybackStateChanged(const QString& failure);
  void PlaybackAvailabilityChanged(bool available);

  TPreviewRecording m_Recording;
  std::vector<int> m_Signals;
  std::map<int, TSignalEnvelope> m_Envelopes;  // by signal, read once per file
  TEDFAnnotationList m_Annotations;
  bool m_AnnotationsRead = false;
  bool m_Loaded = false;

  std::thread m_Worker;
  std::atomic<bool> m_Cancel{false};
  uint64_t m_Generation = 0;

  TPreviewView* m_View;
  QScrollBar* m_ScrollBar;
  QLabel* m_Info;
  QLabel* m_Status;
  QLabel* m_SelectionText;
  QProgressBar* m_Progress;
  QPushButton* m_Play;
  QPushButton* m_Stop;
  QCheckBox* m_Loop;
  bool m_ScrollBarUpdating = false;

  // Playback: the player, the length of its sound and the stretch's clock.
  TPreviewPlayer* m_Player;
  int64_t m_SoundFrames = 0;
  double m_PlayRecordedStart = 0;
  double m_PlayRecordedLength = 0;
};

// The samples of a 16-bit PCM WAV file: rate, channels and the bytes of its data chunk.
struct TWavSound {
  int SampleRate = 0;
  int Channels = 0;
  QByteArray Data;
};
// nullopt when the bytes are not a 16-bit PCM WAV file.
std::optional<TWavSound> ParseWavSound(const QByteArray& bytes);

}  // namespace korvane
