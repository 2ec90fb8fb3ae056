# Installation of the Windows build, laid out as the release zip holds it
# (scripts/release.sh zips the installed tree):
#   bin/      Vornix.dll with a commented Vornix.ini beside it, and the tools
#   include/  vornix.h
#   lib/      Vornix.lib (import library for Visual Studio), libvornix.dll.a
#             (import library for MinGW: -lvornix), Vornix.def
#   share/vornix/vornix.wsdl, README-Windows.txt, COPYRIGHT.txt (the terms
#   of the code in the DLL and the tools, the same text as the Debian
#   packages' copyright file), licenses/ (the full texts it names)
# Included by cmake/VornixInstall.cmake, which installs the header, the
# tools and the WSDL for both platforms.
include_guard(GLOBAL)

install(TARGETS vornix
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/host/vornix.def
  DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME Vornix.def COMPONENT Development)

# The import library that Visual Studio's linker reads, in Microsoft's own
# short import format, made from the same export table as the DLL.  Any
# MinGW build can do without it (it links libvornix.dll.a), so a machine
# without llvm-dlltool builds everything else and says so.
find_program(VORNIX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
  DOC "llvm-dlltool, which writes Vornix.lib from host/vornix.def")
if(VORNIX_LLVM_DLLTOOL)
  set(VORNIX_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/Vornix.lib)
  add_custom_command(OUTPUT ${VORNIX_MSVC_IMPORT_LIBRARY}
    COMMAND ${VORNIX_LLVM_DLLTOOL} -m i386:x86-64 -d ${PROJECT_SOURCE_DIR}/host/vornix.def
            -l ${VORNIX_MSVC_IMPORT_LIBRARY}
    DEPENDS ${PROJECT_SOURCE_DIR}/host/vornix.def
    COMMENT "Writing the Visual Studio import library Vornix.lib")
  add_custom_target(vornix_msvc_import_library ALL DEPENDS ${VORNIX_MSVC_IMPORT_LIBRARY})
  install(FILES ${VORNIX_MSVC_IMPORT_LIBRARY}
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
else()
  message(STATUS "No llvm-dlltool: Vornix.lib, the import library for Visual Studio, is not made")
endif()

# Text files that a Windows user opens in an editor get Windows line ends.
function(vornix_windows_text source destination_file)
  file(READ ${source} text)
  file(CONFIGURE OUTPUT ${destination_file} CONTENT "${text}" @ONLY NEWLINE_STYLE CRLF)
endfunction()
set(VORNIX_WINDOWS_TEXT_DIR ${PROJECT_BINARY_DIR}/windows-text)
vornix_windows_text(${PROJECT_SOURCE_DIR}/config/Vornix.ini ${VORNIX_WINDOWS_TEXT_DIR}/Vornix.ini)
vornix_windows_text(${PROJECT_SOURCE_DIR}/packaging/windows/README-Windows.txt
  ${VORNIX_WINDOWS_TEXT_DIR}/README-Windows.txt)
vornix_windows_text(${PROJECT_SOURCE_DIR}/packaging/debian/copyright
  ${VORNIX_WINDOWS_TEXT_DIR}/COPYRIGHT.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/config/Vornix.ini ${PROJECT_SOURCE_DIR}/packaging/windows/README-Windows.txt
  ${PROJECT_SOURCE_DIR}/packaging/debian/copyright)
install(FILES ${VORNIX_WINDOWS_TEXT_DIR}/Vornix.ini
  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Settings)
install(FILES ${VORNIX_WINDOWS_TEXT_DIR}/README-Windows.txt ${VORNIX_WINDOWS_TEXT_DIR}/COPYRIGHT.txt
  DESTINATION . COMPONENT Settings)
# COPYRIGHT.txt names licences by the copies a Debian system keeps; the zip
# carries the full texts of the licences it names.
foreach(licence GPL-2)
  if(EXISTS /usr/share/common-licenses/${licence})
    vornix_windows_text(/usr/share/common-licenses/${licence}
      ${VORNIX_WINDOWS_TEXT_DIR}/licenses/${licence}.txt)
    install(FILES ${VORNIX_WINDOWS_TEXT_DIR}/licenses/${licence}.txt
      DESTINATION licenses COMPONENT Settings)
  endif()
endforeach()
