// What the window program takes from its command line besides the switch "info".
#include "CommandLine.h"

#include <QFileInfo>
#include <QUrl>

#include "udroot.h"

namespace korvane {

QString FileToOpenAtStart(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& parameter = arguments[i];
    if (parameter.isEmpty() || HasInfoSwitch({std::string(), parameter.toStdString()})) continue;
    // Desktops may hand over a file URL in place of a path.
    const QUrl url(parameter);
    const QString path = url.isLocalFile() ? url.toLocalFile() : parameter;
    return QFileInfo(path).absoluteFilePath();
  }
  return {};
}

}  // namespace korvane
