# Installation of Vornix: the library with its versioned name, the public
# header, the two tools, the WSDL, a sample Vornix.ini, a pkg-config file
# and a CMake package (find_package(Vornix) gives the target Vornix::vornix);
# on Windows the DLL with its import libraries and its export table instead
# of the last two.
#
# Every file belongs to one component, which is the part a distribution
# packages it in (scripts/release.sh makes one Debian package of each):
#   Runtime      the shared library under its versioned names
#   Settings     Vornix.ini beside the library, the sample and the WSDL:
#                the same for every version of the library
#   Development  the header, the unversioned link, vornix.pc, the CMake
#                package (Windows: the import libraries and Vornix.def)
#   Tools        vornix-host and vornix-call
#
# The library reads Vornix.ini from the directory that holds it, so the
# sample goes beside the library too (only when none is there yet: an
# installation never overwrites a host's settings) and, for reference, to
# share/vornix.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(VORNIX_SETTINGS_IN_SYSCONFDIR
  "Install Vornix.ini as <sysconfdir>/vornix/Vornix.ini with a link to it beside the library (for a distribution package, whose settings belong under /etc)"
  OFF)

set(VORNIX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vornix)
set(VORNIX_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(VORNIX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vornix)

# What scripts/release.sh names its packages and their versions after, from
# this build's one version, and where the runtime's source it links in is.
file(WRITE ${PROJECT_BINARY_DIR}/release.env
  "VORNIX_VERSION='${PROJECT_VERSION}'\n"
  "VORNIX_SOVERSION='${PROJECT_VERSION_MAJOR}'\n"
  "VORNIX_GSOAP_SOURCE_DIR='${VORNIX_GSOAP_SOURCE_DIR}'\n")

install(FILES ${PROJECT_SOURCE_DIR}/include/vornix.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(TARGETS vornix-host vornix-call
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
install(FILES ${PROJECT_SOURCE_DIR}/wsdl/vornix.wsdl
  DESTINATION ${VORNIX_INSTALL_DATADIR} COMPONENT Settings)

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/WindowsInstall.cmake)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/config/Vornix.ini
  DESTINATION ${VORNIX_INSTALL_DATADIR} COMPONENT Settings)

# vornix-host loads the library at run time from its run path: the
# installed library directory, relative to the program.
file(RELATIVE_PATH VORNIX_BIN_TO_LIB
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
set_target_properties(vornix-host PROPERTIES INSTALL_RPATH "$ORIGIN/${VORNIX_BIN_TO_LIB}")

install(TARGETS vornix
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
  NAMELINK_COMPONENT Development)

if(VORNIX_SETTINGS_IN_SYSCONFDIR)
  # The file under /etc, where the package manager keeps a host's changes
  # across upgrades; the library finds it through the link beside it.
  install(FILES ${PROJECT_SOURCE_DIR}/config/Vornix.ini
    DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/vornix COMPONENT Settings)
  install(CODE "
    set(vornix_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/Vornix.ini\")
    message(STATUS \"Installing: \${vornix_link}\")
    get_filename_component(vornix_libdir \"\${vornix_link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${vornix_libdir}\")
    file(CREATE_LINK \"${CMAKE_INSTALL_FULL_SYSCONFDIR}/vornix/Vornix.ini\" \"\${vornix_link}\"
      SYMBOLIC)" COMPONENT Settings)
else()
  install(CODE "
    set(vornix_ini \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/Vornix.ini\")
    if(NOT EXISTS \"\${vornix_ini}\")
      message(STATUS \"Installing: \${vornix_ini}\")
      file(COPY_FILE \"${PROJECT_SOURCE_DIR}/config/Vornix.ini\" \"\${vornix_ini}\")
    else()
      message(STATUS \"Keeping: \${vornix_ini}\")
    endif()" COMPONENT Settings)
endif()

# pkg-config: relative to the .pc file, so the installation can move.
file(RELATIVE_PATH VORNIX_PC_TO_PREFIX /prefix/${VORNIX_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" VORNIX_PC_TO_PREFIX "${VORNIX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vornix.pc.in
  ${PROJECT_BINARY_DIR}/vornix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vornix.pc
  DESTINATION ${VORNIX_INSTALL_PKGCONFIGDIR} COMPONENT Development)

# CMake package.
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VornixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VornixConfig.cmake
  INSTALL_DESTINATION ${VORNIX_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VornixConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VornixConfig.cmake
  ${PROJECT_BINARY_DIR}/VornixConfigVersion.cmake
  DESTINATION ${VORNIX_INSTALL_CMAKEDIR} COMPONENT Development)
