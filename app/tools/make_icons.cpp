// Writes the program's icon as PNG files in the freedesktop "hicolor" theme layout, for the
// install: <folder>/hicolor/<n>x<n>/apps/korvane.png.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

#include "Artwork.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons FOLDER\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
    if (!QDir().mkpath(folder) ||
        !korvane::ProgramIcon(size).save(folder + QStringLiteral("/korvane.png"), "PNG")) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
