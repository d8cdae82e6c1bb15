// The program entry: the units' start-up, then the main window until it is closed.
#include <clocale>

#include <QApplication>

#include "Artwork.h"
#include "CommandLine.h"
#include "Main.h"
#include "UnitStartup.h"

int main(int argc, char** argv) {
  korvane::RegisterAllUnits(argc, argv);
  QApplication application(argc, argv);
  QApplication::setApplicationName("KORVANE");
  QApplication::setWindowIcon(korvane::ProgramIconSet());
  // Lets the desktop match the window with its menu entry (korvane.desktop).
  QGuiApplication::setDesktopFileName("korvane");
  // Qt switches the C library to the user's locale; our number conversion takes its
  // separators from the regional settings and must not see a changed C locale.
  std::setlocale(LC_NUMERIC, "C");
  korvane::TFrmMain window;
  window.show();
  // A recording named on the command line, as from "Open with" in a file manager.
  const QString file = korvane::FileToOpenAtStart(QApplication::arguments());
  if (!file.isEmpty()) window.OpenEDFFile(file);
  return application.exec();
}
