/*
 * Opens the shared library, looks up its functions by name and finds out which file and directory
 * it came from. Each platform branch defines the same small set of helpers, so the constructor is
 * written only once. Construction either completes with every pointer set or unloads the library
 * and throws.
 */
#include "library_loader.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

#include <stdexcept>

namespace vornix_host {

namespace {

#if defined(_WIN32)
// LoadLibrary and GetProcAddress in the shape of their POSIX counterparts.
void* dlsym(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void dlclose(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}

void* OpenLibrary(const std::string& path) {
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
}
std::string LoadFailure(const std::string& path) {
    // Must be called straight after the failed load, before another system call replaces the error
    // number.
    return "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
}
// The full path of the loaded module, with backslashes.
std::string LoadedFile(void* handle) {
    char name[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(handle), name, sizeof name);
    // A name that does not fit is cut off and reported with the full buffer size, so a length
    // equal to the size is a failure too.
    if (length == 0 || length >= sizeof name) {
        throw std::runtime_error("cannot tell where the library was loaded from");
    }
    return std::string(name, length);
}
constexpr char kSeparator = '\\';
#else
void* OpenLibrary(const std::string& path) {
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the library's symbols from being used by libraries loaded later.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
std::string LoadFailure(const std::string& path) {
    // dlerror clears the message as it returns it, so it is called once and the result kept.
    const char* reason = dlerror();
    return reason != nullptr ? reason : "cannot load " + path;
}
std::string LoadedFile(void* handle) {
    Dl_info info{};
    // dladdr needs an address inside the library; the constructor has already resolved Init by the
    // time it calls this. Unlike dlopen's relatives that return 0 for success, dladdr returns 0
    // for failure.
    if (dladdr(dlsym(handle, "Init"), &info) == 0 || info.dli_fname == nullptr) {
        throw std::runtime_error("cannot tell where the library was loaded from");
    }
    return info.dli_fname;
}
constexpr char kSeparator = '/';
#endif

template <typename Function>
Function Symbol(void* handle, const char* name) {
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        throw std::runtime_error(std::string("the library has no function ") + name);
    }
    return reinterpret_cast<Function>(address);
}

// "/opt/lib/x.so" gives "/opt/lib", "/x.so" gives "/", and a bare "x.so" gives ".".
std::string DirectoryOf(const std::string& file) {
    const std::size_t slash = file.rfind(kSeparator);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return std::string(1, kSeparator);
    return file.substr(0, slash);
}

}  // namespace

LoadedVornix::LoadedVornix(const std::string& path) {
    handle_ = OpenLibrary(path);
    if (handle_ == nullptr) throw std::runtime_error(LoadFailure(path));
    try {
        Init = Symbol<decltype(Init)>(handle_, "Init");
        Listen = Symbol<decltype(Listen)>(handle_, "Listen");
        Stop = Symbol<decltype(Stop)>(handle_, "Stop");
        GetPortNumber = Symbol<decltype(GetPortNumber)>(handle_, "GetPortNumber");
        file_ = LoadedFile(handle_);
        directory_ = DirectoryOf(file_);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the handle is
        // released here.
        dlclose(handle_);
        throw;
    }
}

LoadedVornix::~LoadedVornix() {
    dlclose(handle_);
}

}  // namespace vornix_host
