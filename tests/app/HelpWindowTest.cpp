// The help window: the page in the program's resources, the topic a help request opens,
// and links inside the page that lead somewhere.
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include "HelpWindow.h"

using namespace korvane;

namespace {

// Reads the help page from the program's Qt resources as UTF-8. It returns an empty string when
// the resource cannot be opened, which makes the first check in everyLinkInThePageHasItsAnchor
// fail instead of passing on nothing.
QString HelpPage() {
  QFile page(QStringLiteral(":/help/KORVANE.html"));
  if (!page.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(page.readAll());
}

// The vertical position of an anchor's text in the document.
qreal AnchorTop(QTextBrowser& browser, const QString& anchor) {
  // Walks every block and every fragment in the block. At the first fragment whose character
  // format lists the anchor name, it returns the top of that whole block in document-layout
  // coordinates, the value the scroll tests compare with the vertical scroll bar.
  for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().anchorNames().contains(anchor))
        return browser.document()->documentLayout()->blockBoundingRect(block).top();
  // No fragment carries the anchor. Callers check for >= 0 or for a position below the viewport,
  // so -1 makes them fail.
  return -1;
}

}  // namespace

// Tests the help topic URLs, the single help window that requests share, scrolling to a topic, and
// the consistency of links inside the bundled page.
class HelpWindowTest : public QObject {
  Q_OBJECT

private slots:
  void topicUrlFromHelpFile();
  void helpRequestShowsTopic1000();
  void otherTopicIsScrolledTo();
  void oneWindowForEveryRequest();
  void everyLinkInThePageHasItsAnchor();
};

void HelpWindowTest::topicUrlFromHelpFile() {
  // The topic URL depends only on the context number: a bare or full help-file path both map to
  // the same resource page, with fragment "topic" plus the number.
  QCOMPARE(HelpTopicUrl(QStringLiteral("KORVANE.hlp"), 1000),
           QUrl(QStringLiteral("qrc:/help/KORVANE.html#topic1000")));
  QCOMPARE(HelpTopicUrl(QStringLiteral("/opt/x/KORVANE.hlp"), 1060),
           QUrl(QStringLiteral("qrc:/help/KORVANE.html#topic1060")));
}

void HelpWindowTest::helpRequestShowsTopic1000() {
  // ShowHelpContext returns the window it showed, so the test can reach its browser.
  THelpWindow* window = ShowHelpContext(QStringLiteral("KORVANE.hlp"), 1000);
  QVERIFY(window);
  QVERIFY(window->isVisible());
  QTextBrowser* browser = window->Browser();
  QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/help/KORVANE.html#topic1000")));
  // The anchor must exist in the loaded document, not only in the URL's fragment.
  QVERIFY(AnchorTop(*browser, QStringLiteral("topic1000")) >= 0);
  QCOMPARE(browser->documentTitle(), QStringLiteral("KORVANE Help"));
  QVERIFY(browser->toPlainText().contains(QStringLiteral("EDF/EDF+ to WAV converter")));
  window->close();
}

void HelpWindowTest::otherTopicIsScrolledTo() {
  THelpWindow* window = ShowHelpContext(QStringLiteral("KORVANE.hlp"), 1000);
  // Waits until the window is on screen so the layout and the scroll bar have real sizes before
  // they are read.
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QTextBrowser* browser = window->Browser();
  // A tolerance of 20 rather than 0 allows for margins; topic 1000 counts as being at the top of
  // the page.
  QVERIFY(browser->verticalScrollBar()->value() < 20);

  window->ShowTopic(QStringLiteral("KORVANE.hlp"), 1060);
  const qreal top = AnchorTop(*browser, QStringLiteral("topic1060"));
  // Ensures topic 1060 lies below the first screenful, so reaching it requires an actual scroll
  // and the next check is meaningful.
  QVERIFY(top > browser->viewport()->height());
  // The topic's heading is at the top of the view.
  QTRY_VERIFY(qAbs(browser->verticalScrollBar()->value() - top) < 20);
  window->close();
}

void HelpWindowTest::oneWindowForEveryRequest() {
  THelpWindow* first = ShowHelpContext(QStringLiteral("KORVANE.hlp"), 1000);
  THelpWindow* second = ShowHelpContext(QStringLiteral("KORVANE.hlp"), 1030);
  // A second request returns the same window pointer; it only changes the shown topic.
  QCOMPARE(first, second);
  QCOMPARE(second->Browser()->source().fragment(), QStringLiteral("topic1030"));
  second->close();
}

void HelpWindowTest::everyLinkInThePageHasItsAnchor() {
  const QString page = HelpPage();
  QVERIFY(page.contains(QStringLiteral("<a name=\"topic1000\">")));
  // Captures the target of every in-page link. For example, href="#topic1030" must be matched by
  // name="topic1030" somewhere in the raw HTML.
  const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
  int links = 0;
  for (const auto& match : link.globalMatch(page)) {
    ++links;
    const QString anchor = match.captured(1);
    // The failure message names the anchor that has no target.
    QVERIFY2(page.contains(QStringLiteral("name=\"%1\"").arg(anchor)), qPrintable(anchor));
  }
  // Guards against a pattern that matches nothing and would otherwise pass every page.
  QVERIFY(links > 0);
}

QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"
