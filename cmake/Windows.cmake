# The Windows build (cross-compiled with mingw-w64, see
# cmake/toolchain-mingw64.cmake), included by the top-level CMakeLists.txt
# before the gSOAP runtime (cmake/GsoapRuntime.cmake, shared with Linux).
#
# What it provides to the rest of the build, under the names the Linux build
# uses:
#  - GTest::gtest, GTest::gtest_main, GTest::gmock, GTest::gmock_main, built
#    from Debian's GoogleTest source with the same cross compiler.
# and, at the end of the top-level directory, gives the shared library its
# Windows name and export table (Vornix.dll, host/vornix.def).
#
# Every program and the DLL are linked statically against libstdc++, libgcc
# and winpthread, so they import Windows system DLLs only.
include_guard(GLOBAL)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT MINGW)
  message(FATAL_ERROR "The Windows build needs mingw-w64's g++ "
    "(configure with --preset windows, or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake)")
endif()
if(NOT VORNIX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Sanitizer builds are for Linux only")
endif()

# Windows 7 and later: getaddrinfo and the rest of Winsock 2 as the runtime uses it.
# NOMINMAX: windows.h (which the runtime's header brings) must not define
# min and max macros over std::min and std::max.  WIN32_LEAN_AND_MEAN keeps
# windows.h from bringing the old winsock.h, so that it may come before
# winsock2.h.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX WIN32_LEAN_AND_MEAN)
add_link_options(-static)
# The DLL, the tools and the tests side by side: a program finds Vornix.dll
# in its own directory.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# --- GoogleTest -----------------------------------------------------------
if(VORNIX_TESTS)
  set(VORNIX_GOOGLETEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest source (Debian package googletest)")
  if(NOT EXISTS "${VORNIX_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest source in ${VORNIX_GOOGLETEST_SOURCE_DIR} "
      "(install Debian's googletest package)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VORNIX_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # tests/ asks for the package GTest; this configuration file hands it the
  # targets just built instead of a host installation.
  set(_vornix_gtest_config_dir ${CMAKE_BINARY_DIR}/gtest-config)
  file(WRITE ${_vornix_gtest_config_dir}/GTestConfig.cmake
    "# GoogleTest built from source by cmake/Windows.cmake.\n"
    "set(GTest_FOUND TRUE)\n")
  set(GTest_DIR ${_vornix_gtest_config_dir} CACHE PATH "" FORCE)
endif()

# --- Vornix.dll -----------------------------------------------------------
set(VORNIX_LINUX_BUILD_DIR "" CACHE PATH
  "A Linux build of this tree (libvornix.so, tools/vornix-host) to compare the wire bytes with")

# Runs once the top-level CMakeLists.txt has defined its targets.
function(vornix_windows_finish_targets)
  # Vornix.dll, not libvornix.dll; the export table is the one of the .def
  # file: Init, Listen, Stop and GetPortNumber, undecorated.  Its MinGW
  # import library is libvornix.dll.a, which -lvornix finds.
  set_target_properties(vornix PROPERTIES OUTPUT_NAME Vornix PREFIX ""
    ARCHIVE_OUTPUT_NAME vornix IMPORT_PREFIX lib
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/host/vornix.def)
  target_sources(vornix PRIVATE ${PROJECT_SOURCE_DIR}/host/vornix.def)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vornix_windows_finish_targets)
