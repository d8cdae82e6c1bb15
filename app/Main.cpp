// The main window: the EDF file, its signals, the frequency conversion, the filter and the run.
#include "Main.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "About.h"
#include "Conversion.h"
#include "FileDrop.h"
#include "FileStream.h"
#include "HelpWindow.h"
#include "Preview.h"
#include "ReplayFrequency.h"
#include "ShowProgress.h"
#include "SysUtils.h"
#include "UpDown.h"
#include "WindowFont.h"
#include "WindowedRun.h"
#include "uEDFAnnotations.h"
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

QColor ButtonFace() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }
QColor WindowColour() { return QApplication::palette().color(QPalette::Active, QPalette::Base); }

// The background of a text box.
void SetBoxColour(QLineEdit* box, const QColor& colour) {
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, colour);
  box->setPalette(palette);
}

// The caption of the program's plain messages and error boxes.
QString ApplicationTitle() { return QApplication::applicationDisplayName(); }

// The default cutoff of the high-pass filter, 0.01 Hz, with the locale's decimal separator.
QString DefaultCutoffText() { return QString::fromStdString(FloatToStr(0.01L)); }

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

QLineEdit* NewBox(QWidget* parent, const char* name, bool grey = false) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  if (grey) {
    box->setReadOnly(true);
    SetBoxColour(box, ButtonFace());
  }
  return box;
}

QLabel* NewLabel(QWidget* parent, const QString& text, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text, parent);
  if (buddy) label->setBuddy(buddy);
  return label;
}

// A hidden control keeps its place, so that the others do not move when it comes back.
void KeepPlaceWhenHidden(QWidget* widget) {
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
}

}  // namespace

// The window's side of a conversion run: the progress window, the disabled main window,
// pending messages once per data record, and the closing message.
class TFrmMain::TConversionRun : public IConversionObserver {
public:
  explicit TConversionRun(TFrmMain& window) : m_Window(window) {}
  ~TConversionRun() override { Close(); }
  TConversionRun(const TConversionRun&) = delete;
  TConversionRun& operator=(const TConversionRun&) = delete;

  void Started(const TConversionPlan&) override {
    m_Progress = std::make_unique<TForm2>();
    m_Progress->setWindowTitle("Converting...");
    m_Window.setEnabled(false);
    m_Progress->show();
  }

  void ProcessMessages() override { QCoreApplication::processEvents(); }

  bool Cancelled() override { return m_Progress && m_Progress->Canceled(); }

  void Progress(int position) override {
    if (!m_Progress) return;
    QProgressBar* bar = m_Progress->ProgressBar1;
    position = std::min(position, bar->maximum());
    // Painting only when the bar moves keeps a run of many short records fast.
    if (position == bar->value()) return;
    bar->setValue(position);
    m_Progress->repaint();
  }

  void Finished(TConversionResult result) override {
    Close();
    m_Window.m_Dialogs->ShowMessage(&m_Window, TMessageIcon::None, ApplicationTitle(),
                                    QString::fromUtf8(ConversionResultText(result)));
  }

private:
  // The progress window goes and the main window comes back, also after an error.
  void Close() {
    if (!m_Progress) return;
    m_Progress->hide();
    m_Window.setEnabled(true);
    m_Window.show();
    m_Window.raise();
    m_Window.activateWindow();
    m_Progress.reset();
  }

  TFrmMain& m_Window;
  std::unique_ptr<TForm2> m_Progress;
};

TFrmMain::TFrmMain(std::unique_ptr<IWindowDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      m_Dialogs(dialogs ? std::move(dialogs) : MakeQtWindowDialogs()),
      OpenDialog1{TFileDialogSpec::TKind::Open,
                  {{"EDF Files (*.rec,*.edf)", {"*.rec", "*.edf"}}, {"All Files (*.*)", {"*.*"}}},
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
  // A recording dropped from a file manager is opened as if chosen in the open dialog; not
  // while a run reads the open one.
  new TFileDropFilter(*this, [this](const QString& fileName) {
    if (!m_Converting) OpenEDFFile(fileName);
  });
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

void TFrmMain::BuildControls() {
  MnuView = menuBar()->addMenu("View");
  MnuView->setObjectName("MnuView");
  MnuPreview = MnuView->addAction("Preview...");
  MnuPreview->setObjectName("MnuPreview");
  MnuPreview->setShortcut(QKeySequence("Ctrl+P"));
  MnuPreview->setEnabled(false);
  About1 = menuBar()->addMenu("Help");
  About1->setObjectName("About1");
  Help1 = About1->addAction("Help");
  Help1->setObjectName("Help1");
  About1->addSeparator();
  About2 = About1->addAction("About");
  About2->setObjectName("About2");

  auto* central = new QWidget(this);
  setCentralWidget(central);
  const QFontMetrics metrics(font());
  const int numberWidth = metrics.horizontalAdvance("000000") + 12;
  const int valueWidth = metrics.horizontalAdvance("34133.3333333333") + 16;

  // The EDF file and its identification.
  GroupBox4 = new QGroupBox("EDF file", central);
  GroupBox4->setObjectName("GroupBox4");
  BtnBrowseEDF = new QPushButton("Browse", GroupBox4);
  BtnBrowseEDF->setObjectName("BtnBrowseEDF");
  EdtEDFFileName = NewBox(GroupBox4, "EdtEDFFileName");
  EdtEDFFileName->setReadOnly(true);
  EdtPatientID = NewBox(GroupBox4, "EdtPatientID", true);
  EdtRecordingID = NewBox(GroupBox4, "EdtRecordingID", true);
  auto* fileGrid = new QGridLayout(GroupBox4);
  fileGrid->addWidget(BtnBrowseEDF, 0, 0);
  fileGrid->addWidget(EdtEDFFileName, 0, 1);
  fileGrid->addWidget(NewLabel(GroupBox4, "Patient ID", EdtPatientID), 1, 0);
  fileGrid->addWidget(EdtPatientID, 1, 1);
  fileGrid->addWidget(NewLabel(GroupBox4, "Recording ID", EdtRecordingID), 2, 0);
  fileGrid->addWidget(EdtRecordingID, 2, 1);
  fileGrid->setColumnStretch(1, 1);

  // The channels.
  GroupBox1 = new QGroupBox("Signals from EDF file", central);
  GroupBox1->setObjectName("GroupBox1");
  EdtChannelNr1 = NewBox(GroupBox1, "EdtChannelNr1");
  EdtChannelNr1->setText("1");
  EdtChannelNr1->setEnabled(false);
  UpDown1 = new TUpDown(*EdtChannelNr1, GroupBox1);
  UpDown1->setObjectName("UpDown1");
  UpDown1->SetPosition(1);
  Edit5 = NewBox(GroupBox1, "Edit5", true);
  EdtSampleFreq1 = NewBox(GroupBox1, "EdtSampleFreq1", true);
  CBStereo = new QCheckBox("Channel 2", GroupBox1);
  CBStereo->setObjectName("CBStereo");
  CBStereo->setEnabled(false);
  EdtChannelNr2 = NewBox(GroupBox1, "EdtChannelNr2");
  EdtChannelNr2->setText("2");
  EdtChannelNr2->setEnabled(false);
  UpDown2 = new TUpDown(*EdtChannelNr2, GroupBox1);
  UpDown2->setObjectName("UpDown2");
  UpDown2->SetPosition(2);
  Edit6 = NewBox(GroupBox1, "Edit6", true);
  EdtSampleFreq2 = NewBox(GroupBox1, "EdtSampleFreq2", true);
  for (QWidget* w :
       std::initializer_list<QWidget*>{EdtChannelNr2, UpDown2, Edit6, EdtSampleFreq2}) {
    KeepPlaceWhenHidden(w);
    w->hide();
  }
  EdtChannelNr1->setFixedWidth(numberWidth);
  EdtChannelNr2->setFixedWidth(numberWidth);
  auto* frequencyHeading = NewLabel(GroupBox1, "Sampling frequency (Hz)");
  EdtSampleFreq1->setMinimumWidth(
      std::max(valueWidth, metrics.horizontalAdvance(frequencyHeading->text()) + 8));
  EdtSampleFreq2->setMinimumWidth(EdtSampleFreq1->minimumWidth());
  auto* channelGrid = new QGridLayout(GroupBox1);
  channelGrid->setVerticalSpacing(4);
  channelGrid->addWidget(NewLabel(GroupBox1, "Signal label"), 0, 3);
  channelGrid->addWidget(frequencyHeading, 0, 4);
  channelGrid->addWidget(NewLabel(GroupBox1, "Channel 1", EdtChannelNr1), 1, 0);
  channelGrid->addWidget(EdtChannelNr1, 1, 1);
  channelGrid->addWidget(UpDown1, 1, 2);
  channelGrid->addWidget(Edit5, 1, 3);
  channelGrid->addWidget(EdtSampleFreq1, 1, 4);
  channelGrid->addWidget(CBStereo, 2, 0);
  channelGrid->addWidget(EdtChannelNr2, 2, 1);
  channelGrid->addWidget(UpDown2, 2, 2);
  channelGrid->addWidget(Edit6, 2, 3);
  channelGrid->addWidget(EdtSampleFreq2, 2, 4);
  channelGrid->setHorizontalSpacing(6);
  channelGrid->setColumnStretch(3, 1);

  // The high-pass filter.
  GroupBox3 = new QGroupBox("High Pass Filter on EDF signals", central);
  GroupBox3->setObjectName("GroupBox3");
  RBHPOn = new QRadioButton("On", GroupBox3);
  RBHPOn->setObjectName("RBHPOn");
  RBHPOn->setChecked(true);
  RBHPOn->setEnabled(false);
  RBHPOff = new QRadioButton("Off", GroupBox3);
  RBHPOff->setObjectName("RBHPOff");
  RBHPOff->setEnabled(false);
  CBDefaultFcutoff = new QCheckBox("Default Cutoff frequency (Hz)", GroupBox3);
  CBDefaultFcutoff->setObjectName("CBDefaultFcutoff");
  CBDefaultFcutoff->setChecked(true);
  CBDefaultFcutoff->setEnabled(false);
  Edit14 = NewBox(GroupBox3, "Edit14");
  Edit14->setText("0.01");
  Edit14->setEnabled(false);
  SetBoxColour(Edit14, ButtonFace());
  Edit14->setFixedWidth(valueWidth);
  Label11 = NewLabel(GroupBox3, "Cutoff frequency (Hz)", Edit14);
  Label11->setObjectName("Label11");
  for (QWidget* w : std::initializer_list<QWidget*>{CBDefaultFcutoff, Label11, Edit14})
    KeepPlaceWhenHidden(w);
  auto* filterGrid = new QGridLayout(GroupBox3);
  filterGrid->setVerticalSpacing(4);
  filterGrid->addWidget(RBHPOn, 0, 0);
  filterGrid->addWidget(RBHPOff, 1, 0);
  filterGrid->addWidget(CBDefaultFcutoff, 0, 2, 1, 2);
  filterGrid->addWidget(Label11, 1, 2);
  filterGrid->addWidget(Edit14, 1, 3);
  filterGrid->setColumnMinimumWidth(1, 24);
  filterGrid->setColumnStretch(4, 1);

  // The WAV file: frequency conversion and name.
  GroupBox2 = new QGroupBox("WAV file (mono)", central);
  GroupBox2->setObjectName("GroupBox2");
  GroupBox5 = new QGroupBox("Frequency converter", GroupBox2);
  GroupBox5->setObjectName("GroupBox5");
  ListBox1 = new QListWidget(GroupBox5);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  for (std::string_view caption : ReplayPresetCaptions)
    ListBox1->addItem(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
  ListBox1->setCurrentRow(-1);
  ListBox1->setEnabled(false);
  ListBox1->setMinimumHeight(ListBox1->sizeHintForRow(0) * 6 + 2 * ListBox1->frameWidth() + 4);
  auto* presetBox = new QVBoxLayout(GroupBox5);
  presetBox->addWidget(ListBox1);

  GBDetails1 = new QGroupBox("Conversion details", GroupBox2);
  GBDetails1->setObjectName("GBDetails1");
  KeepPlaceWhenHidden(GBDetails1);
  LblFSample = new QLabel(GBDetails1);
  LblFSample->setObjectName("LblFSample");
  EdtFacc = NewBox(GBDetails1, "EdtFacc");
  EdtSubSample = NewBox(GBDetails1, "EdtSubSample");
  EdtSubSample->setText("1");
  EdtSubSample->setEnabled(false);
  LblReplay = new QLabel(GBDetails1);
  LblReplay->setObjectName("LblReplay");
  for (QWidget* value :
       std::initializer_list<QWidget*>{LblFSample, EdtFacc, EdtSubSample, LblReplay})
    value->setFixedWidth(valueWidth);
  LblFSample->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LblReplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* detailsGrid = new QGridLayout(GBDetails1);
  detailsGrid->addWidget(NewLabel(GBDetails1, "EDF sampling frequency", LblFSample), 0, 0);
  detailsGrid->addWidget(LblFSample, 0, 2);
  detailsGrid->addWidget(NewLabel(GBDetails1, "Hz"), 0, 3);
  detailsGrid->addWidget(NewLabel(GBDetails1, "Frequency acceleration", EdtFacc), 1, 0);
  detailsGrid->addWidget(EdtFacc, 1, 2);
  detailsGrid->addWidget(NewLabel(GBDetails1, "Subsample factor", EdtSubSample), 2, 0);
  detailsGrid->addWidget(EdtSubSample, 2, 2);
  detailsGrid->addWidget(NewLabel(GBDetails1, "WAV replay frequency", LblReplay), 3, 0);
  detailsGrid->addWidget(LblReplay, 3, 2);
  detailsGrid->addWidget(NewLabel(GBDetails1, "Hz"), 3, 3);
  // The time window: a stretch of the recording instead of all of it.
  EdtWindowStart = NewBox(GBDetails1, "EdtWindowStart");
  EdtWindowStart->setPlaceholderText("start");
  EdtWindowLength = NewBox(GBDetails1, "EdtWindowLength");
  EdtWindowLength->setPlaceholderText("to the end");
  for (QLineEdit* box : {EdtWindowStart, EdtWindowLength}) {
    box->setFixedWidth(valueWidth);
    box->setAlignment(Qt::AlignRight);
  }
  detailsGrid->addWidget(NewLabel(GBDetails1, "From (s or h:mm:ss)", EdtWindowStart), 4, 0);
  detailsGrid->addWidget(EdtWindowStart, 4, 2);
  detailsGrid->addWidget(NewLabel(GBDetails1, "Length (s or h:mm:ss)", EdtWindowLength), 5, 0);
  detailsGrid->addWidget(EdtWindowLength, 5, 2);
  detailsGrid->setColumnMinimumWidth(1, 12);
  detailsGrid->setColumnStretch(1, 1);
  detailsGrid->setRowStretch(6, 1);
  GBDetails1->hide();

  BtnBrowseWAV = new QPushButton("Browse", GroupBox2);
  BtnBrowseWAV->setObjectName("BtnBrowseWAV");
  EdtWAVFilename = NewBox(GroupBox2, "EdtWAVFilename");
  EdtWAVFilename->setEnabled(false);
  auto* conversionRow = new QHBoxLayout;
  conversionRow->addWidget(GroupBox5, 1);
  conversionRow->addWidget(GBDetails1, 1);
  auto* wavRow = new QHBoxLayout;
  wavRow->addWidget(BtnBrowseWAV);
  wavRow->addWidget(EdtWAVFilename, 1);
  auto* wavBox = new QVBoxLayout(GroupBox2);
  wavBox->addLayout(conversionRow, 1);
  wavBox->addLayout(wavRow);

  // The button strip.
  Panel1 = new QWidget(central);
  Panel1->setObjectName("Panel1");
  BtnPreview = new QPushButton("Preview", Panel1);
  BtnPreview->setObjectName("BtnPreview");
  BtnPreview->setEnabled(false);
  BtnConvert = new QPushButton("Convert", Panel1);
  BtnConvert->setObjectName("BtnConvert");
  BtnConvert->setEnabled(false);
  BtnCancel = new QPushButton("Cancel", Panel1);
  BtnCancel->setObjectName("BtnCancel");
  auto* buttonRow = new QHBoxLayout(Panel1);
  buttonRow->setContentsMargins(0, 4, 0, 4);
  buttonRow->addStretch();
  buttonRow->addWidget(BtnPreview);
  buttonRow->addSpacing(8);
  buttonRow->addWidget(BtnConvert);
  buttonRow->addSpacing(16);
  buttonRow->addWidget(BtnCancel);
  buttonRow->addStretch();

  for (QGroupBox* box : {GroupBox4, GroupBox1, GroupBox3})
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  Panel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* areas = new QVBoxLayout(central);
  areas->addWidget(GroupBox4);
  areas->addWidget(GroupBox1);
  areas->addWidget(GroupBox3);
  areas->addWidget(GroupBox2, 1);
  areas->addWidget(Panel1);

  const QWidget* keyboardOrder[] = {
      BtnBrowseEDF,   EdtEDFFileName, EdtPatientID, EdtRecordingID,   EdtChannelNr1,
      Edit5,          EdtSampleFreq1, CBStereo,     EdtChannelNr2,    Edit6,
      EdtSampleFreq2, RBHPOn,         RBHPOff,      CBDefaultFcutoff, Edit14,
      ListBox1,       EdtFacc,        EdtSubSample, EdtWindowStart,   EdtWindowLength,
      BtnBrowseWAV,   EdtWAVFilename, BtnPreview,   BtnConvert,       BtnCancel};
  for (size_t i = 1; i < std::size(keyboardOrder); ++i)
    setTabOrder(const_cast<QWidget*>(keyboardOrder[i - 1]), const_cast<QWidget*>(keyboardOrder[i]));
}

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

void TFrmMain::ShowError(const QString& message) {
  m_Dialogs->ShowMessage(this, TMessageIcon::Error, ApplicationTitle(), message);
}

void TFrmMain::ConnectHandlers() {
  // Each signal that the user's input raises runs its handler as a message of its own; the
  // handlers call one another directly.
  const auto handler = [this](void (TFrmMain::*method)()) {
    return [this, method] { FromMessageLoop([this, method] { (this->*method)(); }); };
  };
  connect(BtnBrowseEDF, &QPushButton::clicked, this, handler(&TFrmMain::BtnBrowseEDFClick));
  connect(EdtEDFFileName, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtEDFFileNameChange));
  connect(EdtChannelNr1, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtChannelNr1Change));
  connect(EdtChannelNr2, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtChannelNr2Change));
  connect(CBStereo, &QCheckBox::toggled, this, handler(&TFrmMain::CBStereoClick));
  for (QRadioButton* button : {RBHPOn, RBHPOff}) {
    // Runs for the button that became checked only.
    connect(button, &QRadioButton::toggled, this, [this, button](bool checked) {
      if (checked) FromMessageLoop([this, button] { RBHPOnClick(button); });
    });
  }
  connect(CBDefaultFcutoff, &QCheckBox::toggled, this, handler(&TFrmMain::CBDefaultFcutoffClick));
  connect(Edit14, &QLineEdit::textChanged, this, handler(&TFrmMain::Edit14Change));
  // The user's choice of a preset, by keyboard or mouse; a click on the item already chosen
  // applies it again.
  connect(ListBox1, &QListWidget::currentRowChanged, this, handler(&TFrmMain::ListBox1Click));
  ListBox1->viewport()->installEventFilter(this);
  connect(ListBox1, &QListWidget::clicked, this, [this](const QModelIndex& index) {
    if (index.row() == m_RowBeforePress) FromMessageLoop([this] { ListBox1Click(); });
  });
  connect(EdtFacc, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtFaccChange));
  connect(EdtSubSample, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtSubSampleChange));
  EdtSubSample->installEventFilter(this);
  connect(BtnBrowseWAV, &QPushButton::clicked, this, handler(&TFrmMain::BtnBrowseWAVClick));
  connect(BtnConvert, &QPushButton::clicked, this, handler(&TFrmMain::BtnConvertClick));
  connect(BtnCancel, &QPushButton::clicked, this, handler(&TFrmMain::BtnCancelClick));
  connect(Help1, &QAction::triggered, this, handler(&TFrmMain::Help1Click));
  connect(About2, &QAction::triggered, this, handler(&TFrmMain::About2Click));
  connect(EdtWindowStart, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtWindowChange));
  connect(EdtWindowLength, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtWindowChange));
  connect(BtnPreview, &QPushButton::clicked, this, handler(&TFrmMain::BtnPreviewClick));
  connect(MnuPreview, &QAction::triggered, this, handler(&TFrmMain::BtnPreviewClick));
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EdtSubSample && event->type() == QEvent::FocusOut) {
    // The keyboard focus leaves the box for another control of this window.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      FromMessageLoop([this] { EdtSubSampleExit(); });
  } else if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonPress) {
    m_RowBeforePress = ListBox1->currentRow();
  }
  return QMainWindow::eventFilter(watched, event);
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
  SetText(Edit14, DefaultCutoffText());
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
  const std::optional<QString> chosen =
      m_Dialogs->ExecuteFileDialog(this, OpenDialog1, EdtEDFFileName->text());
  if (!chosen) return;
  ChooseEDFFile(*chosen);
}

void TFrmMain::ChooseEDFFile(const QString& fileName) {
  SetText(EdtEDFFileName, fileName);
  SetText(EdtWAVFilename,
          DisplayName(ChangeFileExt(FileSystemName(EdtEDFFileName->text()), ".wav")));
  UpdateControls();
}

void TFrmMain::OpenEDFFile(const QString& fileName) {
  FromMessageLoop([this, &fileName] {
    // The open dialog lets only existing files through; a name from elsewhere is checked.
    if (!QFileInfo(fileName).isFile())
      ShowError(QStringLiteral("%1\nFile not found.").arg(fileName));
    else
      ChooseEDFFile(fileName);
  });
}

void TFrmMain::EdtEDFFileNameChange() {
  EDFFile.reset();
  const std::string name = FileSystemName(EdtEDFFileName->text());
  if (FileExists(name)) {
    EDFFile = std::make_unique<TEDFFile>();
    try {
      EDFFile->SetFileName(name);
      EDFFile->SetStrict(false);
      // The recording is only read: it converts from read-only media, and converting can
      // never change it.
      EDFFile->SetReadOnly(true);
      EDFFile->SetActive(true);
      if (EDFFile->IsValid()) {
        SetText(EdtPatientID, HeaderText(EDFFile->FileInfo()->Patient()));
        SetText(EdtRecordingID, HeaderText(EDFFile->FileInfo()->Recording()));
      } else {
        m_Dialogs->ShowMessage(nullptr, TMessageIcon::Error, "Invalid fileformat",
                               "The selected file is not a valid EDF file");
        EDFFile.reset();
        SetText(EdtPatientID, {});
        SetText(EdtRecordingID, {});
      }
    } catch (...) {
      // A file that cannot be opened or read leaves no file open.
      EDFFile.reset();
      SetText(EdtPatientID, {});
      SetText(EdtRecordingID, {});
      UpdateControls();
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
  // A time window that is not a time, or lies outside the recording, is marked in its boxes
  // and keeps Convert disabled; the tooltip says why.
  QString why;
  const bool windowValid = TimeWindow(&why).has_value();
  for (QLineEdit* box : {EdtWindowStart, EdtWindowLength}) {
    SetBoxColour(box, windowValid ? WindowColour() : QColor(255, 200, 200));
    box->setToolTip(why);
  }
  BtnConvert->setEnabled(
      open && (!CBStereo->isChecked() || EdtSampleFreq1->text() == EdtSampleFreq2->text()) &&
      (!RBHPOn->isChecked() || IsFloatInRange(Std(Edit14->text()))) &&
      !LblReplay->text().isEmpty() && !EdtWAVFilename->text().isEmpty() && windowValid);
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

void TFrmMain::RBHPOnClick(QAbstractButton* Sender) {
  const bool on = Sender == RBHPOn;
  for (QWidget* w : std::initializer_list<QWidget*>{CBDefaultFcutoff, Label11, Edit14})
    w->setVisible(on);
  UpdateControls();
}

void TFrmMain::CBDefaultFcutoffClick() {
  const bool useDefault = CBDefaultFcutoff->isChecked();
  Edit14->setEnabled(!useDefault);
  if (useDefault) {
    SetBoxColour(Edit14, ButtonFace());
    SetText(Edit14, DefaultCutoffText());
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
    throw EFCreateError("Cannot create file \"" + wavFile +
                        "\". It is the EDF file being converted.");
  if (!AnnotationSignalsConfirmed()) return;
  if (FileExists(wavFile) && !m_Dialogs->AskYesNo(this, "Confirm", "Overwrite existing file?"))
    return;

  // The replay rate and the subsample factor must be numbers before anything is touched.
  const FormatSettings& format = DefaultFormatSettings();
  StrToFloatSep(Std(LblReplay->text()), format.DecimalSeparator, '\0');
  StrToInt(Std(EdtSubSample->text()));

  QString why;
  const std::optional<TTimeWindow> window = TimeWindow(&why);
  if (!window) throw EConvertError(Std(why));

  const QScopedValueRollback converting(m_Converting, true);
  TConversionRun run(*this);
  RunConversionWindow(*EDFFile, CurrentSettings(wavFile), *window, run, format);
}

bool TFrmMain::AnnotationSignalsConfirmed() {
  for (const int signal : ChosenSignals()) {
    if (!IsAnnotationSignal(EDFFile->Signals(signal))) continue;
    const QString text =
        QString(
            "Signal %1 is an \"EDF Annotations\" signal: it holds text and the times of the "
            "records, not samples, and sounds like noise. Convert it anyway?")
            .arg(signal + 1);
    if (!m_Dialogs->AskYesNo(this, "Confirm", text)) return false;
  }
  return true;
}

ConversionSettings TFrmMain::CurrentSettings(const std::string& wavFile) const {
  ConversionSettings settings;
  settings.WavFileName = wavFile;
  settings.ReplayText = Std(LblReplay->text());
  settings.SubSampleText = Std(EdtSubSample->text());
  settings.Channel1Text = Std(EdtChannelNr1->text());
  settings.Stereo = CBStereo->isChecked();
  settings.Channel2Text = Std(EdtChannelNr2->text());
  settings.FilterOn = RBHPOn->isChecked();
  settings.CutoffText = Std(Edit14->text());
  return settings;
}

// ---- The time window ---------------------------------------------------------------------

std::optional<TTimeWindow> TFrmMain::TimeWindow(QString* why) const {
  const char separator = DefaultFormatSettings().DecimalSeparator;
  TTimeWindow window;
  const struct {
    QLineEdit* Box;
    std::optional<double>& Value;
    const char* Name;
  } boxes[] = {{EdtWindowStart, window.Start, "start"}, {EdtWindowLength, window.Length, "length"}};
  for (const auto& b : boxes) {
    if (b.Box->text().trimmed().isEmpty()) continue;
    b.Value = ParseTimeText(Std(b.Box->text()), separator);
    if (!b.Value) {
      if (why)
        *why = QString("The time window's %1 \"%2\" is not a time: seconds (90 or 90")
                   .arg(b.Name, b.Box->text()) +
               QChar(separator) + "5) or h:mm:ss (0:01:30)";
      return std::nullopt;
    }
  }
  if (window.All() || !EDFFile) return window;
  // The window must lie inside the recording, as channel 1 counts its samples.
  try {
    int32_t channel = 1;
    if (!TryStrToInt(Trim(Std(EdtChannelNr1->text())), channel)) channel = 1;
    const int index = std::clamp(channel - 1, 0, std::max(SignalCount() - 1, 0));
    if (SignalCount() > 0)
      WindowSamples(window, EDFFile->Signals(index).NrSamples(),
                    EDFFile->FileInfo()->SampleRecDuration(), EDFFile->FileInfo()->NrDataRecords());
  } catch (const std::exception& e) {
    if (why) *why = QString::fromStdString(e.what());
    return std::nullopt;
  }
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
  if (!EDFFile) return;
  if (!m_Preview) {
    m_Preview = new TFrmPreview(this);
    m_Preview->OnSelectionWindow = [this](const TTimeWindow& window) {
      FromMessageLoop([this, &window] { SetTimeWindowBoxes(window); });
    };
    m_Preview->OnConvertForPlayback = [this](const TTimeWindow& window) {
      return PlaybackSound(window);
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

QByteArray TFrmMain::PlaybackSound(const TTimeWindow& window) {
  if (!EDFFile || m_Converting) throw EInvalidOperation("No recording to play");
  const QTemporaryDir folder;
  if (!folder.isValid()) throw EFCreateError("No temporary folder for the sound");
  const std::string wavFile = FileSystemName(folder.filePath("playback.wav"));
  const QScopedValueRollback converting(m_Converting, true);
  IConversionObserver quiet;
  RunConversionWindow(*EDFFile, CurrentSettings(wavFile), window, quiet);
  QFile file(QString::fromStdString(wavFile));
  if (!file.open(QIODevice::ReadOnly)) throw EFOpenError("The sound could not be read back");
  return file.readAll();
}

}  // namespace korvane
