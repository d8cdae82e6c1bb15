// Taking a recording from the command line and from a drop on the window.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include "CommandLine.h"
#include "FileDrop.h"

using namespace korvane;

// Each data-driven slot below pairs with the _data function of the same name, which QTest runs
// first to fill the rows that QFETCH then reads one at a time.
class FileOpeningTest : public QObject {
  Q_OBJECT

private slots:
  void fileFromCommandLine_data();
  void fileFromCommandLine();
  void dropOfOneLocalFile();
  void otherDragsAreRefused_data();
  void otherDragsAreRefused();
};

// The rows set the start-up rules. The first argument, the program, is skipped. A relative name is
// joined to the working directory. A file URL is percent-decoded. A switch spelled -info or /info,
// in any letter case and at any position, is ignored. Of what remains, only the first name counts.
void FileOpeningTest::fileFromCommandLine_data() {
  // Read once so that the relative rows expect the same directory the function resolves against;
  // for example "rec01.edf" becomes here + "/rec01.edf".
  const QString here = QDir::currentPath();
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("file");
  // Only the program path is given, so there is nothing to open and an empty QString is expected.
  QTest::newRow("none") << QStringList{"/usr/bin/korvane"} << QString();
  QTest::newRow("absolute") << QStringList{"korvane", "/data/rec01.edf"} << "/data/rec01.edf";
  QTest::newRow("relative") << QStringList{"korvane", "rec01.edf"} << here + "/rec01.edf";
  // %20 must come back as a space, so the URL is decoded before it is turned into a path.
  QTest::newRow("file URL") << QStringList{"korvane", "file:///data/my%20rec.edf"}
                            << "/data/my rec.edf";
  QTest::newRow("info before") << QStringList{"korvane", "-info", "/data/rec01.edf"}
                               << "/data/rec01.edf";
  QTest::newRow("info after") << QStringList{"korvane", "/data/rec01.edf", "/INFO"}
                              << "/data/rec01.edf";
  // Both words are the switch in different spellings and letter cases, so no file name is left.
  QTest::newRow("info only") << QStringList{"korvane", "/info", "-Info"} << QString();
  // Without "-" or "/" the word is not the switch: it is a file name.
  QTest::newRow("bare info") << QStringList{"korvane", "info"} << here + "/info";
  // The second name is dropped rather than reported, so exactly one file is taken at start.
  QTest::newRow("first of two") << QStringList{"korvane", "/data/a.edf", "/data/b.edf"}
                                << "/data/a.edf";
}

void FileOpeningTest::fileFromCommandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, file);
  QCOMPARE(FileToOpenAtStart(arguments), file);
}

namespace {

// Owns a bare window with a TFileDropFilter attached in the constructor, so the filter is in place
// before any drag. Received collects, in order, every name the filter passes on.
struct TDropTarget {
  QWidget Window;
  QStringList Received;
  TDropTarget() {
    // The callback writes through the captured this, so the target must stay at one address while
    // drags run; each test keeps it as a local that is never copied.
    new TFileDropFilter(Window, [this](const QString& name) { Received << name; });
  }
  // Drags the data over the window and drops it; returns whether the drag was accepted.
  bool DragAndDrop(const QMimeData& data) {
    // The enter event carries a copy action and the left button, as a mouse drag from a file
    // manager would.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared first so that isAccepted afterwards reflects only the filter's decision, whatever
    // default the event constructor sets.
    enter.setAccepted(false);
    QApplication::sendEvent(&Window, &enter);
    // The drop is sent even when the enter event was refused, so the refusal tests also prove that
    // nothing reaches the callback on the drop alone.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(&Window, &drop);
    // Only the enter event's answer is returned; delivery of the name is checked separately
    // through Received.
    return enter.isAccepted();
  }
};

}  // namespace

void FileOpeningTest::dropOfOneLocalFile() {
  TDropTarget target;
  // The test never sets acceptDrops itself, so the filter must have switched it on for the window.
  QVERIFY(target.Window.acceptDrops());
  QMimeData data;
  // A one-element URL list of a local path; the name handed on is expected to be that same local
  // path.
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/rec01.edf"))});
  QVERIFY(target.DragAndDrop(data));
  // Exactly one name arrives, so a drop is passed on once and not also at the enter event.
  QCOMPARE(target.Received, QStringList{QStringLiteral("/data/rec01.edf")});
}

// Each row is a drag that must be refused: more than one file, a non-local URL, or plain text that
// only looks like a path.
void FileOpeningTest::otherDragsAreRefused_data() {
  QTest::addColumn<QList<QUrl>>("urls");
  QTest::addColumn<QString>("text");
  QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile("/data/a.edf"),
                                            QUrl::fromLocalFile("/data/b.edf")}
                             << QString();
  QTest::newRow("web link") << QList<QUrl>{QUrl("http://www.example.org/a.edf")} << QString();
  QTest::newRow("text") << QList<QUrl>{} << QStringLiteral("/data/a.edf");
}

void FileOpeningTest::otherDragsAreRefused() {
  QFETCH(QList<QUrl>, urls);
  QFETCH(QString, text);
  TDropTarget target;
  QMimeData data;
  // Each format is set only when its column has a value, so the text row offers text alone and the
  // URL rows offer no text.
  if (!urls.isEmpty()) data.setUrls(urls);
  if (!text.isEmpty()) data.setText(text);
  QVERIFY(!target.DragAndDrop(data));
  // A refused drag must deliver nothing, including on the drop event that DragAndDrop sends
  // regardless.
  QVERIFY(target.Received.isEmpty());
}

// QTEST_MAIN creates the QApplication that the QWidget in TDropTarget needs before any test slot
// runs.
QTEST_MAIN(FileOpeningTest)
#include "FileOpeningTest.moc"
