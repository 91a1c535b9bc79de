# Installs the shared libraries, their public headers (listed per folder, see vornik_sources), a
# CMake package (find_package(Vornik)) and two pkg-config files per library: <library>.pc with
# what a C program needs for the C interface (include path and library), and <library>-cxx.pc,
# which adds what the C++ headers need (C++20, threads, asio's settings, nlohmann_json).
include(CMakePackageConfigHelpers)

install(TARGETS ${VORNIK_LIBRARIES}
  EXPORT VornikTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# pkg-config files find the prefix from their own place, so that an installed tree can be moved;
# the relative path covers multiarch library folders such as lib/x86_64-linux-gnu.
file(RELATIVE_PATH VORNIK_PC_PREFIX_FROM_PCFILEDIR
  "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" VORNIK_PC_PREFIX_FROM_PCFILEDIR "${VORNIK_PC_PREFIX_FROM_PCFILEDIR}")
string(REPLACE ";" " -D" VORNIK_PC_DEFINITIONS "-D${VORNIK_ASIO_DEFINITIONS}")
foreach(library IN LISTS VORNIK_LIBRARIES)
  set(VORNIK_PC_NAME ${library})
  # The SDK libraries it links publicly, so that their symbols reach the consumer's link.
  set(VORNIK_PC_REQUIRES "")
  set(VORNIK_PC_CXX_REQUIRES "nlohmann_json")
  get_target_property(links ${library} LINK_LIBRARIES)
  foreach(dependency IN LISTS VORNIK_LIBRARIES)
    if(NOT dependency STREQUAL library AND dependency IN_LIST links)
      string(APPEND VORNIK_PC_REQUIRES " ${dependency}")
      string(APPEND VORNIK_PC_CXX_REQUIRES " ${dependency}-cxx")
    endif()
  endforeach()
  foreach(flavour IN ITEMS "" "-cxx")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/vornik${flavour}.pc.in"
      "${PROJECT_BINARY_DIR}/pkgconfig/${library}${flavour}.pc" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/${library}${flavour}.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endforeach()

install(EXPORT VornikTargets NAMESPACE Vornik:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vornik)
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/VornikConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/VornikConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vornik)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/VornikConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/VornikConfig.cmake" "${PROJECT_BINARY_DIR}/VornikConfigVersion.cmake"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vornik)
