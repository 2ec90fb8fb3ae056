// Win32 backend of platform/platform.h, each operation on the kernel service
// it stands for:
//
//   LibraryFilePath      GetModuleFileNameA of the module holding this code.
//   ReadProfileString    GetPrivateProfileStringA.
//   WriteDebuggerOutput  OutputDebugStringA.
//   AppendToFile         CreateFileA, LockFileEx, one WriteFile at the end.
//   Threads              CreateThread, WaitForSingleObject, CloseHandle.
//   Load notification    DllMain (at the end of this file).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/load_notification.h"
#include "platform/platform.h"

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
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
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

std::size_t ReadProfileString(const char* section, const char* key,
                              const char* defaultValue, char* buffer,
                              std::size_t size, const char* path) {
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
    const HANDLE file = CreateFileA(path, GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
// releases the library's storage and the C++ runtime's exception pool.  At process exit (reserved is then
// non-null) nothing is done: the process's memory goes with it, and threads
// already ended by the system may have left locks the release would need.
// Thread attach and detach do nothing.  Every notification reports success;
// no exception leaves the entry point (a failed attach leaves the settings
// path empty, so the trace stays off and Init reports the missing PORT).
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
