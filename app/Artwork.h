// The program's icon and the makers' logo, drawn rather than stored, so any size is sharp.
#pragma once

#include <QIcon>
#include <QImage>

namespace korvane {

// The program's icon, size by size pixels: a trace of a recording turning into sound waves
// on a rounded dark-blue tile.
QImage ProgramIcon(int size);
// The icon at the usual window sizes, for the window's title bar and task bar.
QIcon ProgramIconSet();
// The makers' logo, size by size pixels: three stacked chevrons in a ring.
QImage MakerLogo(int size);

}  // namespace korvane
