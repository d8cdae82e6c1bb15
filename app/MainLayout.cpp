// The main window's controls: building them in keyboard order, laying them out, and routing
// their signals to the handlers.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "BoxColours.h"
#include "ConversionProblem.h"
#include "ConversionRequest.h"
#include "Main.h"
#include "ReplayFrequency.h"
#include "UpDown.h"

namespace korvane {

namespace {

// Creates a line edit under the given parent and gives it an object name. With grey set, the box
// becomes read-only and takes the ButtonFace colour, so a box that only shows a value looks
// different from one the user types in.
QLineEdit* NewBox(QWidget* parent, const char* name, bool grey = false) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  if (grey) {
    box->setReadOnly(true);
    SetBoxColour(box, ButtonFace());
  }
  return box;
}

// The label is tied to a buddy only when one is given; Qt then moves the focus to that control
// when the label's mnemonic is used.
QLabel* NewLabel(QWidget* parent, const QString& text, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text, parent);
  if (buddy) label->setBuddy(buddy);
  return label;
}

// A hidden control keeps its place, so that the others do not move when it comes back.
void KeepPlaceWhenHidden(QWidget* widget) {
  // Works on a copy of the policy and sets it back, because sizePolicy() returns it by value;
  // retainSizeWhenHidden makes the layout keep the widget's room while it is hidden.
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
}

}  // namespace

void TFrmMain::BuildControls() {
  // The View menu's Preview action starts disabled; ConnectHandlers wires it to BtnPreviewClick,
  // the same handler as the Preview button.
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
  // Widths come from the window font's metrics, so they follow the font size instead of fixed
  // pixels.
  const QFontMetrics metrics(font());
  // numberWidth is the advance of six digits plus 12 pixels for the frame and margins; valueWidth
  // is the room for a value as long as the sample text, plus 16.
  const int numberWidth = metrics.horizontalAdvance("000000") + 12;
  const int valueWidth = metrics.horizontalAdvance("34133.3333333333") + 16;

  // The EDF file and its identification.
  GroupBox4 = new QGroupBox("EDF file", central);
  GroupBox4->setObjectName("GroupBox4");
  BtnBrowseEDF = new QPushButton("Browse", GroupBox4);
  BtnBrowseEDF->setObjectName("BtnBrowseEDF");
  // The file name box is read-only but not grey, so it keeps the colour of an input box; its
  // textChanged signal still drives EdtEDFFileNameChange.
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
  // Channel 1 starts at "1" and channel 2 at "2"; each up-down is built on its box and set to the
  // same position, so the two agree from the start.
  EdtChannelNr1 = NewBox(GroupBox1, "EdtChannelNr1");
  EdtChannelNr1->setText("1");
  EdtChannelNr1->setEnabled(false);
  UpDown1 = new TUpDown(*EdtChannelNr1, GroupBox1);
  UpDown1->setObjectName("UpDown1");
  UpDown1->SetPosition(1);
  EdtChannelRef1 = NewBox(GroupBox1, "EdtChannelRef1");
  EdtChannelRef1->setEnabled(false);
  Edit5 = NewBox(GroupBox1, "Edit5", true);
  EdtSampleFreq1 = NewBox(GroupBox1, "EdtSampleFreq1", true);
  // CBStereo is the check box that labels the second channel's row; its toggled signal runs
  // CBStereoClick.
  CBStereo = new QCheckBox("Channel 2", GroupBox1);
  CBStereo->setObjectName("CBStereo");
  CBStereo->setEnabled(false);
  EdtChannelNr2 = NewBox(GroupBox1, "EdtChannelNr2");
  EdtChannelNr2->setText("2");
  EdtChannelNr2->setEnabled(false);
  UpDown2 = new TUpDown(*EdtChannelNr2, GroupBox1);
  UpDown2->setObjectName("UpDown2");
  UpDown2->SetPosition(2);
  EdtChannelRef2 = NewBox(GroupBox1, "EdtChannelRef2");
  EdtChannelRef2->setEnabled(false);
  Edit6 = NewBox(GroupBox1, "Edit6", true);
  EdtSampleFreq2 = NewBox(GroupBox1, "EdtSampleFreq2", true);
  // The whole second channel row starts hidden. KeepPlaceWhenHidden comes before hide(), so the
  // row's room is already kept and showing it again does not shift the grid.
  for (QWidget* w : std::initializer_list<QWidget*>{EdtChannelNr2, UpDown2, EdtChannelRef2, Edit6,
                                                    EdtSampleFreq2}) {
    KeepPlaceWhenHidden(w);
    w->hide();
  }
  EdtChannelNr1->setFixedWidth(numberWidth);
  EdtChannelNr2->setFixedWidth(numberWidth);
  // A reference box is as wide as numberWidth or the text "average" plus 12, whichever is larger.
  for (QLineEdit* box : {EdtChannelRef1, EdtChannelRef2})
    box->setFixedWidth(std::max(numberWidth, metrics.horizontalAdvance("average") + 12));
  auto* frequencyHeading = NewLabel(GroupBox1, "Sampling frequency (Hz)");
  // Column 5 must fit its heading as well as a value: the box takes the larger of valueWidth and
  // the heading's width plus 8, and the second row copies that width.
  EdtSampleFreq1->setMinimumWidth(
      std::max(valueWidth, metrics.horizontalAdvance(frequencyHeading->text()) + 8));
  EdtSampleFreq2->setMinimumWidth(EdtSampleFreq1->minimumWidth());
  // Row 0 holds the headings over columns 3 to 5, rows 1 and 2 hold the two channels. Only column
  // 4, the signal label, stretches, so the extra width goes to the label text.
  auto* channelGrid = new QGridLayout(GroupBox1);
  channelGrid->setVerticalSpacing(4);
  channelGrid->addWidget(NewLabel(GroupBox1, "Reference", EdtChannelRef1), 0, 3);
  channelGrid->addWidget(NewLabel(GroupBox1, "Signal label"), 0, 4);
  channelGrid->addWidget(frequencyHeading, 0, 5);
  channelGrid->addWidget(NewLabel(GroupBox1, "Channel 1", EdtChannelNr1), 1, 0);
  channelGrid->addWidget(EdtChannelNr1, 1, 1);
  channelGrid->addWidget(UpDown1, 1, 2);
  channelGrid->addWidget(EdtChannelRef1, 1, 3);
  channelGrid->addWidget(Edit5, 1, 4);
  channelGrid->addWidget(EdtSampleFreq1, 1, 5);
  channelGrid->addWidget(CBStereo, 2, 0);
  channelGrid->addWidget(EdtChannelNr2, 2, 1);
  channelGrid->addWidget(UpDown2, 2, 2);
  channelGrid->addWidget(EdtChannelRef2, 2, 3);
  channelGrid->addWidget(Edit6, 2, 4);
  channelGrid->addWidget(EdtSampleFreq2, 2, 5);
  channelGrid->setHorizontalSpacing(6);
  channelGrid->setColumnStretch(4, 1);

  // The high-pass filter.
  GroupBox3 = new QGroupBox("High Pass Filter on EDF signals", central);
  GroupBox3->setObjectName("GroupBox3");
  RBHPOn = new QRadioButton("On", GroupBox3);
  RBHPOn->setObjectName("RBHPOn");
  // On starts checked. The two radio buttons share GroupBox3 as parent, so Qt keeps them exclusive
  // and exactly one stays checked.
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
  // Edit14 is not made read-only through NewBox; it is only coloured ButtonFace, so it stays
  // editable once it is enabled.
  SetBoxColour(Edit14, ButtonFace());
  Edit14->setFixedWidth(valueWidth);
  Label11 = NewLabel(GroupBox3, "Cutoff frequency (Hz)", Edit14);
  Label11->setObjectName("Label11");
  // The default check box, the cutoff label and the cutoff box keep their room while hidden, so
  // hiding them leaves the radio buttons and the band row where they are.
  for (QWidget* w : std::initializer_list<QWidget*>{CBDefaultFcutoff, Label11, Edit14})
    KeepPlaceWhenHidden(w);
  auto* filterGrid = new QGridLayout(GroupBox3);
  filterGrid->setVerticalSpacing(4);
  filterGrid->addWidget(RBHPOn, 0, 0);
  filterGrid->addWidget(RBHPOff, 1, 0);
  // The default check box spans columns 2 and 3, above the label and box. Column 1 is an empty gap
  // at least 24 pixels wide, and column 4 takes all the stretch so the controls stay on the left.
  filterGrid->addWidget(CBDefaultFcutoff, 0, 2, 1, 2);
  filterGrid->addWidget(Label11, 1, 2);
  filterGrid->addWidget(Edit14, 1, 3);
  filterGrid->setColumnMinimumWidth(1, 24);
  filterGrid->setColumnStretch(4, 1);
  // The filters for listening, after the high-pass.
  CBBand = new QComboBox(GroupBox3);
  CBBand->setObjectName("CBBand");
  // The item order gives the indices 0 to 3 that CBBandChange receives through
  // currentIndexChanged.
  CBBand->addItems({"None", "Low-pass", "Band-pass", "Notch"});
  CBBand->setEnabled(false);
  CBBand->setToolTip("A Butterworth low-pass or band-pass, or notches at chosen frequencies "
                     "(quality factor 30), for listening");
  EdtBandLow = NewBox(GroupBox3, "EdtBandLow");
  EdtBandLow->setPlaceholderText("low Hz");
  EdtBandHigh = NewBox(GroupBox3, "EdtBandHigh");
  EdtBandHigh->setPlaceholderText("high Hz");
  EdtBandOrder = NewBox(GroupBox3, "EdtBandOrder");
  EdtBandOrder->setText(QString::number(kDefaultBandOrder));
  // All three band boxes get valueWidth here. The order box is narrowed again after this loop, so
  // that step has to stay after it or its width would be overwritten.
  for (QLineEdit* box : {EdtBandLow, EdtBandHigh, EdtBandOrder}) {
    box->setFixedWidth(valueWidth);
    box->setAlignment(Qt::AlignRight);
    box->setEnabled(false);
    SetBoxColour(box, ButtonFace());
  }
  CBZeroPhase = new QCheckBox("Zero-phase", GroupBox3);
  CBZeroPhase->setObjectName("CBZeroPhase");
  CBZeroPhase->setEnabled(false);
  CBZeroPhase->setToolTip("Forward and backward, so that events stay where they are");
  // An order is one digit: its box needs half the room of a frequency's.
  EdtBandOrder->setFixedWidth(valueWidth / 2);
  // The band row sits in row 2 of the filter grid and spans columns 2 to 4, under the cutoff
  // controls, with its label in column 0 beside the radio buttons.
  auto* bandRow = new QHBoxLayout;
  bandRow->setSpacing(6);
  bandRow->addWidget(CBBand);
  bandRow->addWidget(EdtBandLow);
  bandRow->addWidget(EdtBandHigh);
  bandRow->addWidget(NewLabel(GroupBox3, "Order", EdtBandOrder));
  bandRow->addWidget(EdtBandOrder);
  bandRow->addWidget(CBZeroPhase);
  bandRow->addStretch();
  filterGrid->addWidget(NewLabel(GroupBox3, "Band", CBBand), 2, 0);
  filterGrid->addLayout(bandRow, 2, 2, 1, 3);

  // The WAV file: frequency conversion and name.
  GroupBox2 = new QGroupBox("WAV file (mono)", central);
  GroupBox2->setObjectName("GroupBox2");
  GroupBox5 = new QGroupBox("Frequency converter", GroupBox2);
  GroupBox5->setObjectName("GroupBox5");
  ListBox1 = new QListWidget(GroupBox5);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  // A string_view need not end in a null character, so each caption is converted with its explicit
  // size.
  for (std::string_view caption : kReplayPresetCaptions)
    ListBox1->addItem(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
  // No preset is chosen at the start, so the user's first choice always raises currentRowChanged.
  ListBox1->setCurrentRow(-1);
  ListBox1->setEnabled(false);
  // Tall enough for six rows plus the frame on both sides and 4 pixels. For example, with 16-pixel
  // rows and a 1-pixel frame: 96 + 2 + 4 = 102 pixels.
  ListBox1->setMinimumHeight(ListBox1->sizeHintForRow(0) * 6 + 2 * ListBox1->frameWidth() + 4);
  auto* presetBox = new QVBoxLayout(GroupBox5);
  presetBox->addWidget(ListBox1);

  GBDetails1 = new QGroupBox("Conversion details", GroupBox2);
  GBDetails1->setObjectName("GBDetails1");
  // The details group is hidden at the end of this block but keeps its room, so the preset list
  // keeps its half of the conversion row when the details are not shown.
  KeepPlaceWhenHidden(GBDetails1);
  LblFSample = new QLabel(GBDetails1);
  LblFSample->setObjectName("LblFSample");
  EdtFacc = NewBox(GBDetails1, "EdtFacc");
  EdtSubSample = NewBox(GBDetails1, "EdtSubSample");
  EdtSubSample->setText("1");
  // The subsample factor starts at 1 and disabled.
  EdtSubSample->setEnabled(false);
  LblReplay = new QLabel(GBDetails1);
  LblReplay->setObjectName("LblReplay");
  // All value widgets have the same fixed width and are placed in column 2, so they line up. The
  // two labels are right-aligned like numbers in a column.
  for (QWidget* value :
       std::initializer_list<QWidget*>{LblFSample, EdtFacc, EdtSubSample, LblReplay})
    value->setFixedWidth(valueWidth);
  LblFSample->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LblReplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Column 0 holds the captions, column 1 is a gap of at least 12 pixels that takes the stretch,
  // column 2 holds the values and column 3 the units. Row 11 stays empty and takes the vertical
  // stretch, which keeps rows 0 to 10 at the top.
  auto* detailsGrid = new QGridLayout(GBDetails1);
  detailsGrid->addWidget(NewLabel(GBDetails1, "EDF sampling frequency", LblFSample), 0, 0);
  detailsGrid->addWidget(LblFSample, 0, 2);
  detailsGrid->addWidget(NewLabel(GBDetails1, "Hz"), 0, 3);
  detailsGrid->addWidget(NewLabel(GBDetails1, "Frequency acceleration", EdtFacc), 1, 0);
  detailsGrid->addWidget(EdtFacc, 1, 2);
  detailsGrid->addWidget(NewLabel(GBDetails1, "Subsample factor", EdtSubSample), 2, 0);
  detailsGrid->addWidget(EdtSubSample, 2, 2);
  // A low-pass and decimation in place of the sum, with a subsample factor above 1.
  CBResample = new QCheckBox("Subsample without aliasing", GBDetails1);
  CBResample->setObjectName("CBResample");
  CBResample->setToolTip(
      "A low-pass below the new half-rate and every k-th value (times k) in place of the "
      "sum of k samples, so that nothing above the new half-rate folds back");
  CBResample->setEnabled(false);
  detailsGrid->addWidget(CBResample, 3, 0, 1, 4);
  detailsGrid->addWidget(NewLabel(GBDetails1, "WAV replay frequency", LblReplay), 4, 0);
  detailsGrid->addWidget(LblReplay, 4, 2);
  detailsGrid->addWidget(NewLabel(GBDetails1, "Hz"), 4, 3);
  // The time window: a stretch of the recording instead of all of it.
  EdtWindowStart = NewBox(GBDetails1, "EdtWindowStart");
  EdtWindowStart->setPlaceholderText("start");
  EdtWindowLength = NewBox(GBDetails1, "EdtWindowLength");
  EdtWindowLength->setPlaceholderText("to the end");
  for (QLineEdit* box : {EdtWindowStart, EdtWindowLength}) {
    box->setFixedWidth(valueWidth);
    box->setAlignment(Qt::AlignRight);
  }
  detailsGrid->addWidget(NewLabel(GBDetails1, "From (s or h:mm:ss)", EdtWindowStart), 5, 0);
  detailsGrid->addWidget(EdtWindowStart, 5, 2);
  detailsGrid->addWidget(NewLabel(GBDetails1, "Length (s or h:mm:ss)", EdtWindowLength), 6, 0);
  detailsGrid->addWidget(EdtWindowLength, 6, 2);
  // The level: as recorded, normalised to a peak, or a gain.
  CBLevel = new QComboBox(GBDetails1);
  CBLevel->setObjectName("CBLevel");
  CBLevel->addItems({"As recorded", "Normalise to", "Gain"});
  EdtLevel = NewBox(GBDetails1, "EdtLevel");
  EdtLevel->setFixedWidth(valueWidth);
  EdtLevel->setAlignment(Qt::AlignRight);
  EdtLevel->setEnabled(false);
  LblLevelUnit = new QLabel(GBDetails1);
  LblLevelUnit->setObjectName("LblLevelUnit");
  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(CBLevel, 1);
  levelRow->addWidget(EdtLevel);
  detailsGrid->addWidget(NewLabel(GBDetails1, "Level", CBLevel), 7, 0);
  // The level combo box and its value box share columns 1 and 2. The combo box takes the row's
  // stretch.
  detailsGrid->addLayout(levelRow, 7, 1, 1, 2);
  detailsGrid->addWidget(LblLevelUnit, 7, 3);
  // The recording's annotations with the WAV file.
  CBMarkers = new QCheckBox("Mark annotations in the WAV file", GBDetails1);
  CBMarkers->setObjectName("CBMarkers");
  CBMarkers->setToolTip(
      "Cue points with the annotations' texts after the samples; audio "
      "editors show them as markers");
  CBLabelTrack = new QCheckBox("Write a label track", GBDetails1);
  CBLabelTrack->setObjectName("CBLabelTrack");
  CBLabelTrack->setToolTip(
      "NAME.labels.txt beside NAME.wav: start, end and text of each "
      "annotation in seconds of the WAV file");
  detailsGrid->addWidget(CBMarkers, 8, 0, 1, 4);
  detailsGrid->addWidget(CBLabelTrack, 9, 0, 1, 4);
  // A discontinuous recording's gaps as silence, so that the sound keeps its clock.
  CBGapsSilence = new QCheckBox("Write the gaps as silence", GBDetails1);
  CBGapsSilence->setObjectName("CBGapsSilence");
  CBGapsSilence->setToolTip(
      "For an EDF+D or BDF+D recording: the time no data record covers as silence, so that "
      "the sound, its markers and its labels keep the recording's clock");
  CBGapsSilence->setEnabled(false);
  detailsGrid->addWidget(CBGapsSilence, 10, 0, 1, 4);
  detailsGrid->setColumnMinimumWidth(1, 12);
  detailsGrid->setColumnStretch(1, 1);
  detailsGrid->setRowStretch(11, 1);
  GBDetails1->hide();

  BtnBrowseWAV = new QPushButton("Browse", GroupBox2);
  BtnBrowseWAV->setObjectName("BtnBrowseWAV");
  EdtWAVFilename = NewBox(GroupBox2, "EdtWAVFilename");
  EdtWAVFilename->setEnabled(false);
  // The preset list and the details group get equal stretch, so each takes half of the row.
  auto* conversionRow = new QHBoxLayout;
  conversionRow->addWidget(GroupBox5, 1);
  conversionRow->addWidget(GBDetails1, 1);
  auto* wavRow = new QHBoxLayout;
  wavRow->addWidget(BtnBrowseWAV);
  wavRow->addWidget(EdtWAVFilename, 1);
  auto* wavBox = new QVBoxLayout(GroupBox2);
  // The conversion row takes the group's extra height; the WAV name row stays at its natural
  // height below it.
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
  // Why it waits, until UpdateControls says otherwise.
  BtnConvert->setToolTip(
      QString::fromStdString(ConversionProblemText(TConversionProblem::NoRecording())));
  // Preview, Convert and Convert every signal start disabled; Cancel is the only button in the
  // strip that can be used at the start.
  BtnConvertEach = new QPushButton("Convert every signal", Panel1);
  BtnConvertEach->setObjectName("BtnConvertEach");
  BtnConvertEach->setEnabled(false);
  BtnCancel = new QPushButton("Cancel", Panel1);
  BtnCancel->setObjectName("BtnCancel");
  auto* buttonRow = new QHBoxLayout(Panel1);
  // A stretch at both ends keeps the buttons centred in the strip.
  buttonRow->setContentsMargins(0, 4, 0, 4);
  buttonRow->addStretch();
  buttonRow->addWidget(BtnPreview);
  buttonRow->addSpacing(8);
  buttonRow->addWidget(BtnConvert);
  buttonRow->addSpacing(8);
  buttonRow->addWidget(BtnConvertEach);
  buttonRow->addSpacing(16);
  buttonRow->addWidget(BtnCancel);
  buttonRow->addStretch();

  // The first three groups and the button strip have a fixed height, so all extra height of the
  // window goes to the WAV group, which has stretch 1.
  for (QGroupBox* box : {GroupBox4, GroupBox1, GroupBox3})
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  Panel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* areas = new QVBoxLayout(central);
  areas->addWidget(GroupBox4);
  areas->addWidget(GroupBox1);
  areas->addWidget(GroupBox3);
  areas->addWidget(GroupBox2, 1);
  areas->addWidget(Panel1);

  // The Tab order, from top to bottom of the window. Widgets left out of this list, such as the
  // up-downs and the value labels, get no place in this chain.
  const QWidget* keyboardOrder[] = {
      BtnBrowseEDF,    EdtEDFFileName, EdtPatientID,   EdtRecordingID,   EdtChannelNr1,
      EdtChannelRef1,  Edit5,          EdtSampleFreq1, CBStereo,         EdtChannelNr2,
      EdtChannelRef2,  Edit6,          EdtSampleFreq2, RBHPOn,           RBHPOff,
      CBDefaultFcutoff, Edit14,        CBBand,         EdtBandLow,       EdtBandHigh,
      EdtBandOrder,    CBZeroPhase,    ListBox1,       EdtFacc,          EdtSubSample,
      CBResample,      EdtWindowStart, EdtWindowLength, CBLevel,         EdtLevel,
      CBMarkers,       CBLabelTrack,   CBGapsSilence,  BtnBrowseWAV,     EdtWAVFilename,
      BtnPreview,      BtnConvert,     BtnConvertEach,
      BtnCancel};
  // Each widget is chained to the one before it: the 39 entries give 38 setTabOrder calls. The
  // const_cast is needed only because the array holds const pointers.
  for (size_t i = 1; i < std::size(keyboardOrder); ++i)
    setTabOrder(const_cast<QWidget*>(keyboardOrder[i - 1]), const_cast<QWidget*>(keyboardOrder[i]));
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
  // Both reference boxes share one handler.
  for (QLineEdit* box : {EdtChannelRef1, EdtChannelRef2})
    connect(box, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtChannelRefChange));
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
  // A click on the row that is already current does not raise currentRowChanged. The viewport's
  // filter records the current row at mouse press, before the press can change it.
  ListBox1->viewport()->installEventFilter(this);
  // When the clicked row equals the row before the press, the current row did not change and
  // ListBox1Click has not run, so it runs here. When the rows differ, currentRowChanged has
  // already run it, and this check keeps it from running twice.
  connect(ListBox1, &QListWidget::clicked, this, [this](const QModelIndex& index) {
    if (index.row() == m_RowBeforePress) FromMessageLoop([this] { ListBox1Click(); });
  });
  connect(EdtFacc, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtFaccChange));
  connect(EdtSubSample, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtSubSampleChange));
  // The subsample box is filtered for focus loss, which runs EdtSubSampleExit in eventFilter.
  EdtSubSample->installEventFilter(this);
  connect(BtnBrowseWAV, &QPushButton::clicked, this, handler(&TFrmMain::BtnBrowseWAVClick));
  connect(BtnConvert, &QPushButton::clicked, this, handler(&TFrmMain::BtnConvertClick));
  connect(BtnConvertEach, &QPushButton::clicked, this, handler(&TFrmMain::BtnConvertEachClick));
  connect(BtnCancel, &QPushButton::clicked, this, handler(&TFrmMain::BtnCancelClick));
  connect(Help1, &QAction::triggered, this, handler(&TFrmMain::Help1Click));
  connect(About2, &QAction::triggered, this, handler(&TFrmMain::About2Click));
  connect(EdtWindowStart, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtWindowChange));
  connect(EdtWindowLength, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtWindowChange));
  connect(CBBand, &QComboBox::currentIndexChanged, this, handler(&TFrmMain::CBBandChange));
  // The band limits, the order and zero-phase have no handler of their own; any change to them
  // reruns UpdateControls.
  for (QLineEdit* box : {EdtBandLow, EdtBandHigh, EdtBandOrder})
    connect(box, &QLineEdit::textChanged, this, handler(&TFrmMain::UpdateControls));
  connect(CBZeroPhase, &QCheckBox::toggled, this, handler(&TFrmMain::UpdateControls));
  // Gaps as silence and subsampling without aliasing exclude each other: Convert follows both.
  for (QCheckBox* box : {CBGapsSilence, CBResample})
    connect(box, &QCheckBox::toggled, this, handler(&TFrmMain::UpdateControls));
  // CBLevel and EdtLevel each have their own handler; the combo box passes its new index through
  // currentIndexChanged.
  connect(CBLevel, &QComboBox::currentIndexChanged, this, handler(&TFrmMain::CBLevelChange));
  connect(EdtLevel, &QLineEdit::textChanged, this, handler(&TFrmMain::EdtLevelChange));
  connect(BtnPreview, &QPushButton::clicked, this, handler(&TFrmMain::BtnPreviewClick));
  // The View menu's Preview action and the Preview button run the same handler.
  connect(MnuPreview, &QAction::triggered, this, handler(&TFrmMain::BtnPreviewClick));
}

// Handles only the two watched objects, and every event, handled or not, is passed on to
// QMainWindow::eventFilter. Its result is returned, so no event is swallowed here.
bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EdtSubSample && event->type() == QEvent::FocusOut) {
    // The keyboard focus leaves the box for another control of this window.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Focus that leaves because the window was deactivated or a popup opened does not count as
    // leaving the box. Only a move to another control runs EdtSubSampleExit.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      FromMessageLoop([this] { EdtSubSampleExit(); });
  } else if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonPress) {
    // Recorded for the clicked connection in ConnectHandlers, which compares the clicked row with
    // it.
    m_RowBeforePress = ListBox1->currentRow();
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace korvane
