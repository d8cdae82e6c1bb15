// Lets a window take a recording dropped on it from a file manager.
#include "FileDrop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace korvane {

// Null data, data without URLs, more than one URL and a non-local URL all give an empty name.
QString DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  return QFileInfo(urls.front().toLocalFile()).absoluteFilePath();
}

TFileDropFilter::TFileDropFilter(QWidget& window, TReceiver receiver)
    : QObject(&window), m_Receiver(std::move(receiver)) {
  window.setAcceptDrops(true);
  window.installEventFilter(this);
}

bool TFileDropFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // The cast also holds for DragEnter, since QDragEnterEvent derives from QDragMoveEvent.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (DroppedFile(drag->mimeData()).isEmpty())
        drag->ignore();
      else
        drag->acceptProposedAction();
      // Returning true keeps the window itself from handling the drag, whether it was accepted or
      // refused.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString file = DroppedFile(drop->mimeData());
      if (file.isEmpty()) {
        drop->ignore();
        return true;
      }
      drop->acceptProposedAction();
      // The drop is accepted before the receiver runs, so the receiver sees an already completed
      // drop.
      m_Receiver(file);
      return true;
    }
    // Every other event goes to the window as usual.
    default: return QObject::eventFilter(watched, event);
  }
}

}  // namespace korvane
