// The signal preview window: the chosen signals over the whole recording on its clock, read on
// a thread of its own, a selection that becomes the time window, and playback.
#include "Preview.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QAudioFormat>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "EventFrames.h"
#include "MemoryStream.h"
#include "PreviewPlayback.h"
#include "WaveReader.h"
#include "WindowFont.h"

namespace korvane {

namespace {

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

}  // namespace

TFrmPreview::TFrmPreview(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FrmPreview");
  setWindowTitle("Preview");
  setFont(WindowFont());

  m_Info = new QLabel(this);
  m_Info->setObjectName("LblPreviewInfo");
  m_Info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_View = new TPreviewView(this);
  m_ScrollBar = new QScrollBar(Qt::Horizontal, this);
  m_ScrollBar->setObjectName("ScrPreview");
  m_Progress = new QProgressBar(this);
  m_Progress->setObjectName("PbPreview");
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
  auto* scaleToView = new QCheckBox("Scale to view", this);
  scaleToView->setObjectName("CBScaleToView");
  scaleToView->setChecked(m_View->ScaleToView());
  scaleToView->setFocusPolicy(Qt::TabFocus);
  scaleToView->setToolTip(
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

  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(m_Progress);
  statusRow->addWidget(m_Status, 1);
  statusRow->addWidget(m_SelectionText);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(zoomIn);
  buttonRow->addWidget(zoomOut);
  buttonRow->addWidget(zoomAll);
  buttonRow->addWidget(scaleToView);
  buttonRow->addStretch(1);
  buttonRow->addWidget(m_Play);
  buttonRow->addWidget(m_Stop);
  buttonRow->addWidget(m_Loop);
  buttonRow->addSpacing(16);
  buttonRow->addWidget(exportEvents);
  buttonRow->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_Info);
  layout->addWidget(m_View, 1);
  layout->addWidget(m_ScrollBar);
  layout->addLayout(statusRow);
  layout->addLayout(buttonRow);

  m_Player = new TPreviewPlayer(this);
  connect(m_Player, &TPreviewPlayer::Position, this, &TFrmPreview::PlaybackTick);
  connect(m_Player, &TPreviewPlayer::Finished, this, [this] { PlaybackStateChanged({}); });
  connect(m_Player, &TPreviewPlayer::Failed, this, &TFrmPreview::PlaybackStateChanged);
  connect(m_Player, &TPreviewPlayer::AvailabilityChanged, this,
          &TFrmPreview::PlaybackAvailabilityChanged);
  connect(m_Loop, &QCheckBox::toggled, m_Player, &TPreviewPlayer::SetLoop);

  connect(zoomIn, &QPushButton::clicked, this, [this] { m_View->Zoom(0.5); });
  connect(zoomOut, &QPushButton::clicked, this, [this] { m_View->Zoom(2); });
  connect(zoomAll, &QPushButton::clicked, this, [this] {
    m_View->SetView(m_View->Timeline().Begin(),
                    m_View->Timeline().End() - m_View->Timeline().Begin());
  });
  connect(scaleToView, &QCheckBox::toggled, m_View, &TPreviewView::SetScaleToView);
  connect(m_Play, &QPushButton::clicked, this, &TFrmPreview::Play);
  connect(m_Stop, &QPushButton::clicked, this, &TFrmPreview::Stop);
  connect(exportEvents, &QPushButton::clicked, this, &TFrmPreview::ExportEvents);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(m_View, &TPreviewView::ViewChanged, this, &TFrmPreview::UpdateScrollBar);
  connect(m_View, &TPreviewView::SelectionChanged, this, &TFrmPreview::SelectionMade);
  connect(m_View, &TPreviewView::CursorChanged, this, &TFrmPreview::UpdateSelectionText);
  connect(m_ScrollBar, &QScrollBar::valueChanged, this, &TFrmPreview::ScrollBarMoved);

  PlaybackAvailabilityChanged(m_Player->Available());

  resize(1000, 560);
  m_View->setFocus();
}

TFrmPreview::~TFrmPreview() {
  StopLoading();
  Stop();
}

void TFrmPreview::closeEvent(QCloseEvent* event) {
  Stop();
  StopLoading();
  QWidget::closeEvent(event);
}

void TFrmPreview::ShowRecording(TPreviewRecording recording, std::vector<int> signalNumbers) {
  StopLoading();
  Stop();
  m_Recording = std::move(recording);
  m_Envelopes.clear();
  m_Annotations = {};
  m_AnnotationsRead = false;
  m_Signals = std::move(signalNumbers);
  m_View->SetRecording(&m_Recording, TRecordClock({TEDFRecordRun{}}, m_Recording.RecordDuration,
                                                  m_Recording.NrDataRecords));
  const QString name = QFileInfo(QFile::decodeName(m_Recording.FileName.c_str())).fileName();
  setWindowTitle("Preview - " + name);
  m_Info->setText(QString("%1    started %2    %3 data records of %4 s")
                      .arg(name)
                      .arg(QString::fromStdString(m_Recording.Clock.StartText()))
                      .arg(m_Recording.NrDataRecords)
                      .arg(m_Recording.RecordDuration));
  UpdateTraces();
  UpdateSelectionText();
  StartLoading();
}

void TFrmPreview::SetSignals(std::vector<int> signalNumbers) {
  if (signalNumbers == m_Signals) return;
  m_Signals = std::move(signalNumbers);
  UpdateTraces();
  StartLoading();
}

void TFrmPreview::StopLoading() {
  m_Loads.Cancel();  // whatever the thread still hands back is dropped
  if (m_Worker.joinable()) m_Worker.join();
  m_Progress->hide();
}

void TFrmPreview::StartLoading() {
  StopLoading();
  TPreviewLoadRequest request{
      m_Recording.FileName,
      SignalsToRead(m_Signals, static_cast<int>(m_Recording.Signals.size()), m_Envelopes),
      !m_AnnotationsRead};
  if (request.Empty()) {
    m_Loaded = true;
    Q_EMIT LoadFinished();
    return;
  }
  m_Loaded = false;
  m_Progress->setValue(0);
  m_Progress->show();
  ShowStatus("Reading the recording...");
  const uint64_t generation = m_Loads.Begin();
  m_Worker = std::thread([this, generation, request = std::move(request)] {
    const auto progress = [this, generation](int permille) {
      QMetaObject::invokeMethod(
          this,
          [this, generation, permille] {
            if (m_Loads.IsCurrent(generation)) m_Progress->setValue(permille);
          },
          Qt::QueuedConnection);
    };
    auto result =
        std::make_shared<TPreviewLoad>(LoadPreview(request, m_Loads.CancelFlag(), progress));
    QMetaObject::invokeMethod(
        this, [this, generation, result] { LoadDone(generation, result); }, Qt::QueuedConnection);
  });
}

void TFrmPreview::LoadDone(uint64_t generation, std::shared_ptr<TPreviewLoad> result) {
  if (!m_Loads.IsCurrent(generation)) return;
  if (m_Worker.joinable()) m_Worker.join();
  m_Progress->hide();
  if (result->Annotations && result->Annotations->State != TEDFAnnotationsState::NotValid) {
    m_Annotations = std::move(*result->Annotations);
    m_AnnotationsRead = !result->Cancelled;
    m_View->SetTimeline(TRecordClock(m_Annotations.RecordRuns, m_Recording.RecordDuration,
                                     m_Recording.NrDataRecords));
    QList<TPreviewMark> marks;
    for (const TEDFAnnotation& a : m_Annotations.Annotations)
      marks.append({a.Onset, a.Duration, QString::fromStdString(a.Text)});
    m_View->SetMarks(std::move(marks));
  }
  for (TSignalEnvelope& envelope : result->Envelopes)
    m_Envelopes[envelope.Signal] = std::move(envelope);
  UpdateTraces();
  m_Loaded = result->Error.empty() && !result->Cancelled;
  if (!result->Error.empty())
    ShowStatus(QString::fromLocal8Bit(result->Error.c_str()), true);
  else
    ShowStatus(QString::fromStdString(LoadSummary(m_Annotations)));
  Q_EMIT LoadFinished();
}

void TFrmPreview::UpdateTraces() {
  std::vector<const TSignalEnvelope*> envelopes;
  for (const int s : m_Signals) {
    const auto it = m_Envelopes.find(s);
    envelopes.push_back(it != m_Envelopes.end() ? &it->second : nullptr);
  }
  m_View->SetTraces(std::move(envelopes), m_Signals);
}

void TFrmPreview::UpdateScrollBar() {
  const double begin = m_View->Timeline().Begin();
  const double total = m_View->Timeline().End() - begin;
  // A million steps over the recording, whatever its length.
  const double unit = total > 0 ? total / 1e6 : 1;
  const QSignalBlocker blocker(m_ScrollBar);
  m_ScrollBar->setRange(0, static_cast<int>(std::lround((total - m_View->ViewLength()) / unit)));
  m_ScrollBar->setPageStep(std::max(1, static_cast<int>(std::lround(m_View->ViewLength() / unit))));
  m_ScrollBar->setSingleStep(std::max(1, m_ScrollBar->pageStep() / 10));
  m_ScrollBar->setValue(static_cast<int>(std::lround((m_View->ViewStart() - begin) / unit)));
}

void TFrmPreview::ScrollBarMoved(int value) {
  const double begin = m_View->Timeline().Begin();
  const double total = m_View->Timeline().End() - begin;
  const double unit = total > 0 ? total / 1e6 : 1;
  m_View->SetView(begin + value * unit, m_View->ViewLength());
}

std::optional<TTimeWindow> TFrmPreview::SelectionWindow() const {
  const auto selection = m_View->Selection();
  if (!selection) return std::nullopt;
  const TRecordClock& timeline = m_View->Timeline();
  const TTimeWindow window =
      WindowBetween(timeline.RecordedAt(selection->first), timeline.RecordedAt(selection->second));
  if (!(window.Length.value_or(0) > 0)) return std::nullopt;
  return window;
}

void TFrmPreview::SelectionMade() {
  UpdateSelectionText();
  if (OnSelectionWindow) OnSelectionWindow(SelectionWindow().value_or(TTimeWindow{}));
}

void TFrmPreview::ShowTimeWindow(const TTimeWindow& window) {
  const TRecordClock& timeline = m_View->Timeline();
  if (window.All()) {
    m_View->SetSelection(std::nullopt);
  } else {
    const double start = window.Start.value_or(0);
    const double end = window.Length ? start + *window.Length : timeline.RecordedLength();
    m_View->SetSelection(std::pair(timeline.ClockOf(start), timeline.ClockOf(end)));
  }
  UpdateSelectionText();
}

void TFrmPreview::UpdateSelectionText() {
  const TPreviewClock& clock = m_Recording.Clock;
  if (const auto selection = m_View->Selection()) {
    const std::optional<TTimeWindow> window = SelectionWindow();
    m_SelectionText->setText(
        QString("Selected %1 to %2 (%3)")
            .arg(QString::fromStdString(clock.TimeText(selection->first)),
                 QString::fromStdString(clock.TimeText(selection->second)),
                 QString::fromStdString(FormatTimeText(window ? *window->Length : 0))));
  } else if (const auto cursor = m_View->Cursor()) {
    m_SelectionText->setText("Cursor at " + QString::fromStdString(clock.TimeText(*cursor)));
  } else {
    m_SelectionText->clear();
  }
}

void TFrmPreview::ShowStatus(const QString& text, bool error) {
  m_Status->setText(text);
  QPalette palette = m_Status->palette();
  palette.setColor(QPalette::WindowText, error ? QColor(Qt::red) : palette.color(QPalette::Text));
  m_Status->setPalette(palette);
}

// ---- Events ------------------------------------------------------------------------------

void TFrmPreview::ExportEvents() {
  if (!OnExportEvents || !m_Loaded) return;
  // The events whose onset lies in the selection (on the recorded seconds it counts), or in
  // the whole recording.
  const TRecordClock& timeline = m_View->Timeline();
  const std::optional<TTimeWindow> selection = SelectionWindow();
  const double from = selection ? selection->Start.value_or(0) : 0;
  const double to = selection ? from + selection->Length.value_or(timeline.RecordedLength())
                              : timeline.RecordedLength();
  TChosenEvents chosen = EventsInStretch(m_Annotations.Annotations, timeline, from, to);
  TEDFAnnotationList events = m_Annotations;
  events.Annotations = std::move(chosen.Events);
  try {
    const QString done = OnExportEvents(events, selection.has_value());
    const std::string leftOut = AnnotationsOutsideText(chosen.Outside);
    if (!done.isEmpty())
      ShowStatus(leftOut.empty() ? done : done + "; " + QString::fromStdString(leftOut));
  } catch (const std::exception& e) {
    ShowStatus(QString::fromLocal8Bit(e.what()), true);
  }
}

// ---- Playback ----------------------------------------------------------------------------

void TFrmPreview::Play() {
  Stop();
  if (!m_Player->Available() || !OnConvertForPlayback) return;
  const TRecordClock& timeline = m_View->Timeline();
  std::optional<TTimeWindow> window = SelectionWindow();
  if (!window) {
    // From the cursor (or the start of the shown stretch) to the end of the shown stretch.
    const double viewEnd = m_View->ViewStart() + m_View->ViewLength();
    double from = m_View->ViewStart();
    if (const auto cursor = m_View->Cursor(); cursor && *cursor >= from && *cursor < viewEnd)
      from = *cursor;
    window = WindowBetween(timeline.RecordedAt(from), timeline.RecordedAt(viewEnd));
  }
  if (!(window->Length.value_or(0) > 0)) {
    ShowStatus("Nothing to play here", true);
    return;
  }
  std::optional<TWaveSound> sound;
  try {
    const QByteArray bytes = OnConvertForPlayback(*window);
    sound = ReadWave(TMemoryStream(bytes.toStdString()));
  } catch (const EWaveFormat&) {
    // Left empty below.
  } catch (const std::exception& e) {
    ShowStatus(QString::fromLocal8Bit(e.what()), true);
    return;
  }
  if (!sound || sound->Samples.empty()) {
    ShowStatus("The stretch gives no sound", true);
    return;
  }
  QAudioFormat format;
  format.setSampleRate(sound->SampleRate);
  format.setChannelCount(sound->Channels);
  format.setSampleFormat(QAudioFormat::Int16);
  // The samples as the sink takes them: 16 bits in the machine's byte order.
  const QByteArray pcm(reinterpret_cast<const char*>(sound->Samples.data()),
                       static_cast<qsizetype>(sound->Samples.size() * sizeof(int16_t)));
  m_SoundFrames = pcm.size() / format.bytesPerFrame();
  m_PlayRecordedStart = *window->Start;
  m_PlayRecordedLength = *window->Length;
  if (!m_Player->Play(pcm, format, m_Loop->isChecked())) return;
  m_Stop->setEnabled(true);
  ShowStatus(QString("Playing %1 at %2 Hz")
                 .arg(QString::fromStdString(FormatTimeText(m_PlayRecordedLength)))
                 .arg(sound->SampleRate));
}

void TFrmPreview::Stop() {
  m_Player->Stop();
  m_View->SetPlayCursor(std::nullopt);
  m_Stop->setEnabled(false);
}

bool TFrmPreview::Playing() const { return m_Player->Playing(); }

// The player finished (no failure) or failed; it has stopped.
void TFrmPreview::PlaybackStateChanged(const QString& failure) {
  Stop();
  if (failure.isEmpty())
    ShowStatus("Played");
  else
    ShowStatus(failure, true);
}

// The cursor follows the frame being heard.
void TFrmPreview::PlaybackTick(int64_t frame) {
  if (m_SoundFrames <= 0) return;
  const double share = static_cast<double>(frame) / static_cast<double>(m_SoundFrames);
  m_View->SetPlayCursor(
      m_View->Timeline().ClockOf(m_PlayRecordedStart + share * m_PlayRecordedLength));
}

// Playback needs an audio output; without one (a machine without sound, an output unplugged, a
// test run) Play says why it is off.
void TFrmPreview::PlaybackAvailabilityChanged(bool available) {
  m_Play->setEnabled(available);
  m_Loop->setEnabled(available);
  m_Play->setToolTip(available ? "Plays the selection, or from the cursor to the end of the shown "
                                 "stretch, as the conversion would write it"
                               : TPreviewPlayer::NoOutputText());
}

}  // namespace korvane
