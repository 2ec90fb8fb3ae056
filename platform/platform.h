// The operating-system services the library relies on, behind one interface.
//
// Each function mirrors what the library needs of a Windows kernel service
// (module path, INI profile strings, threads and their handles, debugger
// output).  platform_posix.cpp implements it on Linux; a Win32 backend
// implements the same declarations with the real services.  Nothing outside
// platform/ includes an operating-system header for these services.
#ifndef VORNIX_PLATFORM_PLATFORM_H
#define VORNIX_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace vornix {
namespace platform {

// Size of the buffers used for the library path and for one profile value.
constexpr std::size_t kPathBufferSize = 4096;

// Separator that ends the directory part of the library path.
#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Writes the full path of the library file into buffer (at most size - 1
// characters and a terminator) and returns its length in characters.  A
// result equal to size means the path did not fit; 0 means it is unknown.
// Thread safe.
std::size_t LibraryFilePath(char* buffer, std::size_t size);

// Reads one value from an INI file, the way a profile-string read does:
// the file is read anew on every call; section and key names are compared
// without regard to letter case; blanks around the value and one pair of
// enclosing quotation marks are removed; at most size - 1 characters and a
// terminator are written.  When the path is empty or the file, the section
// or the key is missing, defaultValue is copied instead (a key present with
// an empty value gives the empty text).  Returns the number of characters
// written, terminator excluded.  Never fails.  Thread safe.
std::size_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, std::size_t size, const char* path);

// Hands one finished text to the debugger output in a single call (standard
// error on POSIX).  Thread safe.
void WriteDebuggerOutput(const char* text);

// Appends text to the file at path (created when absent; a relative path is
// resolved against the current directory now) with one open, one append
// write and one close, line ends as the platform's text files have them.
// Appends from concurrent callers, in this or another process, land whole
// and never overwrite each other.  Returns false when the file could not be
// opened or written; nothing else is reported.  Thread safe.
bool AppendToFile(const char* path, const char* text);

// A started thread that can be waited for and must be closed exactly once.
struct Thread;
using ThreadBody = std::uint32_t (*)(void* argument);

// Wait time meaning "until the thread has ended".
constexpr std::uint32_t kWaitInfinite = 0xFFFFFFFFu;

// Starts body(argument) on a new thread with the default stack size.
// Returns null when the thread could not be started.  Thread safe.
Thread* StartThread(ThreadBody body, void* argument);

// Waits at most milliseconds (0: only look; kWaitInfinite: until it ends)
// and returns true when the thread has ended.  The first wait that sees the
// thread ended gives back what it still holds besides its handle (on POSIX
// its stack, which the next thread started then reuses; a Windows thread's
// stack goes when the thread ends).  Called by the one thread that owns the
// handle.
bool WaitForThread(Thread* thread, std::uint32_t milliseconds);

// Releases the handle.  A thread still running goes on, detached.  Called
// by the one thread that owns the handle.
void CloseThread(Thread* thread);

}  // namespace platform
}  // namespace vornix

#endif  // VORNIX_PLATFORM_PLATFORM_H
