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
// Profile strings
//
// The file is read in chunks, one line at a time, keeping no more of it than
// the wanted value, so huge or binary files cost bounded memory.  Rules:
//  - a line's first non-blank character '[' starts a section; its name runs
//    to the first ']' (or the line end), blanks around it removed;
//  - a first non-blank ';' makes the line a comment;
//  - any other line is "key = value"; a line without '=' holds no value and
//    is ignored;
//  - names are compared ASCII case-insensitively; the first matching key in
//    any section of the wanted name wins;
//  - the value loses its surrounding blanks, then one pair of enclosing
//    quotes (both " or both '); a NUL byte ends it;
//  - a UTF-8 byte-order mark at the start of the file is skipped;
//  - only regular files are read; anything else counts as a missing file.
// ---------------------------------------------------------------------------

namespace {

constexpr std::size_t kReadChunkSize = 16384;
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares a name that arrives one character at a time, with the blanks
// around it ignored, against a wanted name, without storing it.
class NameMatcher {
public:
    explicit NameMatcher(const char* wanted)
        : wanted_(wanted), wantedLength_(std::strlen(wanted)) {}

    void reset() {
        committed_ = 0;
        probe_ = 0;
        started_ = false;
        mismatch_ = false;
    }

    void add(char c) {
        if (mismatch_) return;
        if (IsBlank(c)) {
            // Blanks count only if a non-blank follows; match them tentatively.
            if (!started_) return;
            if (probe_ < wantedLength_ && wanted_[probe_] == c) {
                ++probe_;
            } else {
                probe_ = wantedLength_ + 1;  // cannot be inside the name
            }
            return;
        }
        started_ = true;
        if (probe_ >= wantedLength_ || LowerAscii(wanted_[probe_]) != LowerAscii(c)) {
            mismatch_ = true;
            return;
        }
        committed_ = ++probe_;
    }

    bool matches() const { return !mismatch_ && committed_ == wantedLength_; }

private:
    const char* wanted_;
    std::size_t wantedLength_;
    std::size_t committed_ = 0;  // matched through the last non-blank
    std::size_t probe_ = 0;      // matched including blanks after it
    bool started_ = false;
    bool mismatch_ = false;
};

// Keeps the first characters of a value that arrives one character at a
// time, and what trimming and quote removal need to know of the rest.
class ValueCollector {
public:
    // Keeps at most limit characters of the value.
    explicit ValueCollector(std::size_t limit) : limit_(limit) {}

    void reset() {
        kept_.clear();
        length_ = 0;
        trimmedLength_ = 0;
        last_ = '\0';
    }

    void add(char c) {
        if (length_ == 0 && IsBlank(c)) return;  // leading blanks
        if (kept_.size() < limit_) kept_.push_back(c);
        ++length_;
        if (!IsBlank(c)) {
            trimmedLength_ = length_;
            last_ = c;
        }
    }

    // Writes the finished value into buffer (at most size - 1 characters and
    // a terminator) and returns its length.
    std::size_t finish(char* buffer, std::size_t size) const {
        std::size_t begin = 0;
        std::size_t end = trimmedLength_;
        if (trimmedLength_ >= 2 && (kept_[0] == '"' || kept_[0] == '\'') && last_ == kept_[0]) {
            begin = 1;
            end = trimmedLength_ - 1;
        }
        if (end > kept_.size()) end = kept_.size();
        std::size_t length = 0;
        while (begin + length < end && length + 1 < size && kept_[begin + length] != '\0') {
            buffer[length] = kept_[begin + length];
            ++length;
        }
        buffer[length] = '\0';
        return length;
    }

private:
    std::size_t limit_;
    std::string kept_;
    std::size_t length_ = 0;         // characters after the leading blanks
    std::size_t trimmedLength_ = 0;  // the same without trailing blanks
    char last_ = '\0';               // last non-blank character
};

// One lookup of section/key, fed the bytes of the file in order.
class ProfileLookup {
public:
    ProfileLookup(const char* section, const char* key, std::size_t size)
        : section_(section), key_(key), value_(size) {}

    // Feeds bytes; returns true once the key has been found.
    bool feed(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count && !found_; ++i)
            step(bytes[i]);
        return found_;
    }

    // Ends the last line (the file need not end with a line end).
    bool finish() {
        if (!found_) step('\n');
        return found_;
    }

    std::size_t result(char* buffer, std::size_t size) const { return value_.finish(buffer, size); }

private:
    enum class Line { Start, SectionName, Ignored, KeyName, Value };

    void step(char c) {
        if (c == '\n') {
            endLine();
            return;
        }
        switch (line_) {
            case Line::Start:
                if (IsBlank(c)) return;
                if (c == '[') {
                    section_.reset();
                    line_ = Line::SectionName;
                } else if (c == ';') {
                    line_ = Line::Ignored;
                } else {
                    key_.reset();
                    key_.add(c);
                    line_ = Line::KeyName;
                }
                return;
            case Line::SectionName:
                if (c == ']') {
                    inSection_ = section_.matches();
                    line_ = Line::Ignored;
                } else {
                    section_.add(c);
                }
                return;
            case Line::KeyName:
                if (c == '=') {
                    value_.reset();
                    line_ = (inSection_ && key_.matches()) ? Line::Value : Line::Ignored;
                } else {
                    key_.add(c);
                }
                return;
            case Line::Value:
                value_.add(c);
                return;
            case Line::Ignored:
                return;
        }
    }

    void endLine() {
        if (line_ == Line::SectionName) inSection_ = section_.matches();
        if (line_ == Line::Value) found_ = true;
        line_ = Line::Start;
    }

    NameMatcher section_;
    NameMatcher key_;
    ValueCollector value_;
    Line line_ = Line::Start;
    bool inSection_ = false;
    bool found_ = false;
};

// Reads path through lookup; true when the key was found.
bool LookUpInFile(const char* path, ProfileLookup& lookup) {
    // Non-blocking open so that a FIFO never hangs the caller.
    FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    char chunk[kReadChunkSize];
    bool atStart = true;
    for (;;) {
        ssize_t count = read(file.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;  // a partly read line is not trusted
        if (count == 0) return lookup.finish();
        const char* bytes = chunk;
        std::size_t length = static_cast<std::size_t>(count);
        if (atStart && length >= sizeof kByteOrderMark &&
            std::memcmp(bytes, kByteOrderMark, sizeof kByteOrderMark) == 0) {
            bytes += sizeof kByteOrderMark;
            length -= sizeof kByteOrderMark;
        }
        atStart = false;
        if (lookup.feed(bytes, length)) return true;
    }
}

// Copies the default text, without its trailing blanks, as the result.
std::size_t CopyDefault(const char* defaultValue, char* buffer, std::size_t size) {
    const char* text = defaultValue != nullptr ? defaultValue : "";
    std::size_t length = std::strlen(text);
    while (length > 0 && IsBlank(text[length - 1]))
        --length;
    if (length > size - 1) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return length;
}

}  // namespace

std::size_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, std::size_t size, const char* path) {
    if (buffer == nullptr || size == 0) return 0;
    if (section == nullptr || key == nullptr || path == nullptr || path[0] == '\0') {
        return CopyDefault(defaultValue, buffer, size);
    }
    try {
        // The leading quote may take one place beyond the size - 1 characters.
        ProfileLookup lookup(section, key, size);
        if (LookUpInFile(path, lookup)) return lookup.result(buffer, size);
    } catch (const std::exception&) {
        // Fall through to the default.
    }
    return CopyDefault(defaultValue, buffer, size);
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
