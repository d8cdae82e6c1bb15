# korvane_library(<folder> [DEPS <targets>...] [PUBLIC_LIBS <libs>...])
# One static library per folder, named korvane_<folder>, made of the folder's sources.
function(korvane_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PUBLIC_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(korvane_${folder} STATIC ${sources})
  target_include_directories(korvane_${folder} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(korvane_${folder} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
endfunction()

# korvane_test(<folder> DEPS <targets>...)
# One GoogleTest executable per folder under tests/, named test_<folder>.
function(korvane_test folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(test_${folder} ${sources})
  target_link_libraries(test_${folder} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main korvane_testsupport)
  gtest_discover_tests(test_${folder} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "LC_ALL=C;TZ=UTC")
endfunction()
