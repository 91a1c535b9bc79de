include(CMakePackageConfigHelpers)

install(TARGETS ${VORNIK_LIBRARIES}
  EXPORT VornikTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornik)
install(TARGETS vornik_warnings vornik_asio EXPORT VornikTargets)

foreach(library IN LISTS VORNIK_LIBRARIES)
  get_target_property(folder ${library} VORNIK_FOLDER)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/${folder}/"
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornik/${folder}
    FILES_MATCHING PATTERN "*.h"
    PATTERN "*_test*" EXCLUDE)

  # pkg-config file per library.
  get_target_property(alias ${library} EXPORT_NAME)
  set(VORNIK_PC_NAME ${library})
  # The libraries it links publicly, so that their symbols reach the consumer's link.
  set(VORNIK_PC_REQUIRES "nlohmann_json")
  get_target_property(links ${library} LINK_LIBRARIES)
  foreach(dependency IN LISTS VORNIK_LIBRARIES)
    if(NOT dependency STREQUAL library AND dependency IN_LIST links)
      string(APPEND VORNIK_PC_REQUIRES " ${dependency}")
    endif()
  endforeach()
  configure_file("${PROJECT_SOURCE_DIR}/cmake/vornik.pc.in" "${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
install(FILES "${PROJECT_BINARY_DIR}/generated/vornik/DeploymentSettings.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornik/vornik)

install(EXPORT VornikTargets NAMESPACE Vornik:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vornik)
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/VornikConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/VornikConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vornik)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/VornikConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/VornikConfig.cmake" "${PROJECT_BINARY_DIR}/VornikConfigVersion.cmake"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vornik)
