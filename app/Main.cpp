// The main window: the EDF file, its signals, the frequency conversion, the filter and the run.
#include "Main.h"

#include <algorithm>
#include <cmath>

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
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>

#include "About.h"
#include "BoxColours.h"
#include "Conversion.h"
#include "EventClips.h"
#include "EventMarks.h"
#include "FileDrop.h"
#include "HelpWindow.h"
#include "MemoryStream.h"
#include "Preview.h"
#include "Recording.h"
#include "ReplayFrequency.h"
#include "SysUtils.h"
#include "UpDown.h"
#include "WindowFont.h"
#include "WindowedRun.h"
#include "uEDF.h"
#include "udStr.h"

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

// The default cutoff of the high-pass filter, 0.01 Hz, with the locale's decimal separator.
QString DefaultCutoffBoxText() { return QString::fromStdString(DefaultCutoffText()); }

// Whether a problem keeps Convert disabled. Convert waits for settings that are incomplete or
// contradict each other: a cutoff that is no number, no replay frequency, two channels of
// different rates, no WAV file name, a time window that is no time or lies outside the
// recording. What the run's parts refuse (a cutoff outside 0..fs/2, a replay rate below 1 Hz,
// a subsample factor typed and not yet taken, an output too large, the recording as the WAV
// file) is said when Convert is clicked.
// Whether a problem is about the level (its number box is marked).
bool IsLevelProblem(TConversionProblemKind kind) {
  return kind == TConversionProblemKind::LevelNotANumber ||
         kind == TConversionProblemKind::GainOutOfRange ||
         kind == TConversionProblemKind::PeakOutOfRange;
}

bool KeepsConvertDisabled(TConversionProblemKind kind) {
  switch (kind) {
    case TConversionProblemKind::CutoffOutOfRange:
    case TConversionProblemKind::ReplayRateOutOfRange:
    case TConversionProblemKind::SubSampleOutOfRange:
    case TConversionProblemKind::TooLongForWav:
    case TConversionProblemKind::WavIsRecording: return false;
    default: return true;
  }
}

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
      OpenDialog1{TFileDialogSpec::TKind::Open,
                  // Qt's file dialog matches the patterns in any letter case.
                  {{"EDF and BDF recordings (*.edf *.rec *.bdf)", {"*.edf", "*.rec", "*.bdf"}},
                   {"All Files (*.*)", {"*.*"}}},
                  true,
                  false,
                  {}},
      SaveDialog1{TFileDialogSpec::TKind::Save,
                  {{"Wave files (*.wav)", {"*.wav"}}, {"All files (*.*)", {"*.*"}}},
                  false,
                  true,
                  "wav"} {
  setObjectName("FrmMain");
  setWindowTitle("EDF/EDF+ to WAV converter");
  setFont(WindowFont());
  BuildControls();
  ConnectHandlers();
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

// ---- Part of the window's life -----------------------------------------------------------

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
          DisplayName(ChangeFileExt(FileSystemName(EdtEDFFileName->text()), ".wav")));
  UpdateControls();
}

void TFrmMain::OpenEDFFile(const QString& fileName) {
  if (m_Converting) return;
  FromMessageLoop([this, &fileName] {
    // The open dialog lets only existing files through; a name from elsewhere is checked.
    if (!QFileInfo(fileName).isFile())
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
  if (FileExists(name)) {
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
  bool stereoEnabled = open && n > 1;
  CBStereo->setEnabled(stereoEnabled);
  if (!stereoEnabled) SetStereoChecked(false);
  RBHPOn->setEnabled(open);
  RBHPOff->setEnabled(open);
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
  const TConversionProblems problems = CurrentProblems();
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
  BtnConvert->setEnabled(
      open && std::none_of(problems.begin(), problems.end(), [](const TConversionProblem& p) {
        return KeepsConvertDisabled(p.Kind);
      }));
  BtnConvert->setToolTip(ProblemsText(problems));
  BtnPreview->setEnabled(open);
  MnuPreview->setEnabled(open);
}

// ---- Channels ----------------------------------------------------------------------------

void TFrmMain::ShowChannel(QLineEdit* number, QLineEdit* label, QLineEdit* frequency) {
  const int n = SignalCount();
  if (n < 1) return;
  int32_t value = 1;
  if (!IsInteger(Std(number->text())) || !TryStrToInt(Trim(Std(number->text())), value)) {
    SetText(number, "1");
    value = 1;
  }
  const int index = std::clamp(value, 1, n) - 1;
  SetText(number, QString::number(index + 1));
  const TEDFSignalInfo& signal = EDFFile->Signals(index);
  SetText(label, HeaderText(signal.SignalLabel()));
  SetText(frequency, QString::fromStdString(SamplingFrequencyText(
                         signal.NrSamples(), EDFFile->FileInfo()->SampleRecDuration())));
}

void TFrmMain::EdtChannelNr1Change() {
  // The box's own normalised text runs this handler again: that run has nothing to add.
  if (!EDFFile || m_InChannel1Change) return;
  const QScopedValueRollback inChange(m_InChannel1Change, true);
  ShowChannel(EdtChannelNr1, Edit5, EdtSampleFreq1);
  LblFSample->setText(EdtSampleFreq1->text());
  UpdateReplayFrequency();
  CheckChannelFrequencies();
  UpdateControls();
  UpdatePreview();
}

void TFrmMain::EdtChannelNr2Change() {
  if (!EDFFile || m_InChannel2Change) return;
  const QScopedValueRollback inChange(m_InChannel2Change, true);
  ShowChannel(EdtChannelNr2, Edit6, EdtSampleFreq2);
  CheckChannelFrequencies();
  UpdateControls();
  UpdatePreview();
}

void TFrmMain::CBStereoClick() {
  const bool stereo = CBStereo->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{EdtChannelNr2, Edit6, EdtSampleFreq2, UpDown2})
    w->setVisible(stereo);
  EdtChannelNr2->setReadOnly(!stereo);
  GroupBox2->setTitle(QString("WAV file (%1)").arg(stereo ? "stereo" : "mono"));
  CheckChannelFrequencies();
  UpdateControls();
  UpdatePreview();
}

void TFrmMain::CheckChannelFrequencies() {
  QColor colour = ButtonFace();
  const int n = SignalCount();
  const auto signal = [n](const QLineEdit* box, int32_t& index) {
    int32_t number = 0;
    if (!TryStrToInt(Trim(Std(box->text())), number) || number < 1 || number > n) return false;
    index = number - 1;
    return true;
  };
  int32_t first = 0;
  int32_t second = 0;
  if (CBStereo->isChecked() && signal(EdtChannelNr1, first) && signal(EdtChannelNr2, second) &&
      EDFFile->Signals(first).NrSamples() != EDFFile->Signals(second).NrSamples())
    colour = Qt::red;
  SetBoxColour(EdtSampleFreq2, colour);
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

void TFrmMain::EdtSubSampleChange() {}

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
  const std::string wavFile = ConversionWavFileName(FileSystemName(EdtWAVFilename->text()));
  // Writing over the recording would destroy it.
  if (SameFile(wavFile, EDFFile->FileName()))
    throw EFCreateError(
        ConversionProblemText({.Kind = TConversionProblemKind::WavIsRecording, .Text = wavFile}));
  if (!AnnotationSignalsConfirmed()) return;
  const bool labelsExist = CBLabelTrack->isChecked() && FileExists(LabelTrackFileName(wavFile));
  if ((FileExists(wavFile) || labelsExist) &&
      !m_Dialogs->AskYesNo(this, "Confirm", "Overwrite existing file?"))
    return;

  // Every setting is read before anything is touched; a text that does not read raises.
  const TConversionRequest request = CurrentRequest(wavFile);
  TConversionProblems windowProblems;
  const TTimeWindow window = ReadTimeWindowTexts(Std(EdtWindowStart->text()),
                                                 Std(EdtWindowLength->text()), windowProblems);
  RaiseFirstProblem({.Problems = windowProblems});

  TRunInProgress run = StartRun();
  TWindowedRun observer(run, *this, *m_Dialogs);
  RunConversionWindow(*EDFFile, request, window, observer);
}

bool TFrmMain::AnnotationSignalsConfirmed() {
  TConversionProblems ignored;
  for (const int32_t signal : ChosenAnnotationSignals(*EDFFile, CurrentRequest({}, &ignored))) {
    const QString text =
        QString::fromStdString(AnnotationSignalText(*EDFFile, signal)) + ". Convert it anyway?";
    if (!m_Dialogs->AskYesNo(this, "Confirm", text)) return false;
  }
  return true;
}

TConversionRequest TFrmMain::CurrentRequest(const std::string& wavFile,
                                            TConversionProblems* problems) const {
  const FormatSettings& format = DefaultFormatSettings();
  TConversionRequest request;
  request.WavFileName = wavFile;
  request.Stereo = CBStereo->isChecked();
  request.FilterOn = RBHPOn->isChecked();
  request.Markers = CBMarkers->isChecked();
  request.LabelTrack = CBLabelTrack->isChecked();
  const std::string replay = Std(LblReplay->text());
  const std::string subSample = Std(EdtSubSample->text());
  const std::string cutoff = Std(Edit14->text());
  if (!problems) {
    // For the run: the texts as the run reads them, raising the platform's conversion error.
    request.ReplayRate = static_cast<double>(StrToFloatSep(replay, format.DecimalSeparator, '\0'));
    request.SubSample = StrToInt(subSample);
    request.Channel1 = StrToInt(Std(EdtChannelNr1->text()));
    request.Channel2 = StrToInt(Std(EdtChannelNr2->text()));
    if (request.FilterOn) request.Cutoff = CutoffFromText(cutoff, format);
    request.Level = CurrentLevel(0);
    if (request.Level.Mode != TLevelMode::AsRecorded)
      request.Level = CurrentLevel(CutoffFromText(Std(EdtLevel->text()), format));
    return request;
  }

  // While the settings are typed: every text that does not read is a problem.
  const auto whole = [](const QLineEdit* box) {
    int32_t value = 0;
    return TryStrToInt(Trim(Std(box->text())), value) ? value : 0;
  };
  request.Channel1 = whole(EdtChannelNr1);
  request.Channel2 = whole(EdtChannelNr2);
  if (const std::optional<double> rate = replay.empty() ? std::nullopt : ParseFrequencyText(replay))
    request.ReplayRate = *rate;
  else
    problems->push_back({.Kind = TConversionProblemKind::NoReplayRate,
                         .Text = Std(EdtFacc->text()),
                         .OtherText = subSample});
  int32_t factor = 0;
  request.SubSample = TryStrToInt(subSample, factor) ? factor : 0;
  if (request.FilterOn) {
    if (const std::optional<double> value = ReadCutoffText(cutoff))
      request.Cutoff = *value;
    else
      problems->push_back({.Kind = TConversionProblemKind::CutoffNotANumber, .Text = cutoff});
  }
  request.Window = ReadTimeWindowTexts(Std(EdtWindowStart->text()), Std(EdtWindowLength->text()),
                                       *problems, format);
  const std::string level = Std(EdtLevel->text());
  const std::optional<double> number = ReadLevelText(level);
  request.Level = CurrentLevel(number.value_or(0));
  if (!number && request.Level.Mode != TLevelMode::AsRecorded)
    problems->push_back({.Kind = TConversionProblemKind::LevelNotANumber, .Text = level});
  return request;
}

TLevel TFrmMain::CurrentLevel(double number) const {
  TLevel level;
  level.Mode = static_cast<TLevelMode>(std::clamp(CBLevel->currentIndex(), 0, 2));
  if (level.Mode == TLevelMode::Gain) level.GainDb = number;
  if (level.Mode == TLevelMode::Normalise) level.PeakDbfs = number;
  return level;
}

void TFrmMain::CBLevelChange() {
  const auto mode = static_cast<TLevelMode>(std::clamp(CBLevel->currentIndex(), 0, 2));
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

TConversionProblems TFrmMain::CurrentProblems() const {
  if (!EDFFile) return {{.Kind = TConversionProblemKind::NoRecording}};
  TConversionProblems problems;
  if (EdtWAVFilename->text().isEmpty())
    problems.push_back({.Kind = TConversionProblemKind::NoWavFileName});
  const TConversionRequest request =
      CurrentRequest(ConversionWavFileName(FileSystemName(EdtWAVFilename->text())), &problems);
  const TConversionPlan plan = PlanConversion(*EDFFile, request);
  for (const TConversionProblem& problem : plan.Problems) {
    // Without a replay frequency, its rate and factor are said once, as none.
    if ((problem.Kind == TConversionProblemKind::ReplayRateOutOfRange ||
         problem.Kind == TConversionProblemKind::SubSampleOutOfRange) &&
        std::any_of(problems.begin(), problems.end(), [](const TConversionProblem& p) {
          return p.Kind == TConversionProblemKind::NoReplayRate;
        }))
      continue;
    problems.push_back(problem);
  }
  return problems;
}

// ---- The time window ---------------------------------------------------------------------

std::optional<TTimeWindow> TFrmMain::TimeWindow() const {
  TConversionProblems problems;
  const TTimeWindow window = ReadTimeWindowTexts(
      Std(EdtWindowStart->text()), Std(EdtWindowLength->text()), problems, DefaultFormatSettings());
  if (!problems.empty()) return std::nullopt;
  if (window.All() || !EDFFile) return window;
  // The window must lie inside the recording, as channel 1 counts its samples.
  int32_t channel = 1;
  if (!TryStrToInt(Trim(Std(EdtChannelNr1->text())), channel)) channel = 1;
  const int index = std::clamp(channel - 1, 0, std::max(SignalCount() - 1, 0));
  if (SignalCount() > 0 && TimeWindowProblem(window, EDFFile->Signals(index).NrSamples(),
                                             EDFFile->FileInfo()->SampleRecDuration(),
                                             EDFFile->FileInfo()->NrDataRecords()))
    return std::nullopt;
  return window;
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

// ---- The preview -------------------------------------------------------------------------

std::vector<int> TFrmMain::ChosenSignals() const {
  std::vector<int> signalNumbers;
  const int n = SignalCount();
  for (const QLineEdit* box : {EdtChannelNr1, EdtChannelNr2}) {
    if (box == EdtChannelNr2 && !CBStereo->isChecked()) break;
    int32_t number = 0;
    if (TryStrToInt(Trim(Std(box->text())), number) && number >= 1 && number <= n)
      signalNumbers.push_back(number - 1);
  }
  return signalNumbers;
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
    m_Preview->OnExportEvents = [this](const TEDFAnnotationList& events, bool selected) {
      return ExportEvents(events, selected);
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
    m_Preview->ShowRecording(TPreviewRecording::FromFile(*EDFFile), ChosenSignals());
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
    m_Preview->ShowRecording(TPreviewRecording::FromFile(*EDFFile), ChosenSignals());
  } else {
    m_Preview->SetSignals(ChosenSignals());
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
  QStringList texts{"0", QString::number(kDefaultClipLength)};
  if (!selected) {
    labels.prepend("Events whose text holds (empty: all):");
    texts.prepend({});
  }
  const std::optional<QStringList> typed =
      m_Dialogs->AskTexts(owner, "Export events", labels, texts);
  if (!typed) return {};
  const qsizetype first = selected ? 0 : 1;
  TClipRequest clipRequest;
  if (!selected) clipRequest.Match = Std((*typed)[0]);
  const auto seconds = [](const QString& text, const char* what) {
    Extended value = 0;
    if (!TryStrToFloat(Trim(Std(text)), value) || !std::isfinite(value) || value < 0)
      throw EConvertError(std::string(what) + " must be a number of seconds, 0 or more");
    return static_cast<double>(value);
  };
  clipRequest.Pad = seconds((*typed)[first], "The pad");
  clipRequest.Length = seconds((*typed)[first + 1], "The length");

  const std::string wavFile = ConversionWavFileName(FileSystemName(EdtWAVFilename->text()));
  if (!AnnotationSignalsConfirmed()) return {};
  const TConversionRequest request = CurrentRequest(wavFile);
  const TConversionPlan plan = PlanConversion(*EDFFile, request);
  RaiseFirstProblem(plan);
  const std::vector<TEventClip> clips =
      EventClips(events, plan, clipRequest, ClipStem(request.WavFileName));
  if (clips.empty()) return "No events to export";
  for (const TEventClip& clip : clips) {
    // Writing over the recording would destroy it.
    if (SameFile(clip.WavFileName, EDFFile->FileName()))
      throw EFCreateError(ConversionProblemText(
          {.Kind = TConversionProblemKind::WavIsRecording, .Text = clip.WavFileName}));
  }
  const bool exists = std::ranges::any_of(clips, [&](const TEventClip& clip) {
    return FileExists(clip.WavFileName) ||
           (request.LabelTrack && FileExists(LabelTrackFileName(clip.WavFileName)));
  });
  if (exists && !m_Dialogs->AskYesNo(owner, "Confirm", "Overwrite existing files?")) return {};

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

QByteArray TFrmMain::PlaybackSound(const TTimeWindow& window) {
  if (!EDFFile) throw EInvalidOperation("No recording to play");
  // The run lets no window messages through: nothing can happen in the windows while it
  // renders, and the sound it leaves in memory holds nothing of the recording.
  const TRunInProgress run = StartRun();
  IConversionObserver quiet;
  TMemoryStream sound;
  TConversionRequest request = CurrentRequest({});
  request.Markers = false;  // the player is given samples only
  request.LabelTrack = false;
  RunConversionWindow(*EDFFile, request, window, quiet, &sound);
  return QByteArray(sound.Bytes().data(), static_cast<qsizetype>(sound.Bytes().size()));
}

}  // namespace korvane
