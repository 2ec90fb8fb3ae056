# The gSOAP 2.8.124 runtime, compiled here from Debian's source package (the
# source Debian's libgsoap++ is built from, Debian's patches applied) with
# this service's own compile-time settings.  Used by the Linux and the
# Windows build alike; included by the top-level CMakeLists.txt.
#
# The source is fetched into the build directory (never into the
# repository) by scripts/fetch-gsoap.sh when it is missing there.
#
# What it provides to the rest of the build:
#  - vornix_gsoap_runtime: a static library of position-independent code.
#    Every target that includes <stdsoap2.h> links it, which gives it the
#    runtime's header and the settings below: they change the layout of
#    struct soap, so code compiled without them would corrupt memory.
#  - GSOAP_STATIC_ARCHIVE: that target's name (what the targets link).
#  - GSOAP_CFLAGS_OTHER: the feature flags the project's own code is
#    compiled with, as `pkg-config --cflags gsoap++` gives them.
#
# Debian's own libgsoap++ (package libgsoap-dev) is not used by the library;
# the benchmark's reference server links it, as a gSOAP user would.
include_guard(GLOBAL)

set(VORNIX_GSOAP_VERSION 2.8.124)
set(VORNIX_GSOAP_SOURCE_DIR "${CMAKE_BINARY_DIR}/_deps/gsoap-${VORNIX_GSOAP_VERSION}"
  CACHE PATH "Unpacked gSOAP ${VORNIX_GSOAP_VERSION} source (fetched by scripts/fetch-gsoap.sh)")
set(_vornix_gsoap_dir "${VORNIX_GSOAP_SOURCE_DIR}/gsoap")
if(NOT EXISTS "${_vornix_gsoap_dir}/stdsoap2.cpp")
  message(STATUS "Fetching the gSOAP ${VORNIX_GSOAP_VERSION} source into ${VORNIX_GSOAP_SOURCE_DIR}")
  get_filename_component(_vornix_gsoap_parent "${VORNIX_GSOAP_SOURCE_DIR}" DIRECTORY)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-gsoap.sh "${_vornix_gsoap_parent}"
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

add_library(vornix_gsoap_runtime STATIC
  ${_vornix_gsoap_dir}/stdsoap2.cpp ${_vornix_gsoap_dir}/dom.cpp)
# Position-independent on every platform: the runtime goes into a shared
# library (Debian's archive holds PIE code, which a shared library cannot use).
set_target_properties(vornix_gsoap_runtime PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Compiled as Debian compiles libgsoap++ (configure --enable-ipv6): IPv6-capable
# name lookup (getaddrinfo), no WITH_DOM in the runtime object, no zlib or
# debug logs; and, as Debian's libgsoapssl++, with its OpenSSL layer
# (WITH_OPENSSL, below).  Without configure's config.h the header picks the same C
# library functions for glibc, except random(), which configure finds and the
# header's defaults replace by rand(); HAVE_RANDOM keeps Debian's choice.  On
# MinGW the header turns the C-locale option off; the service exchanges no
# floating-point values, the only ones it affects.
target_compile_definitions(vornix_gsoap_runtime PUBLIC WITH_IPV6)
if(NOT WIN32)
  target_compile_definitions(vornix_gsoap_runtime PRIVATE HAVE_RANDOM)
endif()

# This service's own settings.  They size arrays inside struct soap, so they
# are PUBLIC: every file that includes <stdsoap2.h> gets them by linking this
# target, and VORNIX_GSOAP_SETTINGS lets the project's headers check that.
target_compile_definitions(vornix_gsoap_runtime PUBLIC
  VORNIX_GSOAP_SETTINGS
  # Buckets of the id/ref table (default 1999).  The runtime walks and clears
  # the whole table several times per message (freeing the reading state,
  # resolving references, ending every string read), whatever the message
  # holds: with 1999 buckets that was about half of the instructions of a
  # request.  A request of this contract carries at most a handful of ids,
  # usually none; 19 (a prime, as the hashing wants) keeps chains short for
  # them, and a hostile request with many ids costs longer chains, bounded
  # by the request size limit like everything else it sends.
  SOAP_IDHASH=19
  # Buckets of the pointer table (default 4096, must be a power of 2), used
  # to find values referenced more than once when writing; cleared whole for
  # every message.  A reply of this contract
  # holds at most one record; 32 buckets serve it and take 32 KiB of
  # clearing, and a third of the memory, off every connection copy.
  SOAP_PTRHASH=32
  # The buffer the runtime reads a request into and collects a reply in
  # (default 65536 bytes).  It lies inside struct soap, so every accepted
  # connection copies it whole from the listening context (soap_copy) and
  # keeps it for its life.  The messages of this service are a few hundred
  # bytes, which any size here holds in one receive; a reply is put
  # together in the connection's own reply buffer and sent in one piece
  # whatever this size.  What bounds it from below is the largest request
  # (kMaxMessageBytes), read one buffer per receive: with 4096 bytes a
  # 16 MiB request took 4096 receives and, under Wine, over 30 s; 16384
  # reads it in 1024 and leaves a connection copy of 34 KiB instead of 82.
  # The runtime also took each socket's SO_SNDBUF and SO_RCVBUF from it:
  # the server and the client calls set those to the former 65536
  # themselves (engine_defaults.cpp).
  SOAP_BUFLEN=16384
)
# The engine's memory: its allocation hooks (SOAP_MALLOC, SOAP_FREE) call
# the project's allocator (service/memory/runtime_allocator_hooks.h, which
# the runtime's header includes first of all through SOAPDEFS_H), which
# keeps the small blocks each context frees for its next messages instead
# of freeing and making them again for every message.  PUBLIC, so that
# every file that includes <stdsoap2.h> makes and frees the engine's memory
# the same way; the allocator's library (service/CMakeLists.txt) is linked
# with this one.
target_compile_definitions(vornix_gsoap_runtime PUBLIC
  SOAPDEFS_H=service/memory/runtime_allocator_hooks.h)
target_include_directories(vornix_gsoap_runtime PUBLIC ${PROJECT_SOURCE_DIR})
# TLS: the runtime's OpenSSL layer, against OpenSSL 3.  WITH_OPENSSL adds
# the TLS fields to struct soap, so it is PUBLIC like the settings above.
# Linux links Debian's libssl3 (package libssl-dev), which the system keeps
# up to date; Windows links static libraries built from Debian's source
# (cmake/OpenSslWindows.cmake), so that Vornix.dll imports system DLLs only.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/OpenSslWindows.cmake)
else()
  find_package(OpenSSL 3 REQUIRED)
endif()
target_compile_definitions(vornix_gsoap_runtime PUBLIC WITH_OPENSSL)
target_link_libraries(vornix_gsoap_runtime PUBLIC OpenSSL::SSL OpenSSL::Crypto)

# Third-party code: its own warnings are not the project's to fix.
target_compile_options(vornix_gsoap_runtime PRIVATE -w)
target_include_directories(vornix_gsoap_runtime SYSTEM PUBLIC ${_vornix_gsoap_dir})
if(WIN32)
  target_link_libraries(vornix_gsoap_runtime PUBLIC ws2_32)
endif()

set(GSOAP_CFLAGS_OTHER -DWITH_IPV6 -DWITH_DOM)
set(GSOAP_STATIC_ARCHIVE vornix_gsoap_runtime)
