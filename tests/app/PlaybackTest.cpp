// Playback heard through a real sound server: the preview plays a stretch on a PulseAudio server
// of the test's own, whose sink runs on the system clock like a sound card and hands over all it
// plays; what it played must hold the sound Convert writes for the same stretch, every frame,
// whole and contiguous, and "Played" shows only once all of it was heard.
#include <QAudioDevice>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMediaDevices>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

#include "FormatSettings.h"
#include "Preview.h"
#include "PreviewPlayback.h"
#include "SoundServer.h"
#include "TestEdf.h"
#include "WaveReader.h"
#include "WindowTestSupport.h"

using namespace korvane;
using namespace korvane::apptest;
using korvane::testing::TSoundServer;
using korvane::testing::TTestEdfFile;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Where the sound lies in what was heard, for a failure message: the longest run of its frames,
// from the first, found contiguously.
QString HeardPart(const QByteArray& heard, const QByteArray& sound, int frameBytes) {
  qsizetype best = 0;
  for (qsizetype at = heard.indexOf(sound.left(frameBytes)); at >= 0;
       at = heard.indexOf(sound.left(frameBytes), at + 1)) {
    qsizetype n = 0;
    while (n < sound.size() && at + n < heard.size() && heard[at + n] == sound[n]) ++n;
    best = std::max(best, n);
  }
  return QString("of %1 frames the first %2 were heard in one piece (%3 frames heard in all)")
      .arg(sound.size() / frameBytes)
      .arg(best / frameBytes)
      .arg(heard.size() / frameBytes);
}

// A tone whose loudness swells and ebbs, with a little noise, so that no stretch of it repeats;
// within the digital range of TTestEdfFile's signals.
std::function<int16_t(int, int, int)> Tone(int samplesPerRecord) {
  return [samplesPerRecord](int r, int s, int j) {
    const double t = (static_cast<double>(r) * samplesPerRecord + j) / samplesPerRecord;
    const uint32_t noise =
        static_cast<uint32_t>(r * 7919 + s * 104729 + j * 31 + 17) * 2654435761u >> 24;
    const double swell = 0.55 + 0.45 * std::sin(2 * M_PI * t / 5 + s);
    return static_cast<int16_t>(std::lround(1500 * swell * std::sin(2 * M_PI * 7 * t)) +
                                static_cast<int>(noise % 101) - 50);
  };
}

}  // namespace

class TPlaybackTest : public QObject {
  Q_OBJECT

private:
  QTemporaryDir m_Dir;
  std::unique_ptr<TSoundServer> m_Server;
  int m_Sinks = 0;

  // A WAV file's sound as the sink plays it: 16-bit samples in the machine's byte order.
  struct TSound {
    int SampleRate = 0;
    int Channels = 0;
    QByteArray Data;
  };

  struct TPlayed {
    TSound Written;  // what Convert wrote
    QByteArray Heard;
    QString Status;
  };

  // Converts the recording with the preset, then plays the same stretch in the preview with
  // the sink at the sound's rate and channel count; waits for "Played" or, when looping, for two
  // rounds heard, then presses Stop.
  void Play(const QString& path, int preset, bool stereo, bool loop, TPlayed& played) {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(path);
    w.ClickPreset(preset);
    if (stereo) {
      w.Click("CBStereo");
      w.Type("EdtChannelNr2", "2");
    }
    const QString wav = m_Dir.filePath(QString("sound%1.wav").arg(m_Sinks));
    w.ChooseWav(wav);
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList({"Conversion complete"}));
    const TWaveSound wave = ReadWaveFile(wav.toStdString());
    const std::optional<TSound> written =
        TSound{wave.SampleRate, wave.Channels,
               QByteArray(reinterpret_cast<const char*>(wave.Samples.data()),
                          static_cast<qsizetype>(wave.Samples.size() * sizeof(int16_t)))};
    played.Written = *written;
    const int frameBytes = 2 * written->Channels;

    const std::string sink = "korvane_test" + std::to_string(++m_Sinks);
    const std::string problem = m_Server->SetSink(sink, written->SampleRate, written->Channels);
    QVERIFY2(problem.empty(), problem.c_str());
    TFrmPreview* preview = ShowPreview(w);
    QVERIFY(preview);
    auto* play = preview->findChild<QPushButton*>("BtnPlay");
    auto* status = preview->findChild<QLabel*>("LblPreviewStatus");
    QVERIFY(play && status);
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   return play->isEnabled() &&
                          QMediaDevices::defaultAudioOutput().id() == QByteArray(sink.c_str());
                 },
                 10000),
             "the sink of the sound server did not become the window's audio output");
    if (loop) w.Click("CBLoop");
    m_Server->Clear();

    const double seconds =
        static_cast<double>(written->Data.size() / frameBytes) / written->SampleRate;
    const int limit = static_cast<int>(seconds * 1000) * 2 + 10000;
    QTest::mouseClick(play, Qt::LeftButton);
    QVERIFY2(preview->Playing(), qPrintable(status->text()));
    // A look at the window while it plays (the developer's guide, docs/developer-guide.md).
    if (const QString shot = qEnvironmentVariable("KORVANE_PLAYBACK_SCREENSHOT");
        !shot.isEmpty() && seconds > 2) {
      QTest::qWait(1500);
      const QPixmap picture = QGuiApplication::platformName() == "offscreen"
                                  ? preview->grab()
                                  : preview->screen()->grabWindow(0);
      QVERIFY2(picture.save(shot, "PNG"), qPrintable(shot));
    }
    if (!loop) {
      QVERIFY2(QTest::qWaitFor([&] { return !preview->Playing(); }, limit), "playback did not end");
      played.Status = status->text();
      // The reader of the sink's pipe may be a moment behind.
      (void)QTest::qWaitFor(
          [&] { return QByteArray::fromStdString(m_Server->Heard()).contains(written->Data); },
          500);
    } else {
      const QByteArray twice = written->Data + written->Data;
      QVERIFY2(
          QTest::qWaitFor(
              [&] { return QByteArray::fromStdString(m_Server->Heard()).contains(twice); }, limit),
          qPrintable("two rounds were not heard back to back: " +
                     HeardPart(QByteArray::fromStdString(m_Server->Heard()), twice, frameBytes)));
      played.Status = status->text();
      QVERIFY2(preview->Playing(), qPrintable(status->text()));
      QTest::mouseClick(preview->findChild<QPushButton*>("BtnStop"), Qt::LeftButton);
      QVERIFY(!preview->Playing());
      // Stopped at once: after a moment, the sink plays silence.
      QTest::qWait(800);
      const std::string heard = m_Server->Heard();
      const std::size_t tail = static_cast<std::size_t>(written->SampleRate / 5 * frameBytes);
      QVERIFY(heard.size() > tail);
      QVERIFY2(heard.find_first_not_of('\0', heard.size() - tail) == std::string::npos,
               "the sound went on after Stop");
    }
    played.Heard = QByteArray::fromStdString(m_Server->Heard());
  }

  // A recording of signals with these samples per record, in records of one second, written
  // once.
  QString Recording(const std::vector<int>& layout, int records) {
    QString name = "tone";
    for (const int n : layout) name += QString("_%1").arg(n);
    const QString path = m_Dir.filePath(QString("%1x%2.edf").arg(name).arg(records));
    if (!QFile::exists(path)) {
      TTestEdfFile file(layout, records);
      file.Set(6, "");  // plain EDF
      file.Samples = Tone(file.Layout[0]);
      file.Write(path.toStdString());
    }
    return path;
  }
  // Four seconds at 44100 Hz with the preset "To 44100 Hz".
  QString FourSeconds() { return Recording({4410}, 40); }

private Q_SLOTS:
  void initTestCase() {
    m_Server = std::make_unique<TSoundServer>();
    QVERIFY2(m_Server->Error().empty(),
             qPrintable("The sound server for the playback tests could not start: " +
                        QString::fromStdString(m_Server->Error())));
    // Before the first use of the audio outputs: Qt connects to the sound server once.
    for (const auto& [name, value] : m_Server->ClientEnvironment())
      qputenv(name.c_str(), QByteArray::fromStdString(value));
  }

  void cleanupTestCase() { m_Server.reset(); }

  // Every frame, whole and in one piece, for a sound of seconds, sounds shorter than the
  // output's buffer down to one frame, and two channels.
  void everyFrameIsHeard_data() {
    QTest::addColumn<std::vector<int>>("layout");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("preset");
    QTest::addColumn<bool>("stereo");
    QTest::newRow("4 s mono at 44100 Hz") << std::vector<int>{4410} << 40 << 2 << false;
    QTest::newRow("125 frames") << std::vector<int>{125} << 1 << 2 << false;
    QTest::newRow("one frame") << std::vector<int>{1} << 1 << 2 << false;
    QTest::newRow("1 s stereo at 22050 Hz") << std::vector<int>{1470, 1470} << 15 << 3 << true;
  }

  void everyFrameIsHeard() {
    QFETCH(std::vector<int>, layout);
    QFETCH(int, records);
    QFETCH(int, preset);
    QFETCH(bool, stereo);
    TPlayed played;
    Play(Recording(layout, records), preset, stereo, false, played);
    if (QTest::currentTestFailed()) return;
    const int frameBytes = 2 * played.Written.Channels;
    const qsizetype frames = played.Written.Data.size() / frameBytes;
    QCOMPARE(frames, static_cast<qsizetype>(layout[0]) * records);
    QVERIFY2(played.Heard.contains(played.Written.Data),
             qPrintable(HeardPart(played.Heard, played.Written.Data, frameBytes)));
    QCOMPARE(played.Status, QString("Played"));
  }

  // Loop plays each round whole (0.73 s at 11025 Hz), the next right after it; Stop stops at once.
  void loopPlaysRoundsBackToBack() {
    TPlayed played;
    Play(Recording({1000}, 8), 4, false, true, played);
    if (QTest::currentTestFailed()) return;
    QVERIFY(played.Status.startsWith("Playing"));
  }

  // An output removed while the window is open turns Play off, with the reason in its tooltip;
  // one that appears turns it on.
  void outputsComingAndGoing() {
    const std::string problem = m_Server->SetSink("korvane_test_outputs", 44100, 1);
    QVERIFY2(problem.empty(), problem.c_str());
    TWindowUnderTest w;
    w.Open(FourSeconds());
    TFrmPreview* preview = ShowPreview(w);
    QVERIFY(preview);
    auto* play = preview->findChild<QPushButton*>("BtnPlay");
    QVERIFY(QTest::qWaitFor([&] { return play->isEnabled(); }, 5000));
    const QString playText = play->toolTip();
    QVERIFY(m_Server->RemoveSink().empty());
    QVERIFY2(QTest::qWaitFor([&] { return !play->isEnabled(); }, 5000), "Play stayed on");
    QCOMPARE(play->toolTip(), TPreviewPlayer::NoOutputText());
    QVERIFY(m_Server->SetSink("korvane_test_outputs2", 44100, 1).empty());
    QVERIFY2(QTest::qWaitFor([&] { return play->isEnabled(); }, 5000), "Play stayed off");
    QCOMPARE(play->toolTip(), playText);
  }

  // The sound server going away while a sound plays stops playback with a message in the status
  // line, and Play turns off (Qt 6.4 does not connect to a server again). Last: it ends the
  // server.
  void serverGoingAwayWhilePlaying() {
    TWindowUnderTest w;
    w.Open(FourSeconds());
    w.ClickPreset(2);
    QVERIFY(m_Server->SetSink("korvane_test_crash", 44100, 1).empty());
    TFrmPreview* preview = ShowPreview(w);
    QVERIFY(preview);
    auto* play = preview->findChild<QPushButton*>("BtnPlay");
    auto* status = preview->findChild<QLabel*>("LblPreviewStatus");
    QVERIFY(QTest::qWaitFor([&] { return play->isEnabled(); }, 5000));
    QTest::mouseClick(play, Qt::LeftButton);
    QVERIFY2(preview->Playing(), qPrintable(status->text()));
    QTest::qWait(300);
    m_Server->Kill();
    QVERIFY2(QTest::qWaitFor([&] { return !preview->Playing(); }, 5000), "playback hangs");
    QVERIFY2(status->text().contains("went away"), qPrintable(status->text()));
    QVERIFY(!play->isEnabled());
    preview->Play();  // nothing happens
    QVERIFY(!preview->Playing());
  }
};

QTEST_MAIN(TPlaybackTest)
#include "PlaybackTest.moc"
