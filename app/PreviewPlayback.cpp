// Playback of the preview: a sound (16-bit PCM in memory) played on the default audio output,
// once or round after round, with the position of what is heard.
#include "PreviewPlayback.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <utility>

namespace korvane {

// ---- The source ------------------------------------------------------------------------------

TSoundSource::TSoundSource(QByteArray sound, int frameBytes, bool loop, QObject* parent)
    : QIODevice(parent),
      m_Sound(std::move(sound)),
      m_FrameBytes(std::max(frameBytes, 1)),
      m_SoundFrames(m_Sound.size() / m_FrameBytes),
      m_Loop(loop) {
  m_Sound.truncate(m_SoundFrames * m_FrameBytes);
  // Unbuffered: the output takes what it asks for, no more, so that turning looping off ends the
  // sound after the round it hears.
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TSoundSource::bytesAvailable() const {
  // Never at its end: the output asks as much as it has room for, and its buffer is never cut
  // down to a short sound's size.
  return std::numeric_limits<int32_t>::max() + QIODevice::bytesAvailable();
}

qint64 TSoundSource::readData(char* data, qint64 maxSize) {
  maxSize -= maxSize % m_FrameBytes;
  const qint64 soundBytes = m_Sound.size();
  qint64 done = 0;
  while (done < maxSize) {
    const qint64 offset = m_Handed % std::max<qint64>(soundBytes, 1);
    if (m_EndFrame < 0 && soundBytes > 0) {
      const qint64 n = std::min(maxSize - done, soundBytes - offset);
      std::memcpy(data + done, m_Sound.constData() + offset, static_cast<std::size_t>(n));
      done += n;
      m_Handed += n;
      if (offset + n == soundBytes && !m_Loop) m_EndFrame = m_Handed / m_FrameBytes;
    } else {
      std::memset(data + done, 0, static_cast<std::size_t>(maxSize - done));
      m_Handed += maxSize - done;
      done = maxSize;
    }
  }
  return done;
}

// ---- The output side, on its thread ----------------------------------------------------------

TPlaybackWorker::TPlaybackWorker(QObject* parent) : QObject(parent) {}

TPlaybackWorker::~TPlaybackWorker() { Stop(); }

QString TPlaybackWorker::Start(qint64 generation, QByteArray pcm, const QAudioFormat& format,
                               const QAudioDevice& device, bool loop, bool& outputLost) {
  Stop();
  if (!m_Timer) {
    m_Timer = new QTimer(this);
    m_Timer->setInterval(30);
    connect(m_Timer, &QTimer::timeout, this, &TPlaybackWorker::Tick);
  }
  m_Generation = generation;
  m_SampleRate = format.sampleRate();
  const int frameBytes = format.bytesPerFrame();
  m_Source = std::make_unique<TSoundSource>(std::move(pcm), frameBytes, loop);
  m_Sink = std::make_unique<QAudioSink>(device, format);
  // A buffer of its own size: a short one keeps the end near, a long one rides out a busy moment.
  m_Sink->setBufferSize(static_cast<qsizetype>(std::lround(kOutputBufferSeconds * m_SampleRate)) *
                        frameBytes);
  // The sink is not changed from inside its own signal.
  connect(m_Sink.get(), &QAudioSink::stateChanged, this, &TPlaybackWorker::StateChanged,
          Qt::QueuedConnection);
  m_Sink->start(m_Source.get());
  if (m_Sink->error() != QAudio::NoError || m_Sink->state() == QAudio::StoppedState) {
    // A fatal error here: Qt has no connection to the sound server.
    outputLost = m_Sink->error() == QAudio::FatalError;
    Stop();
    return "The audio output could not be opened";
  }
  m_LastProcessed = -1;
  m_Still.start();
  m_Timer->start();
  return {};
}

void TPlaybackWorker::SetLoop(bool loop) {
  if (m_Source) m_Source->SetLoop(loop);
}

void TPlaybackWorker::Stop() {
  if (m_Timer) m_Timer->stop();
  if (m_Sink) {
    m_Sink->disconnect(this);
    m_Sink->stop();
    m_Sink.reset();
  }
  m_Source.reset();
}

void TPlaybackWorker::Fail(const QString& message, bool outputLost) {
  Stop();
  Q_EMIT Failed(m_Generation, message, outputLost);
}

void TPlaybackWorker::StateChanged() {
  if (!m_Sink) return;
  switch (m_Sink->error()) {
    case QAudio::OpenError: Fail("The audio output could not be opened"); return;
    case QAudio::IOError: Fail("The audio output stopped taking the sound"); return;
    case QAudio::FatalError:
      Fail("The audio output failed: its device or sound server went away", true);
      return;
    default: break;
  }
  if (m_Sink->state() == QAudio::StoppedState) Fail("The audio output stopped");
}

void TPlaybackWorker::Tick() {
  if (!m_Sink) return;
  const int64_t processed = m_Sink->processedUSecs() * m_SampleRate / 1000000;
  if (processed != m_LastProcessed) {
    m_LastProcessed = processed;
    m_Still.start();
  } else if (m_Still.elapsed() > kStallMilliseconds) {
    Fail("The audio output stopped playing");
    return;
  }
  const int64_t end = m_Source->EndFrame();
  const int64_t frames = m_Source->SoundFrames();
  Q_EMIT Position(m_Generation, end >= 0 && processed >= end ? frames : processed % frames);
  // The output may still hold what it took before the end: it is stopped once that is heard too.
  const int64_t held = std::max<int64_t>(m_Sink->bufferSize() / m_Source->FrameBytes(),
                                         std::llround(kOutputBufferSeconds * m_SampleRate));
  if (end >= 0 && processed >= end + held) {
    Stop();
    Q_EMIT Finished(m_Generation);
  }
}

// ---- The player --------------------------------------------------------------------------------

namespace {

// The one thread of all playback, running until the application ends. One for the program, not
// one per player: Qt's PulseAudio connection belongs to the thread that first opened an output,
// and tells its outputs of a lost sound server only while that thread runs.
QThread* PlaybackThread() {
  struct THolder : QObject {
    using QObject::QObject;
    ~THolder() override {
      Thread.quit();
      Thread.wait();
    }
    QThread Thread;
  };
  static QPointer<THolder> holder;
  if (!holder) {
    holder = new THolder(QCoreApplication::instance());
    holder->Thread.setObjectName("Playback");
    holder->Thread.start();
  }
  return &holder->Thread;
}

}  // namespace

TPreviewPlayer::TPreviewPlayer(QObject* parent)
    : QObject(parent),
      m_Devices(new QMediaDevices(this)),
      m_DevicePoll(new QTimer(this)),
      m_Worker(new TPlaybackWorker) {
  OutputsChanged();
  connect(m_Devices, &QMediaDevices::audioOutputsChanged, this, &TPreviewPlayer::OutputsChanged);
  m_DevicePoll->setInterval(1000);
  connect(m_DevicePoll, &QTimer::timeout, this, &TPreviewPlayer::OutputsChanged);
  m_DevicePoll->start();

  m_Worker->moveToThread(PlaybackThread());
  connect(m_Worker, &TPlaybackWorker::Position, this, [this](qint64 generation, qint64 frame) {
    if (generation != m_Generation || !m_Playing) return;
    m_HeardFrame = frame;
    Q_EMIT Position(frame);
  });
  connect(m_Worker, &TPlaybackWorker::Finished, this, [this](qint64 generation) {
    if (generation != m_Generation || !m_Playing) return;
    m_Playing = false;
    Q_EMIT Finished();
  });
  connect(m_Worker, &TPlaybackWorker::Failed, this,
          [this](qint64 generation, const QString& message, bool outputLost) {
            if (generation != m_Generation || !m_Playing) return;
            Fail(message, outputLost);
          });
}

TPreviewPlayer::~TPreviewPlayer() {
  Stop();
  m_Worker->deleteLater();
}

void TPreviewPlayer::OutputsChanged() {
  QList<QByteArray> ids;
  for (const QAudioDevice& device : QMediaDevices::audioOutputs()) ids.append(device.id());
  if (ids != m_OutputIds) m_OutputLost = false;
  m_OutputIds = std::move(ids);
  const bool available = !m_OutputIds.isEmpty() && !m_OutputLost;
  if (available == m_Available) return;
  m_Available = available;
  Q_EMIT AvailabilityChanged(available);
}

QString TPreviewPlayer::NoOutputText() {
  return "No audio output device was found: playback is not possible";
}

bool TPreviewPlayer::Play(QByteArray pcm, const QAudioFormat& format, bool loop) {
  Stop();
  const int frameBytes = format.bytesPerFrame();
  if (frameBytes <= 0 || format.sampleRate() <= 0 || pcm.size() < frameBytes) {
    Fail("The stretch gives no sound");
    return false;
  }
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    Fail(NoOutputText());
    return false;
  }
  const qint64 generation = ++m_Generation;
  QString failure;
  bool outputLost = false;
  QMetaObject::invokeMethod(
      m_Worker,
      [&] {
        failure = m_Worker->Start(generation, std::move(pcm), format, device, loop, outputLost);
      },
      Qt::BlockingQueuedConnection);
  if (!failure.isEmpty()) {
    Fail(failure, outputLost);
    return false;
  }
  m_Playing = true;
  m_HeardFrame = 0;
  return true;
}

void TPreviewPlayer::SetLoop(bool loop) {
  QMetaObject::invokeMethod(m_Worker, [worker = m_Worker, loop] { worker->SetLoop(loop); });
}

void TPreviewPlayer::Stop() {
  ++m_Generation;  // what the worker still tells of this sound is dropped
  m_HeardFrame = 0;
  if (!std::exchange(m_Playing, false)) return;
  QMetaObject::invokeMethod(
      m_Worker, [worker = m_Worker] { worker->Stop(); }, Qt::BlockingQueuedConnection);
}

void TPreviewPlayer::Fail(const QString& message, bool outputLost) {
  Stop();
  if (outputLost && !m_OutputLost) {
    m_OutputLost = true;
    OutputsChanged();
  }
  Q_EMIT Failed(message);
}

}  // namespace korvane
