# Installation of Vornix: the library with its versioned name, the public
# header, the two tools, the WSDL, a sample Vornix.ini, a pkg-config file
# and a CMake package (find_package(Vornix) gives the target Vornix::vornix).
#
# The library reads Vornix.ini from the directory that holds it, so the
# sample goes beside the library too (only when none is there yet: an
# installation never overwrites a host's settings) and, for reference, to
# share/vornix.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORNIX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vornix)
set(VORNIX_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(VORNIX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vornix)

# vornix-host loads the library at run time from its run path: the
# installed library directory, relative to the program.
file(RELATIVE_PATH VORNIX_BIN_TO_LIB
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
set_target_properties(vornix-host PROPERTIES INSTALL_RPATH "$ORIGIN/${VORNIX_BIN_TO_LIB}")

install(TARGETS vornix
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  NAMELINK_COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/include/vornix.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS vornix-host vornix-call RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/wsdl/vornix.wsdl ${PROJECT_SOURCE_DIR}/config/Vornix.ini
  DESTINATION ${VORNIX_INSTALL_DATADIR})
install(CODE "
  set(vornix_ini \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/Vornix.ini\")
  if(NOT EXISTS \"\${vornix_ini}\")
    message(STATUS \"Installing: \${vornix_ini}\")
    file(COPY_FILE \"${PROJECT_SOURCE_DIR}/config/Vornix.ini\" \"\${vornix_ini}\")
  else()
    message(STATUS \"Keeping: \${vornix_ini}\")
  endif()")

# pkg-config: relative to the .pc file, so the installation can move.
file(RELATIVE_PATH VORNIX_PC_TO_PREFIX /prefix/${VORNIX_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" VORNIX_PC_TO_PREFIX "${VORNIX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vornix.pc.in
  ${PROJECT_BINARY_DIR}/vornix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vornix.pc DESTINATION ${VORNIX_INSTALL_PKGCONFIGDIR})

# CMake package.
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VornixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VornixConfig.cmake
  INSTALL_DESTINATION ${VORNIX_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VornixConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VornixConfig.cmake
  ${PROJECT_BINARY_DIR}/VornixConfigVersion.cmake
  DESTINATION ${VORNIX_INSTALL_CMAKEDIR})
