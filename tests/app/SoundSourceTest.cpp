// Tests of what the audio output pulls while the preview plays: the sound, round after round
// while looping, then silence; where the sound ends in the stream.
#include <QTest>

#include "PreviewPlayback.h"

using namespace korvane;

namespace {

// Reads the source in pieces of `piece` bytes until `total` bytes are read.
QByteArray Pull(TSoundSource& source, qint64 total, qint64 piece) {
  QByteArray stream;
  while (stream.size() < total) {
    QByteArray part(static_cast<qsizetype>(std::min(piece, total - stream.size())), '\x55');
    const qint64 n = source.read(part.data(), part.size());
    if (n <= 0) break;
    stream += part.left(static_cast<qsizetype>(n));
  }
  return stream;
}

}  // namespace

class TSoundSourceTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Once: the sound, then silence that never ends; the end is where the sound ends, whatever
  // the pieces the output asks for (stereo frames of four bytes).
  void onceThenSilence_data() {
    QTest::addColumn<qint64>("piece");
    QTest::newRow("a frame at a time") << qint64{4};
    QTest::newRow("pieces across the end") << qint64{28};
    QTest::newRow("all at once") << qint64{1 << 16};
  }
  void onceThenSilence() {
    QFETCH(qint64, piece);
    const QByteArray sound("ABCDEFGHIJKLMNOPQRSTUVWX", 24);  // 6 frames
    TSoundSource source(sound, 4, false);
    QVERIFY(source.isOpen());
    QVERIFY(!source.atEnd());
    QCOMPARE(source.EndFrame(), -1);
    const QByteArray stream = Pull(source, 200, piece);
    QCOMPARE(stream.size(), 200);
    QCOMPARE(stream.left(24), sound);
    QCOMPARE(stream.mid(24), QByteArray(176, '\0'));
    QCOMPARE(source.EndFrame(), 6);
    QCOMPARE(source.SoundFrames(), 6);
    QVERIFY(!source.atEnd());
  }

  // Looping: round after round with nothing between; looping turned off ends the stream after
  // the round being handed over.
  void roundsBackToBack() {
    const QByteArray sound("abcdefghij", 10);  // 5 mono frames
    TSoundSource source(sound, 2, true);
    QVERIFY(source.isOpen());
    QCOMPARE(Pull(source, 36, 6), sound + sound + sound + sound.left(6));
    QCOMPARE(source.EndFrame(), -1);
    source.SetLoop(false);
    QCOMPARE(Pull(source, 14, 6), sound.mid(6) + QByteArray(10, '\0'));
    QCOMPARE(source.EndFrame(), 20);
  }

  // A piece that is not whole frames is cut to whole frames; a sound's half frame is dropped.
  void wholeFramesOnly() {
    TSoundSource source(QByteArray("abcdefg", 7), 2, false);
    QVERIFY(source.isOpen());
    QCOMPARE(source.SoundFrames(), 3);
    char data[5];
    QCOMPARE(source.read(data, 5), 4);
    QCOMPARE(QByteArray(data, 4), QByteArray("abcd"));
    QCOMPARE(Pull(source, 4, 4), QByteArray("ef\0\0", 4));
    QCOMPARE(source.EndFrame(), 3);
  }
};

QTEST_MAIN(TSoundSourceTest)
#include "SoundSourceTest.moc"
