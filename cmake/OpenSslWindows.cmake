# OpenSSL 3 for Vornix.dll: Debian's openssl source, compiled by the build
# itself with mingw-w64 as static libraries (scripts/build-openssl-windows.sh,
# run when the build directory has none yet: once per build directory),
# linked into the DLL so that it imports Windows system DLLs only.
# Included by cmake/GsoapRuntime.cmake for the Windows build.
#
# Provides OpenSSL::SSL and OpenSSL::Crypto, the targets the Linux build
# gets from find_package(OpenSSL).
include_guard(GLOBAL)

set(VORNIX_OPENSSL_WINDOWS_DIR "${CMAKE_BINARY_DIR}/_deps/openssl-mingw64"
  CACHE PATH "OpenSSL built for mingw-w64 (by scripts/build-openssl-windows.sh)")
if(NOT EXISTS "${VORNIX_OPENSSL_WINDOWS_DIR}/lib/libssl.a")
  message(STATUS "Building OpenSSL for mingw-w64 into ${VORNIX_OPENSSL_WINDOWS_DIR}")
  get_filename_component(_vornix_openssl_parent "${VORNIX_OPENSSL_WINDOWS_DIR}" DIRECTORY)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-openssl-windows.sh "${_vornix_openssl_parent}"
    RESULT_VARIABLE _vornix_openssl_result)
  if(NOT _vornix_openssl_result EQUAL 0 OR NOT EXISTS "${VORNIX_OPENSSL_WINDOWS_DIR}/lib/libssl.a")
    message(FATAL_ERROR "No OpenSSL for mingw-w64 in ${VORNIX_OPENSSL_WINDOWS_DIR}")
  endif()
endif()

add_library(OpenSSL::Crypto STATIC IMPORTED)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION "${VORNIX_OPENSSL_WINDOWS_DIR}/lib/libcrypto.a"
  INTERFACE_INCLUDE_DIRECTORIES "${VORNIX_OPENSSL_WINDOWS_DIR}/include"
  # What libcrypto needs of Windows (its pkg-config Libs.private).
  INTERFACE_LINK_LIBRARIES "ws2_32;gdi32;crypt32"
  # The library carries this copy itself: it starts and ends it
  # (service/engine/tls.h).
  INTERFACE_COMPILE_DEFINITIONS VORNIX_PRIVATE_OPENSSL)
add_library(OpenSSL::SSL STATIC IMPORTED)
set_target_properties(OpenSSL::SSL PROPERTIES
  IMPORTED_LOCATION "${VORNIX_OPENSSL_WINDOWS_DIR}/lib/libssl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${VORNIX_OPENSSL_WINDOWS_DIR}/include"
  INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)
