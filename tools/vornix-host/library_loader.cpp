#include "library_loader.h"

#include <dlfcn.h>

#include <stdexcept>

namespace vornix_host {

namespace {

template <typename Function>
Function Symbol(void* handle, const char* name) {
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        throw std::runtime_error(std::string("the library has no function ") + name);
    }
    return reinterpret_cast<Function>(address);
}

std::string DirectoryOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

}  // namespace

LoadedVornix::LoadedVornix(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error(reason != nullptr ? reason : "cannot load " + path);
    }
    try {
        Init = Symbol<decltype(Init)>(handle_, "Init");
        Listen = Symbol<decltype(Listen)>(handle_, "Listen");
        Stop = Symbol<decltype(Stop)>(handle_, "Stop");
        GetPortNumber = Symbol<decltype(GetPortNumber)>(handle_, "GetPortNumber");
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(Init), &info) == 0 || info.dli_fname == nullptr) {
            throw std::runtime_error("cannot tell where the library was loaded from");
        }
        file_ = info.dli_fname;
        directory_ = DirectoryOf(file_);
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

LoadedVornix::~LoadedVornix() { dlclose(handle_); }

}  // namespace vornix_host
