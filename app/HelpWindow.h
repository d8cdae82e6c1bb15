// The program's help: HTML pages in the program's resources, shown in a window of its own.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace korvane {

// The topic a help request without a more precise context opens: the program's overview.
inline constexpr int kHelpContentsContext = 1000;

// Where a topic of a help file lives: the file's page in the resources (by its base name,
// "KORVANE.hlp" -> qrc:/help/KORVANE.html) with the topic's anchor ("#topic1000").
QUrl HelpTopicUrl(const QString& helpFile, int context);

// A help window: one text browser that follows the page's links.
class THelpWindow : public QWidget {
  Q_OBJECT
public:
  explicit THelpWindow(QWidget* parent = nullptr);
  // Shows the topic with this context number of the help file, scrolled to its anchor.
  void ShowTopic(const QString& helpFile, int context);
  QTextBrowser* Browser() const { return m_Browser; }

private:
  QTextBrowser* m_Browser;
};

// Answers a help request for a context: shows the program's one help window (made on the
// first request, reused after) at that topic, brought to the front. Returns the window.
THelpWindow* ShowHelpContext(const QString& helpFile, int context);

}  // namespace korvane
