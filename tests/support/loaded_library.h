// A test host: a fresh copy of libvornix.so in a temporary directory of its
// own, with a Vornix.ini beside it, loaded with dlopen as a host would.  A
// fresh path gives a fresh library state.  The directory is removed and the
// library unloaded when the object goes; Listen must have returned by then.
#ifndef VORNIX_TESTS_SUPPORT_LOADED_LIBRARY_H
#define VORNIX_TESTS_SUPPORT_LOADED_LIBRARY_H

#include <cstdint>
#include <optional>
#include <string>

#include "vornix.h"

namespace vornix_test {

class LoadedLibrary {
public:
    // iniText is written as Vornix.ini beside the library; std::nullopt
    // leaves the directory without one.
    explicit LoadedLibrary(const std::optional<std::string>& iniText);
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // Directory that holds the copy and its Vornix.ini.
    const std::string& directory() const { return directory_; }
    std::string iniPath() const { return directory_ + "/Vornix.ini"; }
    // Rewrites Vornix.ini (the library re-reads [SOAP] at every Init).
    void writeIni(const std::string& text) const;

    decltype(&::Init) Init = nullptr;
    decltype(&::Listen) Listen = nullptr;
    decltype(&::Stop) Stop = nullptr;
    decltype(&::GetPortNumber) GetPortNumber = nullptr;

private:
    std::string directory_;
    void* handle_ = nullptr;
};

// Path of the built libvornix.so (Vornix.dll on Windows).
std::string BuiltLibraryPath();

// The file name a host gives the library: "libvornix.so", "Vornix.dll".
const char* LibraryFileName();

// The platform's loader, for tests that load the library themselves:
// dlopen (RTLD_NOW | RTLD_LOCAL) or LoadLibraryA; throws std::runtime_error
// with the loader's reason when the file cannot be loaded.
void* LoadLibraryFile(const std::string& path);
// dlsym or GetProcAddress: the exported function's address, or null.
void* LibraryExport(void* handle, const char* name);
// dlclose or FreeLibrary.
void UnloadLibraryFile(void* handle);

// A TCP port that was free on every IPv4 address a moment ago, from a range
// the system does not hand out to connections (see loaded_library.cpp).
int FreePort();

// Reads a whole file; empty when it does not exist.
std::string ReadFile(const std::string& path);

// Reads a whole text file, such as a trace file, with its line ends as "\n":
// on Windows, where text files end their lines with "\r\n", each "\r\n"
// becomes "\n"; elsewhere the same as ReadFile.
std::string ReadTextFile(const std::string& path);

// A Vornix.ini with the given [SOAP] port and further lines appended.
std::string IniWithPort(int port, const std::string& more = "");

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_LOADED_LIBRARY_H
