// Win32 backend of platform/platform.h, each operation on the kernel service
// it stands for:
//
//   LibraryFilePath      GetModuleFileNameA of the module holding this code.
//   ReadProfileString    GetPrivateProfileStringA.
//   WriteDebuggerOutput  OutputDebugStringA.
//   AppendToFile         CreateFileA, LockFileEx, one WriteFile at the end.
//   Threads              CreateThread, WaitForSingleObject, CloseHandle.
//   Load notification    DllMain.
//   Sockets              WSAPoll, send, recv; a loopback TCP pair in place
//                        of socketpair.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>

#include "platform/load_notification.h"
#include "platform/poll_events.h"
#include "platform/platform.h"
#include "platform/sockets.h"

namespace vornix {
namespace platform {

static_assert(kWaitInfinite == INFINITE, "kWaitInfinite must mean INFINITE");

struct Thread {
    HANDLE handle;
};

namespace {

// The longest buffer handed to a kernel service whose size argument is a DWORD.
DWORD ClampToDword(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
}

// The module that holds this code: Vornix.dll when built as the library, the
// program itself when the code is linked into one (the in-process tests).
// Asking by address needs no module handle kept from the entry point.
HMODULE OwnModule() {
    HMODULE module = nullptr;
    const DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(&OwnModule), &module)) {
        return nullptr;
    }
    return module;
}

// What a new thread needs to call the body with its argument.  The start
// record is owned by the new thread once CreateThread has succeeded.
struct ThreadStart {
    ThreadBody body;
    void* argument;
};

DWORD WINAPI RunThreadBody(LPVOID parameter) {
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);
    return start.body(start.argument);
}

}  // namespace

std::size_t LibraryFilePath(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const HMODULE module = OwnModule();
    if (module == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    const DWORD capacity = ClampToDword(size);
    const DWORD length = GetModuleFileNameA(module, buffer, capacity);
    // A path that did not fit comes back as the full buffer size and, on
    // some Windows versions, without a terminator: cut it to size - 1.
    if (length >= capacity) {
        buffer[capacity - 1] = '\0';
        return size;
    }
    return length;
}

std::size_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, std::size_t size, const char* path) {
    if (buffer == nullptr || size == 0) return 0;
    const char* fallback = defaultValue != nullptr ? defaultValue : "";
    // A null section or key would make GetPrivateProfileStringA list names
    // instead of reading a value; an empty path would name no file.
    if (section == nullptr || key == nullptr || path == nullptr || path[0] == '\0') {
        const std::size_t length = std::min(std::strlen(fallback), size - 1);
        std::memcpy(buffer, fallback, length);
        buffer[length] = '\0';
        return length;
    }
    return GetPrivateProfileStringA(section, key, fallback, buffer, ClampToDword(size), path);
}

void WriteDebuggerOutput(const char* text) {
    if (text != nullptr) OutputDebugStringA(text);
}

bool AppendToFile(const char* path, const char* text) {
    if (path == nullptr || path[0] == '\0' || text == nullptr) return false;
    // Text-file line ends: each "\n" is written as "\r\n", as a file opened
    // for appending in text mode writes it.
    std::string bytes;
    try {
        bytes.reserve(std::strlen(text) + 16);
        for (const char* c = text; *c != '\0'; ++c) {
            if (*c == '\n') bytes.push_back('\r');
            bytes.push_back(*c);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The write goes to the end of the file under an exclusive lock of the
    // whole file, so that whole texts from concurrent threads and processes
    // never mix or overwrite each other.  (Append-only access alone does not
    // promise that everywhere: Wine, for one, mixes such writes.)
    const HANDLE file =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED whole{};
    bool complete = false;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        DWORD written = 0;
        complete = SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_END) &&
                   (bytes.empty() ||
                    (WriteFile(file, bytes.data(), ClampToDword(bytes.size()), &written, nullptr) &&
                     written == bytes.size()));
        UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    }
    CloseHandle(file);
    return complete;
}

Thread* StartThread(ThreadBody body, void* argument) {
    if (body == nullptr) return nullptr;
    auto* thread = new (std::nothrow) Thread{nullptr};
    auto* start = new (std::nothrow) ThreadStart{body, argument};
    if (thread == nullptr || start == nullptr) {
        delete thread;
        delete start;
        return nullptr;
    }
    thread->handle = CreateThread(nullptr, 0, RunThreadBody, start, 0, nullptr);
    if (thread->handle == nullptr) {
        delete start;
        delete thread;
        return nullptr;
    }
    return thread;
}

bool WaitForThread(Thread* thread, std::uint32_t milliseconds) {
    if (thread == nullptr) return false;
    return WaitForSingleObject(thread->handle, milliseconds) == WAIT_OBJECT_0;
}

void CloseThread(Thread* thread) {
    if (thread == nullptr) return;
    CloseHandle(thread->handle);
    delete thread;
}

}  // namespace platform
}  // namespace vornix

// The DLL entry point.  Process attach builds the settings path and reads the
// trace settings (nothing else happens at load); detach through FreeLibrary
// releases the library's storage and the C++ runtime's exception pool.  At process exit (reserved
// is then non-null) nothing is done: the process's memory goes with it, and threads already ended
// by the system may have left locks the release would need. Thread attach and detach do nothing.
// Every notification reports success; no exception leaves the entry point (a failed attach leaves
// the settings path empty, so the trace stays off and Init reports the missing PORT).
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    try {
        if (reason == DLL_PROCESS_ATTACH) {
            vornix::OnProcessAttach();
        } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
            vornix::OnProcessDetach();
        }
    } catch (...) {
    }
    return TRUE;
}

// --- Sockets (platform/sockets.h) ------------------------------------------

namespace vornix {
namespace platform {

static_assert(std::is_same<SocketHandle, SOCKET>::value, "SocketHandle is SOCKET");
static_assert(kNoSocketHandle == INVALID_SOCKET, "kNoSocketHandle is INVALID_SOCKET");

int PollSockets(PollEntry* entries, std::size_t count, int timeoutMs) {
    using poll_events::FromPollEvents;
    using poll_events::kMaxPollEntries;
    using poll_events::ToPollEvents;
    if (count > kMaxPollEntries) {
        WSASetLastError(WSAEINVAL);
        return -1;
    }
    WSAPOLLFD watched[kMaxPollEntries];
    for (std::size_t i = 0; i < count; ++i) {
        watched[i] = WSAPOLLFD{entries[i].fd, ToPollEvents(entries[i].events), 0};
    }
    const int ready = WSAPoll(watched, static_cast<ULONG>(count), timeoutMs);
    for (std::size_t i = 0; i < count; ++i) {
        entries[i].revents = ready > 0 ? FromPollEvents(watched[i].revents) : 0;
    }
    return ready;
}

bool LastSocketCallInterrupted() {
    return WSAGetLastError() == WSAEINTR;
}

// Windows raises no SIGPIPE.
int SendNoSignalFlags() {
    return 0;
}

long SendOnSocket(SocketHandle socket, const char* bytes, std::size_t size) {
    return ::send(socket, bytes, static_cast<int>(size), 0);
}

long SendWithoutWaiting(SocketHandle socket, const char* bytes, std::size_t size) {
    u_long nonBlocking = 1;
    if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) return -1;
    const long sent = ::send(socket, bytes, static_cast<int>(size), 0);
    const int error = WSAGetLastError();
    u_long blocking = 0;
    ioctlsocket(socket, FIONBIO, &blocking);
    WSASetLastError(error);
    return sent;
}

bool LastSocketCallWouldBlock() {
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

long ReceiveFromSocket(SocketHandle socket, char* bytes, std::size_t size) {
    return ::recv(socket, bytes, static_cast<int>(size), 0);
}

long PeekSocket(SocketHandle socket) {
    // No per-call "do not wait": the socket has just polled readable, where
    // a receive does not wait.
    char byte;
    return ::recv(socket, &byte, 1, MSG_PEEK);
}

bool SetReceiveTimeout(SocketHandle socket, long milliseconds) {
    const DWORD limit = static_cast<DWORD>(milliseconds);
    return setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                      sizeof limit) == 0;
}

void ShutdownReceiving(SocketHandle socket) {
    shutdown(socket, SD_RECEIVE);
}

void ShutdownSending(SocketHandle socket) {
    shutdown(socket, SD_SEND);
}

void ResetOnClose(SocketHandle socket) {
    const linger abortive{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof abortive);
}

bool LastSocketCallTimedOut() {
    return WSAGetLastError() == WSAETIMEDOUT;
}

int LastSocketError() {
    return WSAGetLastError();
}

bool PeerAbortedBeforeAccept(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN;
}

bool AcceptLackedResources(int error) {
    return error == WSAEMFILE || error == WSAENOBUFS;
}

void CloseSocketHandle(SocketHandle socket) {
    if (socket != kNoSocketHandle) closesocket(socket);
}

const char* SystemErrorText(int error, char* buffer, std::size_t size) {
    if (size == 0) return "";
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, buffer, static_cast<DWORD>(size), nullptr);
    if (length == 0) {
        strerror_s(buffer, size, error);
        return buffer;
    }
    // The system's texts end with a line break.
    std::size_t end = length;
    while (end > 0 &&
           (buffer[end - 1] == '\r' || buffer[end - 1] == '\n' || buffer[end - 1] == ' ')) {
        --end;
    }
    buffer[end] = '\0';
    return buffer;
}

bool MakeSocketPair(SocketHandle ends[2], bool blocking) {
    ends[0] = ends[1] = kNoSocketHandle;
    // Winsock may not be started yet (the engine starts it with its first
    // context).  Each start is counted and costs nothing more; it is never
    // undone, as the engine never undoes its own.
    WSADATA started;
    if (WSAStartup(MAKEWORD(2, 2), &started) != 0) return false;
    SocketHandle listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == kNoSocketHandle) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    BOOL exclusive = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    bool made = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                listen(listener, 1) == 0;
    if (made) {
        ends[1] = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        made = ends[1] != kNoSocketHandle &&
               connect(ends[1], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    if (made) {
        ends[0] = accept(listener, nullptr, nullptr);
        made = ends[0] != kNoSocketHandle;
    }
    u_long nonBlocking = blocking ? 0 : 1;
    made = made && ioctlsocket(ends[0], FIONBIO, &nonBlocking) == 0 &&
           ioctlsocket(ends[1], FIONBIO, &nonBlocking) == 0;
    closesocket(listener);
    if (!made) {
        CloseSocketHandle(ends[0]);
        CloseSocketHandle(ends[1]);
        ends[0] = ends[1] = kNoSocketHandle;
    }
    return made;
}

int ListenerBindFlags() {
    return 0;
}

}  // namespace platform
}  // namespace vornix
