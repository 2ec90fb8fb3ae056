// POSIX backend of the platform interface (Linux).
//
//   LibraryFilePath      dladdr on an object inside the library.
//   ReadProfileString    a streaming INI reader with the rules of a
//                        profile-string read (see ProfileLookup below).
//   WriteDebuggerOutput  standard error, one write per text.
//   AppendToFile         open with O_APPEND, one write, close.
//   Threads              pthreads; waiting with a time uses the glibc
//                        try/timed join extensions.
//   Load notification    constructor and destructor functions of the
//                        shared object.
//   Sockets              poll, send and recv with MSG_NOSIGNAL, socketpair.
#include "platform/platform.h"
#include "platform/sockets.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <string>

#include "platform/ini_lookup.h"
#include "platform/load_notification.h"
#include "platform/poll_events.h"

namespace vornix {
namespace platform {

namespace {

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Writes all of text to fd.  One write normally takes the whole text; the
// loop only covers a write cut short by a signal or a full pipe.
bool WriteWhole(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t written = write(fd, text, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// An object whose address lies inside the library, for dladdr.
constexpr char kAddressInsideLibrary = 0;

// Copies text (length characters) into buffer with the truncation rule of
// LibraryFilePath.
std::size_t CopyPathResult(const char* text, std::size_t length, char* buffer, std::size_t size) {
    if (length >= size) {
        std::memcpy(buffer, text, size - 1);
        buffer[size - 1] = '\0';
        return size;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return length;
}

// The current directory, empty when it cannot be had.
std::string CurrentDirectory() {
    std::string directory(kPathBufferSize, '\0');
    while (getcwd(&directory[0], directory.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        directory.resize(directory.size() * 2);
    }
    directory.resize(std::strlen(directory.c_str()));
    return directory;
}

}  // namespace

std::size_t LibraryFilePath(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    Dl_info info{};
    if (dladdr(&kAddressInsideLibrary, &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0') {
        return 0;
    }
    const char* name = info.dli_fname;
    if (name[0] == '/') return CopyPathResult(name, std::strlen(name), buffer, size);
    // The loader keeps a relative name as the host gave it; it was resolved
    // against the current directory of the load, which is now.
    try {
        std::string directory = CurrentDirectory();
        if (directory.empty()) return 0;
        const std::string full = directory + kPathSeparator + name;
        return CopyPathResult(full.c_str(), full.size(), buffer, size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Profile strings: the file read here, its lines through IniLookup
// (ini_lookup.h).  The file is read in chunks, keeping no more of it than
// the wanted value, so huge or binary files cost bounded memory; only
// regular files are read, anything else counts as a missing file.
// ---------------------------------------------------------------------------

namespace {

constexpr std::size_t kReadChunkSize = 16384;

// Reads path through lookup; true when the key was found.
bool LookUpInFile(const char* path, IniLookup& lookup) {
    // Non-blocking open so that a FIFO never hangs the caller.
    FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    char chunk[kReadChunkSize];
    for (;;) {
        ssize_t count = read(file.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;  // a partly read line is not trusted
        if (count == 0) return lookup.finish();
        if (lookup.feed(chunk, static_cast<std::size_t>(count))) return true;
    }
}

}  // namespace

std::size_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, std::size_t size, const char* path) {
    if (buffer == nullptr || size == 0) return 0;
    if (section == nullptr || key == nullptr || path == nullptr || path[0] == '\0') {
        return CopyIniDefault(defaultValue, buffer, size);
    }
    try {
        // The leading quote may take one place beyond the size - 1 characters.
        IniLookup lookup(section, key, size);
        if (LookUpInFile(path, lookup)) return lookup.result(buffer, size);
    } catch (const std::exception&) {
        // Fall through to the default.
    }
    return CopyIniDefault(defaultValue, buffer, size);
}

// ---------------------------------------------------------------------------
// Debugger output and appending to a file
// ---------------------------------------------------------------------------

void WriteDebuggerOutput(const char* text) {
    if (text != nullptr) WriteWhole(STDERR_FILENO, text);
}

// Non-blocking open, so that a FIFO without a reader never hangs a tracer.
// Regular files are written under the file's lock with the position taken
// at the end, so one write(2) per text keeps concurrent appends whole.
bool AppendToFile(const char* path, const char* text) {
    if (path == nullptr || path[0] == '\0' || text == nullptr) return false;
    FileDescriptor file(
        open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    return file.get() >= 0 && WriteWhole(file.get(), text);
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

struct Thread {
    pthread_t id;
    bool joined = false;
};

namespace {

constexpr long kMillisecondsPerSecond = 1000;
constexpr long kNanosecondsPerMillisecond = 1000000;
constexpr long kNanosecondsPerSecond = 1000000000;

// What the new thread runs; owned and deleted by the new thread, so that
// closing the handle early never takes it away.
struct ThreadStart {
    ThreadBody body;
    void* argument;
};

void* RunThreadStart(void* raw) {
    ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    start.body(start.argument);
    return nullptr;
}

// The moment milliseconds from now on the clock the timed join uses.
timespec DeadlineAfter(std::uint32_t milliseconds) {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / kMillisecondsPerSecond);
    deadline.tv_nsec +=
        static_cast<long>(milliseconds % kMillisecondsPerSecond) * kNanosecondsPerMillisecond;
    if (deadline.tv_nsec >= kNanosecondsPerSecond) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= kNanosecondsPerSecond;
    }
    return deadline;
}

}  // namespace

Thread* StartThread(ThreadBody body, void* argument) {
    if (body == nullptr) return nullptr;
    Thread* thread = new (std::nothrow) Thread;
    ThreadStart* start = new (std::nothrow) ThreadStart{body, argument};
    if (thread == nullptr || start == nullptr ||
        pthread_create(&thread->id, nullptr, RunThreadStart, start) != 0) {
        delete thread;
        delete start;
        return nullptr;
    }
    return thread;
}

bool WaitForThread(Thread* thread, std::uint32_t milliseconds) {
    if (thread == nullptr) return false;
    if (thread->joined) return true;
    int result;
    if (milliseconds == 0) {
        result = pthread_tryjoin_np(thread->id, nullptr);
    } else if (milliseconds == kWaitInfinite) {
        result = pthread_join(thread->id, nullptr);
    } else {
        const timespec deadline = DeadlineAfter(milliseconds);
        result = pthread_timedjoin_np(thread->id, nullptr, &deadline);
    }
    thread->joined = (result == 0);
    return thread->joined;
}

void CloseThread(Thread* thread) {
    if (thread == nullptr) return;
    if (!thread->joined) pthread_detach(thread->id);
    delete thread;
}

}  // namespace platform
}  // namespace vornix

// ---------------------------------------------------------------------------
// Load notification: the shared object's constructor and destructor.
// ---------------------------------------------------------------------------

namespace {

__attribute__((constructor)) void LibraryLoaded() {
    vornix::OnProcessAttach();
}

__attribute__((destructor)) void LibraryUnloaded() {
    vornix::OnProcessDetach();
}

}  // namespace

// --- Sockets (platform/sockets.h) ------------------------------------------

namespace vornix {
namespace platform {

namespace {

// strerror_r is the GNU one (returning the text) or the POSIX one
// (returning a status and filling the buffer); both give the text here.
[[maybe_unused]] const char* ErrorText(const char* result, const char*) {
    return result;
}
[[maybe_unused]] const char* ErrorText(int, const char* buffer) {
    return buffer;
}

}  // namespace

int PollSockets(PollEntry* entries, std::size_t count, int timeoutMs) {
    using poll_events::FromPollEvents;
    using poll_events::kMaxPollEntries;
    using poll_events::ToPollEvents;
    if (count > kMaxPollEntries) {
        errno = EINVAL;
        return -1;
    }
    pollfd watched[kMaxPollEntries];
    for (std::size_t i = 0; i < count; ++i) {
        watched[i] = pollfd{entries[i].fd, ToPollEvents(entries[i].events), 0};
    }
    const int ready = poll(watched, static_cast<nfds_t>(count), timeoutMs);
    for (std::size_t i = 0; i < count; ++i) {
        entries[i].revents = ready > 0 ? FromPollEvents(watched[i].revents) : 0;
    }
    return ready;
}

bool LastSocketCallInterrupted() {
    return errno == EINTR;
}

int SendNoSignalFlags() {
    return MSG_NOSIGNAL;
}

long SendOnSocket(SocketHandle socket, const char* bytes, std::size_t size) {
    return ::send(socket, bytes, size, MSG_NOSIGNAL);
}

long SendWithoutWaiting(SocketHandle socket, const char* bytes, std::size_t size) {
    return ::send(socket, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool LastSocketCallWouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

long ReceiveFromSocket(SocketHandle socket, char* bytes, std::size_t size) {
    return ::recv(socket, bytes, size, 0);
}

long PeekSocket(SocketHandle socket) {
    char byte;
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
}

bool SetReceiveTimeout(SocketHandle socket, long milliseconds) {
    const timeval limit{static_cast<time_t>(milliseconds / 1000),
                        static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
    return setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

void ShutdownReceiving(SocketHandle socket) {
    shutdown(socket, SHUT_RD);
}

void ShutdownSending(SocketHandle socket) {
    shutdown(socket, SHUT_WR);
}

void ResetOnClose(SocketHandle socket) {
    const linger abortive{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

bool LastSocketCallTimedOut() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

int LastSocketError() {
    return errno;
}

bool PeerAbortedBeforeAccept(int error) {
    return error == ECONNABORTED || error == ECONNRESET || error == EPROTO;
}

bool AcceptLackedResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void CloseSocketHandle(SocketHandle socket) {
    if (socket >= 0) close(socket);
}

const char* SystemErrorText(int error, char* buffer, std::size_t size) {
    if (size == 0) return "";
    buffer[0] = '\0';
    return ErrorText(strerror_r(error, buffer, size), buffer);
}

bool MakeSocketPair(SocketHandle ends[2], bool blocking) {
    return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0,
                      ends) == 0;
}

int ListenerBindFlags() {
    return SO_REUSEADDR;
}

}  // namespace platform
}  // namespace vornix
