// The font of the program's windows.
#pragma once

#include <QFont>

namespace korvane {

// The size the windows are laid out for: 14 pixels at 96 dots per inch (10.5 points).
inline constexpr double kWindowFontPixels = 14;
inline constexpr double kWindowFontPoints = 10.5;

// The desktop's font in a plain sans-serif face found on every Linux desktop: never smaller
// than 14 pixels on the screen nor than 10.5 points (larger on a screen of more dots per inch),
// and larger when the desktop's own font is larger. Every window of the program (the main
// window, the preview, the progress window, the About box) reads the font here.
QFont WindowFont();

}  // namespace korvane
