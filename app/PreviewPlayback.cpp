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
#include <QTimer>

namespace korvane {

// ---- The source ------------------------------------------------------------------------------

TSoundSource::TSoundSource(QByteArray sound, int frameBytes, bool loop, QObject* parent)
    : QIODevice(parent),
      m_Sound(std::move(sound)),
      m_FrameBytes(std::max(frameBytes, 1)),
      m_SoundFrames(m_Sound.size() / m_FrameBytes),
      m_Loop(loop) {
  m_Sound.truncate(m_SoundFrames * m_FrameBytes);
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

// ---- The player ------------------------------------------------------------------------------

TPreviewPlayer::TPreviewPlayer(QObject* parent)
    : QObject(parent),
      m_Devices(new QMediaDevices(this)),
      m_DevicePoll(new QTimer(this)),
      m_Timer(new QTimer(this)) {
  OutputsChanged();
  connect(m_Devices, &QMediaDevices::audioOutputsChanged, this, &TPreviewPlayer::OutputsChanged);
  m_DevicePoll->setInterval(1000);
  connect(m_DevicePoll, &QTimer::timeout, this, &TPreviewPlayer::OutputsChanged);
  m_DevicePoll->start();
  m_Timer->setInterval(30);
  connect(m_Timer, &QTimer::timeout, this, &TPreviewPlayer::Tick);
}

TPreviewPlayer::~TPreviewPlayer() { Stop(); }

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

bool TPreviewPlayer::Play(QByteArray pcm, const QAudioFormat& format, bool loop) {
  Stop();
  const int frameBytes = format.bytesPerFrame();
  if (frameBytes <= 0 || format.sampleRate() <= 0 || pcm.size() < frameBytes) {
    Fail("The stretch gives no sound");
    return false;
  }
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    Fail("No audio output device was found: playback is not possible");
    return false;
  }
  m_SampleRate = format.sampleRate();
  m_Source = std::make_unique<TSoundSource>(std::move(pcm), frameBytes, loop);
  m_Source->open(QIODevice::ReadOnly);
  m_Sink = std::make_unique<QAudioSink>(device, format);
  // A buffer of its own size: a short one keeps the end near, a long one rides out a busy moment.
  m_Sink->setBufferSize(static_cast<qsizetype>(std::lround(kOutputBufferSeconds * m_SampleRate)) *
                        frameBytes);
  // The sink is not changed from inside its own signal.
  connect(m_Sink.get(), &QAudioSink::stateChanged, this, &TPreviewPlayer::StateChanged,
          Qt::QueuedConnection);
  m_Sink->start(m_Source.get());
  if (m_Sink->error() != QAudio::NoError || m_Sink->state() == QAudio::StoppedState) {
    // A fatal error here: Qt has no connection to the sound server.
    Fail("The audio output could not be opened", m_Sink->error() == QAudio::FatalError);
    return false;
  }
  m_HeardFrame = 0;
  m_LastProcessed = -1;
  m_Still.start();
  m_Timer->start();
  return true;
}

void TPreviewPlayer::SetLoop(bool loop) {
  if (m_Source) m_Source->SetLoop(loop);
}

void TPreviewPlayer::Stop() {
  m_Timer->stop();
  if (m_Sink) {
    m_Sink->disconnect(this);
    m_Sink->stop();
    m_Sink.reset();
  }
  m_Source.reset();
  m_HeardFrame = 0;
}

void TPreviewPlayer::Fail(const QString& message, bool outputLost) {
  Stop();
  if (outputLost && !m_OutputLost) {
    m_OutputLost = true;
    OutputsChanged();
  }
  Q_EMIT Failed(message);
}

int64_t TPreviewPlayer::ProcessedFrames() const {
  return m_Sink->processedUSecs() * m_SampleRate / 1000000;
}

void TPreviewPlayer::StateChanged() {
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

void TPreviewPlayer::Tick() {
  if (!m_Sink) return;
  const int64_t processed = ProcessedFrames();
  if (processed != m_LastProcessed) {
    m_LastProcessed = processed;
    m_Still.start();
  } else if (m_Still.elapsed() > kStallMilliseconds) {
    Fail("The audio output stopped playing");
    return;
  }
  const int64_t end = m_Source->EndFrame();
  const int64_t frames = m_Source->SoundFrames();
  m_HeardFrame = end >= 0 && processed >= end ? frames : processed % frames;
  Q_EMIT Position(m_HeardFrame);
  // The output may still hold what it took before the end: it is stopped once that is heard too.
  const int64_t held = std::max<int64_t>(m_Sink->bufferSize() / m_Source->FrameBytes(),
                                         std::llround(kOutputBufferSeconds * m_SampleRate));
  if (end >= 0 && processed >= end + held) {
    Stop();
    Q_EMIT Finished();
  }
}

}  // namespace korvane
