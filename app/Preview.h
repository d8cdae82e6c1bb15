// The signal preview window: the chosen signals over the whole recording on its clock, read on
// a thread of its own, a selection that becomes the time window, and playback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QWidget>

#include "BackgroundWork.h"
#include "PreviewLoading.h"
#include "PreviewRecording.h"
#include "PreviewState.h"
#include "PreviewView.h"
#include "SpectralLoading.h"
#include "TimeWindow.h"
#include "uEDFAnnotations.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTimer;

namespace korvane {

class TPreviewPlayer;
class TSpectrumPlot;

// Play's sound in the making: Render makes it on a thread of the preview's (polling `cancel`),
// while Run holds the run in progress (the windows take no input and the recording stays
// open); Run is let go on the window's thread once the sound is made or no longer wanted.
struct TPlaybackJob {
  std::function<TPlaybackSound(const std::atomic<bool>& cancel)> Render;
  std::shared_ptr<void> Run;
};

// The preview window. It reads the recording a second time, on a thread of its own with its own
// read-only engine object, for the annotations and the envelopes of the shown signals (each
// signal once per file); the drawing then never waits on the disk.
class TFrmPreview : public QWidget {
  Q_OBJECT
public:
  explicit TFrmPreview(QWidget* parent = nullptr);
  ~TFrmPreview() override;

  // Shows `recording` with the main window's channels `channels`, reading it anew.
  void ShowRecording(TPreviewRecording recording, const std::vector<TPreviewChannel>& channels);
  // Shows other signals of the same recording; envelopes already read are kept.
  void SetSignals(std::vector<int> signalNumbers);
  // Shows other channels of the same recording (their signals, or derived channels).
  void SetChannels(const std::vector<TPreviewChannel>& channels);
  // Shows a time window (recorded seconds) as the selection; all of it: no selection.
  void ShowTimeWindow(const TTimeWindow& window);

  // The selection as a time window in recorded seconds, milliseconds exact.
  std::optional<TTimeWindow> SelectionWindow() const;
  // Told the selection's time window when the user selects (all of it: nothing selected).
  std::function<void(const TTimeWindow&)> OnSelectionWindow;
  // Makes the sound of a time window with the current settings: a WAV file's bytes. Raises
  // what the conversion raises.
  std::function<QByteArray(const TTimeWindow&)> OnConvertForPlayback;
  // Starts Play's sound of a time window with the current settings (the same run as
  // OnConvertForPlayback's, handing over samples). Raises what the conversion raises before
  // it starts.
  std::function<TPlaybackJob(const TTimeWindow&)> OnPreparePlayback;
  // Writes one WAV file per event of `events` with the current settings (asking which and how
  // long); `selected`: the events are those of the selection, else all of the recording's.
  // Returns what was written in words (empty when nothing was done). Raises what the conversion
  // raises.
  std::function<QString(const TEDFAnnotationList& events, bool selected)> OnExportEvents;
  // Asked for the current replay rate and subsample factor (the frequencies the sound has).
  std::function<TSoundRate()> OnReplaySettings;
  // Told the band for listening when the user marks one on an array or the spectrum, or drops
  // it (none).
  std::function<void(const std::optional<TListeningBand>&)> OnBandChosen;
  // Shows a band chosen elsewhere (none: no band); OnBandChosen is not told.
  void ShowBand(const std::optional<TListeningBand>& band);
  const std::optional<TListeningBand>& Band() const { return m_State.Band(); }

  // The annotations and the envelopes of the shown signals are read.
  bool Loaded() const { return m_Loaded; }
  const TEDFAnnotationList& Annotations() const { return m_State.Annotations(); }
  TPreviewView& View() { return *m_View; }
  TSpectrumPlot& SpectrumPlot() { return *m_SpectrumPlot; }
  // Play's sound is being made or heard.
  bool Playing() const;
  // How the signals are drawn (kept for every recording while the window lives).
  void SetTraceMode(TTraceMode mode);
  // The spectral arrays of the view are all computed (nothing pending), and with them the power
  // spectrum of the stretch.
  bool ArraysReady() const;
  bool SpectraReady() const;

Q_SIGNALS:
  // The annotations and envelopes are read, or reading them failed (StatusText says why).
  void LoadFinished();

public Q_SLOTS:
  void Play();
  void Stop();
  // Export events...: the events of the selection, or all, through OnExportEvents.
  void ExportEvents();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void StartLoading();
  void StopLoading();
  void LoadDone(TPreviewLoad& result);
  void TraceModeChosen();
  void UpperFrequencyChosen();
  void FillUpperFrequencies();
  void RequestBatches();
  void StopBatches();
  void BatchesDone(TSpectralLoad& result);
  void BatchesEnded();
  void StretchSpectrumWanted();
  void StartStretchSpectrum();
  void StopStretchSpectrum();
  // Result `index` of a stretch spectrum's work, the spectrum of signal `signal`.
  void StretchSpectrumDone(int index, int signal, TStretchSpectrumLoad& result);
  // Runs `deliver` on the window's thread.
  void Post(std::function<void()> deliver);
  void UpdateScrollBar();
  void ScrollBarMoved(int value);
  void SelectionMade();
  // The user marked or dropped a band on an array or the spectrum; the state holds it.
  void BandMarked();
  void SpectrumBandDragged(double from, double to, double resolution, bool done);
  void ShowStatus(const QString& text, bool error = false);
  void UpdateSelectionText();
  void SoundMade(const TTimeWindow& window, TPlaybackSound& sound, const std::string& error);
  void PlaybackTick(int64_t frame);
  void PlaybackStateChanged(const QString& failure);
  void PlaybackAvailabilityChanged(bool available);

  // What the preview shows: signals, envelopes, annotations, view, selection, arrays.
  TPreviewState m_State;
  bool m_Loaded = false;

  TBackgroundWork m_Loads;
  bool m_LoadingSpectra = false;  // the current load makes arrays of the whole recording

  // The column batches of other zooms are computed apart from the loads (a zoom never cancels the
  // reading of the envelopes), and the power spectrum of the stretch apart again.
  TBackgroundWork m_BatchLoads;
  std::vector<TSpectralNeed> m_BatchRequest;  // what the column-batch thread computes
  TBackgroundWork m_StretchLoads;
  bool m_StretchWanted = false;  // the stretch changed since its spectrum was started
  QTimer* m_StretchTimer;

  TPreviewView* m_View;
  QScrollBar* m_ScrollBar;
  QLabel* m_Info;
  QLabel* m_Status;
  QLabel* m_SelectionText;
  QProgressBar* m_Progress;
  QPushButton* m_Play;
  QPushButton* m_Stop;
  QCheckBox* m_Loop;
  QComboBox* m_TraceMode;
  QComboBox* m_UpperFrequency;
  QCheckBox* m_FixColours;
  QCheckBox* m_ScaleToView;
  TSpectrumPlot* m_SpectrumPlot;

  // Playback: the sound in the making and the run it holds, the player and the stretch its
  // sound was made of.
  TBackgroundWork m_SoundLoads;
  std::shared_ptr<void> m_SoundRun;
  bool m_MakingSound = false;
  TPreviewPlayer* m_Player;
  TPlayedStretch m_Played;
};

}  // namespace korvane
