# The About box, the links it opens, the version information, the help window, and taking a
# recording from the command line or a drop.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

foreach(name AboutTest HelpWindowTest FileOpeningTest)
  string(TOLOWER "${name}" lower)
  set(target "test_app_${lower}")
  add_executable(${target} "${CMAKE_CURRENT_LIST_DIR}/${name}.cpp")
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PRIVATE korvane_app_about Qt6::Test)
  add_test(NAME app.${name} COMMAND ${target})
  set_tests_properties(app.${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C")
endforeach()

# The Help menu and a recording opened from the command line or by a drop, on the real window.
add_executable(test_app_windowabouthelptest "${CMAKE_CURRENT_LIST_DIR}/WindowAboutHelpTest.cpp")
set_target_properties(test_app_windowabouthelptest PROPERTIES AUTOMOC ON)
target_link_libraries(test_app_windowabouthelptest PRIVATE korvane_apptest)
add_test(NAME app.WindowAboutHelpTest COMMAND test_app_windowabouthelptest)
set_tests_properties(app.WindowAboutHelpTest PROPERTIES
                     ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C;TZ=UTC")

# The built program, started with the switch "info".
add_executable(test_app_programentrytest "${CMAKE_CURRENT_LIST_DIR}/ProgramEntryTest.cpp")
set_target_properties(test_app_programentrytest PROPERTIES AUTOMOC ON)
target_link_libraries(test_app_programentrytest PRIVATE Qt6::Core Qt6::Test)
add_dependencies(test_app_programentrytest korvane)
target_compile_definitions(test_app_programentrytest PRIVATE KORVANE_PATH="$<TARGET_FILE:korvane>")
add_test(NAME app.ProgramEntryTest COMMAND test_app_programentrytest)
set_tests_properties(app.ProgramEntryTest PROPERTIES ENVIRONMENT "LC_ALL=C;TZ=UTC")
