// Tests of the conversion run from the window: the WAV file, the progress window, cancelling.
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMimeData>
#include <QSet>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "FileStream.h"
#include "FormatSettings.h"
#include "Preview.h"
#include "TestAnnotated.h"
#include "TestSettings.h"
#include "WaveReader.h"
#include "WindowTestSupport.h"

using namespace korvane;
using namespace korvane::apptest;
using korvane::testing::CommaSettings;

namespace {

// The progress window while it is shown.
QWidget* ProgressWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "Form2" && widget->isVisible()) return widget;
  return nullptr;
}

bool AnyProgressWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "Form2") return true;
  return false;
}

// Runs `during` once, at the first moment the run lets window messages through.
void DuringTheRun(std::function<void()> during) { QTimer::singleShot(0, std::move(during)); }

// The runs a user starts, and what a user may try while one goes.
enum class TRun { Convert, Play, ExportEvents };
enum class TIntrusion { Browse, NameBox, Drop, Close, ChannelChange, PreviewControls };

// Edf2wav's output for `arguments` and the example recording, written into `folder`; empty
// when it failed.
QStringList Edf2Wav(const QStringList& arguments, const QDir& folder) {
  QProcess edf2wav;
  edf2wav.start(EDF2WAV_PATH, arguments + QStringList{"-q", "-f", "-o", folder.filePath("out.wav"),
                                                      ExampleRecording()});
  if (!edf2wav.waitForFinished(60000) || edf2wav.exitCode() != 0) return {};
  return folder.entryList(QDir::Files, QDir::Name);
}

// Tries, the ways a user can and a few more, to open `other`, close the window or change the
// channel while `preview` is open beside the window.
void Intrude(TIntrusion intrusion, TWindowUnderTest& w, TFrmPreview& preview,
             const QString& other) {
  switch (intrusion) {
    case TIntrusion::Browse: {
      w.Dialogs().FileAnswers = {other};
      auto* browse = w.Get<QPushButton>("BtnBrowseEDF");
      QTest::mouseClick(browse, Qt::LeftButton);
      Q_EMIT browse->clicked();  // as if the click had come through
      break;
    }
    case TIntrusion::NameBox: w.Get<QLineEdit>("EdtEDFFileName")->setText(other); break;
    case TIntrusion::Drop: {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(other)});
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&w.Window(), &enter);
      QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&w.Window(), &drop);
      break;
    }
    case TIntrusion::Close: {
      auto* cancel = w.Get<QPushButton>("BtnCancel");
      QTest::mouseClick(cancel, Qt::LeftButton);
      Q_EMIT cancel->clicked();
      w.Window().close();  // the title bar's close button
      break;
    }
    case TIntrusion::ChannelChange: {
      // A click into the channel box, typing where the keyboard focus is, the spinner's arrow.
      QTest::mouseClick(w.Get<QLineEdit>("EdtChannelNr1"), Qt::LeftButton);
      QWidget* focus = w.Window().focusWidget() ? w.Window().focusWidget() : &w.Window();
      QTest::keyClicks(focus, "3");
      QTest::keyClick(focus, Qt::Key_Up);
      QTest::mouseClick(w.Get<QWidget>("UpDown1")->findChildren<QToolButton*>().front(),
                        Qt::LeftButton);
      break;
    }
    case TIntrusion::PreviewControls:
      // Another run from the preview: a second export, the sound of a stretch.
      for (const char* name : {"BtnExportEvents", "BtnPlay"})
        QTest::mouseClick(preview.findChild<QPushButton*>(name), Qt::LeftButton);
      w.Dialogs().TextAnswers = {QStringList{"", "0", "2"}};
      preview.ExportEvents();
      try {
        preview.OnConvertForPlayback(TTimeWindow{.Start = 1, .Length = 1});
      } catch (const std::exception&) {
      }
      break;
  }
}

}  // namespace

class TConversionRunTest : public QObject {
  Q_OBJECT

private:
  QTemporaryDir m_Dir;

  QString Path(const char* name) const { return m_Dir.filePath(name); }

  // What edf2wav writes for the runs, made once: the WAV file of the default settings (what
  // Convert and Play make) and the clips of Export events with pad 0 and length 2.
  QMap<TRun, QMap<QString, QByteArray>> m_Expected;

private Q_SLOTS:
  void initTestCase() {
    QApplication::setApplicationName("KORVANE");
    QVERIFY(m_Dir.isValid());
    WriteRecording(Path("other.edf"), {{"Other", 128}});
    for (const TRun run : {TRun::Convert, TRun::ExportEvents}) {
      const QDir folder(Path(run == TRun::Convert ? "expected-wav" : "expected-clips"));
      QVERIFY(QDir().mkpath(folder.path()));
      const QStringList written = Edf2Wav(
          run == TRun::Convert ? QStringList{} : QStringList{"--clips", "--clip-length", "2"},
          folder);
      QVERIFY(!written.isEmpty());
      for (const QString& name : written) m_Expected[run][name] = FileBytes(folder.filePath(name));
    }
    m_Expected[TRun::Play] = m_Expected[TRun::Convert];
  }

  // Convert, Play and Export events each hold the open recording until they return: whatever
  // a user tries while one goes (opening another recording with Browse, its name or a drop,
  // closing the window, another channel, another run from the preview), tried each time the
  // run lets window messages through (for Export events in each event's run), finds both
  // windows disabled, and the handlers refuse what reaches them anyway. The run writes what
  // edf2wav writes, and the recording is still open. Play's run lets no window message
  // through, so the same tries come after it, while the sound would play: they act, playing
  // holds nothing.
  void nothingReachesTheRecordingDuringARun_data() {
    QTest::addColumn<TRun>("run");
    QTest::addColumn<TIntrusion>("intrusion");
    const std::pair<TRun, const char*> runs[] = {
        {TRun::Convert, "Convert"}, {TRun::Play, "Play"}, {TRun::ExportEvents, "Export events"}};
    const std::pair<TIntrusion, const char*> intrusions[] = {
        {TIntrusion::Browse, "Browse"},
        {TIntrusion::NameBox, "a name in the box"},
        {TIntrusion::Drop, "a drop"},
        {TIntrusion::Close, "Close"},
        {TIntrusion::ChannelChange, "another channel"},
        {TIntrusion::PreviewControls, "the preview's runs"}};
    for (const auto& [run, runName] : runs)
      for (const auto& [intrusion, intrusionName] : intrusions)
        QTest::addRow("%s, %s", runName, intrusionName) << run << intrusion;
  }

  void nothingReachesTheRecordingDuringARun() {
    QFETCH(TRun, run);
    QFETCH(TIntrusion, intrusion);
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    const QDir out(Path(QTest::currentDataTag()));
    QVERIFY(QDir(out.path()).removeRecursively() && QDir().mkpath(out.path()));
    const QString recording = ExampleRecording();
    const QString other = Path("other.edf");

    TWindowUnderTest w;
    w.Open(recording);
    w.ChooseWav(out.filePath("out.wav"));
    TFrmPreview* preview = ShowPreview(w);
    QVERIFY(preview);
    const QString patient = w.Text("EdtPatientID");
    QWidget* const previewFocus = preview->focusWidget();
    QVERIFY(previewFocus);
    const auto status = [&] { return preview->findChild<QLabel*>("LblPreviewStatus")->text(); };

    QSet<qsizetype> filesWhenTried;  // while the run went: the files it had begun
    bool triedAfter = false;
    bool windowsTookInput = false;
    QTimer trying;  // fires whenever window messages are handled
    QObject::connect(&trying, &QTimer::timeout, [&] {
      if (ProgressWindow()) {
        filesWhenTried << out.entryList(QDir::Files).size();
        windowsTookInput = windowsTookInput || w.Window().isEnabled() || preview->isEnabled();
      } else {
        triedAfter = true;
        trying.stop();
      }
      Intrude(intrusion, w, *preview, other);
    });
    trying.start(0);
    QMap<QString, QByteArray> written;
    switch (run) {
      case TRun::Convert:
        w.Click("BtnConvert");
        QVERIFY(!w.Dialogs().Messages.isEmpty());
        QCOMPARE(w.Dialogs().Messages.last().Text, QString("Conversion complete"));
        break;
      case TRun::Play:
        written["out.wav"] = preview->OnConvertForPlayback(TTimeWindow{});
        QVERIFY(!triedAfter);
        QTRY_VERIFY(triedAfter);
        break;
      case TRun::ExportEvents:
        w.Dialogs().TextAnswers = {QStringList{"", "0", "2"}};
        QTest::mouseClick(preview->findChild<QPushButton*>("BtnExportEvents"), Qt::LeftButton);
        QVERIFY2(status().startsWith("2 of 2 clips written"), qPrintable(status()));
        break;
    }
    trying.stop();
    if (run != TRun::Play)
      for (const QString& name : out.entryList(QDir::Files, QDir::Name))
        written[name] = FileBytes(out.filePath(name));
    QVERIFY(written == m_Expected[run]);
    // The windows take input again, the keyboard focus where it was.
    QVERIFY(w.Window().isEnabled() && preview->isEnabled());
    QCOMPARE(preview->focusWidget(), previewFocus);

    if (run == TRun::Play) {
      QVERIFY(filesWhenTried.isEmpty());
      // The recording is free once the sound is made.
      if (intrusion == TIntrusion::Browse || intrusion == TIntrusion::NameBox ||
          intrusion == TIntrusion::Drop)
        QCOMPARE(w.Text("EdtEDFFileName"), other);
      return;
    }
    QVERIFY(!triedAfter);
    // Tried during the run, during both events' runs of Export events.
    QCOMPARE(filesWhenTried.size(), run == TRun::ExportEvents ? 2 : 1);
    QVERIFY(!windowsTookInput);
    QCOMPARE(w.Text("EdtEDFFileName"), recording);
    QCOMPARE(w.Text("EdtPatientID"), patient);
    QCOMPARE(w.Text("EdtChannelNr1"), QString("1"));
    QCOMPARE(w.Text("EdtWAVFilename"), out.filePath("out.wav"));
    QVERIFY(w.Enabled("BtnConvert"));
    QVERIFY(w.Window().isVisible());
    QCOMPARE(w.Dialogs().FileDialogs.size(), 2);  // the recording's and the WAV file's
    QStringList questions;
    for (const TShownMessage& message : w.Dialogs().Messages)
      if (message.Caption == "Export events") questions << message.Text;
    QCOMPARE(questions.size(), run == TRun::ExportEvents ? 1 : 0);
    // The preview still shows the recording, and converts it again now.
    QVERIFY(preview->windowTitle().endsWith(QFileInfo(recording).fileName()));
    QVERIFY(preview->OnConvertForPlayback(TTimeWindow{}) == m_Expected[TRun::Play]["out.wav"]);
  }

  void wholeConversionEqualsTheCommands_data() {
    QTest::addColumn<QString>("channel1");
    QTest::addColumn<QString>("channel2");  // empty: mono
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("acceleration");  // "User defined..." only
    QTest::addColumn<QString>("cutoff");        // empty: filter off
    QTest::addColumn<QString>("start");         // the time window; empty: all of it
    QTest::addColumn<QString>("length");
    QTest::addColumn<QStringList>("command");
    QTest::newRow("mono, EEG default, default filter") << "3"
                                                       << "" << 0 << ""
                                                       << "0.01"
                                                       << ""
                                                       << "" << QStringList{"-c", "3"};
    QTest::newRow("stereo, EEG default, default filter") << "1"
                                                         << "2" << 0 << ""
                                                         << "0.01"
                                                         << ""
                                                         << "" << QStringList{"-c", "1", "-s", "2"};
    QTest::newRow("stereo, signal 4 before 2, to 44100 Hz, no filter")
        << "4"
        << "2" << 2 << ""
        << ""
        << ""
        << "" << QStringList{"-c", "4", "-s", "2", "-p", "44100", "--no-highpass"};
    // "User defined..." keeps the subsample factor 2 that "EEG default" raised.
    QTest::newRow("mono, user defined, cutoff 1.5")
        << "5"
        << "" << 5 << "0.75"
        << "1.5"
        << ""
        << "" << QStringList{"-c", "5", "-a", "0.75", "-k", "2", "--highpass", "1.5"};
    // A time window: the filter and the groups of k start at its first sample.
    QTest::newRow("mono, EEG default, default filter, a window")
        << "1"
        << "" << 0 << ""
        << "0.01"
        << "0:00:10.5"
        << "20" << QStringList{"-c", "1", "--start", "10.5", "--length", "0:00:20"};
    QTest::newRow("stereo, to 44100 Hz, no filter, from 30 s to the end")
        << "1"
        << "2" << 2 << ""
        << ""
        << "30"
        << "" << QStringList{"-c", "1", "-s", "2", "-p", "44100", "--no-highpass", "--start", "30"};
    QTest::newRow("mono, user defined, the first 7.25 s")
        << "2"
        << "" << 5 << "0.5"
        << "0.01"
        << ""
        << "7.25" << QStringList{"-c", "2", "-a", "0.5", "-k", "2", "--length", "7.25"};
    // Subsampling without aliasing: the box checked when the command has --resample.
    QTest::newRow("stereo, EEG default, subsampled without aliasing, a window")
        << "1"
        << "2" << 0 << ""
        << "0.01"
        << "12.3"
        << "20"
        << QStringList{"-c", "1", "-s", "2", "--resample", "--start", "12.3", "--length", "20"};
    QTest::newRow("mono, user defined k = 2, no filter, subsampled without aliasing")
        << "6"
        << "" << 5 << "1"
        << ""
        << ""
        << "" << QStringList{"-c", "6", "-a", "1", "-k", "2", "--no-highpass", "--resample"};
  }

  void wholeConversionEqualsTheCommands() {
    QFETCH(QString, channel1);
    QFETCH(QString, channel2);
    QFETCH(int, preset);
    QFETCH(QString, acceleration);
    QFETCH(QString, cutoff);
    QFETCH(QString, start);
    QFETCH(QString, length);
    QFETCH(QStringList, command);
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    const QString windowWav = Path("window.wav");
    const QString commandWav = Path("command.wav");
    QFile::remove(windowWav);

    TWindowUnderTest w;
    w.Open(ExampleRecording());
    w.Type("EdtChannelNr1", channel1);
    if (!channel2.isEmpty()) {
      w.Click("CBStereo");
      w.Type("EdtChannelNr2", channel2);
    }
    w.ClickPreset(preset);
    if (!acceleration.isEmpty()) w.Type("EdtFacc", acceleration);
    if (cutoff.isEmpty()) {
      w.Click("RBHPOff");
    } else if (cutoff != "0.01") {
      w.Click("CBDefaultFcutoff");
      w.Type("Edit14", cutoff);
    }
    w.Type("EdtWindowStart", start);
    w.Type("EdtWindowLength", length);
    if (command.contains("--resample")) {
      QVERIFY(w.Enabled("CBResample"));
      w.Click("CBResample");
    }
    w.ChooseWav(windowWav);
    QVERIFY(w.Enabled("BtnConvert"));
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"Conversion complete"});

    QProcess edf2wav;
    edf2wav.start(EDF2WAV_PATH,
                  command + QStringList{"-q", "-f", "-o", commandWav, ExampleRecording()});
    QVERIFY(edf2wav.waitForFinished(60000));
    QCOMPARE(edf2wav.exitCode(), 0);
    QVERIFY(WavSampleCount(commandWav) > 0);
    QVERIFY(FileBytes(windowWav) == FileBytes(commandWav));
  }

  // The annotations' boxes: the markers and the label track the command writes.
  void annotationsEqualTheCommand() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    const QString windowWav = Path("marked.wav");
    const QString commandWav = Path("marked-command.wav");
    QFile::remove(windowWav);
    QFile::remove(Path("marked.labels.txt"));

    TWindowUnderTest w;
    w.Open(ExampleRecording());
    w.Click("CBMarkers");
    w.Click("CBLabelTrack");
    w.ChooseWav(windowWav);
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"Conversion complete"});

    QProcess edf2wav;
    edf2wav.start(EDF2WAV_PATH, QStringList{"-q", "-f", "--markers", "--labels", "-o", commandWav,
                                            ExampleRecording()});
    QVERIFY(edf2wav.waitForFinished(60000));
    QCOMPARE(edf2wav.exitCode(), 0);
    QVERIFY(FileBytes(windowWav) == FileBytes(commandWav));
    QVERIFY(FileBytes(windowWav).size() > 44 + 2 * WavSampleCount(windowWav));  // the markers
    QVERIFY(!FileBytes(Path("marked.labels.txt")).isEmpty());
    QVERIFY(FileBytes(Path("marked.labels.txt")) == FileBytes(Path("marked-command.labels.txt")));
  }

  // 24-bit recordings open in the window and convert to the bytes edf2wav writes.
  void bdfRecordingConvertsAsTheCommand_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("channel1");
    QTest::addColumn<QString>("channel2");  // empty: mono
    QTest::addColumn<int>("preset");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QStringList>("command");
    QTest::newRow("BioSemi, large offsets, EEG default, filter")
        << "bdfjl_Newtest17-256.bdf"
        << "3"
        << "" << 0 << true << QStringList{"-c", "3"};
    QTest::newRow("BDF+D, stereo, 44100 Hz, filter")
        << "edfreaderR_bdfPlusD.bdf"
        << "1"
        << "6" << 2 << true << QStringList{"-c", "1", "-s", "6", "-p", "44100"};
    // The gaps' silence puts the sound on the recording's clock, its labels too.
    QTest::newRow("BDF+D, gaps as silence, labels")
        << "edfreaderR_bdfPlusD.bdf"
        << "2"
        << "" << 0 << true << QStringList{"-c", "2", "--gaps", "silence", "--labels"};
    QTest::newRow("BDF+C, 44100 Hz, no filter")
        << "pyedflib_test_generator.bdf"
        << "2"
        << "" << 2 << false << QStringList{"-c", "2", "-p", "44100", "--no-highpass"};
  }

  void bdfRecordingConvertsAsTheCommand() {
    QFETCH(QString, fixture);
    QFETCH(QString, channel1);
    QFETCH(QString, channel2);
    QFETCH(int, preset);
    QFETCH(bool, filter);
    QFETCH(QStringList, command);
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    const QString windowWav = Path("window.wav");
    const QString commandWav = Path("command.wav");
    QFile::remove(windowWav);

    TWindowUnderTest w;
    w.Open(Fixture(fixture.toStdString().c_str()));
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{});
    w.Type("EdtChannelNr1", channel1);
    if (!channel2.isEmpty()) {
      w.Click("CBStereo");
      w.Type("EdtChannelNr2", channel2);
    }
    w.ClickPreset(preset);
    if (!filter) w.Click("RBHPOff");
    // Gaps as silence is offered for a discontinuous recording only.
    QCOMPARE(w.Enabled("CBGapsSilence"), fixture.contains("PlusD"));
    if (command.contains("--gaps")) w.Click("CBGapsSilence");
    if (command.contains("--labels")) w.Click("CBLabelTrack");
    w.ChooseWav(windowWav);
    QVERIFY(w.Enabled("BtnConvert"));
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"Conversion complete"});

    QProcess edf2wav;
    edf2wav.start(EDF2WAV_PATH, command + QStringList{"-q", "-f", "-o", commandWav,
                                                      Fixture(fixture.toStdString().c_str())});
    QVERIFY(edf2wav.waitForFinished(60000));
    QCOMPARE(edf2wav.exitCode(), 0);
    QVERIFY(WavSampleCount(commandWav) > 0);
    QVERIFY(FileBytes(windowWav) == FileBytes(commandWav));
    if (command.contains("--labels"))
      QVERIFY(FileBytes(Path("window.labels.txt")) == FileBytes(Path("command.labels.txt")));
  }

  void levelRowGoesThroughTheRuleBookAndMatchesTheCommand_data() {
    QTest::addColumn<int>("mode");  // the Level box's row: as recorded, normalise, gain
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("command");
    QTest::newRow("normalise to -3 dBFS") << 1 << "-3" << QStringList{"--normalize", "-3"};
    QTest::newRow("gain of 40 dB, clipped") << 2 << "40" << QStringList{"--gain", "40"};
  }

  void levelRowGoesThroughTheRuleBookAndMatchesTheCommand() {
    QFETCH(int, mode);
    QFETCH(QString, number);
    QFETCH(QStringList, command);
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    const QString windowWav = Path("level-window.wav");
    const QString commandWav = Path("level-command.wav");
    QFile::remove(windowWav);

    TWindowUnderTest w;
    w.Open(ExampleRecording());
    w.ChooseWav(windowWav);
    QVERIFY(!w.Enabled("EdtLevel"));
    w.Get<QComboBox>("CBLevel")->setCurrentIndex(mode);
    QVERIFY(w.Enabled("EdtLevel"));
    QCOMPARE(w.Text("EdtLevel"), QString(mode == 1 ? "-1" : "0"));
    const auto tip = [&w] { return w.Get<QPushButton>("BtnConvert")->toolTip(); };
    // A number outside the level's range keeps Convert disabled, in its words.
    w.Type("EdtLevel", mode == 1 ? "3" : "61");
    QVERIFY(!w.Enabled("BtnConvert"));
    const QString outside = mode == 1 ? "The peak 3 dBFS to normalise to is outside -30 to 0 dBFS"
                                      : "The gain 61 dB is outside -40 to +60 dB";
    QCOMPARE(tip(), outside);
    QCOMPARE(w.Get<QLineEdit>("EdtLevel")->toolTip(), outside);
    w.Type("EdtLevel", "loud");
    QCOMPARE(tip(), QString("The level \"loud\" is not a number"));
    w.Type("EdtLevel", number);
    QVERIFY(w.Enabled("BtnConvert"));
    QCOMPARE(tip(), QString());
    w.Click("BtnConvert");
    const QStringList messages = w.Dialogs().TakeMessages();
    QCOMPARE(messages.size(), 1);

    QProcess edf2wav;
    edf2wav.start(EDF2WAV_PATH, command + QStringList{"-f", "-o", commandWav, ExampleRecording()});
    QVERIFY(edf2wav.waitForFinished(60000));
    QCOMPARE(edf2wav.exitCode(), 0);
    QVERIFY(FileBytes(windowWav) == FileBytes(commandWav));
    // The clipped samples: a second line below the closing message, as the command says them.
    const QStringList lines = QString::fromUtf8(edf2wav.readAllStandardOutput()).split('\n');
    QString clipped;
    for (const QString& line : lines)
      if (line.endsWith(" clipped") || line.contains(" clipped left"))
        clipped = line.section(": ", -1);
    QCOMPARE(messages.front(), clipped.isEmpty() ? QString("Conversion complete")
                                                 : "Conversion complete\n" + clipped);
    if (mode == 2) QVERIFY(!clipped.isEmpty());
  }

  void bandRowGoesThroughTheRuleBookAndMatchesTheCommand_data() {
    QTest::addColumn<int>("band");  // CBBand's row: none, low-pass, band-pass, notch
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("zeroPhase");
    QTest::addColumn<QStringList>("command");
    QTest::newRow("low-pass 30 Hz, order 6")
        << 1 << "" << "30" << "6" << false << QStringList{"--lowpass", "30", "--order", "6"};
    QTest::newRow("band-pass 1 to 30 Hz, zero-phase")
        << 2 << "1" << "30" << "4" << true
        << QStringList{"--bandpass", "1", "30", "--zero-phase"};
    QTest::newRow("notches at 50 and 100 Hz")
        << 3 << "50 100" << "" << "" << false << QStringList{"--notch", "50", "--notch", "100"};
  }

  void bandRowGoesThroughTheRuleBookAndMatchesTheCommand() {
    QFETCH(int, band);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(QString, order);
    QFETCH(bool, zeroPhase);
    QFETCH(QStringList, command);
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    const QString windowWav = Path("band-window.wav");
    const QString commandWav = Path("band-command.wav");
    QFile::remove(windowWav);

    TWindowUnderTest w;
    w.Open(ExampleRecording());
    w.ChooseWav(windowWav);
    QVERIFY(w.Enabled("CBBand"));
    for (const char* box : {"EdtBandLow", "EdtBandHigh", "EdtBandOrder", "CBZeroPhase"})
      QVERIFY(!w.Enabled(box));
    w.Get<QComboBox>("CBBand")->setCurrentIndex(band);
    QCOMPARE(w.Enabled("EdtBandLow"), band != 1);
    QCOMPARE(w.Enabled("EdtBandHigh"), band != 3);
    QCOMPARE(w.Enabled("EdtBandOrder"), band != 3);
    QVERIFY(w.Enabled("CBZeroPhase"));
    const auto tip = [&w] { return w.Get<QPushButton>("BtnConvert")->toolTip(); };
    // A frequency at half the sampling frequency keeps Convert disabled, in its words.
    w.Type(band == 1 ? "EdtBandHigh" : "EdtBandLow", band == 2 ? "10 x" : "128");
    QVERIFY(!w.Enabled("BtnConvert"));
    QVERIFY(!tip().isEmpty());
    QVERIFY(tip().startsWith("The band's frequency"));
    const char* red = band == 1 ? "EdtBandHigh" : "EdtBandLow";
    QCOMPARE(w.Get<QLineEdit>(red)->toolTip(), tip());
    if (band != 3) {
      w.Type("EdtBandOrder", "9");
      QVERIFY(tip().contains("The filter order 9 is not a whole number from 1 to 8"));
      w.Type("EdtBandOrder", order);
    }
    if (band != 1) w.Type("EdtBandLow", low);
    if (band != 3) w.Type("EdtBandHigh", high);
    w.Get<QCheckBox>("CBZeroPhase")->setChecked(zeroPhase);
    QVERIFY(w.Enabled("BtnConvert"));
    QCOMPARE(tip(), QString());
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"Conversion complete"});

    QProcess edf2wav;
    edf2wav.start(EDF2WAV_PATH,
                  command + QStringList{"-q", "-f", "-o", commandWav, ExampleRecording()});
    QVERIFY(edf2wav.waitForFinished(60000));
    QCOMPARE(edf2wav.exitCode(), 0);
    QVERIFY(FileBytes(windowWav) == FileBytes(commandWav));
  }

  // The reference boxes: a derived channel makes the bytes edf2wav's --ref and --ref2 make; a
  // reference that does not fit keeps Convert disabled and is marked in the boxes.
  void referenceBoxesMatchTheCommand_data() {
    QTest::addColumn<QString>("channel2");  // empty: mono
    QTest::addColumn<QString>("reference1");
    QTest::addColumn<QString>("reference2");
    QTest::addColumn<QStringList>("command");
    QTest::newRow("signal 1 less signal 2") << ""
                                            << "2"
                                            << "" << QStringList{"--ref", "2"};
    QTest::newRow("signal 1 less the average, no filter")
        << ""
        << "average"
        << "" << QStringList{"--ref", "average", "--no-highpass"};
    QTest::newRow("stereo: 1 less 3, 2 less the average")
        << "2"
        << "3"
        << "Average" << QStringList{"-s", "2", "--ref", "3", "--ref2", "average"};
    QTest::newRow("stereo: only the second derived")
        << "2"
        << ""
        << "1" << QStringList{"-s", "2", "--ref2", "1"};
  }

  void referenceBoxesMatchTheCommand() {
    QFETCH(QString, channel2);
    QFETCH(QString, reference1);
    QFETCH(QString, reference2);
    QFETCH(QStringList, command);
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    const QString windowWav = Path("reference-window.wav");
    const QString commandWav = Path("reference-command.wav");
    QFile::remove(windowWav);

    TWindowUnderTest w;
    w.Open(ExampleRecording());
    w.ChooseWav(windowWav);
    QVERIFY(w.Enabled("EdtChannelRef1"));
    if (!channel2.isEmpty()) {
      w.Click("CBStereo");
      QVERIFY(w.Shown("EdtChannelRef2"));
      w.Type("EdtChannelNr2", channel2);
    }
    if (command.contains("--no-highpass")) w.Click("RBHPOff");
    const auto tip = [&w] { return w.Get<QPushButton>("BtnConvert")->toolTip(); };
    // A reference that is no signal, or one outside the recording, waits to be mended.
    const char* box = reference1.isEmpty() ? "EdtChannelRef2" : "EdtChannelRef1";
    w.Type(box, "T5");
    QVERIFY(!w.Enabled("BtnConvert"));
    QVERIFY(tip().startsWith("The reference \"T5\""));
    QCOMPARE(w.Get<QLineEdit>(box)->toolTip(), tip());
    w.Type(box, "99");
    QVERIFY(!w.Enabled("BtnConvert"));
    QVERIFY(tip().startsWith("The reference 99 is outside the signals"));
    w.Type("EdtChannelRef1", reference1);
    if (!channel2.isEmpty()) w.Type("EdtChannelRef2", reference2);
    QVERIFY(w.Enabled("BtnConvert"));
    QCOMPARE(tip(), QString());
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"Conversion complete"});

    QProcess edf2wav;
    edf2wav.start(EDF2WAV_PATH,
                  command + QStringList{"-q", "-f", "-o", commandWav, ExampleRecording()});
    QVERIFY(edf2wav.waitForFinished(60000));
    QCOMPARE(edf2wav.exitCode(), 0);
    QVERIFY(WavSampleCount(commandWav) > 0);
    QVERIFY(FileBytes(windowWav) == FileBytes(commandWav));
  }

  void runShowsProgressAndDisablesTheWindow() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(ExampleRecording());
    w.ChooseWav(Path("progress.wav"));
    QFile::remove(Path("progress.wav"));

    bool seen = false;
    bool mainEnabled = true;
    bool modal = true;
    QString caption;
    int maximum = 0;
    QList<int> positions;
    DuringTheRun([&] {
      QWidget* progress = ProgressWindow();
      if (!progress) return;
      seen = true;
      mainEnabled = w.Window().isEnabled();
      modal = QApplication::activeModalWidget() != nullptr;
      caption = progress->windowTitle();
      auto* bar = progress->findChild<QProgressBar*>("ProgressBar1");
      maximum = bar->maximum();
      QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { positions << value; });
    });
    w.Click("BtnConvert");

    QVERIFY(seen);
    QVERIFY(!mainEnabled);
    QVERIFY(!modal);
    QCOMPARE(caption, QString("Converting..."));
    QCOMPARE(maximum, 200);
    QCOMPARE(positions.size(), 60);  // one step per data record
    QCOMPARE(positions.first(), 3);  // Round(200 x 1 / 60)
    QCOMPARE(positions.last(), 200);
    QVERIFY(std::is_sorted(positions.begin(), positions.end()));
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"Conversion complete"});
    QCOMPARE(w.Dialogs().Messages.size(), 0);
    QVERIFY(w.Window().isEnabled());
    QVERIFY(!AnyProgressWindow());

    // A recording of one data record moves the bar from 0 to 200 at once.
    positions.clear();
    w.Open(Fixture("bids_emg_bipolar_1sig.edf"));
    w.ChooseWav(Path("one-record.wav"));
    QFile::remove(Path("one-record.wav"));
    DuringTheRun([&] {
      if (QWidget* progress = ProgressWindow())
        QObject::connect(progress->findChild<QProgressBar*>("ProgressBar1"),
                         &QProgressBar::valueChanged, [&](int value) { positions << value; });
    });
    w.Click("BtnConvert");
    QCOMPARE(positions, QList<int>{200});
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"Conversion complete"});
  }

  void cancelledRun() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(ExampleRecording());
    w.Click("RBHPOff");
    w.ClickPreset(1);  // subsample factor 1: a block per data record
    w.ChooseWav(Path("cancelled.wav"));
    QFile::remove(Path("cancelled.wav"));
    DuringTheRun([] {
      if (QWidget* progress = ProgressWindow()) {
        auto* cancel = progress->findChild<QPushButton*>("Button1");
        QCOMPARE(cancel->text(), QString("CANCEL"));
        cancel->click();
        cancel->click();  // twice is as once
      }
    });
    w.Click("BtnConvert");

    QCOMPARE(w.Dialogs().Messages.size(), 1);
    QCOMPARE(w.Dialogs().Messages[0].Text, QString("Conversion Canceled"));
    QCOMPARE(w.Dialogs().Messages[0].Caption, QString("KORVANE"));
    QCOMPARE(w.Dialogs().Messages[0].Icon, TMessageIcon::None);
    QVERIFY(w.Window().isEnabled());
    QVERIFY(!AnyProgressWindow());
    w.Dialogs().Messages.clear();
    // The click is noticed at the end of the first data record: one block of 256 samples.
    QCOMPARE(WavSampleCount(Path("cancelled.wav")), 256);
    // The window converts again afterwards.
    w.Dialogs().YesNoAnswers << true;
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().TakeMessages(),
             (QStringList{"Overwrite existing file?", "Conversion complete"}));
    QCOMPARE(WavSampleCount(Path("cancelled.wav")), 256 * 60);
  }

  void closingTheProgressWindowOnlyHidesIt() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(ExampleRecording());
    w.ChooseWav(Path("closed.wav"));
    QFile::remove(Path("closed.wav"));
    bool stillDisabled = false;
    DuringTheRun([&] {
      if (QWidget* progress = ProgressWindow()) {
        progress->close();
        w.Window().close();  // refused while the run goes on
        // What the closing posted is handled before the run goes on.
        QCoreApplication::processEvents();
        stillDisabled = !w.Window().isEnabled() && ProgressWindow() == nullptr;
      }
    });
    w.Click("BtnConvert");
    QVERIFY(stillDisabled);
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"Conversion complete"});
    QVERIFY(w.Window().isVisible());
    QCOMPARE(WavSampleCount(Path("closed.wav")), 128 * 60);
  }

  // Export events... of the preview writes the clips edf2wav --clips writes for the same
  // settings, asks once before overwriting them, and takes only the selection's events.
  void exportedEventsEqualTheCommandsClips() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    QDir windowDir(Path("events-window"));
    QDir commandDir(Path("events-command"));
    QVERIFY(QDir().mkpath(windowDir.path()) && QDir().mkpath(commandDir.path()));

    TWindowUnderTest w;
    w.Open(ExampleRecording());
    w.Click("CBMarkers");
    w.ChooseWav(windowDir.filePath("ev.wav"));
    TFrmPreview* preview = ShowPreview(w);
    QVERIFY(preview);
    const auto exportButton = [&] {
      QPushButton* button = preview->findChild<QPushButton*>("BtnExportEvents");
      QVERIFY(button);
      QTest::mouseClick(button, Qt::LeftButton);
    };
    const auto status = [&] { return preview->findChild<QLabel*>("LblPreviewStatus")->text(); };
    w.Dialogs().TextAnswers = {QStringList{"", "1.5", "4"}};
    exportButton();
    QVERIFY2(status().startsWith("2 of 2 clips written to"), qPrintable(status()));
    QVERIFY(w.Dialogs().TextAnswers.isEmpty());

    QProcess edf2wav;
    edf2wav.start(EDF2WAV_PATH,
                  QStringList{"-q", "--clips", "--pad", "1.5", "--clip-length", "4", "--markers",
                              "-o", commandDir.filePath("ev.wav"), ExampleRecording()});
    QVERIFY(edf2wav.waitForFinished(60000));
    QCOMPARE(edf2wav.exitCode(), 0);
    const QStringList written = windowDir.entryList(QDir::Files, QDir::Name);
    QCOMPARE(written, commandDir.entryList(QDir::Files, QDir::Name));
    QVERIFY(written.size() > 1);
    for (const QString& name : written)
      QVERIFY2(FileBytes(windowDir.filePath(name)) == FileBytes(commandDir.filePath(name)),
               qPrintable(name));

    // Again: one question for all the files; No leaves them alone.
    w.Dialogs().TakeMessages();
    QFile::remove(windowDir.filePath(written.front()));
    w.Dialogs().TextAnswers = {QStringList{"", "0", "10"}};
    w.Dialogs().YesNoAnswers = {false};
    exportButton();
    QCOMPARE(w.Dialogs().TakeMessages().count("Overwrite existing files?"), 1);
    QCOMPARE(windowDir.entryList(QDir::Files).size(), written.size() - 1);

    // With a selection only its events, and no text to match is asked.
    const TEDFAnnotation& first = preview->Annotations().Annotations.front();
    preview->ShowTimeWindow({.Start = first.Onset, .Length = 0.001});
    w.Dialogs().TextAnswers = {QStringList{"0", "2"}};
    w.Dialogs().YesNoAnswers = {true};
    exportButton();
    QVERIFY2(status().startsWith("1 of 1 clips written to"), qPrintable(status()));
    QCOMPARE(windowDir.entryList(QDir::Files).size(), written.size());
  }

  // A derived channel is what Play plays and Export events writes: the bytes of edf2wav with
  // --ref.
  void derivedChannelPlaysAndExportsAsTheCommand() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    QDir windowDir(Path("derived-window"));
    QDir commandDir(Path("derived-command"));
    QVERIFY(QDir().mkpath(windowDir.path()) && QDir().mkpath(commandDir.path()));
    const auto command = [](const QStringList& arguments) {
      QProcess edf2wav;
      edf2wav.start(EDF2WAV_PATH,
                    arguments + QStringList{"-q", "-f", "--ref", "2", ExampleRecording()});
      return edf2wav.waitForFinished(60000) && edf2wav.exitCode() == 0;
    };

    TWindowUnderTest w;
    w.Open(ExampleRecording());
    w.Type("EdtChannelRef1", "2");
    w.ChooseWav(windowDir.filePath("ev.wav"));
    TFrmPreview* preview = ShowPreview(w);
    QVERIFY(preview);
    QVERIFY(command({"-o", commandDir.filePath("all.wav")}));
    QVERIFY(preview->OnConvertForPlayback(TTimeWindow{}) ==
            FileBytes(commandDir.filePath("all.wav")));
    QFile::remove(commandDir.filePath("all.wav"));

    w.Dialogs().TextAnswers = {QStringList{"", "1", "3"}};
    QTest::mouseClick(preview->findChild<QPushButton*>("BtnExportEvents"), Qt::LeftButton);
    QVERIFY(command(
        {"--clips", "--pad", "1", "--clip-length", "3", "-o", commandDir.filePath("ev.wav")}));
    const QStringList written = windowDir.entryList(QDir::Files, QDir::Name);
    QCOMPARE(written, commandDir.entryList(QDir::Files, QDir::Name));
    QVERIFY(written.size() > 1);
    for (const QString& name : written)
      QVERIFY2(FileBytes(windowDir.filePath(name)) == FileBytes(commandDir.filePath(name)),
               qPrintable(name));
  }

  // Annotations outside the recording make no marker and no clip, and the closing message or
  // the preview's status says how many once; the end of the recording, and of a selection, is
  // a place like any other.
  void annotationsAtTheEdges() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    testing::AnnotatedRecording rec;
    rec.SamplesPerRecord = 100;
    rec.RecordStarts = {1, 2, 3};  // records of 1 s from 1 s to 4 s
    rec.Annotations = {{{0.5, std::nullopt, "before"}},
                       {{2.5, std::nullopt, "inside"}, {4, std::nullopt, "at the end"}},
                       {{4.5, std::nullopt, "after"}}};
    const QString edf = QString::fromStdString(
        testing::WriteAnnotatedRecording(Path("edges.edf").toStdString(), rec));
    QDir dir(Path("edges"));
    QVERIFY(dir.mkpath("."));
    TWindowUnderTest w;
    w.Open(edf);
    w.Click("RBHPOff");
    w.Click("CBMarkers");
    w.ChooseWav(dir.filePath("edges.wav"));
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().TakeMessages(),
             QStringList{"Conversion complete\n2 annotations outside the recording left out"});
    const TWaveSound sound = ReadWaveFile(dir.filePath("edges.wav").toStdString());
    QCOMPARE(sound.Markers.size(), 2u);
    QCOMPARE(sound.Markers.back().Label, std::string("at the end"));
    QCOMPARE(int64_t{sound.Markers.back().Frame}, sound.Frames());

    TFrmPreview* preview = ShowPreview(w);
    QVERIFY(preview);
    const auto exportEvents = [&] {
      QTest::mouseClick(preview->findChild<QPushButton*>("BtnExportEvents"), Qt::LeftButton);
      return preview->findChild<QLabel*>("LblPreviewStatus")->text();
    };
    w.Dialogs().TextAnswers = {QStringList{"", "0.5", "1"}};
    QCOMPARE(exportEvents(), "2 of 2 clips written to " + QDir::toNativeSeparators(dir.path()) +
                                 "; 2 annotations outside the recording left out");
    // Recorded 0.5 s to 1.5 s: "inside" lies on the selection's end.
    preview->ShowTimeWindow({.Start = 0.5, .Length = 1.0});
    w.Dialogs().TextAnswers = {QStringList{"0", "1"}};
    w.Dialogs().YesNoAnswers = {true};
    const QString selected = exportEvents();
    QVERIFY2(selected.startsWith("1 of 1 clips written to"), qPrintable(selected));
    QCOMPARE(w.Dialogs().TakeMessages().count("Overwrite existing files?"), 1);
  }

  void overwriteAnsweredNo() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(ExampleRecording());
    const QString wav = Path("existing.wav");
    {
      QFile file(wav);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write("keep me");
    }
    // The name in the box gets the extension ".wav" before the question.
    w.ChooseWav(Path("existing.tmp"));
    w.Dialogs().YesNoAnswers << false;
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().Messages.size(), 1);
    QCOMPARE(w.Dialogs().Messages[0].Caption, QString("Confirm"));
    QCOMPARE(w.Dialogs().Messages[0].Text, QString("Overwrite existing file?"));
    QCOMPARE(w.Dialogs().Messages[0].Icon, TMessageIcon::Question);
    QCOMPARE(FileBytes(wav), QByteArray("keep me"));
    QVERIFY(w.Window().isEnabled());
  }

  void readOnlyRecordingConverts() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    const QString recording = Path("readonly.edf");
    QFile::remove(recording);
    QVERIFY(QFile::copy(ExampleRecording(), recording));
    QVERIFY(
        QFile::setPermissions(recording, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = FileBytes(recording);
    {
      // Another program reads the recording and lets nobody write it.
      TFileStream reader(QFile::encodeName(recording).toStdString(),
                         TFileMode::fmOpenReadShareDenyWrite);
      TWindowUnderTest w;
      w.Open(recording);
      QVERIFY(w.Dialogs().Messages.isEmpty());
      QVERIFY(w.Enabled("BtnConvert"));
      w.Click("BtnConvert");
      QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"Conversion complete"});
    }
    QCOMPARE(WavSampleCount(Path("readonly.wav")), 128 * 60);
    QVERIFY(FileBytes(recording) == before);
    QFile::setPermissions(recording, QFile::ReadOwner | QFile::WriteOwner);
  }

  void failedRunLeavesTheWindowSound() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(ExampleRecording());
    // A cutoff above half the sampling frequency: the question whether to overwrite comes
    // first, then the filter refuses it, and the file there stays as it is.
    w.Click("CBDefaultFcutoff");
    w.Type("Edit14", "500");
    w.ChooseWav(Path("refused.wav"));
    {
      QFile file(Path("refused.wav"));
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write("keep me");
    }
    QVERIFY(w.Enabled("BtnConvert"));
    w.Dialogs().YesNoAnswers << true;
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().Messages.size(), 2);
    QCOMPARE(w.Dialogs().Messages[0].Text, QString("Overwrite existing file?"));
    QCOMPARE(w.Dialogs().Messages[1].Icon, TMessageIcon::Error);
    QCOMPARE(w.Dialogs().Messages[1].Text, QString("THPFilter: Filter setting 3 out of range"));
    QCOMPARE(FileBytes(Path("refused.wav")), QByteArray("keep me"));
    // Answered No, nothing else is said.
    w.Dialogs().Messages.clear();
    w.Dialogs().YesNoAnswers << false;
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList{"Overwrite existing file?"});
    QCOMPARE(FileBytes(Path("refused.wav")), QByteArray("keep me"));
    QFile::remove(Path("refused.wav"));
    QVERIFY(w.Window().isEnabled());
    QVERIFY(!AnyProgressWindow());
    w.Dialogs().Messages.clear();

    // A WAV file that cannot be made: the run's message, then the error.
    w.Click("CBDefaultFcutoff");
    w.ChooseWav(Path("no such folder/out.wav"));
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().Messages.size(), 2);
    QCOMPARE(w.Dialogs().Messages[0].Text, QString("File is not Valid"));
    QCOMPARE(w.Dialogs().Messages[1].Icon, TMessageIcon::Error);
    QVERIFY2(w.Dialogs().Messages[1].Text.contains("out.wav"),
             qPrintable(w.Dialogs().Messages[1].Text));
    QVERIFY(w.Window().isEnabled());
    QVERIFY(!AnyProgressWindow());
    QVERIFY(w.Enabled("BtnConvert"));
  }

  // Under a comma, the cutoff box's number test passes "1e5" and "1E-5", so Convert can be
  // clicked; the run reads the cutoff in the locale's notation or with a full stop and cannot
  // read them, which it reports when clicked, writing nothing.
  void cutoffInExponentFormUnderAComma() {
    ScopedFormatSettings comma(CommaSettings());
    TWindowUnderTest w;
    w.Open(ExampleRecording());
    w.Click("CBDefaultFcutoff");
    w.ChooseWav(Path("exponent.wav"));
    QFile::remove(Path("exponent.wav"));
    for (const char* cutoff : {"1e5", "1E-5"}) {
      w.Type("Edit14", cutoff);
      QVERIFY2(w.Enabled("BtnConvert"), cutoff);
      w.Click("BtnConvert");
      QCOMPARE(w.Dialogs().Messages.size(), 1);
      QCOMPARE(w.Dialogs().Messages[0].Icon, TMessageIcon::Error);
      QCOMPARE(w.Dialogs().Messages[0].Text, QString("Invalid Float Format"));
      w.Dialogs().Messages.clear();
      QVERIFY(!QFile::exists(Path("exponent.wav")));
    }
    w.Type("Edit14", "1e");  // not a number: Convert waits for it to be mended
    QVERIFY(!w.Enabled("BtnConvert"));
  }

  void wavFileNeverReplacesTheRecording() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    const QString recording = Path("recording.wav");
    QFile::remove(recording);
    QVERIFY(QFile::copy(ExampleRecording(), recording));
    const QByteArray before = FileBytes(recording);
    TWindowUnderTest w;
    w.Open(recording);
    QCOMPARE(w.Text("EdtWAVFilename"), recording);
    w.Dialogs().YesNoAnswers << true;
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().Messages.size(), 1);
    QCOMPARE(w.Dialogs().Messages[0].Icon, TMessageIcon::Error);
    QVERIFY(FileBytes(recording) == before);
    QVERIFY(w.Window().isEnabled());

    // Nor does the label track beside the WAV file.
    const QString labelled = Path("night.labels.txt");
    QFile::remove(labelled);
    QVERIFY(QFile::copy(ExampleRecording(), labelled));
    w.Open(labelled);
    w.ChooseWav(Path("night.wav"));
    w.Click("CBLabelTrack");
    w.Dialogs().Messages.clear();
    w.Dialogs().YesNoAnswers << true;
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().Messages.size(), 1);
    QCOMPARE(w.Dialogs().Messages[0].Text,
             "The label track \"" + labelled + "\" would replace the recording being converted");
    QVERIFY(FileBytes(labelled) == before);
    QVERIFY(!QFile::exists(Path("night.wav")));
  }
};

QTEST_MAIN(TConversionRunTest)
#include "ConversionRunTest.moc"
