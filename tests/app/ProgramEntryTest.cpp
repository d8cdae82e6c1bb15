// The built program's start: the switch "info" lists the units on standard error before the
// window runs.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

// Starts the program with the arguments and reads standard error until `lines` lines came
// (or the wait ran out), then ends the program.
QStringList FirstErrorLines(const QStringList& arguments, int lines) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.start(KORVANE_PATH, arguments);
  if (!program.waitForStarted()) return {};
  QByteArray error;
  QElapsedTimer clock;
  clock.start();
  while (error.count('\n') < lines && clock.elapsed() < 20000) {
    program.waitForReadyRead(200);
    error += program.readAllStandardError();
  }
  program.kill();
  program.waitForFinished();
  return QString::fromLocal8Bit(error).split('\n').mid(0, lines);
}

}  // namespace

class ProgramEntryTest : public QObject {
  Q_OBJECT

private slots:
  void infoListsTheUnits_data() {
    QTest::addColumn<QString>("infoSwitch");
    QTest::newRow("-info") << "-info";
    QTest::newRow("/info") << "/info";
    QTest::newRow("-INFO") << "-INFO";
  }

  void infoListsTheUnits() {
    QFETCH(QString, infoSwitch);
    const QStringList lines = FirstErrorLines({infoSwitch}, 10);
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines[0],
             "Unit information for program " + QFileInfo(KORVANE_PATH).absoluteFilePath());
    const QStringList units{"udRoot", "uMath", "uDateTime", "udStr",  "uTAL",
                            "udDisk", "uUCS",  "uEDF",      "uFilter"};
    for (int i = 0; i < units.size(); ++i)
      QVERIFY2(lines[i + 1].startsWith("UnitName: " + units[i] + " Version: "),
               qPrintable(lines[i + 1]));
  }
};

QTEST_GUILESS_MAIN(ProgramEntryTest)
#include "ProgramEntryTest.moc"
