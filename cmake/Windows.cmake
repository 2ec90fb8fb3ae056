# The Windows build (cross-compiled with mingw-w64, see
# cmake/toolchain-mingw64.cmake), included by the top-level CMakeLists.txt in
# place of the pkg-config look-up of the installed gSOAP runtime.
#
# What it provides to the rest of the build, under the names the Linux build
# uses:
#  - GSOAP_CFLAGS_OTHER: the runtime's feature flags for the project's code,
#    the same as `pkg-config --cflags gsoap++` gives on Linux.
#  - GSOAP_STATIC_ARCHIVE: a static library compiled here from the same
#    gSOAP 2.8.124 source that Debian's libgsoap++ is built from.
#  - GTest::gtest, GTest::gtest_main, GTest::gmock, GTest::gmock_main, built
#    from Debian's GoogleTest source with the same cross compiler.
#  - `dl`: an empty library, since Windows has no libdl (LoadLibrary lives in
#    KERNEL32, which every program links).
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

# --- gSOAP runtime --------------------------------------------------------
set(VORNIX_GSOAP_VERSION 2.8.124)
set(VORNIX_GSOAP_SOURCE_DIR "${CMAKE_BINARY_DIR}/_deps/gsoap-${VORNIX_GSOAP_VERSION}"
  CACHE PATH "Unpacked gSOAP ${VORNIX_GSOAP_VERSION} source (fetched by scripts/windows-fetch-gsoap.sh)")
set(_vornix_gsoap_dir "${VORNIX_GSOAP_SOURCE_DIR}/gsoap")
if(NOT EXISTS "${_vornix_gsoap_dir}/stdsoap2.cpp")
  message(STATUS "Fetching the gSOAP ${VORNIX_GSOAP_VERSION} source into ${VORNIX_GSOAP_SOURCE_DIR}")
  get_filename_component(_vornix_gsoap_parent "${VORNIX_GSOAP_SOURCE_DIR}" DIRECTORY)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-fetch-gsoap.sh "${_vornix_gsoap_parent}"
    RESULT_VARIABLE _vornix_fetch_result)
  if(NOT _vornix_fetch_result EQUAL 0 OR NOT EXISTS "${_vornix_gsoap_dir}/stdsoap2.cpp")
    message(FATAL_ERROR "No gSOAP source in ${VORNIX_GSOAP_SOURCE_DIR}")
  endif()
endif()
file(STRINGS "${_vornix_gsoap_dir}/stdsoap2.h" _vornix_gsoap_version_line
  REGEX "^#define GSOAP_VERSION ")
if(NOT _vornix_gsoap_version_line STREQUAL "#define GSOAP_VERSION 208124")
  message(FATAL_ERROR "${_vornix_gsoap_dir} is not gSOAP ${VORNIX_GSOAP_VERSION}: ${_vornix_gsoap_version_line}")
endif()

# Compiled as Debian compiles libgsoap++ (configure --enable-ipv6): IPv6-capable
# name lookup, no WITH_DOM in the runtime object, no zlib, TLS or debug logs.
# The C-locale option is the one difference: the runtime's header turns it off
# for MinGW, and the service exchanges no floating-point values, the only ones
# it affects.
add_library(vornix_gsoap_runtime STATIC
  ${_vornix_gsoap_dir}/stdsoap2.cpp ${_vornix_gsoap_dir}/dom.cpp)
target_compile_definitions(vornix_gsoap_runtime PRIVATE WITH_IPV6)
# Third-party code: its own warnings are not the project's to fix.
target_compile_options(vornix_gsoap_runtime PRIVATE -w)
target_include_directories(vornix_gsoap_runtime SYSTEM PUBLIC ${_vornix_gsoap_dir})
# The project's code includes <stdsoap2.h> as it finds it in /usr/include on Linux.
include_directories(SYSTEM ${_vornix_gsoap_dir})
target_link_libraries(vornix_gsoap_runtime PUBLIC ws2_32)

set(GSOAP_CFLAGS_OTHER -DWITH_IPV6 -DWITH_DOM)
set(GSOAP_STATIC_ARCHIVE vornix_gsoap_runtime)

add_library(dl INTERFACE)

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
  # file: Init, Listen, Stop and GetPortNumber, undecorated.
  set_target_properties(vornix PROPERTIES OUTPUT_NAME Vornix PREFIX ""
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/host/vornix.def)
  target_sources(vornix PRIVATE ${PROJECT_SOURCE_DIR}/host/vornix.def)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vornix_windows_finish_targets)
