// The colours of the main window's text boxes: grey for read-only, white for typing.
#pragma once

#include <QApplication>
#include <QColor>
#include <QLineEdit>
#include <QPalette>

namespace korvane {

inline QColor ButtonFace() {
  return QApplication::palette().color(QPalette::Active, QPalette::Button);
}
inline QColor WindowColour() {
  return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

// The background of a text box.
inline void SetBoxColour(QLineEdit* box, const QColor& colour) {
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, colour);
  box->setPalette(palette);
}

}  // namespace korvane
