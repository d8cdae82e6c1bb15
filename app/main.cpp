// The program entry: the units' start-up, then the main window until it is closed.
#include <clocale>

#include <QApplication>

#include "Main.h"
#include "UnitStartup.h"

int main(int argc, char** argv) {
  korvane::RegisterAllUnits(argc, argv);
  QApplication application(argc, argv);
  QApplication::setApplicationName("KORVANE");
  // Qt switches the C library to the user's locale; our number conversion takes its
  // separators from the regional settings and must not see a changed C locale.
  std::setlocale(LC_NUMERIC, "C");
  korvane::TFrmMain window;
  window.show();
  return application.exec();
}
