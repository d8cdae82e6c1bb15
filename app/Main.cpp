// The main window: the EDF file, its signals, the frequency conversion, the filter and the run.
#include "Main.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>

#include "About.h"
#include "BoxColours.h"
#include "Conversion.h"
#include "Derivation.h"
#include "EachSignal.h"
#include "EventClips.h"
#include "FileDrop.h"
#include "HelpWindow.h"
#include "MemoryStream.h"
#include "NumberText.h"
#include "Preview.h"
#include "SilentGaps.h"
#include "Recording.h"
#include "RunFiles.h"
#include "ReplayFrequency.h"
#include "SysUtils.h"
#include "UpDown.h"
#include "WindowFont.h"
#include "WindowedRun.h"
#include "uEDF.h"

namespace korvane {

namespace {

// Texts of the EDF header are single-byte characters.
QString HeaderText(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A path as the file system spells it, and back.
std::string FileSystemName(const QString& name) { return QFile::encodeName(name).toStdString(); }
QString DisplayName(const std::string& name) {
  return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

std::string Std(const QString& text) { return text.toStdString(); }

// The caption of the program's plain messages and error boxes.
QString ApplicationTitle() { return QApplication::applicationDisplayName(); }

// The items of CBBand.
constexpr int kNoBandItem = 0;
constexpr int kLowPassItem = 1;
constexpr int kBandPassItem = 2;
constexpr int kNotchItem = 3;

// The default cutoff of the high-pass filter, 0.01 Hz, with the locale's decimal separator.
QString DefaultCutoffBoxText() { return QString::fromStdString(DefaultCutoffText()); }

// The problems in words, one a line.
QString ProblemsText(const TConversionProblems& problems) {
  QStringList lines;
  for (const TConversionProblem& problem : problems)
    lines << QString::fromStdString(ConversionProblemText(problem));
  return lines.join('\n');
}

}  // namespace

TFrmMain::TFrmMain(std::unique_ptr<IWindowDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      m_Dialogs(dialogs ? std::move(dialogs) : MakeQtWindowDialogs()),
      OpenDialog1{TFileDialogSettings::TKind::Open,
                  // Qt's file dialog matches the patterns in any letter case.
                  {{"EDF and BDF recordings (*.edf *.rec *.bdf)", {"*.edf", "*.rec", "*.bdf"}},
                   {"All Files (*.*)", {"*.*"}}},
                  true,
                  false,
                  {}},
      SaveDialog1{TFileDialogSettings::TKind::Save,
                  {{"Wave files (*.wav)", {"*.wav"}}, {"All files (*.*)", {"*.*"}}},
                  false,
                  true,
                  "wav"} {
  setObjectName("FrmMain");
  setWindowTitle("EDF/EDF+ to WAV converter");
  setFont(WindowFont());
  BuildControls();
  ConnectHandlers();
  ConnectBandBoxes();
  // A recording dropped from a file manager is opened as if chosen in the open dialog (not
  // while a run reads the open one).
  new TFileDropFilter(*this, [this](const QString& fileName) { OpenEDFFile(fileName); });
  FormCreate();

  resize(std::max(690, minimumSizeHint().width()), std::max(603, minimumSizeHint().height()));
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  EdtEDFFileName->setFocus();
}

TFrmMain::~TFrmMain() {
  // No handler may run while the controls are taken down.
  for (QObject* child : findChildren<QObject*>()) {
    child->disconnect(this);
    child->removeEventFilter(this);
  }
  FormDestroy();
}

void TFrmMain::ShowError(const QString& message) {
  m_Dialogs->ShowMessage(this, TMessageIcon::Error, ApplicationTitle(), message);
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  // The run holds the open recording; the window stays until it ends.
  if (m_Converting)
    event->ignore();
  else
    QMainWindow::closeEvent(event);
}

void TFrmMain::SetText(QLineEdit* box, const QString& text) {
  if (box->text() == text) return;
  {
    const QSignalBlocker blocker(box);
    box->setText(text);
  }
  if (box == EdtEDFFileName)
    EdtEDFFileNameChange();
  else if (box == EdtChannelNr1)
    EdtChannelNr1Change();
  else if (box == EdtChannelNr2)
    EdtChannelNr2Change();
  else if (box == EdtFacc)
    EdtFaccChange();
  else if (box == EdtSubSample)
    EdtSubSampleChange();
  else if (box == Edit14)
    Edit14Change();
}

void TFrmMain::SetStereoChecked(bool checked) {
  if (CBStereo->isChecked() == checked) return;
  {
    const QSignalBlocker blocker(CBStereo);
    CBStereo->setChecked(checked);
  }
  CBStereoClick();
}

int TFrmMain::SignalCount() const {
  if (!EDFFile || !EDFFile->FileInfo()) return 0;
  return std::min<int>(EDFFile->FileInfo()->NrSignals(), EDFFile->SignalCount());
}

// ---- The window made and destroyed -------------------------------------------------------

void TFrmMain::FormCreate() {
  LblFSample->setText({});
  SetText(EdtFacc, {});
  SetText(EdtSubSample, "1");
  LblReplay->setText({});
  SetText(Edit14, DefaultCutoffBoxText());
}

void TFrmMain::FormDestroy() { EDFFile.reset(); }

void TFrmMain::BtnCancelClick() { close(); }

void TFrmMain::Help1Click() { ShowHelpContext(HelpFile, kHelpContentsContext); }

void TFrmMain::About2Click() {
  TKQDAboutForm KQDAboutForm;
  KQDAboutForm.SetProgramName(kAboutProgramName);
  KQDAboutForm.SetAboutText(kAboutText);
  KQDAboutForm.SetEMailAddress(kAboutEMailAddress);
  KQDAboutForm.SetWebAddress(kAboutWebAddress);
  KQDAboutForm.exec();
}

// ---- The EDF file and the WAV file name --------------------------------------------------

void TFrmMain::BtnBrowseEDFClick() {
  if (m_Converting) return;
  const std::optional<QString> chosen =
      m_Dialogs->ExecuteFileDialog(this, OpenDialog1, EdtEDFFileName->text());
  if (!chosen) return;
  ChooseEDFFile(*chosen);
}

void TFrmMain::ChooseEDFFile(const QString& fileName) {
  // A run reads the open recording and writes the WAV file it was given.
  if (m_Converting) return;
  SetText(EdtEDFFileName, fileName);
  SetText(EdtWAVFilename,
          DisplayName(ConversionWavFileName(FileSystemName(EdtEDFFileName->text()))));
  UpdateControls();
}

void TFrmMain::OpenEDFFile(const QString& fileName) {
  if (m_Converting) return;
  FromMessageLoop([this, &fileName] {
    // The open dialog lets only existing files through; a name from elsewhere is checked.
    if (!RecordingFileExists(FileSystemName(fileName)))
      ShowError(QStringLiteral("%1\nFile not found.").arg(fileName));
    else
      ChooseEDFFile(fileName);
  });
}

void TFrmMain::EdtEDFFileNameChange() {
  if (m_Converting) {
    // A run reads the open recording: the box shows its name again, and nothing else happens.
    const QSignalBlocker blocker(EdtEDFFileName);
    EdtEDFFileName->setText(EDFFile ? DisplayName(EDFFile->FileName()) : QString());
    return;
  }
  EDFFile.reset();
  const std::string name = FileSystemName(EdtEDFFileName->text());
  if (RecordingFileExists(name)) {
    try {
      EDFFile = OpenRecording(name, false);
      if (EDFFile->IsValid()) {
        SetText(EdtPatientID, HeaderText(EDFFile->FileInfo()->Patient()));
        SetText(EdtRecordingID, HeaderText(EDFFile->FileInfo()->Recording()));
      } else {
        m_Dialogs->ShowMessage(nullptr, TMessageIcon::Error, "Invalid fileformat",
                               QString::fromUtf8(kInvalidRecordingText));
        EDFFile.reset();
        SetText(EdtPatientID, {});
        SetText(EdtRecordingID, {});
      }
    } catch (...) {
      // A file that cannot be opened or read leaves no file open, and no preview of the one
      // before.
      EDFFile.reset();
      SetText(EdtPatientID, {});
      SetText(EdtRecordingID, {});
      UpdateControls();
      UpdatePreview();
      throw;
    }
  }
  UpdateControls();
  if (EDFFile) {
    EdtChannelNr1Change();
    EdtChannelNr2Change();
    ListBox1Click();
  }
  UpdatePreview();
}

void TFrmMain::BtnBrowseWAVClick() {
  if (m_Converting) return;
  const std::optional<QString> chosen =
      m_Dialogs->ExecuteFileDialog(this, SaveDialog1, m_SaveDialogFileName);
  if (!chosen) return;
  m_SaveDialogFileName = *chosen;
  SetText(EdtWAVFilename, *chosen);
}

void TFrmMain::UpdateControls() {
  const bool open = EDFFile != nullptr;
  const int n = SignalCount();
  EdtChannelNr1->setEnabled(open);
  EdtChannelNr2->setEnabled(open);
  EdtChannelRef1->setEnabled(open);
  EdtChannelRef2->setEnabled(open);
  bool stereoEnabled = open && n > 1;
  CBStereo->setEnabled(stereoEnabled);
  if (!stereoEnabled) SetStereoChecked(false);
  RBHPOn->setEnabled(open);
  RBHPOff->setEnabled(open);
  // The band's boxes: those its kind reads.
  const int band = CBBand->currentIndex();
  CBBand->setEnabled(open);
  EdtBandLow->setEnabled(open && (band == kBandPassItem || band == kNotchItem));
  EdtBandHigh->setEnabled(open && (band == kLowPassItem || band == kBandPassItem));
  EdtBandOrder->setEnabled(open && (band == kLowPassItem || band == kBandPassItem));
  CBZeroPhase->setEnabled(open && band != kNoBandItem);
  CBGapsSilence->setEnabled(open && IsDiscontinuous(*EDFFile));
  CBDefaultFcutoff->setEnabled(open && RBHPOn->isChecked());
  ListBox1->setEnabled(open);
  EdtWAVFilename->setEnabled(open);
  if (open) {
    UpDown1->SetMax(n);
    UpDown2->SetMax(n);
    stereoEnabled = n > 1;
    CBStereo->setEnabled(stereoEnabled);
  }
  GBDetails1->setVisible(open);
  // Convert waits for the settings to convert; its tooltip says why it waits, or what a click
  // would refuse. A time window that is not a time, or lies outside the recording, is marked
  // in its boxes, and their tooltip says why.
  const TConversionReading reading = ReadTexts(CurrentTexts());
  const TConversionProblems& problems = reading.Plan.Problems;
  UpdateResampleBox(reading);
  TConversionProblems windowProblems;
  std::copy_if(problems.begin(), problems.end(), std::back_inserter(windowProblems),
               [](const TConversionProblem& p) { return IsTimeWindowProblem(p.Kind); });
  for (QLineEdit* box : {EdtWindowStart, EdtWindowLength}) {
    SetBoxColour(box, windowProblems.empty() ? WindowColour() : QColor(255, 200, 200));
    box->setToolTip(ProblemsText(windowProblems));
  }
  TConversionProblems levelProblems;
  std::copy_if(problems.begin(), problems.end(), std::back_inserter(levelProblems),
               [](const TConversionProblem& p) { return IsLevelProblem(p.Kind); });
  if (EdtLevel->isEnabled())
    SetBoxColour(EdtLevel, levelProblems.empty() ? WindowColour() : QColor(255, 200, 200));
  EdtLevel->setToolTip(ProblemsText(levelProblems));
  TConversionProblems bandProblems;
  std::copy_if(problems.begin(), problems.end(), std::back_inserter(bandProblems),
               [](const TConversionProblem& p) { return IsBandProblem(p.Kind); });
  for (QLineEdit* box : {EdtBandLow, EdtBandHigh, EdtBandOrder}) {
    SetBoxColour(box, !box->isEnabled()     ? ButtonFace()
                      : bandProblems.empty() ? WindowColour()
                                             : QColor(255, 200, 200));
    box->setToolTip(ProblemsText(bandProblems));
  }
  // A reference that does not fit its channel is marked in the reference boxes.
  TConversionProblems referenceProblems;
  std::copy_if(problems.begin(), problems.end(), std::back_inserter(referenceProblems),
               [](const TConversionProblem& p) { return IsReferenceProblem(p.Kind); });
  for (QLineEdit* box : {EdtChannelRef1, EdtChannelRef2}) {
    SetBoxColour(box, !box->isEnabled()           ? ButtonFace()
                      : referenceProblems.empty() ? WindowColour()
                                                  : QColor(255, 200, 200));
    box->setToolTip(referenceProblems.empty()
                        ? QString("The channel's reference: empty for none, a signal's number "
                                  "(this signal less that one), or \"average\" (less the "
                                  "average of the signals of its sampling frequency and unit)")
                        : ProblemsText(referenceProblems));
  }
  // Channels of different sampling frequencies cannot share a stereo file.
  const bool ratesDiffer = std::ranges::any_of(problems, [](const TConversionProblem& p) {
    return p.Kind == TConversionProblemKind::StereoRatesDiffer;
  });
  SetBoxColour(EdtSampleFreq2, ratesDiffer ? QColor(Qt::red) : ButtonFace());
  BtnConvert->setEnabled(open && ReadyToConvert(problems));
  BtnConvert->setToolTip(ProblemsText(problems));
  std::string eachWaiting;
  EachSignalRunsNow(eachWaiting);
  BtnConvertEach->setEnabled(open && eachWaiting.empty());
  BtnConvertEach->setToolTip(QString::fromStdString(eachWaiting));
  BtnPreview->setEnabled(open);
  MnuPreview->setEnabled(open);
}

// ---- Channels ----------------------------------------------------------------------------

void TFrmMain::ShowChannel(QLineEdit* number, QLineEdit* label, QLineEdit* frequency) {
  const int n = SignalCount();
  if (n < 1) return;
  const int index = NearestSignal(Std(number->text()), n) - 1;
  SetText(number, QString::number(index + 1));
  const TEDFSignalInfo& signal = EDFFile->Signals(index);
  SetText(label, HeaderText(signal.SignalLabel()));
  SetText(frequency, QString::fromStdString(SamplingFrequencyText(*EDFFile, index)));
}

void TFrmMain::EdtChannelNr1Change() {
  // The box's own normalised text runs this handler again: that run has nothing to add.
  if (!EDFFile || m_InChannel1Change) return;
  const QScopedValueRollback inChange(m_InChannel1Change, true);
  ShowChannel(EdtChannelNr1, Edit5, EdtSampleFreq1);
  LblFSample->setText(EdtSampleFreq1->text());
  UpdateReplayFrequency();
  UpdateControls();
  UpdatePreview();
}

void TFrmMain::EdtChannelNr2Change() {
  if (!EDFFile || m_InChannel2Change) return;
  const QScopedValueRollback inChange(m_InChannel2Change, true);
  ShowChannel(EdtChannelNr2, Edit6, EdtSampleFreq2);
  UpdateControls();
  UpdatePreview();
}

// A reference typed changes the channel: what Convert may do, and what the preview shows.
void TFrmMain::EdtChannelRefChange() {
  UpdateControls();
  UpdatePreview();
}

void TFrmMain::CBStereoClick() {
  const bool stereo = CBStereo->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{EdtChannelNr2, Edit6, EdtSampleFreq2, UpDown2,
                                                    EdtChannelRef2})
    w->setVisible(stereo);
  EdtChannelNr2->setReadOnly(!stereo);
  GroupBox2->setTitle(QString("WAV file (%1)").arg(stereo ? "stereo" : "mono"));
  UpdateControls();
  UpdatePreview();
}

// ---- Frequency conversion ----------------------------------------------------------------

QString TFrmMain::CalcReplayFrequency() {
  const TReplayCalculation calculation = korvane::CalcReplayFrequency(
      Std(LblFSample->text()), Std(EdtFacc->text()), Std(EdtSubSample->text()));
  if (calculation.ReplayText.empty()) return {};
  SetText(EdtSubSample, QString::fromStdString(calculation.SubSampleText));
  return QString::fromStdString(calculation.ReplayText);
}

void TFrmMain::UpdateReplayFrequency() {
  if (!EDFFile) return;
  switch (static_cast<TReplayPreset>(ListBox1->currentRow())) {
    case TReplayPreset::EEGDefault:
    case TReplayPreset::EMGDefault:
    case TReplayPreset::UserDefined: LblReplay->setText(CalcReplayFrequency()); break;
    default: break;  // the fixed rates keep their replay frequency
  }
}

void TFrmMain::ListBox1Click() {
  if (ListBox1->currentRow() < 0) {
    const QSignalBlocker blocker(ListBox1);
    ListBox1->setCurrentRow(0);
  }
  if (!GBDetails1->isHidden()) {
    const auto preset = static_cast<TReplayPreset>(ListBox1->currentRow());
    const TPresetTexts texts = ApplyReplayPreset(preset, Std(LblFSample->text()),
                                                 Std(EdtFacc->text()), Std(EdtSubSample->text()));
    EdtFacc->show();
    EdtSubSample->show();
    EdtFacc->setEnabled(texts.Editable);
    EdtSubSample->setEnabled(texts.Editable);
    if (preset != TReplayPreset::UserDefined) {
      SetText(EdtFacc, QString::fromStdString(texts.AccelerationText));
      SetText(EdtSubSample, "1");
    }
    if (PresetTargetFrequency(preset))
      LblReplay->setText(QString::fromStdString(texts.ReplayText));
    else
      LblReplay->setText(CalcReplayFrequency());
    UpdateReplayFrequency();
  }
  UpdateControls();
}

void TFrmMain::EdtFaccChange() {
  UpdateReplayFrequency();
  UpdateControls();
}

// Subsampling without aliasing needs a subsample factor above 1: the box follows the factor
// as it is typed.
void TFrmMain::EdtSubSampleChange() { UpdateResampleBox(ReadTexts(CurrentTexts())); }

void TFrmMain::UpdateResampleBox(const TConversionReading& reading) {
  CBResample->setEnabled(EDFFile != nullptr && reading.Request.SubSample > 1);
}

void TFrmMain::EdtSubSampleExit() {
  UpdateReplayFrequency();
  UpdateControls();
}

// ---- High-pass filter --------------------------------------------------------------------

void TFrmMain::RBHPOnClick(QAbstractButton* sender) {
  const bool on = sender == RBHPOn;
  for (QWidget* w : std::initializer_list<QWidget*>{CBDefaultFcutoff, Label11, Edit14})
    w->setVisible(on);
  UpdateControls();
}

void TFrmMain::CBDefaultFcutoffClick() {
  const bool useDefault = CBDefaultFcutoff->isChecked();
  Edit14->setEnabled(!useDefault);
  if (useDefault) {
    SetBoxColour(Edit14, ButtonFace());
    SetText(Edit14, DefaultCutoffBoxText());
  } else {
    SetBoxColour(Edit14, WindowColour());
  }
  UpdateControls();
}

void TFrmMain::Edit14Change() { UpdateControls(); }

// ---- The conversion run ------------------------------------------------------------------

void TFrmMain::BtnConvertClick() {
  if (!EDFFile || m_Converting) return;
  // A subsample factor typed counts as when its box is left.
  EdtSubSampleExit();
  // Every setting is read before anything is touched. Convert waits for settings to mend; a
  // file to write that is the recording is refused before any question, and what the run's
  // other parts refuse (a cutoff the filter does not take, a number the run cannot read) is
  // said after the overwrite question, when the run gets that far.
  const TConversionReading reading = ReadTexts(CurrentTexts());
  if (!ReadyToConvert(reading.Plan.Problems)) RaiseFirstProblem(reading.Plan);
  RaiseFileIsRecording(reading.Plan);
  if (!AnnotationSignalsConfirmed(reading.Request)) return;
  if (RunFiles(EDFFile->FileName(), reading.Request).FirstExisting() &&
      !m_Dialogs->AskYesNo(this, "Confirm", "Overwrite existing file?"))
    return;
  RaiseFirstProblem(reading.Plan);

  TRunInProgress run = StartRun();
  TWindowedRun observer(run, *this, *m_Dialogs);
  RunConversion(*EDFFile, reading.Request, observer, DefaultConversionThreads());
}

bool TFrmMain::AnnotationSignalsConfirmed(const TConversionRequest& request) {
  for (const int32_t signal : ChosenAnnotationSignals(*EDFFile, request)) {
    const QString text =
        QString::fromStdString(AnnotationSignalText(*EDFFile, signal)) + ". Convert it anyway?";
    if (!m_Dialogs->AskYesNo(this, "Confirm", text)) return false;
  }
  return true;
}

TConversionTexts TFrmMain::CurrentTexts() const {
  TConversionTexts texts;
  texts.Channel1 = Std(EdtChannelNr1->text());
  texts.Channel2 = Std(EdtChannelNr2->text());
  texts.Reference1 = Std(EdtChannelRef1->text());
  texts.Reference2 = Std(EdtChannelRef2->text());
  texts.Stereo = CBStereo->isChecked();
  texts.Preset = static_cast<TReplayPreset>(std::clamp(ListBox1->currentRow(), 0, 5));
  texts.Acceleration = Std(EdtFacc->text());
  texts.SubSample = Std(EdtSubSample->text());
  texts.Resample = CBResample->isChecked();
  texts.FilterOn = RBHPOn->isChecked();
  texts.Cutoff = Std(Edit14->text());
  texts.LevelMode = CurrentLevelMode();
  texts.LevelNumber = Std(EdtLevel->text());
  texts.Start = Std(EdtWindowStart->text());
  texts.Length = Std(EdtWindowLength->text());
  texts.WavFileName = FileSystemName(EdtWAVFilename->text());
  texts.Markers = CBMarkers->isChecked();
  texts.LabelTrack = CBLabelTrack->isChecked();
  texts.Gaps = CBGapsSilence->isChecked() ? TGapMode::Silence : TGapMode::Join;
  const int band = CBBand->currentIndex();
  if (band == kLowPassItem || band == kBandPassItem) {
    texts.BandPass = band == kLowPassItem ? TBandPass::LowPass : TBandPass::BandPass;
    if (band == kBandPassItem) texts.BandLow = Std(EdtBandLow->text());
    texts.BandHigh = Std(EdtBandHigh->text());
    texts.BandOrder = Std(EdtBandOrder->text());
  } else if (band == kNotchItem) {
    texts.Notches = NotchTexts(Std(EdtBandLow->text()));
    // An empty box is a notch not yet given.
    if (texts.Notches.empty()) texts.Notches = {""};
  }
  texts.ZeroPhase = band != kNoBandItem && CBZeroPhase->isChecked();
  return texts;
}

TConversionReading TFrmMain::ReadTexts(const TConversionTexts& texts) const {
  return ReadConversionTexts(EDFFile.get(), texts);
}

TLevelMode TFrmMain::CurrentLevelMode() const {
  return static_cast<TLevelMode>(std::clamp(CBLevel->currentIndex(), 0, 2));
}

void TFrmMain::CBLevelChange() {
  const TLevelMode mode = CurrentLevelMode();
  const bool asRecorded = mode == TLevelMode::AsRecorded;
  EdtLevel->setEnabled(!asRecorded);
  SetBoxColour(EdtLevel, asRecorded ? ButtonFace() : WindowColour());
  LblLevelUnit->setText(asRecorded ? QString() : mode == TLevelMode::Gain ? "dB" : "dBFS");
  const double number = mode == TLevelMode::Normalise ? kDefaultPeakDbfs : 0;
  {
    const QSignalBlocker blocker(EdtLevel);
    EdtLevel->setText(asRecorded ? QString()
                                 : QString::fromStdString(FloatToStr(static_cast<Extended>(number),
                                                                     DefaultFormatSettings())));
  }
  UpdateControls();
}

// A band chosen fills its empty boxes with a start: a low-pass at 30 Hz, a band-pass from 1 to
// 30 Hz, a notch at 50 Hz. The low box holds a band-pass's edge or the notches' frequencies:
// going from one to the other starts it afresh.
void TFrmMain::CBBandChange() {
  const int band = CBBand->currentIndex();
  const bool lowBoxChanges = (band == kNotchItem) != (m_BandItem == kNotchItem);
  m_BandItem = band;
  const auto start = [](QLineEdit* box, const char* text, bool afresh) {
    if (!afresh && !box->text().isEmpty()) return;
    const QSignalBlocker blocker(box);
    box->setText(text);
  };
  if (band == kLowPassItem || band == kBandPassItem) start(EdtBandHigh, "30", false);
  if (band == kBandPassItem) start(EdtBandLow, "1", lowBoxChanges);
  if (band == kNotchItem) start(EdtBandLow, "50", lowBoxChanges);
  UpdateControls();
}

// The level plays no part in what the preview shows: a number typed only changes what Convert
// may do.
void TFrmMain::EdtLevelChange() { UpdateControls(); }

// ---- The time window ---------------------------------------------------------------------

std::optional<TTimeWindow> TFrmMain::TimeWindow() const {
  const TConversionReading reading = ReadTexts(CurrentTexts());
  // A window too short for the subsample factor is still a stretch to show.
  if (std::ranges::any_of(reading.Plan.Problems, [](const TConversionProblem& p) {
        return IsTimeWindowProblem(p.Kind) && p.Kind != TConversionProblemKind::WindowMakesNoFrame;
      }))
    return std::nullopt;
  return reading.Request.Window;
}

void TFrmMain::EdtWindowChange() {
  UpdateControls();
  if (m_Preview && !m_SettingWindowBoxes)
    if (const std::optional<TTimeWindow> window = TimeWindow()) m_Preview->ShowTimeWindow(*window);
}

void TFrmMain::SetTimeWindowBoxes(const TTimeWindow& window) {
  const QScopedValueRollback setting(m_SettingWindowBoxes, true);
  const auto text = [](const std::optional<double>& seconds) {
    return seconds ? QString::fromStdString(FormatTimeText(*seconds)) : QString();
  };
  EdtWindowStart->setText(text(window.Start));
  EdtWindowLength->setText(text(window.Length));
}

// ---- The band for listening -------------------------------------------------------------

namespace {

// The texts of CBBand's kinds.
const QString kNoBand = "None";
const QString kLowPass = "Low-pass";
const QString kBandPass = "Band-pass";
const QString kNotch = "Notch";

}  // namespace

void TFrmMain::ConnectBandBoxes() {
  const auto changed = [this] { FromMessageLoop([this] { BandBoxesChanged(); }); };
  if (auto* kind = findChild<QComboBox*>("CBBand"))
    connect(kind, &QComboBox::currentIndexChanged, this, changed);
  for (const char* name : {"EdtBandLow", "EdtBandHigh", "EdtBandOrder"})
    if (auto* box = findChild<QLineEdit*>(name))
      connect(box, &QLineEdit::textChanged, this, changed);
  if (auto* zeroPhase = findChild<QAbstractButton*>("CBZeroPhase"))
    connect(zeroPhase, &QAbstractButton::toggled, this, changed);
}

void TFrmMain::SetBandBoxes(const std::optional<TListeningBand>& band) {
  auto* kind = findChild<QComboBox*>("CBBand");
  if (!kind) return;
  auto* low = findChild<QLineEdit*>("EdtBandLow");
  auto* high = findChild<QLineEdit*>("EdtBandHigh");
  const QScopedValueRollback setting(m_SettingBandBoxes, true);
  const auto number = [](double hz) {
    return QString::fromStdString(FloatToStr(static_cast<Extended>(hz), DefaultFormatSettings()));
  };
  // The kind first: its handler may set the boxes to its defaults.
  const auto choose = [kind](const QString& text) {
    if (const int index = kind->findText(text); index >= 0) kind->setCurrentIndex(index);
  };
  if (!band) {
    choose(kNoBand);
    return;
  }
  switch (band->Kind) {
    case TListeningBandKind::LowPass:
      choose(kLowPass);
      if (high) high->setText(number(band->High));
      break;
    case TListeningBandKind::BandPass:
      choose(kBandPass);
      if (low) low->setText(number(band->Low));
      if (high) high->setText(number(band->High));
      break;
    case TListeningBandKind::Notch: break;  // never marked in the preview
  }
}

std::optional<TListeningBand> TFrmMain::BandFromBoxes() const {
  const auto* kind = findChild<QComboBox*>("CBBand");
  if (!kind) return std::nullopt;
  const auto text = [this](const char* name) {
    const auto* box = findChild<QLineEdit*>(name);
    return box ? box->text().toStdString() : std::string();
  };
  const auto frequency = [&](const char* name) {
    return ReadNumberText(text(name), DefaultFormatSettings());
  };
  TListeningBand band;
  if (const std::optional<int32_t> order = ReadWholeNumberText(text("EdtBandOrder")))
    band.Order = *order;
  if (const auto* zeroPhase = findChild<QAbstractButton*>("CBZeroPhase"))
    band.ZeroPhase = zeroPhase->isChecked();
  const QString chosen = kind->currentText();
  if (chosen == kLowPass) {
    const std::optional<double> cutoff = frequency("EdtBandHigh");
    if (!cutoff) return std::nullopt;
    band.Kind = TListeningBandKind::LowPass;
    band.High = *cutoff;
  } else if (chosen == kBandPass) {
    const std::optional<double> lowEdge = frequency("EdtBandLow");
    const std::optional<double> highEdge = frequency("EdtBandHigh");
    if (!lowEdge || !highEdge) return std::nullopt;
    band.Kind = TListeningBandKind::BandPass;
    band.Low = *lowEdge;
    band.High = *highEdge;
  } else if (chosen == kNotch) {
    // The notch frequencies: the words of the low box, apart at blanks or semicolons.
    band.Kind = TListeningBandKind::Notch;
    for (const QString& word : QString::fromStdString(text("EdtBandLow"))
                                   .split(QRegularExpression("[\\s;]+"), Qt::SkipEmptyParts)) {
      const std::optional<double> notch =
          ReadNumberText(word.toStdString(), DefaultFormatSettings());
      if (!notch) return std::nullopt;
      band.Notches.push_back(*notch);
    }
    if (band.Notches.empty()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return band;
}

void TFrmMain::BandBoxesChanged() {
  if (m_SettingBandBoxes || !m_Preview) return;
  m_Preview->ShowBand(BandFromBoxes());
}

// ---- The preview -------------------------------------------------------------------------

std::vector<TPreviewChannel> TFrmMain::ChosenChannels() const {
  std::vector<TPreviewChannel> channels;
  if (!EDFFile) return channels;
  const TConversionRequest request = ReadTexts(CurrentTexts()).Request;
  // The plan tells which references fit (none: the channel's own signal is shown).
  const TConversionPlan plan = PlanConversion(*EDFFile, request);
  for (const int32_t signal : SignalsOfRequest(*EDFFile, request)) {
    TPreviewChannel channel{.Signal = signal - 1};
    const bool first = channels.empty() && signal == request.Channel1;
    const TReference& reference = first ? plan.Reference1 : plan.Reference2;
    const std::vector<int32_t>& takes = first ? plan.ReferenceSignals1 : plan.ReferenceSignals2;
    if (reference.On() && !takes.empty()) {
      channel.Reference = takes;
      channel.Label = ChannelLabel(*EDFFile, channel.Signal, reference);
    }
    channels.push_back(std::move(channel));
  }
  return channels;
}

void TFrmMain::BtnPreviewClick() {
  if (!EDFFile || m_Converting) return;
  if (!m_Preview) {
    m_Preview = new TFrmPreview(this);
    m_Preview->OnSelectionWindow = [this](const TTimeWindow& window) {
      FromMessageLoop([this, &window] { SetTimeWindowBoxes(window); });
    };
    m_Preview->OnConvertForPlayback = [this](const TTimeWindow& window) {
      return PlaybackSound(window);
    };
    m_Preview->OnPreparePlayback = [this](const TTimeWindow& window) {
      return PreparePlayback(window);
    };
    m_Preview->OnExportEvents = [this](const TEDFAnnotationList& events, bool selected) {
      return ExportEvents(events, selected);
    };
    m_Preview->OnBandChosen = [this](const std::optional<TListeningBand>& band) {
      FromMessageLoop([this, &band] { SetBandBoxes(band); });
    };
    m_Preview->ShowBand(BandFromBoxes());
    m_Preview->OnReplaySettings = [this] {
      const TConversionRequest request = ReadTexts(CurrentTexts()).Request;
      return TSoundRate{request.ReplayRate, request.SubSample};
    };
    // Centred on the screen, and never larger than it.
    if (const QScreen* display = screen()) {
      const QRect area = display->availableGeometry();
      m_Preview->resize(std::min(m_Preview->width(), area.width() * 9 / 10),
                        std::min(m_Preview->height(), area.height() * 9 / 10));
      m_Preview->move(area.center() - m_Preview->rect().center());
    }
  }
  if (m_Preview->isHidden()) {
    m_PreviewFileName = EdtEDFFileName->text();
    m_Preview->ShowRecording(TPreviewRecording::FromFile(*EDFFile), ChosenChannels());
    if (const std::optional<TTimeWindow> window = TimeWindow()) m_Preview->ShowTimeWindow(*window);
  }
  m_Preview->show();
  m_Preview->raise();
  m_Preview->activateWindow();
}

void TFrmMain::UpdatePreview() {
  if (!m_Preview || m_Preview->isHidden()) return;
  if (!EDFFile) {
    m_Preview->close();
    return;
  }
  if (m_PreviewFileName != EdtEDFFileName->text()) {
    m_PreviewFileName = EdtEDFFileName->text();
    m_Preview->ShowRecording(TPreviewRecording::FromFile(*EDFFile), ChosenChannels());
  } else {
    m_Preview->SetChannels(ChosenChannels());
  }
}

TRunInProgress TFrmMain::StartRun() {
  CheckNoRunGoing();
  return TRunInProgress(m_Converting, {this, m_Preview});
}

void TFrmMain::CheckNoRunGoing() const {
  if (m_Converting) throw EInvalidOperation("Wait until the conversion that is running has ended");
}

QString TFrmMain::ExportEvents(const TEDFAnnotationList& events, bool selected) {
  if (!EDFFile) throw EInvalidOperation("No recording to export");
  CheckNoRunGoing();
  if (EdtWAVFilename->text().isEmpty()) throw EInvalidOperation("Choose a WAV file name first");
  QWidget* owner = m_Preview ? static_cast<QWidget*>(m_Preview) : this;
  QStringList labels{"Pad (seconds):", "Length of an event without a duration (seconds):"};
  QStringList shown{"0", QString::number(kDefaultClipLength)};
  if (!selected) {
    labels.prepend("Events whose text holds (empty: all):");
    shown.prepend({});
  }
  const std::optional<QStringList> typed =
      m_Dialogs->AskTexts(owner, "Export events", labels, shown);
  if (!typed) return {};
  const qsizetype first = selected ? 0 : 1;
  TConversionTexts texts = CurrentTexts();
  if (!selected) texts.Match = Std((*typed)[0]);
  texts.Pad = Std((*typed)[first]);
  texts.ClipLength = Std((*typed)[first + 1]);
  texts.Window = TTimeWindow{};  // each clip is a stretch of the whole recording
  const TConversionReading reading = ReadTexts(texts);
  RaiseFirstProblem(reading.Plan);
  if (!AnnotationSignalsConfirmed(reading.Request)) return {};
  const TConversionRequest& request = reading.Request;
  const std::vector<TEventClip> clips =
      EventClips(events, reading.Plan, reading.Clips, WavFileStem(reading.Plan.WavFileName));
  if (clips.empty()) return "No events to export";
  const TRunFiles files = RunFiles(EDFFile->FileName(), request, clips);
  TConversionPlan filesPlan;
  filesPlan.Problems = files.Problems;
  RaiseFirstProblem(filesPlan);
  if (files.FirstExisting() && !m_Dialogs->AskYesNo(owner, "Confirm", "Overwrite existing files?"))
    return {};

  TRunInProgress run = StartRun();
  TWindowedRun observer(run, *owner, *m_Dialogs, false);
  int32_t written = 0;
  const TConversionResult result =
      RunEventClips(*EDFFile, request, clips, observer, DefaultConversionThreads(),
                    [&written](const TEventClip&) { ++written; });
  if (result != TConversionResult::Complete) --written;  // the last one did not end whole
  const QString folder =
      QFileInfo(QString::fromStdString(clips.front().WavFileName)).absolutePath();
  return QString("%1 of %2 clips written to %3%4")
      .arg(written)
      .arg(clips.size())
      .arg(QDir::toNativeSeparators(folder))
      .arg(result == TConversionResult::Complete ? "" : " (stopped)");
}

TConversionReading TFrmMain::PlaybackReading(const TTimeWindow& window) const {
  TConversionTexts texts = CurrentTexts();
  texts.Window = window;
  texts.Markers = false;  // the player is given samples only
  texts.LabelTrack = false;
  texts.WavFileName.clear();  // nothing is written, so no name can stand in the way
  TConversionReading reading = ReadTexts(texts);
  // Nothing is written: a WAV file needs no name.
  std::erase_if(reading.Plan.Problems, [](const TConversionProblem& p) {
    return p.Kind == TConversionProblemKind::NoWavFileName;
  });
  RaiseFirstProblem(reading.Plan);
  return reading;
}

QByteArray TFrmMain::PlaybackSound(const TTimeWindow& window) {
  if (!EDFFile) throw EInvalidOperation("No recording to play");
  // The run lets no window messages through: nothing can happen in the windows while it
  // renders, and the sound it leaves in memory holds nothing of the recording.
  const TRunInProgress run = StartRun();
  const TConversionReading reading = PlaybackReading(window);
  IConversionObserver quiet;
  TMemoryStream sound;
  RunConversion(*EDFFile, reading.Request, quiet, DefaultConversionThreads(), &sound);
  return QByteArray(sound.Bytes().data(), static_cast<qsizetype>(sound.Bytes().size()));
}

namespace {

// A run that stops when the sound it makes is no longer wanted.
class TCancelFlagObserver final : public IConversionObserver {
public:
  explicit TCancelFlagObserver(const std::atomic<bool>& cancel) : m_Cancel(cancel) {}
  bool Cancelled() override { return m_Cancel; }

private:
  const std::atomic<bool>& m_Cancel;
};

}  // namespace

TPlaybackJob TFrmMain::PreparePlayback(const TTimeWindow& window) {
  if (!EDFFile) throw EInvalidOperation("No recording to play");
  CheckNoRunGoing();
  // Until the sound is made the windows take no input and nothing replaces or closes the
  // recording; the sound left in memory holds nothing of it.
  auto run = std::make_shared<TRunInProgress>(m_Converting,
                                              std::initializer_list<QWidget*>{this, m_Preview});
  const TConversionReading reading = PlaybackReading(window);
  TPlaybackJob job;
  job.Run = std::move(run);
  job.Render = [this, request = reading.Request, sampleRate = reading.Plan.SampleRate](
                   const std::atomic<bool>& cancel) {
    TPlaybackSound sound;
    sound.SampleRate = sampleRate;
    sound.Channels = request.Stereo ? 2 : 1;
    sound.OnClock = request.Gaps == TGapMode::Silence;
    TCancelFlagObserver observer(cancel);
    RunConversion(*EDFFile, request, observer, DefaultConversionThreads(), sound.Samples);
    return sound;
  };
  return job;
}

}  // namespace korvane
