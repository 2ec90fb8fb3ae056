// The few socket operations the library's own code makes besides the
// engine's (polling a connection, peeking, the drain signal, error texts),
// spelled once for POSIX and once for Windows sockets.  Every function is
// thread safe and may be called from any thread.
#ifndef VORNIX_PLATFORM_SOCKET_PORTABILITY_H
#define VORNIX_PLATFORM_SOCKET_PORTABILITY_H

#include <cstddef>

#if defined(_WIN32)
#  include <winsock2.h>
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <poll.h>
#  include <sys/socket.h>
#  include <sys/time.h>
#  include <unistd.h>

#  include <cerrno>
#  include <cstring>
#endif

namespace vornix {
namespace platform {

#if defined(_WIN32)

using SocketHandle = SOCKET;
constexpr SocketHandle kNoSocketHandle = INVALID_SOCKET;
using PollEntry = WSAPOLLFD;
// Windows raises no SIGPIPE.
constexpr int kSendNoSignal = 0;
// Windows has no per-call "do not wait"; callers peek only at sockets that a
// poll has just found readable, where a receive does not wait.
constexpr int kReceiveNoWait = 0;

inline int PollSockets(PollEntry* entries, std::size_t count, int timeoutMs) {
    return WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
}

inline bool LastSocketCallInterrupted() { return WSAGetLastError() == WSAEINTR; }

// Whether shutting down a socket's receiving side wakes a receive blocked on
// it in another thread.  Not relied on for Windows sockets: the server's
// idle connections keep polling there, and the functions below go unused.
constexpr bool kShutdownWakesBlockedReceive = false;
inline bool SetReceiveTimeout(SocketHandle socket, long milliseconds) {
    const DWORD limit = static_cast<DWORD>(milliseconds);
    return setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                      sizeof limit) == 0;
}
inline void ShutdownReceiving(SocketHandle socket) { shutdown(socket, SD_RECEIVE); }
inline bool LastSocketCallTimedOut() { return WSAGetLastError() == WSAETIMEDOUT; }
inline int LastSocketError() { return WSAGetLastError(); }

// Whether an accept failed only because the peer reset or gave up its
// connection before it was accepted: the listening socket itself is sound.
// Windows reports that as WSAECONNRESET; Wine as WSAENOTCONN (the accepted
// connection has no peer address any more).
inline bool PeerAbortedBeforeAccept(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN;
}

inline void CloseSocketHandle(SocketHandle socket) {
    if (socket != kNoSocketHandle) closesocket(socket);
}

// The system's text for an error number (a socket error or a C runtime
// error), in buffer.
inline const char* SystemErrorText(int error, char* buffer, std::size_t size) {
    if (size == 0) return "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(error), 0, buffer,
                                        static_cast<DWORD>(size), nullptr);
    if (length == 0) {
        strerror_s(buffer, size, error);
        return buffer;
    }
    // The system's texts end with a line break.
    std::size_t end = length;
    while (end > 0 && (buffer[end - 1] == '\r' || buffer[end - 1] == '\n' || buffer[end - 1] == ' ')) {
        --end;
    }
    buffer[end] = '\0';
    return buffer;
}

// Two connected stream sockets, non-blocking unless blocking is asked for:
// what is sent on one end can be received on the other.  Windows has no
// socketpair: the pair is a loopback TCP connection, made through a
// listener on 127.0.0.1 that is closed again at once.
inline bool MakeSocketPair(SocketHandle ends[2], bool blocking = false) {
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

#else  // POSIX

using SocketHandle = int;
constexpr SocketHandle kNoSocketHandle = -1;
using PollEntry = pollfd;
// A write to a connection the peer has reset must not kill the host process.
constexpr int kSendNoSignal = MSG_NOSIGNAL;
constexpr int kReceiveNoWait = MSG_DONTWAIT;

inline int PollSockets(PollEntry* entries, std::size_t count, int timeoutMs) {
    return poll(entries, static_cast<nfds_t>(count), timeoutMs);
}

inline bool LastSocketCallInterrupted() { return errno == EINTR; }

// Whether shutting down a socket's receiving side wakes a receive blocked on
// it in another thread: on Linux it returns at once, as at the end of input.
constexpr bool kShutdownWakesBlockedReceive = true;

// How long a blocking receive on socket waits before it fails with a
// time-out (SO_RCVTIMEO); milliseconds is positive.
inline bool SetReceiveTimeout(SocketHandle socket, long milliseconds) {
    const timeval limit{static_cast<time_t>(milliseconds / 1000),
                        static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
    return setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

// Ends the socket's receiving side: a blocked receive returns the end of
// input, and so does every later one once the bytes already there are read.
inline void ShutdownReceiving(SocketHandle socket) { shutdown(socket, SHUT_RD); }

// Whether the last receive failed because its SO_RCVTIMEO passed.
inline bool LastSocketCallTimedOut() { return errno == EAGAIN || errno == EWOULDBLOCK; }
inline int LastSocketError() { return errno; }

// Whether an accept failed only because the peer reset or gave up its
// connection before it was accepted: the listening socket itself is sound.
inline bool PeerAbortedBeforeAccept(int error) {
    return error == ECONNABORTED || error == ECONNRESET || error == EPROTO;
}

inline void CloseSocketHandle(SocketHandle socket) {
    if (socket >= 0) close(socket);
}

namespace detail {
// strerror_r is the GNU one (returning the text) or the POSIX one
// (returning a status and filling the buffer); both give the text here.
[[maybe_unused]] inline const char* ErrorText(const char* result, const char*) { return result; }
[[maybe_unused]] inline const char* ErrorText(int, const char* buffer) { return buffer; }
}  // namespace detail

// The system's text for an error number, in buffer (or a static text).
inline const char* SystemErrorText(int error, char* buffer, std::size_t size) {
    if (size == 0) return "";
    buffer[0] = '\0';
    return detail::ErrorText(strerror_r(error, buffer, size), buffer);
}

// Two connected stream sockets, non-blocking unless blocking is asked for:
// what is sent on one end can be received on the other.
inline bool MakeSocketPair(SocketHandle ends[2], bool blocking = false) {
    return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0, ends) == 0;
}

#endif

}  // namespace platform
}  // namespace vornix

#endif  // VORNIX_PLATFORM_SOCKET_PORTABILITY_H
