// The font of the program's windows.
#pragma once

#include <QFont>

namespace korvane {

// A plain sans-serif face found on every Linux desktop, at least 9 points, larger when the
// desktop's own font is larger.
QFont WindowFont();

}  // namespace korvane
