# The program's version information, defined once: the file version is the project's
# four-part version, the product version its first three parts with a zero build number.
# Both programs read it from the generated header KorvaneVersion.h (target korvane_version).
set(KORVANE_FILE_VERSION "${PROJECT_VERSION}")
set(KORVANE_PRODUCT_VERSION
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(KORVANE_PRODUCT_NAME "KORVANE")
set(KORVANE_INTERNAL_NAME "KORVANE")
set(KORVANE_COMPANY_NAME "the KORVANE team")
# The legal notice; the About box and edf2wav --version put "Copyright ©" before it.
set(KORVANE_LEGAL_COPYRIGHT "2026 the KORVANE team")

configure_file("${CMAKE_CURRENT_LIST_DIR}/KorvaneVersion.h.in"
               "${CMAKE_BINARY_DIR}/generated/KorvaneVersion.h" @ONLY)
add_library(korvane_version INTERFACE)
target_include_directories(korvane_version INTERFACE "${CMAKE_BINARY_DIR}/generated")
