// The font of the program's windows.
#include "WindowFont.h"

#include <algorithm>

#include <QApplication>
#include <QScreen>

namespace korvane {

QFont WindowFont() {
  QFont font = QApplication::font();
  font.setFamilies({"DejaVu Sans", "Liberation Sans", "Noto Sans"});
  font.setStyleHint(QFont::SansSerif);
  // A point-sized font gets a floor that is the larger of 10.5 points and 14 pixels at the
  // screen's dots per inch. At 144 dpi, 14*72/144 = 7, so the floor stays 10.5; at 72 dpi it is
  // 14. The max with 1 guards the division. A pixel-sized font gets at least 14 pixels.
  if (font.pointSizeF() > 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dotsPerInch = screen ? screen->logicalDotsPerInchY() : 96;
    const double floor =
        std::max(kWindowFontPoints, kWindowFontPixels * 72 / std::max(dotsPerInch, 1.0));
    font.setPointSizeF(std::max(floor, font.pointSizeF()));
  } else {
    font.setPixelSize(std::max(static_cast<int>(kWindowFontPixels), font.pixelSize()));
  }
  return font;
}

}  // namespace korvane
