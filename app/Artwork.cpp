// The program's icon and the makers' logo, drawn rather than stored, so any size is sharp.
#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace korvane {
namespace {

QImage TransparentImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

QImage ProgramIcon(int size) {
  QImage image = TransparentImage(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);  // drawn on a 64 by 64 grid

  QLinearGradient tile(0, 0, 0, 64);
  tile.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
  tile.setColorAt(1, QColor(0x0b, 0x22, 0x45));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

  // The recording: a flat line with one sharp spike, as a biosignal trace looks.
  QPainterPath trace;
  trace.moveTo(8, 34);
  trace.lineTo(17, 34);
  trace.lineTo(21, 24);
  trace.lineTo(25, 46);
  trace.lineTo(29, 16);
  trace.lineTo(33, 40);
  trace.lineTo(36, 34);
  trace.lineTo(39, 34);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(trace);

  // The sound: two arcs spreading to the right.
  p.setPen(QPen(QColor(0xff, 0xc8, 0x3d), 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(33, 24, 16, 20), -50 * 16, 100 * 16);
  p.drawArc(QRectF(33, 16, 24, 36), -50 * 16, 100 * 16);
  return image;
}

QIcon ProgramIconSet() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(ProgramIcon(size)));
  return icon;
}

QImage MakerLogo(int size) {
  QImage image = TransparentImage(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);

  p.setPen(QPen(QColor(0x9a, 0xd1, 0xff), 4));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(4, 4, 56, 56));

  p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (int row = 0; row < 3; ++row) {
    const double y = 22 + row * 10;
    const QPointF chevron[] = {{20, y + 6}, {32, y - 4}, {44, y + 6}};
    p.drawPolyline(chevron, 3);
  }
  return image;
}

}  // namespace korvane
