// Lets a window take a recording dropped on it from a file manager.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QMimeData;
class QWidget;

namespace korvane {

// The local file a drag carries, when it carries exactly one; empty otherwise.
QString DroppedFile(const QMimeData* data);

// Watches a window for drags: a drag of one local file is accepted, and dropping it hands
// the file's full path to the receiver. Other drags are refused.
class TFileDropFilter : public QObject {
  Q_OBJECT
public:
  using TReceiver = std::function<void(const QString& fileName)>;
  // Makes the window accept drops and watches it; the filter belongs to the window.
  TFileDropFilter(QWidget& window, TReceiver receiver);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TReceiver m_Receiver;
};

}  // namespace korvane
