// The signal preview window: the chosen signals over the whole recording on its clock, read on
// a thread of its own, a selection that becomes the time window, and playback.
#include "Preview.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QAudioFormat>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "EventFrames.h"
#include "PreviewPlayback.h"
#include "SpectralPicture.h"
#include "SpectrumPlot.h"
#include "WindowFont.h"

namespace korvane {

namespace {

// Buttons here never become the dialog default, so Enter does not press them. They take focus only
// by Tab, so a mouse click leaves the keyboard focus on the view.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

}  // namespace

// Each of the four background runners gets Post as its way to deliver: whatever a worker thread
// hands back is queued and runs on this window's thread.
TFrmPreview::TFrmPreview(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_Loads([this](std::function<void()> deliver) { Post(std::move(deliver)); }),
      m_BatchLoads([this](std::function<void()> deliver) { Post(std::move(deliver)); }),
      m_StretchLoads([this](std::function<void()> deliver) { Post(std::move(deliver)); }),
      m_SoundLoads([this](std::function<void()> deliver) { Post(std::move(deliver)); }) {
  setObjectName("FrmPreview");
  setWindowTitle("Preview");
  setFont(WindowFont());

  m_Info = new QLabel(this);
  m_Info->setObjectName("LblPreviewInfo");
  m_Info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The view draws from m_State, the state that this window also changes, so each change to the
  // state is followed by a call that tells the view.
  m_View = new TPreviewView(m_State, this);
  m_ScrollBar = new QScrollBar(Qt::Horizontal, this);
  m_ScrollBar->setObjectName("ScrPreview");
  m_Progress = new QProgressBar(this);
  m_Progress->setObjectName("PbPreview");
  // The range 0 to 1000 matches the per-mille values that the load's progress callback hands back.
  m_Progress->setRange(0, 1000);
  m_Progress->setTextVisible(false);
  m_Progress->setFixedWidth(160);
  m_Progress->hide();
  m_Status = new QLabel(this);
  m_Status->setObjectName("LblPreviewStatus");
  m_SelectionText = new QLabel(this);
  m_SelectionText->setObjectName("LblPreviewSelection");

  auto* zoomIn = NewButton(this, "BtnZoomIn", "Zoom in");
  auto* zoomOut = NewButton(this, "BtnZoomOut", "Zoom out");
  auto* zoomAll = NewButton(this, "BtnZoomAll", "Whole recording");
  m_ScaleToView = new QCheckBox("Scale to view", this);
  m_ScaleToView->setObjectName("CBScaleToView");
  // The check box starts at the view's own setting, so the two agree before any toggle.
  m_ScaleToView->setChecked(m_View->ScaleToView());
  m_ScaleToView->setFocusPolicy(Qt::TabFocus);
  m_ScaleToView->setToolTip(
      "On: each trace fills its band with the stretch in view. Off: the "
      "scale of the whole recording, kept while zooming and scrolling");
  m_Play = NewButton(this, "BtnPlay", "Play");
  m_Stop = NewButton(this, "BtnStop", "Stop");
  m_Stop->setEnabled(false);
  m_Loop = new QCheckBox("Loop", this);
  m_Loop->setObjectName("CBLoop");
  auto* exportEvents = NewButton(this, "BtnExportEvents", "Export events...");
  exportEvents->setToolTip(
      "One WAV file per event: the events in the selection, or all of them whose text holds "
      "a given text");
  auto* close = NewButton(this, "BtnPreviewClose", "Close");

  // How the signals are drawn, and the spectral arrays' frequencies and colours.
  auto* showLabel = new QLabel("&Show:", this);
  m_TraceMode = new QComboBox(this);
  m_TraceMode->setObjectName("CBTraceMode");
  // Each item carries its TTraceMode as an int. TraceModeChosen reads the mode back from it, and
  // SetTraceMode finds the item by it.
  m_TraceMode->addItem("Waveform", static_cast<int>(TTraceMode::Waveform));
  m_TraceMode->addItem("Spectral array", static_cast<int>(TTraceMode::Spectrum));
  m_TraceMode->addItem("Both", static_cast<int>(TTraceMode::Both));
  m_TraceMode->setToolTip(
      "Each signal as its waveform, as its spectral array (time across, frequency up, power "
      "as colour), or both, the waveform above the array");
  showLabel->setBuddy(m_TraceMode);
  auto* upperLabel = new QLabel("&Up to:", this);
  m_UpperFrequency = new QComboBox(this);
  m_UpperFrequency->setObjectName("CBUpperFrequency");
  m_UpperFrequency->setToolTip("The highest frequency the spectral arrays and the spectrum show");
  upperLabel->setBuddy(m_UpperFrequency);
  m_FixColours = new QCheckBox("Fix colours", this);
  m_FixColours->setObjectName("CBFixColours");
  m_FixColours->setFocusPolicy(Qt::TabFocus);
  m_FixColours->setToolTip(
      "Off: the colours span the power of the stretch in view (from its 5th to its 99.5th "
      "percentile). On: each array keeps the colours it has now while zooming and scrolling, "
      "so that powers compare across the recording");
  m_SpectrumPlot = new TSpectrumPlot(this);
  m_SpectrumPlot->hide();
  // Asks OnReplaySettings when one is set, and otherwise gives a default TSoundRate. The view is
  // given the same callable, so the spectrum plot and the view see the same rate.
  m_SpectrumPlot->SoundRate = [this] {
    return OnReplaySettings ? OnReplaySettings() : TSoundRate{};
  };
  m_View->SoundRate = m_SpectrumPlot->SoundRate;
  // A single-shot timer of 150 ms that StretchSpectrumWanted restarts on each call. A run of view
  // changes therefore starts one spectrum, 150 ms after the last of them.
  m_StretchTimer = new QTimer(this);
  m_StretchTimer->setObjectName("StretchSpectrumTimer");
  m_StretchTimer->setSingleShot(true);
  m_StretchTimer->setInterval(150);

  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(m_Progress);
  statusRow->addWidget(m_Status, 1);
  statusRow->addWidget(m_SelectionText);
  auto* viewRow = new QHBoxLayout;
  viewRow->addWidget(showLabel);
  viewRow->addWidget(m_TraceMode);
  viewRow->addWidget(m_ScaleToView);
  viewRow->addSpacing(16);
  viewRow->addWidget(upperLabel);
  viewRow->addWidget(m_UpperFrequency);
  viewRow->addWidget(m_FixColours);
  viewRow->addStretch(1);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(zoomIn);
  buttonRow->addWidget(zoomOut);
  buttonRow->addWidget(zoomAll);
  buttonRow->addStretch(1);
  buttonRow->addWidget(m_Play);
  buttonRow->addWidget(m_Stop);
  buttonRow->addWidget(m_Loop);
  buttonRow->addSpacing(16);
  buttonRow->addWidget(exportEvents);
  buttonRow->addWidget(close);
  auto* plotRow = new QHBoxLayout;
  plotRow->addWidget(m_View, 1);
  plotRow->addWidget(m_SpectrumPlot);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_Info);
  layout->addLayout(plotRow, 1);
  layout->addWidget(m_ScrollBar);
  layout->addLayout(statusRow);
  layout->addLayout(viewRow);
  layout->addLayout(buttonRow);

  // The player's Finished signal passes an empty text, which PlaybackStateChanged reads as
  // success. Failed passes its failure text.
  m_Player = new TPreviewPlayer(this);
  connect(m_Player, &TPreviewPlayer::Position, this, &TFrmPreview::PlaybackTick);
  connect(m_Player, &TPreviewPlayer::Finished, this, [this] { PlaybackStateChanged({}); });
  connect(m_Player, &TPreviewPlayer::Failed, this, &TFrmPreview::PlaybackStateChanged);
  connect(m_Player, &TPreviewPlayer::AvailabilityChanged, this,
          &TFrmPreview::PlaybackAvailabilityChanged);
  // The Loop box goes straight to the player as well as being read at each Play.
  connect(m_Loop, &QCheckBox::toggled, m_Player, &TPreviewPlayer::SetLoop);

  // Zoom in passes 0.5 and Zoom out 2 to the view.
  connect(zoomIn, &QPushButton::clicked, this, [this] { m_View->Zoom(0.5); });
  connect(zoomOut, &QPushButton::clicked, this, [this] { m_View->Zoom(2); });
  connect(zoomAll, &QPushButton::clicked, m_View, &TPreviewView::ShowAll);
  connect(m_ScaleToView, &QCheckBox::toggled, m_View, &TPreviewView::SetScaleToView);
  connect(m_TraceMode, &QComboBox::currentIndexChanged, this, &TFrmPreview::TraceModeChosen);
  connect(m_UpperFrequency, &QComboBox::currentIndexChanged, this,
          &TFrmPreview::UpperFrequencyChosen);
  connect(m_FixColours, &QCheckBox::toggled, m_View, &TPreviewView::SetColoursFixed);
  connect(m_StretchTimer, &QTimer::timeout, this, &TFrmPreview::StartStretchSpectrum);
  connect(m_Play, &QPushButton::clicked, this, &TFrmPreview::Play);
  connect(m_Stop, &QPushButton::clicked, this, &TFrmPreview::Stop);
  connect(exportEvents, &QPushButton::clicked, this, &TFrmPreview::ExportEvents);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // After a pan or zoom, the scroll bar follows the view and missing column batches are asked for.
  // The stretch spectrum is redone only without a selection, because with one it shows the
  // selection, which has not moved.
  connect(m_View, &TPreviewView::ViewChanged, this, [this] {
    UpdateScrollBar();
    RequestBatches();
    if (!m_View->Selection()) StretchSpectrumWanted();
  });
  connect(m_View, &TPreviewView::SelectionChanged, this, &TFrmPreview::SelectionMade);
  connect(m_View, &TPreviewView::CursorChanged, this, &TFrmPreview::UpdateSelectionText);
  connect(m_View, &TPreviewView::BandMarked, this, &TFrmPreview::BandMarked);
  connect(m_SpectrumPlot, &TSpectrumPlot::BandDragged, this, &TFrmPreview::SpectrumBandDragged);
  // Dropping the band in the spectrum clears it, then BandMarked updates the view and plot and
  // reports the empty band to the owner.
  connect(m_SpectrumPlot, &TSpectrumPlot::BandDropped, this, [this] {
    m_State.SetBand(std::nullopt);
    BandMarked();
  });
  connect(m_ScrollBar, &QScrollBar::valueChanged, this, &TFrmPreview::ScrollBarMoved);

  // Applies the player's availability and the first trace mode once, so the buttons and the plot
  // match before any signal arrives.
  PlaybackAvailabilityChanged(m_Player->Available());
  TraceModeChosen();

  resize(1000, 560);
  // The buttons take only Tab focus, so the view keeps the keyboard focus while they are clicked.
  m_View->setFocus();
}

// Cancels the reading, the batches and the stretch spectrum, and stops playback, before the
// members are destroyed.
TFrmPreview::~TFrmPreview() {
  StopLoading();
  StopBatches();
  StopStretchSpectrum();
  Stop();
}

// Closing does the same as the destructor. A hidden window also asks for no batches or spectra,
// because RequestBatches and StretchSpectrumWanted return while it is not visible.
void TFrmPreview::closeEvent(QCloseEvent* event) {
  Stop();
  StopLoading();
  StopBatches();
  StopStretchSpectrum();
  QWidget::closeEvent(event);
}

void TFrmPreview::ShowRecording(TPreviewRecording recording,
                                const std::vector<TPreviewChannel>& channels) {
  // Any work under way belongs to the recording shown before, so all of it stops before the new
  // recording is set.
  StopLoading();
  StopBatches();
  StopStretchSpectrum();
  Stop();
  m_State.SetRecording(std::move(recording), {});
  m_State.SetSignals(m_State.ChannelSignals(channels));
  m_View->RecordingChanged();
  const TPreviewRecording& shown = m_State.Recording();
  // The file name is decoded from the local 8-bit encoding, and only the last part of the path is
  // shown.
  const QString name = QFileInfo(QFile::decodeName(shown.FileName.c_str())).fileName();
  setWindowTitle("Preview - " + name);
  m_Info->setText(QString("%1    started %2    %3 data records of %4 s")
                      .arg(name)
                      .arg(QString::fromStdString(shown.Clock.StartText()))
                      .arg(shown.NrDataRecords)
                      .arg(shown.RecordDuration));
  UpdateSelectionText();
  FillUpperFrequencies();
  m_SpectrumPlot->SetBand(m_State.Band(), m_State.FastestSampleFrequency());
  // Filling the upper frequencies and the band plot comes before the load, so both match the new
  // signals' sampling frequencies.
  StartLoading();
}

void TFrmPreview::SetSignals(std::vector<int> signalNumbers) {
  // The same signals in the same order change nothing and start no new load.
  if (signalNumbers == m_State.Signals()) return;
  // A spectrum on its way belongs to the signals shown before.
  StopStretchSpectrum();
  m_State.SetSignals(std::move(signalNumbers));
  m_View->TracesChanged();
  FillUpperFrequencies();
  m_SpectrumPlot->SetBand(m_State.Band(), m_State.FastestSampleFrequency());
  StartLoading();
}

void TFrmPreview::SetChannels(const std::vector<TPreviewChannel>& channels) {
  SetSignals(m_State.ChannelSignals(channels));
}

void TFrmPreview::Post(std::function<void()> deliver) {
  // A queued call with this window as context runs later in the window's event loop; a call still
  // queued when the window is deleted is discarded by Qt.
  QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
}

void TFrmPreview::StopLoading() {
  // m_LoadingSpectra goes back to false, so RequestBatches no longer waits for a load that will
  // not deliver.
  m_Loads.Cancel();  // whatever the thread still hands back is dropped
  m_LoadingSpectra = false;
  m_Progress->hide();
}

void TFrmPreview::StartLoading() {
  StopLoading();
  // The arrays of the whole recording are made for the plot's width: the layout's, also before
  // the window is first shown.
  layout()->activate();
  m_View->UpdatePlot();
  std::optional<TPreviewLoadRequest> request =
      m_State.LoadRequest(m_View->Viewport().PlotWidth());
  // Nothing to read: the preview counts as loaded at once, and batches and the spectrum are asked
  // for straight away.
  if (!request) {
    m_Loaded = true;
    Q_EMIT LoadFinished();
    RequestBatches();
    StretchSpectrumWanted();
    return;
  }
  // The load brings the whole recording's arrays, so batches started for the old arrays are
  // stopped. RequestBatches waits while m_LoadingSpectra is set.
  if (m_State.ShowsSpectra()) StopBatches();
  m_LoadingSpectra = !request->Spectra.empty();
  m_Loaded = false;
  m_Progress->setValue(0);
  m_Progress->show();
  ShowStatus("Reading the recording...");
  // Runs on the worker thread. Progress and the result reach the window only through job.Hand. The
  // result lives in a shared_ptr that the handed-back closure shares.
  m_Loads.Start([this, request = std::move(*request)](const TBackgroundWork::TJob& job) {
    const auto progress = [this, &job](int permille) {
      job.Hand([this, permille] { m_Progress->setValue(permille); });
    };
    auto result =
        std::make_shared<TPreviewLoad>(LoadPreview(request, job.CancelFlag(), progress));
    job.Hand([this, result] { LoadDone(*result); });
  });
}

void TFrmPreview::LoadDone(TPreviewLoad& result) {
  m_Progress->hide();
  // Annotations are taken only when the load brought them and they are valid. The second argument
  // tells SetAnnotations whether the load ran to its end.
  if (result.Annotations && result.Annotations->State != TEDFAnnotationsState::NotValid) {
    // Arrays made on the clock before the record runs were known are of another timeline.
    StopBatches();
    m_State.SetAnnotations(std::move(*result.Annotations), !result.Cancelled);
    m_View->TimelineChanged();
    QList<TPreviewMark> marks;
    for (const TEDFAnnotation& a : m_State.Annotations().Annotations)
      marks.append({a.Onset, a.Duration, QString::fromStdString(a.Text)});
    m_View->SetMarks(std::move(marks));
  }
  // Envelopes and arrays are added even when the load was cancelled or failed, so what was read so
  // far is shown.
  for (TSignalEnvelope& envelope : result.Envelopes) m_State.AddEnvelope(std::move(envelope));
  // The view asks for no column batches of what this load brings until it is kept.
  for (TSpectralArray& array : result.Spectra) m_State.Spectra().Add(std::move(array));
  m_LoadingSpectra = false;
  m_View->SpectraArrived();
  m_View->TracesChanged();
  // m_Loaded is true only after a load that neither failed nor was cancelled.
  // StartStretchSpectrum, ExportEvents and ArraysReady all need it.
  m_Loaded = result.Error.empty() && !result.Cancelled;
  if (!result.Error.empty())
    ShowStatus(QString::fromLocal8Bit(result.Error.c_str()), true);
  else
    ShowStatus(QString::fromStdString(LoadSummary(m_State.Annotations())));
  Q_EMIT LoadFinished();
  // m_LoadingSpectra is false from here on, so batches and the stretch spectrum can start.
  RequestBatches();
  StretchSpectrumWanted();
}

void TFrmPreview::UpdateScrollBar() {
  const TScrollSteps steps = ScrollStepsOf(m_View->Viewport());
  // The blocker keeps setValue from raising valueChanged. Without it, ScrollBarMoved would move
  // the view again and raise ViewChanged, which calls back here.
  const QSignalBlocker blocker(m_ScrollBar);
  m_ScrollBar->setRange(0, steps.Maximum);
  m_ScrollBar->setPageStep(steps.PageStep);
  m_ScrollBar->setSingleStep(steps.SingleStep);
  m_ScrollBar->setValue(steps.Value);
}

void TFrmPreview::ScrollBarMoved(int value) {
  // Scrolling keeps the view's length and moves only its start.
  m_View->SetView(ScrolledStart(m_View->Viewport(), value), m_View->ViewLength());
}

std::optional<TTimeWindow> TFrmPreview::SelectionWindow() const {
  return m_State.SelectionWindow();
}

void TFrmPreview::SelectionMade() {
  UpdateSelectionText();
  StretchSpectrumWanted();
  // A cleared selection reaches the owner as an empty TTimeWindow.
  if (OnSelectionWindow) OnSelectionWindow(SelectionWindow().value_or(TTimeWindow{}));
}

// For a band set from outside. Unlike BandMarked, it does not call OnBandChosen, so the owner's
// own band is not reported back to it.
void TFrmPreview::ShowBand(const std::optional<TListeningBand>& band) {
  m_State.SetBand(band);
  m_View->BandChanged();
  m_SpectrumPlot->SetBand(m_State.Band(), m_State.FastestSampleFrequency());
}

void TFrmPreview::BandMarked() {
  m_View->BandChanged();
  m_SpectrumPlot->SetBand(m_State.Band(), m_State.FastestSampleFrequency());
  if (OnBandChosen) OnBandChosen(m_State.Band());
}

void TFrmPreview::SpectrumBandDragged(double from, double to, double resolution, bool done) {
  // While dragging, the view and the plot follow each band the spectrum gives; a drag that gives
  // no band changes nothing. The owner hears of the band only once, when done is set.
  if (std::optional<TListeningBand> band = m_State.SpectrumBand(from, to, resolution)) {
    m_State.SetBand(std::move(band));
    m_View->BandChanged();
    m_SpectrumPlot->SetBand(m_State.Band(), m_State.FastestSampleFrequency());
  }
  if (done) BandMarked();
}

void TFrmPreview::ShowTimeWindow(const TTimeWindow& window) {
  // A window given from outside becomes the selection without calling OnSelectionWindow, so it is
  // not reported back.
  m_State.SelectTimeWindow(window);
  m_View->update();
  UpdateSelectionText();
  StretchSpectrumWanted();
}

void TFrmPreview::UpdateSelectionText() {
  const TPreviewClock& clock = m_State.Recording().Clock;
  // A selection wins over the cursor; with neither, the text is cleared. The selection's length
  // comes from the time window, and is 0 when there is none.
  if (const auto selection = m_State.Selection()) {
    const std::optional<TTimeWindow> window = SelectionWindow();
    m_SelectionText->setText(
        QString("Selected %1 to %2 (%3)")
            .arg(QString::fromStdString(clock.TimeText(selection->first)),
                 QString::fromStdString(clock.TimeText(selection->second)),
                 QString::fromStdString(FormatTimeText(window ? *window->Length : 0))));
  } else if (const auto cursor = m_State.Cursor()) {
    m_SelectionText->setText("Cursor at " + QString::fromStdString(clock.TimeText(*cursor)));
  } else {
    m_SelectionText->clear();
  }
}

void TFrmPreview::ShowStatus(const QString& text, bool error) {
  m_Status->setText(text);
  QPalette palette = m_Status->palette();
  // Errors are red; any other text takes the palette's Text colour.
  palette.setColor(QPalette::WindowText, error ? QColor(Qt::red) : palette.color(QPalette::Text));
  m_Status->setPalette(palette);
}

// ---- Spectra -----------------------------------------------------------------------------

void TFrmPreview::SetTraceMode(TTraceMode mode) {
  // setCurrentIndex raises currentIndexChanged only when the index changes, which then runs
  // TraceModeChosen.
  m_TraceMode->setCurrentIndex(m_TraceMode->findData(static_cast<int>(mode)));
}

void TFrmPreview::TraceModeChosen() {
  m_View->SetTraceMode(static_cast<TTraceMode>(m_TraceMode->currentData().toInt()));
  // The upper frequency and the fixed colours apply only to spectra, so they are enabled only when
  // the view shows spectra.
  const bool spectra = m_View->ShowsSpectra();
  m_UpperFrequency->setEnabled(spectra);
  m_FixColours->setEnabled(spectra);
  // The waveform's scale has nothing to scale without a waveform.
  m_ScaleToView->setEnabled(m_View->TraceMode() != TTraceMode::Spectrum);
  m_SpectrumPlot->setVisible(spectra);
  // Turning spectra off cancels their work; turning them on asks for what the view now needs.
  if (spectra) {
    RequestBatches();
    StretchSpectrumWanted();
  } else {
    StopBatches();
    StopStretchSpectrum();
  }
}

// The upper frequencies for the shown signals: 30, 50 and 100 Hz below half the sampling
// frequency, then the whole range; the choice made stays where the new list has it.
void TFrmPreview::FillUpperFrequencies() {
  // The chosen value is read before clear(). The blocker keeps the refill from raising
  // UpperFrequencyChosen for each item; it is called once at the end.
  const double chosen = m_UpperFrequency->currentData().toDouble();
  const QSignalBlocker blocker(m_UpperFrequency);
  m_UpperFrequency->clear();
  const std::vector<double> choices = m_State.UpperFrequencyChoices();
  // The last choice gets no item of its own; "Whole range" stands in its place with the data 0.0.
  // An empty list leaves only Whole range.
  for (std::size_t i = 0; i + 1 < choices.size(); ++i)
    m_UpperFrequency->addItem(QString("%1 Hz").arg(choices[i]), choices[i]);
  m_UpperFrequency->addItem(
      QString("Whole range (%1)")
          .arg(QString::fromStdString(FrequencyText(m_State.HighestFrequency()))),
      0.0);
  const int index = m_UpperFrequency->findData(chosen);
  // A choice of, say, 200 Hz stays chosen when the new list still has 200. Otherwise the last
  // item, Whole range, is chosen.
  m_UpperFrequency->setCurrentIndex(index >= 0 ? index : m_UpperFrequency->count() - 1);
  UpperFrequencyChosen();
}

void TFrmPreview::UpperFrequencyChosen() {
  const double upper = m_UpperFrequency->currentData().toDouble();
  m_View->SetUpperFrequency(upper);
  m_SpectrumPlot->SetUpperFrequency(upper);
}

void TFrmPreview::RequestBatches() {
  // The load that reads the envelopes brings the whole recording's arrays; what else the view
  // needs is asked for when it is done.
  if (!m_State.ShowsSpectra() || m_LoadingSpectra || !isVisible()) return;
  std::vector<TSpectralNeed> needs = m_State.SpectraNeeded();
  if (needs.empty()) return;
  // Work already running that covers every need is left alone; otherwise it is cancelled and
  // started again for the needs of now.
  if (m_BatchLoads.Busy() && Covers(m_BatchRequest, needs)) return;
  StopBatches();
  std::vector<TSpectralBatchesRequest> requests = m_State.BatchRequests(needs);
  m_BatchRequest = std::move(needs);
  m_BatchLoads.Start(
      [this, requests = std::move(requests)](const TBackgroundWork::TJob& job) {
        for (const TSpectralBatchesRequest& request : requests) {
          auto result =
              std::make_shared<TSpectralLoad>(LoadSpectralBatches(request, job.CancelFlag()));
          job.Hand([this, result] { BatchesDone(*result); });
          if (result->Cancelled) return;
        }
      },
      [this] { BatchesEnded(); });
}

void TFrmPreview::StopBatches() {
  m_BatchLoads.Cancel();
  m_BatchRequest.clear();
}

void TFrmPreview::BatchesDone(TSpectralLoad& result) {
  // Arrays are kept even when an error comes with them; the error goes to the status in red.
  for (TSpectralArray& array : result.Arrays) m_State.Spectra().Add(std::move(array));
  if (!result.Error.empty()) ShowStatus(QString::fromLocal8Bit(result.Error.c_str()), true);
  m_View->SpectraArrived();
}

void TFrmPreview::BatchesEnded() {
  // The view may have moved meanwhile; what was just computed is not asked for again (a
  // recording that cannot be read says so once).
  const std::vector<TSpectralNeed> done = std::move(m_BatchRequest);
  m_BatchRequest.clear();
  // Asks again only for needs that the finished work did not cover, so arrays that failed are not
  // asked for in a loop.
  if (!Covers(done, m_State.SpectraNeeded())) RequestBatches();
  // StartStretchSpectrum returns while batches run, so a spectrum that was wanted meanwhile is
  // started now.
  if (m_StretchWanted) m_StretchTimer->start();
}

bool TFrmPreview::ArraysReady() const {
  // True only when the load is done and kept, no arrays are on their way, and the view needs none.
  return m_Loaded && !m_LoadingSpectra && !m_BatchLoads.Busy() && m_State.SpectraNeeded().empty();
}

bool TFrmPreview::SpectraReady() const {
  // Also waits for the stretch spectrum: none is wanted or being computed.
  return ArraysReady() && !m_StretchWanted && !m_StretchLoads.Busy();
}

void TFrmPreview::StretchSpectrumWanted() {
  // Only a visible window that shows spectra asks for one. Each call restarts the 150 ms timer.
  if (!m_State.ShowsSpectra() || !isVisible()) return;
  m_StretchWanted = true;
  m_StretchTimer->start();
}

void TFrmPreview::StopStretchSpectrum() {
  // Also clears m_StretchWanted, so BatchesEnded does not restart the timer.
  m_StretchWanted = false;
  m_StretchTimer->stop();
  m_StretchLoads.Cancel();
}

// The power spectrum of the selection, or without one of the stretch in view, of each shown
// signal, in 2-second windows (one window over a shorter stretch).
void TFrmPreview::StartStretchSpectrum() {
  // The arrays come first: a load or column batches under way start it again when they are done.
  if (!m_StretchWanted || !m_Loaded || m_Loads.Busy() || m_BatchLoads.Busy()) return;
  // Clears m_StretchWanted and cancels any spectrum still running for an older stretch.
  StopStretchSpectrum();
  if (m_State.DistinctSignals().empty() || !m_State.ShowsSpectra()) return;
  bool selected = false;
  // SpectrumTimeWindow reports through selected whether the window is the selection or the stretch
  // in view, which picks the plot's title.
  const TTimeWindow window = m_State.SpectrumTimeWindow(selected);
  m_SpectrumPlot->Expect(static_cast<int>(m_State.DistinctSignals().size()),
                         selected ? "Spectrum of the selection" : "Spectrum of the stretch in view");
  std::vector<TStretchSpectrumRequest> requests;
  // Building the requests can throw; the message then goes to the plot, and nothing is started.
  try {
    requests = m_State.StretchSpectrumRequests(window);
  } catch (const std::exception& e) {
    m_SpectrumPlot->SetMessage(QString::fromLocal8Bit(e.what()));
    return;
  }
  m_StretchLoads.Start([this, requests = std::move(requests)](const TBackgroundWork::TJob& job) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      auto result = std::make_shared<TStretchSpectrumLoad>(
          LoadStretchSpectrum(requests[i], job.CancelFlag()));
      // The index tells the plot which of the expected spectra this is; the signal gives its
      // title.
      job.Hand([this, i, signal = requests[i].Signal, result] {
        StretchSpectrumDone(static_cast<int>(i), signal, *result);
      });
      if (result->Cancelled) return;
    }
  });
}

void TFrmPreview::StretchSpectrumDone(int index, int signal, TStretchSpectrumLoad& result) {
  // A failure, or a spectrum without power values, shows a message in the plot in place of that
  // signal's spectrum.
  if (!result.Error.empty())
    m_SpectrumPlot->SetMessage(QString::fromLocal8Bit(result.Error.c_str()));
  else if (result.Spectrum.Power.empty())
    m_SpectrumPlot->SetMessage("Too short a stretch for a spectrum");
  else
    m_SpectrumPlot->SetSpectrum(index, SignalTitle(m_State.Recording(), signal),
                                std::move(result.Spectrum));
}

// ---- Events ------------------------------------------------------------------------------

void TFrmPreview::ExportEvents() {
  // Needs an exporter and a kept load: without m_Loaded, the annotations may be incomplete.
  if (!OnExportEvents || !m_Loaded) return;
  TChosenEvents chosen = m_State.EventsToExport();
  // A copy of the annotation list whose events are replaced by the chosen ones. The flag tells the
  // exporter whether a selection chose them.
  TEDFAnnotationList events = m_State.Annotations();
  events.Annotations = std::move(chosen.Events);
  try {
    const QString done = OnExportEvents(events, m_State.SelectionWindow().has_value());
    const std::string leftOut = AnnotationsOutsideText(chosen.Outside);
    // An empty result from the exporter leaves the status as it was. Events left out are reported
    // after the exporter's own text.
    if (!done.isEmpty())
      ShowStatus(leftOut.empty() ? done : done + "; " + QString::fromStdString(leftOut));
  } catch (const std::exception& e) {
    ShowStatus(QString::fromLocal8Bit(e.what()), true);
  }
}

// ---- Playback ----------------------------------------------------------------------------

void TFrmPreview::Play() {
  // Stop comes first, so Play during a playback or while a sound is being made starts over.
  Stop();
  if (!m_Player->Available() || !OnPreparePlayback) return;
  const std::optional<TTimeWindow> window = m_State.PlayWindow();
  if (!window) {
    ShowStatus("Nothing to play here", true);
    return;
  }
  TPlaybackJob job;
  try {
    // The owner prepares the job for the window and may throw; the message then goes to the
    // status.
    job = OnPreparePlayback(*window);
  } catch (const std::exception& e) {
    ShowStatus(QString::fromLocal8Bit(e.what()), true);
    return;
  }
  // The job's Run is kept until the sound is made or Stop lets it go.
  m_SoundRun = std::move(job.Run);
  m_MakingSound = true;
  m_SoundLoads.Start(
      [this, window = *window, render = std::move(job.Render)](const TBackgroundWork::TJob& work) {
        auto sound = std::make_shared<TPlaybackSound>();
        std::string error;
        try {
          *sound = render(work.CancelFlag());
        } catch (const std::exception& e) {
          error = e.what();
        }
        work.Hand([this, window, sound, error] { SoundMade(window, *sound, error); });
      });
}

// Play's sound is made (or making it failed): the run lets go, and the sound plays.
void TFrmPreview::SoundMade(const TTimeWindow& window, TPlaybackSound& sound,
                            const std::string& error) {
  m_MakingSound = false;
  m_SoundRun.reset();
  if (!error.empty()) {
    ShowStatus(QString::fromLocal8Bit(error.c_str()), true);
    return;
  }
  // A sound without samples or channels is not sent to the player.
  if (sound.Samples.empty() || sound.Channels <= 0) {
    ShowStatus("The stretch gives no sound", true);
    return;
  }
  QAudioFormat format;
  format.setSampleRate(sound.SampleRate);
  format.setChannelCount(sound.Channels);
  format.setSampleFormat(QAudioFormat::Int16);
  // The samples as the sink takes them: 16 bits in the machine's byte order.
  const QByteArray pcm(reinterpret_cast<const char*>(sound.Samples.data()),
                       static_cast<qsizetype>(sound.Samples.size() * sizeof(int16_t)));
  // Set before Play, so the player's first Position tick can be mapped to the recording's clock by
  // PlayClock.
  m_Played = {window, sound.Frames(), sound.OnClock};
  // When the player refuses, Stop stays disabled and no playing status is shown.
  if (!m_Player->Play(pcm, format, m_Loop->isChecked())) return;
  m_Stop->setEnabled(true);
  ShowStatus(QString("Playing %1 at %2 Hz")
                 .arg(QString::fromStdString(FormatTimeText(*window.Length)))
                 .arg(sound.SampleRate));
}

void TFrmPreview::Stop() {
  // Cancels a sound being made, lets go of its run, stops the player, and removes the play cursor;
  // it is also called when nothing is playing.
  m_SoundLoads.Cancel();
  m_SoundRun.reset();
  m_MakingSound = false;
  m_Player->Stop();
  m_View->SetPlayCursor(std::nullopt);
  m_Stop->setEnabled(false);
}

// True from Play's start while the sound is made, then for as long as the player plays.
bool TFrmPreview::Playing() const { return m_MakingSound || m_Player->Playing(); }

// The player finished (no failure) or failed; it has stopped.
void TFrmPreview::PlaybackStateChanged(const QString& failure) {
  // Stop resets the cursor and the Stop button before the status tells how it ended.
  Stop();
  if (failure.isEmpty())
    ShowStatus("Played");
  else
    ShowStatus(failure, true);
}

// The cursor follows the frame being heard.
void TFrmPreview::PlaybackTick(int64_t frame) {
  // A frame that PlayClock cannot place leaves the cursor where it is.
  if (const std::optional<double> clock = m_State.PlayClock(m_Played, frame))
    m_View->SetPlayCursor(clock);
}

// Playback needs an audio output; without one (a machine without sound, an output unplugged, a
// test run) Play says why it is off.
void TFrmPreview::PlaybackAvailabilityChanged(bool available) {
  // Loop is enabled and disabled along with Play, and Play's tooltip gives the reason when there
  // is no output.
  m_Play->setEnabled(available);
  m_Loop->setEnabled(available);
  m_Play->setToolTip(available ? "Plays the selection, or from the cursor to the end of the shown "
                                 "stretch, as the conversion would write it"
                               : TPreviewPlayer::NoOutputText());
}

}  // namespace korvane
