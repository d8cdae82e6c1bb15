// What the window program takes from its command line besides the switch "info".
#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

// The recording named on the command line, opened at start as if chosen in the open
// dialog: the first parameter after the program's own path that is not the switch "info"
// ("-info" or "/info", any letter case), made an absolute path. Empty when there is none.
// Expects the arguments after the GUI toolkit has taken out its own options.
QString FileToOpenAtStart(const QStringList& arguments);

}  // namespace korvane
