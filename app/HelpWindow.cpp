// The program's help: HTML pages in the program's resources, shown in a window of its own.
#include "HelpWindow.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Artwork.h"

namespace korvane {

QUrl HelpTopicUrl(const QString& helpFile, int context) {
  QUrl url(QStringLiteral("qrc:/help/%1.html").arg(QFileInfo(helpFile).completeBaseName()));
  url.setFragment(QStringLiteral("topic%1").arg(context));
  return url;
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("KORVANE Help"));
  setWindowIcon(ProgramIconSet());
  resize(640, 560);
  m_Browser = new QTextBrowser(this);
  m_Browser->setObjectName(QStringLiteral("HelpBrowser"));
  m_Browser->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Browser);
}

void THelpWindow::ShowTopic(const QString& helpFile, int context) {
  const QUrl topic = HelpTopicUrl(helpFile, context);
  m_Browser->setSource(topic);
  // The page may already be shown: scroll again once the window has its size.
  m_Browser->scrollToAnchor(topic.fragment());
}

THelpWindow* ShowHelpContext(const QString& helpFile, int context) {
  static QPointer<THelpWindow> window;
  if (!window) {
    window = new THelpWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main window ends the program, even while the help is open.
    window->setAttribute(Qt::WA_QuitOnClose, false);
  }
  window->show();
  window->ShowTopic(helpFile, context);
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace korvane
