// Tests of the window's "Convert every signal": the files, the one question, cancelling.
#include <functional>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "FormatSettings.h"
#include "WindowTestSupport.h"

using namespace korvane;
using namespace korvane::apptest;

namespace {

QWidget* ProgressWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "Form2" && widget->isVisible()) return widget;
  return nullptr;
}

// The files in `folder` with their bytes.
QMap<QString, QByteArray> Files(const QString& folder) {
  QMap<QString, QByteArray> files;
  for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
    files[name] = FileBytes(QDir(folder).filePath(name));
  return files;
}

}  // namespace

class ConvertEachTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_Dir;
  QString Path(const QString& name) const { return m_Dir.filePath(name); }

private Q_SLOTS:
  void initTestCase() {
    QApplication::setApplicationName("KORVANE");
    QVERIFY(m_Dir.isValid());
  }

  // A real recording with signals at two rates and two annotation signals, one of them signal
  // 1; the window's files are edf2wav --each's, byte for byte.
  void everySignalEqualsTheCommand() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    QVERIFY(QDir().mkpath(Path("window")) && QDir().mkpath(Path("command")));
    TWindowUnderTest w;
    w.Open(Fixture("edfreaderR_edfAnnonC.edf"));
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{});
    w.ClickPreset(2);  // 44100 Hz
    w.Type("EdtWAVFilename", "");
    w.Click("BtnConvertEach");
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"The WAV file has no name"});
    w.ChooseWav(Path("window/night.wav"));
    // Settings that do not fit a signal keep the button waiting, its tooltip naming the signal.
    w.Type("EdtWindowStart", "5");  // after the end of the 1.2 s recording
    QVERIFY(!w.Enabled("BtnConvertEach"));
    QVERIFY2(w.Get<QPushButton>("BtnConvertEach")->toolTip().startsWith("Signal 2: "),
             qPrintable(w.Get<QPushButton>("BtnConvertEach")->toolTip()));
    w.Type("EdtWindowStart", "");
    QVERIFY(w.Enabled("BtnConvertEach"));
    QCOMPARE(w.Get<QPushButton>("BtnConvertEach")->text(), QString("Convert every signal"));
    w.Click("BtnConvertEach");
    QCOMPARE(w.Dialogs().TakeMessages(),
             QStringList{"Conversion complete\n2 of 2 files written to " +
                         QDir::toNativeSeparators(Path("window"))});
    QVERIFY(w.Window().isEnabled());

    QProcess edf2wav;
    edf2wav.start(EDF2WAV_PATH, {"-q", "--each", "-p", "44100", "-o", Path("command/night.wav"),
                                 Fixture("edfreaderR_edfAnnonC.edf")});
    QVERIFY(edf2wav.waitForFinished(60000));
    QCOMPARE(edf2wav.exitCode(), 0);
    const QMap<QString, QByteArray> window = Files(Path("window"));
    QCOMPARE(window.keys(), (QStringList{"night_2_Channel_1.wav", "night_4_Channel_2.wav"}));
    QVERIFY(window == Files(Path("command")));

    // One question for all the files; No writes nothing.
    w.ClickPreset(0);
    w.Click("BtnConvertEach");
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"Overwrite existing files?"});
    QVERIFY(Files(Path("window")) == window);
    w.Dialogs().YesNoAnswers << true;
    w.Click("BtnConvertEach");
    QCOMPARE(w.Dialogs().TakeMessages().size(), 2);
    QVERIFY(Files(Path("window")) != window);
  }

  // Cancel ends every file being written as a cancelled Convert ends its file: each a valid
  // WAV file of what was converted until then.
  void cancelledRun() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    QVERIFY(QDir().mkpath(Path("cancel")));
    WriteRecording(Path("long.edf"), {{"A", 256}, {"B", 256}, {"C", 128}}, 3000);
    TWindowUnderTest w;
    w.Open(Path("long.edf"));
    w.ChooseWav(Path("cancel/long.wav"));
    QTimer::singleShot(0, [] {
      if (QWidget* progress = ProgressWindow())
        progress->findChild<QPushButton*>("Button1")->click();
    });
    w.Click("BtnConvertEach");
    const QStringList messages = w.Dialogs().TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Conversion Canceled\n0 of 3 files written to "),
             qPrintable(messages[0]));
    QVERIFY(w.Window().isEnabled());
    QVERIFY(!ProgressWindow());
    for (const QString& name : QDir(Path("cancel")).entryList(QDir::Files)) {
      const qsizetype samples = WavSampleCount(QDir(Path("cancel")).filePath(name));
      QVERIFY2(samples >= 0 && samples < 3000 * 256, qPrintable(name));
    }
  }
};

QTEST_MAIN(ConvertEachTest)
#include "ConvertEachTest.moc"
