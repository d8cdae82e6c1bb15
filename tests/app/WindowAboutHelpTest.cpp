// The window's Help menu, and a recording opened from outside the open dialog: named on the
// command line or dropped on the window.
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include "About.h"
#include "HelpWindow.h"
#include "LinkOpener.h"
#include "WindowTestSupport.h"

using namespace korvane;
using namespace korvane::apptest;

namespace {

// The window's state after a file was chosen: the texts that choosing sets or derives.
QStringList ChoiceTexts(const TWindowUnderTest& w) {
  // Reads six boxes and the Convert button's state in a fixed order, so two windows' lists can be
  // compared entry by entry; Text tries a line edit, then a button, then a label, and a name
  // matching none of them aborts the whole run through Get.
  QStringList texts;
  for (const char* box : {"EdtEDFFileName", "EdtPatientID", "EdtRecordingID", "Edit5",
                          "EdtSampleFreq1", "EdtWAVFilename"})
    texts << w.Text(box);
  texts << (w.Enabled("BtnConvert") ? "Convert enabled" : "Convert disabled");
  return texts;
}

// Sends a drag-enter and then a drop straight to the window with sendEvent, both at its centre and
// offering a copy of these URLs. The enter comes first, as in a real drag, and no real mouse drag
// or event loop is needed.
void Drop(QWidget& window, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  // The drop event takes a floating-point position, while the enter event takes a whole point,
  // hence toPoint below.
  const QPointF inside(window.width() / 2.0, window.height() / 2.0);
  QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
}

}  // namespace

class WindowAboutHelpTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { QApplication::setApplicationName("KORVANE"); }

  void aboutShowsTheBoxModallyWithTheProgramsTexts() {
    TWindowUnderTest w;
    struct Seen {
      bool Modal = false;
      QString ProgramName, AboutText, EMailAddress, WebAddress, Link;
    } seen;
    QPointer<TKQDAboutForm> box;
    // This zero-delay timer fires once an event loop runs. For a box shown modally from trigger,
    // that is the box's own loop, so the lambda reads the texts and closes the box before trigger
    // returns.
    QTimer::singleShot(0, [&] {
      box = qobject_cast<TKQDAboutForm*>(QApplication::activeModalWidget());
      // If the active modal widget is not an About box, seen keeps its defaults, so Modal stays
      // false and the first check below fails.
      if (!box) return;
      seen = {box->isModal(),    box->ProgramName(),
              box->AboutText(),  box->EMailAddress(),
              box->WebAddress(), box->findChild<TURLLabel*>("RzURLLabel1")->URL()};
      box->close();  // the title bar's close button
    });
    w.Get<QAction>("About2")->trigger();
    QVERIFY(seen.Modal);
    QCOMPARE(seen.ProgramName, QStringLiteral("EDF/EDF+ to WAV converter"));
    QCOMPARE(seen.AboutText, QString::fromLatin1(kAboutText));
    QCOMPARE(seen.EMailAddress, QStringLiteral("korvane@example.org"));
    QCOMPARE(seen.Link, QStringLiteral("mailto: korvane@example.org"));
    QCOMPARE(seen.WebAddress, QStringLiteral("http://www.example.org/edf"));
    // Each "About" builds a box of its own, gone once it is closed.
    QVERIFY(!box);
    QVERIFY(w.Window().isEnabled());
  }

  void helpOpensTopic1000() {
    TWindowUnderTest w;
    w.Get<QAction>("Help1")->trigger();
    QPointer<THelpWindow> help;
    // Finds the help window among the top-level widgets; if several match, the last one found is
    // kept.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<THelpWindow*>(window)) help = found;
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->Browser()->source(), QUrl(QStringLiteral("qrc:/help/KORVANE.html#topic1000")));
    // Closing the main window ends the program although the help is still open.
    QTimer closeMain, giveUp;
    // Stays true unless the five-second guard fires first.
    bool ended = true;
    closeMain.callOnTimeout([&] { w.Window().close(); });
    giveUp.callOnTimeout([&] {
      ended = false;
      QApplication::quit();
    });
    closeMain.setSingleShot(true);
    closeMain.start(0);
    giveUp.start(5000);
    // Returns when the application quits. Either closing the main window ended it, leaving ended
    // true, or giveUp quit after 5000 ms and set ended to false.
    QApplication::exec();
    QVERIFY(ended);
    // Closes the help window if it still exists, so it does not stay open past this test.
    if (help) help->close();
  }

  void fileFromOutsideOpensAsFromTheDialog_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("command line") << "command line";
    QTest::newRow("drop") << "drop";
  }

  void fileFromOutsideOpensAsFromTheDialog() {
    QFETCH(QString, way);
    // The same file is first chosen through the scripted open dialog in a separate window; that
    // window's state is the reference.
    const QString file = QFileInfo(Fixture("pyedflib_test_generator.edf")).absoluteFilePath();
    TWindowUnderTest chosen;
    chosen.Open(file);

    TWindowUnderTest w;
    // A WAV name chosen beforehand lets the comparison show that opening the recording replaces
    // it, just as a dialog choice does.
    w.ChooseWav(QStringLiteral("/tmp/other.wav"));  // overwritten as by the dialog
    if (way == "drop")
      Drop(w.Window(), {QUrl::fromLocalFile(file)});
    else
      w.Window().OpenEDFFile(file);
    QCOMPARE(ChoiceTexts(w), ChoiceTexts(chosen));
    QVERIFY(w.Enabled("BtnConvert"));
    QCOMPARE(w.Dialogs().TakeMessages(), QStringList());
    // FileDialogs records every file dialog shown in w. A count of one means the recording arrived
    // without any open dialog.
    QVERIFY(w.Dialogs().FileDialogs.size() == 1);  // only the WAV dialog above
  }

  void invalidFileFromOutsideIsRefusedAsFromTheDialog() {
    QTemporaryDir dir;
    const QString file = dir.filePath("not.edf");
    QFile text(file);
    QVERIFY(text.open(QIODevice::WriteOnly));
    // 600 bytes of 'x' are enough for a header's length but not a valid header.
    text.write(QByteArray(600, 'x'));
    text.close();
    TWindowUnderTest w;
    Drop(w.Window(), {QUrl::fromLocalFile(file)});
    QCOMPARE(w.Dialogs().TakeMessages(),
             QStringList{QStringLiteral("The selected file is not a valid EDF file")});
    QVERIFY(!w.Enabled("BtnConvert"));
    // A refused file leaves the presets list and Convert disabled.
    QVERIFY(!w.Enabled("ListBox1"));
  }

  void missingFileOnTheCommandLineIsReported() {
    TWindowUnderTest w;
    w.Window().OpenEDFFile(QStringLiteral("/no/such/folder/rec01.edf"));
    // Exactly one message is shown, an error that names the missing path.
    QCOMPARE(w.Dialogs().Messages.size(), 1);
    QCOMPARE(w.Dialogs().Messages[0].Icon, TMessageIcon::Error);
    QVERIFY(w.Dialogs().Messages[0].Text.contains(QStringLiteral("/no/such/folder/rec01.edf")));
    // Both name boxes stay empty, so nothing of the missing file was taken over.
    QCOMPARE(w.Text("EdtEDFFileName"), QString());
    QCOMPARE(w.Text("EdtWAVFilename"), QString());
  }
};

QTEST_MAIN(WindowAboutHelpTest)
#include "WindowAboutHelpTest.moc"
