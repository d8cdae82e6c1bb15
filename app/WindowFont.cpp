// The font of the program's windows.
#include "WindowFont.h"

#include <algorithm>

#include <QApplication>

namespace korvane {

QFont WindowFont() {
  QFont font = QApplication::font();
  font.setFamilies({"DejaVu Sans", "Liberation Sans", "Noto Sans"});
  font.setStyleHint(QFont::SansSerif);
  if (font.pointSizeF() > 0) font.setPointSizeF(std::max(9.0, font.pointSizeF()));
  return font;
}

}  // namespace korvane
