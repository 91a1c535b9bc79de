# Every dependency comes from a Debian package installed by scripts/setup.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(spdlog REQUIRED)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
# Time zones and language names of the device facts.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
# The web view's engine: AUTO builds it when the package is there.
set(VORNIK_WEBKITGTK AUTO CACHE STRING "Build the WebKitGTK 6.0 web view: AUTO, ON or OFF")
set_property(CACHE VORNIK_WEBKITGTK PROPERTY STRINGS AUTO ON OFF)
set(VORNIK_WITH_WEBKITGTK OFF)
if(VORNIK_WEBKITGTK STREQUAL "ON")
  pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkitgtk-6.0)
elseif(VORNIK_WEBKITGTK STREQUAL "AUTO")
  pkg_check_modules(WEBKITGTK IMPORTED_TARGET webkitgtk-6.0)
endif()
if(WEBKITGTK_FOUND)
  set(VORNIK_WITH_WEBKITGTK ON)
endif()
message(STATUS "WebKitGTK web view: ${VORNIK_WITH_WEBKITGTK}")

# Standalone asio has no CMake metadata: wrap it.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(vornik_asio INTERFACE)
target_include_directories(vornik_asio SYSTEM INTERFACE "${ASIO_INCLUDE_DIR}")
# asio picks its aligned allocation by include order; one fixed choice keeps every unit alike.
set(VORNIK_ASIO_DEFINITIONS ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_HAS_CO_AWAIT=1 ASIO_DISABLE_STD_ALIGNED_ALLOC
  ASIO_DISABLE_VISIBILITY)
target_compile_definitions(vornik_asio INTERFACE ${VORNIK_ASIO_DEFINITIONS})
target_link_libraries(vornik_asio INTERFACE Threads::Threads)

if(VORNIK_BUILD_TESTS OR VORNIK_BUILD_EXAMPLES OR VORNIK_BUILD_BENCH)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(VORNIK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
