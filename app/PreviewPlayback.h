// Playback of the preview: a sound (16-bit PCM in memory) played on the default audio output,
// once or round after round, with the position of what is heard.
#pragma once

#include <cstdint>
#include <memory>

#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QIODevice>
#include <QObject>
#include <QString>

class QAudioDevice;
class QAudioSink;
class QMediaDevices;
class QTimer;

namespace korvane {

// What the audio output pulls: the sound, round after round while looping, then silence until
// the player stops it. The output keeps playing through the end of the sound, so that the last
// frames leave its buffer before it is stopped and a new round follows the last one without a gap.
class TSoundSource : public QIODevice {
  Q_OBJECT
public:
  // `sound` holds whole frames of frameBytes bytes each. Open for reading at once.
  TSoundSource(QByteArray sound, int frameBytes, bool loop, QObject* parent = nullptr);

  // Looping is asked at the end of each round.
  void SetLoop(bool loop) { m_Loop = loop; }
  int FrameBytes() const { return m_FrameBytes; }
  int64_t SoundFrames() const { return m_SoundFrames; }
  // The frame of the stream after the last frame of the sound, once the source has handed over
  // the last round (-1 before).
  int64_t EndFrame() const { return m_EndFrame; }

  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override;

protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray m_Sound;
  int m_FrameBytes;
  int64_t m_SoundFrames;
  bool m_Loop;
  int64_t m_Handed = 0;     // bytes of the stream handed over
  int64_t m_EndFrame = -1;  // see EndFrame()
};

// The output side of the player. It lives on the playback thread: the output pulls the sound
// from its timers, which a busy window thread (a long redraw, a screenshot) would hold up until
// the output runs dry and a gap is heard.
class TPlaybackWorker : public QObject {
  Q_OBJECT
public:
  explicit TPlaybackWorker(QObject* parent = nullptr);
  ~TPlaybackWorker() override;

  // Starts playing `pcm` on `device` (stops what plays); an empty text, or why it cannot, with
  // `outputLost` set when there is no connection to the sound server.
  QString Start(qint64 generation, QByteArray pcm, const QAudioFormat& format,
                const QAudioDevice& device, bool loop, bool& outputLost);
  void SetLoop(bool loop);
  void Stop();

  // The sound time (seconds) the output may still hold after it was handed over: the worker
  // waits this long after the sound's end before it stops the output.
  static constexpr double kOutputBufferSeconds = 0.4;
  // An output whose processed time stands still this long while it plays has failed.
  static constexpr int kStallMilliseconds = 3000;

Q_SIGNALS:
  // Each carries the generation of the Start it belongs to.
  void Position(qint64 generation, qint64 frame);
  void Finished(qint64 generation);
  void Failed(qint64 generation, const QString& message, bool outputLost);

private:
  void StateChanged();
  void Tick();
  void Fail(const QString& message, bool outputLost = false);

  std::unique_ptr<QAudioSink> m_Sink;
  std::unique_ptr<TSoundSource> m_Source;
  QTimer* m_Timer = nullptr;
  qint64 m_Generation = 0;
  int m_SampleRate = 0;
  int64_t m_LastProcessed = -1;
  QElapsedTimer m_Still;  // since the processed time last moved
};

// Plays sounds on the default audio output and follows what is heard.
class TPreviewPlayer : public QObject {
  Q_OBJECT
public:
  explicit TPreviewPlayer(QObject* parent = nullptr);
  ~TPreviewPlayer() override;

  // An audio output is there to play on. Outputs that come and go while the program runs are
  // noticed: told by the device list, and looked at once a second (Qt 6.4 updates its list of
  // a PulseAudio server's sinks without telling). An output whose sound server went away stays
  // unavailable until the list changes: Qt 6.4 does not connect to a sound server again.
  bool Available() const { return m_Available; }
  bool Playing() const { return m_Playing; }
  // Why nothing can be played without an audio output.
  static QString NoOutputText();

  // Plays `pcm`, whole frames of `format` (16-bit samples); once, or round after round while
  // `loop`. Stops what plays. False, with Failed emitted, when the output cannot start.
  bool Play(QByteArray pcm, const QAudioFormat& format, bool loop);
  // Takes effect at the end of the round that is being handed over.
  void SetLoop(bool loop);
  // Silences the output at once.
  void Stop();

  // The frame of the sound being heard now (within the round), from the output's processed time.
  int64_t HeardFrame() const { return m_HeardFrame; }

Q_SIGNALS:
  void AvailabilityChanged(bool available);
  // The frame heard now; about thirty times a second while playing.
  void Position(int64_t frame);
  // The last frame of the sound has been heard (not while looping).
  void Finished();
  // Playing stopped because the output failed; the text says so for the status line.
  void Failed(const QString& message);

private:
  void OutputsChanged();
  void Fail(const QString& message, bool outputLost = false);

  QMediaDevices* m_Devices;
  QTimer* m_DevicePoll;
  QList<QByteArray> m_OutputIds;
  bool m_OutputLost = false;  // the output failed and the device list did not change since
  bool m_Available = false;
  TPlaybackWorker* m_Worker;  // on the playback thread
  bool m_Playing = false;
  qint64 m_Generation = 0;  // of the last Play or Stop: what the worker tells of others is old
  int64_t m_HeardFrame = 0;
};

}  // namespace korvane
