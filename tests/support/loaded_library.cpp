#include "tests/support/loaded_library.h"

#if defined(_WIN32)
#  include <winsock2.h>  // before windows.h, which would bring the old Winsock
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "tests/support/scratch_directory.h"
#include "tests/support/socket_compat.h"

namespace vornix_test {

#if defined(_WIN32)
// The name a host gives the copy: trace lines and the settings file name
// depend only on the directory, but a host loads Vornix.dll.
constexpr const char* kLibraryFileName = "Vornix.dll";

void* LoadLibraryFile(const std::string& path) {
    void* handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (handle == nullptr) {
        throw std::runtime_error("LoadLibrary " + path + ": error " +
                                 std::to_string(GetLastError()));
    }
    return handle;
}

void* LibraryExport(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void UnloadLibraryFile(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}
#else
constexpr const char* kLibraryFileName = "libvornix.so";

void* LoadLibraryFile(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    return handle;
}

void* LibraryExport(void* handle, const char* name) {
    return dlsym(handle, name);
}

void UnloadLibraryFile(void* handle) {
    dlclose(handle);
}
#endif

const char* LibraryFileName() {
    return kLibraryFileName;
}

#if defined(_WIN32)
// The test programs and Vornix.dll are built into one directory.
std::string BuiltLibraryPath() {
    char program[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program) throw std::runtime_error("no program path");
    return (std::filesystem::path(program).parent_path() / kLibraryFileName).string();
}
#else
std::string BuiltLibraryPath() {
    return VORNIX_LIBRARY_PATH;
}
#endif

LoadedLibrary::LoadedLibrary(const std::optional<std::string>& iniText) {
    directory_ = MakeTemporaryDirectory("vornix-host-");
    const std::string copy = directory_ + "/" + kLibraryFileName;
    std::filesystem::copy_file(BuiltLibraryPath(), copy);
    if (iniText) writeIni(*iniText);
    handle_ = LoadLibraryFile(copy);
    Init = reinterpret_cast<decltype(Init)>(LibraryExport(handle_, "Init"));
    Listen = reinterpret_cast<decltype(Listen)>(LibraryExport(handle_, "Listen"));
    Stop = reinterpret_cast<decltype(Stop)>(LibraryExport(handle_, "Stop"));
    GetPortNumber =
        reinterpret_cast<decltype(GetPortNumber)>(LibraryExport(handle_, "GetPortNumber"));
    if (!Init || !Listen || !Stop || !GetPortNumber) throw std::runtime_error("missing export");
}

LoadedLibrary::~LoadedLibrary() {
    if (handle_ != nullptr) UnloadLibraryFile(handle_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void LoadedLibrary::writeIni(const std::string& text) const {
    std::ofstream out(iniPath(), std::ios::binary | std::ios::trunc);
    out << text;
}

namespace {

// FreePort hands out ports from below the systems' ephemeral ranges (Linux
// 32768-60999, Windows 49152-65535): the system never gives one of them to a
// connection of a test running at the same time as its own source port, in
// the moment between this check and the test's own bind.  Each process starts
// at a place of its own in the range and moves on from there, so tests
// running in parallel seldom try the same port, and one process never gets
// the same port twice.
constexpr int kFirstTestPort = 20000;
constexpr int kTestPortCount = 12000;

int FirstPortOfThisProcess() {
    std::random_device device;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<int>((device() ^ static_cast<unsigned>(now)) % kTestPortCount);
}

// True when nothing holds port on any IPv4 address: a bind without address
// reuse fails while a listener, a connection or a TIME_WAIT entry has it.
bool PortIsFree(int port) {
    const NativeSocket s = OpenTcpSocket();
    if (s == kNoSocket) throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<unsigned short>(port));
    const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    CloseSocket(s);
    return bound;
}

}  // namespace

int FreePort() {
    static std::atomic<int> next{FirstPortOfThisProcess()};
    for (int attempt = 0; attempt < kTestPortCount; ++attempt) {
        const int port = kFirstTestPort + next.fetch_add(1) % kTestPortCount;
        if (PortIsFree(port)) return port;
    }
    throw std::runtime_error("no free port");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ReadTextFile(const std::string& path) {
    std::string text = ReadFile(path);
#if defined(_WIN32)
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines.push_back(text[i]);
    }
    text.swap(lines);
#endif
    return text;
}

std::string IniWithPort(int port, const std::string& more) {
    return "[SOAP]\nPORT=" + std::to_string(port) + "\n" + more;
}

}  // namespace vornix_test
