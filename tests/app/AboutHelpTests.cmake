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
