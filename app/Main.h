// The main window: the EDF file, its signals, the frequency conversion, the filter and the run.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "ConversionTexts.h"
#include "ListeningBand.h"
#include "WindowDialogs.h"
#include "uEDFAnnotations.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;

namespace korvane {

class TEDFFile;
class TFrmPreview;
struct TPlaybackJob;
struct TPreviewChannel;
class TRunInProgress;
struct TSignalRun;
class TUpDown;

// The converter's window. The user picks an EDF, EDF+, BDF or BDF+ file, one signal (mono)
// or two of the same sampling frequency (stereo), a frequency preset and the high-pass
// filter, names the WAV file and converts. Every handler brings the control states up to
// date through UpdateControls; Convert is enabled exactly while the settings convert.
class TFrmMain : public QMainWindow {
  Q_OBJECT
public:
  // The window asks its questions and shows its messages and file dialogs through
  // `dialogs` (Qt's own when none is given).
  explicit TFrmMain(std::unique_ptr<IWindowDialogs> dialogs = nullptr, QWidget* parent = nullptr);
  ~TFrmMain() override;

  // The help file of the window.
  static constexpr const char* HelpFile = "KORVANE.hlp";

  // Opens a recording as if it had been chosen in the open dialog: the file named on the
  // command line and a file dropped on the window. A file that does not exist is reported
  // and opens nothing.
  void OpenEDFFile(const QString& fileName);

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
  void FormCreate();
  void FormDestroy();
  void BtnBrowseEDFClick();
  void EdtEDFFileNameChange();
  void BtnBrowseWAVClick();
  void BtnCancelClick();
  void UpdateControls();
  void EdtChannelNr1Change();
  void EdtChannelNr2Change();
  void EdtChannelRefChange();
  void CBStereoClick();
  void ListBox1Click();
  void EdtFaccChange();
  void EdtSubSampleChange();
  void UpdateResampleBox(const TConversionReading& reading);
  void EdtSubSampleExit();
  void UpdateReplayFrequency();
  QString CalcReplayFrequency();
  void RBHPOnClick(QAbstractButton* sender);
  void CBDefaultFcutoffClick();
  void Edit14Change();
  void BtnConvertClick();
  // "Convert every signal": every signal but the annotation signals, each into a WAV file of
  // its own named after the WAV file's (NAME_NN_LABEL.wav), the recording read once for them
  // all; one progress window, one overwrite question and one closing message for all of them.
  void BtnConvertEachClick();
  void Help1Click();
  void About2Click();
  void EdtWindowChange();
  // The level's mode chosen: its number box shows that mode's default.
  void CBBandChange();
  void CBLevelChange();
  void EdtLevelChange();
  void BtnPreviewClick();

private:
  void BuildControls();
  // What choosing a file in the open dialog does: shows the name (the file is opened when it
  // changed) and derives the WAV file name from it.
  void ChooseEDFFile(const QString& fileName);
  void ConnectHandlers();
  // Runs a handler started by the user: an error that ends it is shown in an error box.
  template <class Handler>
  void FromMessageLoop(Handler handler);
  void ShowError(const QString& message);
  // Sets a box's text; when it really changes, the box's change handler runs now.
  void SetText(QLineEdit* box, const QString& text);
  // Checks or unchecks the stereo box; when the state changes, CBStereoClick runs now.
  void SetStereoChecked(bool checked);
  // Shows a channel box's signal: the normalised number, label and sampling frequency.
  void ShowChannel(QLineEdit* number, QLineEdit* label, QLineEdit* frequency);
  // The number of signals of the open file.
  int SignalCount() const;
  // The time window in EdtWindowStart and EdtWindowLength (empty boxes: all of it); nullopt
  // for a text that is not a time or a window outside the recording.
  std::optional<TTimeWindow> TimeWindow() const;
  // What the controls hold, as texts.
  TConversionTexts CurrentTexts() const;
  // Those texts read for the open recording: the request, the clips and every problem (no
  // recording open: only that).
  TConversionReading ReadTexts(const TConversionTexts& texts) const;
  // The level's mode CBLevel chooses.
  TLevelMode CurrentLevelMode() const;
  // The channels the preview shows: each channel's signal, derived when it has a reference
  // that fits.
  std::vector<TPreviewChannel> ChosenChannels() const;
  // Convert every signal's runs with the current settings; `waiting` says why its button
  // waits (the first problem that keeps a signal from converting, naming it), empty when none.
  std::vector<TSignalRun> EachSignalRunsNow(std::string& waiting) const;
  // Asks before a chosen channel of `request` that is an annotation signal is converted as
  // sound; true to go on.
  bool AnnotationSignalsConfirmed(const TConversionRequest& request);
  // The preview follows the open file and the chosen channels, when it is there.
  void UpdatePreview();
  // Every run starts here (Convert, Play's sound, Export events): while the object lives the
  // run holds the open recording; the main window and the preview take no input, and nothing
  // replaces or closes the recording or starts another run. Raises while a run is going.
  TRunInProgress StartRun();
  // Raises while a run is going: a second run would find the recording in use.
  void CheckNoRunGoing() const;
  // The sound of a stretch of the open recording with the current settings: the bytes of the
  // WAV file the run would write, made in memory. Playing it holds nothing of the recording.
  QByteArray PlaybackSound(const TTimeWindow& window);
  // Play's sound of `window`, made off the window's thread while the run it starts holds.
  TPlaybackJob PreparePlayback(const TTimeWindow& window);
  // The request of Play's sound of `window` with the current settings; raises its first problem.
  TConversionReading PlaybackReading(const TTimeWindow& window) const;
  // The preview's Export events...: one WAV file per event, named after the WAV file's.
  QString ExportEvents(const TEDFAnnotationList& events, bool selected);
  // Sets the time window boxes from the preview's selection.
  void SetTimeWindowBoxes(const TTimeWindow& window);
  // The band boxes (CBBand, EdtBandLow, EdtBandHigh, EdtBandOrder, CBZeroPhase), found by
  // name where the window has them: a band marked in the preview fills them (a low-pass its
  // cutoff in EdtBandHigh, a notch's frequencies in EdtBandLow; none: "None"), and what they
  // hold is the band the preview shows.
  void ConnectBandBoxes();
  void SetBandBoxes(const std::optional<TListeningBand>& band);
  // The band the boxes hold; none for "None", a kind the preview does not draw or frequencies
  // that do not read.
  std::optional<TListeningBand> BandFromBoxes() const;
  void BandBoxesChanged();

  std::unique_ptr<IWindowDialogs> m_Dialogs;
  const TFileDialogSettings OpenDialog1;  // the EDF file
  const TFileDialogSettings SaveDialog1;  // the WAV file
  std::unique_ptr<TEDFFile> EDFFile;  // the open, valid recording; empty when none is open
  QString m_SaveDialogFileName;       // the save dialog's name after its last use
  int m_RowBeforePress = -1;          // ListBox1's selection when the mouse went down
  bool m_InChannel1Change = false;
  bool m_InChannel2Change = false;
  bool m_Converting = false;  // a run holds the open recording (set by StartRun's object)
  bool m_SettingWindowBoxes = false;
  bool m_SettingBandBoxes = false;
  TFrmPreview* m_Preview = nullptr;  // a child window, made on first use
  QString m_PreviewFileName;         // the recording it shows
  int m_BandItem = 0;                // CBBand's item before its last change

  // Controls, in keyboard order.
  QMenu* MnuView;
  QAction* MnuPreview;
  QMenu* About1;
  QAction* Help1;
  QAction* About2;
  QGroupBox* GroupBox4;
  QPushButton* BtnBrowseEDF;
  QLineEdit* EdtEDFFileName;
  QLineEdit* EdtPatientID;
  QLineEdit* EdtRecordingID;
  QGroupBox* GroupBox1;
  QLineEdit* EdtChannelNr1;
  TUpDown* UpDown1;
  QLineEdit* EdtChannelRef1;  // channel 1's reference: empty, a signal or "average"
  QLineEdit* Edit5;
  QLineEdit* EdtSampleFreq1;
  QCheckBox* CBStereo;
  QLineEdit* EdtChannelNr2;
  TUpDown* UpDown2;
  QLineEdit* EdtChannelRef2;  // channel 2's
  QLineEdit* Edit6;
  QLineEdit* EdtSampleFreq2;
  QGroupBox* GroupBox3;
  QRadioButton* RBHPOn;
  QRadioButton* RBHPOff;
  QCheckBox* CBDefaultFcutoff;
  QLabel* Label11;
  QLineEdit* Edit14;
  // The filters for listening: none, a low-pass (its cutoff in EdtBandHigh), a band-pass
  // (EdtBandLow to EdtBandHigh) or notches (their frequencies in EdtBandLow); the order of the
  // low-pass or band-pass; forward and backward.
  QComboBox* CBBand;
  QLineEdit* EdtBandLow;
  QLineEdit* EdtBandHigh;
  QLineEdit* EdtBandOrder;
  QCheckBox* CBZeroPhase;
  QGroupBox* GroupBox2;
  QGroupBox* GroupBox5;
  QListWidget* ListBox1;
  QGroupBox* GBDetails1;
  QLabel* LblFSample;
  QLineEdit* EdtFacc;
  QLineEdit* EdtSubSample;
  QCheckBox* CBResample;  // subsample without aliasing (enabled with a factor above 1)
  QLabel* LblReplay;
  QLineEdit* EdtWindowStart;   // the time window's start: seconds or h:mm:ss; empty: the start
  QLineEdit* EdtWindowLength;  // its length; empty: to the end
  QComboBox* CBLevel;          // as recorded, normalise to a peak, or a gain (TLevelMode's order)
  QLineEdit* EdtLevel;         // the peak in dBFS or the gain in dB
  QLabel* LblLevelUnit;        // "dBFS" or "dB"
  QCheckBox* CBMarkers;        // the annotations as markers in the WAV file
  QCheckBox* CBLabelTrack;     // the annotations as a label track beside it
  QCheckBox* CBGapsSilence;    // a discontinuous recording's gaps as silence (enabled for one)
  QPushButton* BtnBrowseWAV;
  QLineEdit* EdtWAVFilename;
  QWidget* Panel1;
  QPushButton* BtnPreview;
  QPushButton* BtnConvert;
  QPushButton* BtnConvertEach;  // "Convert every signal"
  QPushButton* BtnCancel;
};

template <class Handler>
void TFrmMain::FromMessageLoop(Handler handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
  } catch (...) {
    ShowError("Unknown error");
  }
}

}  // namespace korvane
