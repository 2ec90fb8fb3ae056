#include "tests/support/loaded_library.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vornix_test {

std::string BuiltLibraryPath() { return VORNIX_LIBRARY_PATH; }

LoadedLibrary::LoadedLibrary(const std::optional<std::string>& iniText) {
    char pattern[] = "/tmp/vornix-host-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    const std::string copy = directory_ + "/libvornix.so";
    std::filesystem::copy_file(BuiltLibraryPath(), copy);
    if (iniText) writeIni(*iniText);
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    Init = reinterpret_cast<decltype(Init)>(dlsym(handle_, "Init"));
    Listen = reinterpret_cast<decltype(Listen)>(dlsym(handle_, "Listen"));
    Stop = reinterpret_cast<decltype(Stop)>(dlsym(handle_, "Stop"));
    GetPortNumber = reinterpret_cast<decltype(GetPortNumber)>(dlsym(handle_, "GetPortNumber"));
    if (!Init || !Listen || !Stop || !GetPortNumber) throw std::runtime_error("missing export");
}

LoadedLibrary::~LoadedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void LoadedLibrary::writeIni(const std::string& text) const {
    std::ofstream out(iniPath(), std::ios::binary | std::ios::trunc);
    out << text;
}

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string IniWithPort(int port, const std::string& more) {
    return "[SOAP]\nPORT=" + std::to_string(port) + "\n" + more;
}

}  // namespace vornix_test
