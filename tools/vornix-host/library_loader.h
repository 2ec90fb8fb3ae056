// Loads libvornix with dlopen, as any host may, and finds its four
// functions and the directory it was loaded from (where its Vornix.ini
// lies).
#ifndef VORNIX_HOST_LIBRARY_LOADER_H
#define VORNIX_HOST_LIBRARY_LOADER_H

#include <string>

#include "vornix.h"

namespace vornix_host {

class LoadedVornix {
public:
    // Loads the library at path; a name without "/" is searched for as the
    // dynamic loader does (LD_LIBRARY_PATH, the program's run path, the
    // system directories).  Throws std::runtime_error with the loader's
    // message when the library or one of its functions is missing.
    explicit LoadedVornix(const std::string& path);
    // Unloads the library; Listen must have returned by then.
    ~LoadedVornix();
    LoadedVornix(const LoadedVornix&) = delete;
    LoadedVornix& operator=(const LoadedVornix&) = delete;

    // The library file as the loader opened it, and its directory (no
    // trailing "/"), found with dladdr on Init's address.
    const std::string& file() const { return file_; }
    const std::string& directory() const { return directory_; }

    decltype(&::Init) Init = nullptr;
    decltype(&::Listen) Listen = nullptr;
    decltype(&::Stop) Stop = nullptr;
    decltype(&::GetPortNumber) GetPortNumber = nullptr;

private:
    void* handle_ = nullptr;
    std::string file_;
    std::string directory_;
};

}  // namespace vornix_host

#endif  // VORNIX_HOST_LIBRARY_LOADER_H
