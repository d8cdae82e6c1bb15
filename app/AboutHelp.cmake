# The About box, the help window and its pages, the version information, the program's
# artwork, the font of every window, and how the program takes a recording from its command line or a drop: the
# library korvane_app_about, which the window program links; and the icon files for the
# install, written at build time by make_icons into <build>/icons.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(korvane_app_about STATIC
  "${CMAKE_CURRENT_LIST_DIR}/About.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/About.h"
  "${CMAKE_CURRENT_LIST_DIR}/Artwork.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/FileDrop.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/FileDrop.h"
  "${CMAKE_CURRENT_LIST_DIR}/HelpWindow.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/HelpWindow.h"
  "${CMAKE_CURRENT_LIST_DIR}/LinkOpener.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/VersionInfo.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/WindowFont.cpp")
set_target_properties(korvane_app_about PROPERTIES AUTOMOC ON)
target_include_directories(korvane_app_about PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(korvane_app_about PUBLIC Qt6::Widgets korvane_registry PRIVATE korvane_version)
qt_add_resources(korvane_app_about "korvane_help"
  PREFIX "/help"
  BASE "${CMAKE_CURRENT_LIST_DIR}/help"
  FILES "${CMAKE_CURRENT_LIST_DIR}/help/KORVANE.html")

add_executable(make_icons "${CMAKE_CURRENT_LIST_DIR}/tools/make_icons.cpp")
target_link_libraries(make_icons PRIVATE korvane_app_about)
set(KORVANE_ICON_DIR "${CMAKE_BINARY_DIR}/icons" CACHE INTERNAL "The program's icons, hicolor layout")
add_custom_command(
  OUTPUT "${KORVANE_ICON_DIR}/hicolor/48x48/apps/korvane.png"
  COMMAND make_icons "${KORVANE_ICON_DIR}"
  DEPENDS make_icons
  COMMENT "Drawing the program's icons")
add_custom_target(korvane_icons ALL DEPENDS "${KORVANE_ICON_DIR}/hicolor/48x48/apps/korvane.png")

add_executable(grab_screen "${CMAKE_CURRENT_LIST_DIR}/tools/grab_screen.cpp")
target_link_libraries(grab_screen PRIVATE Qt6::Gui)
