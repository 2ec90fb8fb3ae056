/*
 * Implements one set of blocking TCP helpers twice, on Winsock and on POSIX, and builds the later
 * helpers on top of them once for both. A socket comes from OpenTcpSocket or ListenOnLoopback, is
 * connected with ConnectWithin or accepted with AcceptWithin, and the caller ends it with
 * CloseSocket. ConnectWithin bounds the wait by making the socket non-blocking, waiting until it
 * is writable and then asking the socket how the attempt ended. Apart from the one-time Winsock
 * start, the helpers share no state.
 */
#include "tests/support/socket_compat.h"

#if defined(_WIN32)
#  include <mutex>
#else
#  include <fcntl.h>
#  include <netinet/tcp.h>
#  include <poll.h>
#  include <sys/time.h>
#  include <unistd.h>

#  include <cerrno>
#endif

namespace vornix_test {

#if defined(_WIN32)

namespace {
// Winsock is started once per process and left running until it ends.
void StartWinsock() {
    // Threads that arrive while the first one is still inside WSAStartup wait here, so none opens
    // a socket before Winsock is ready.
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

bool SetBlocking(NativeSocket s, bool blocking) {
    // FIONBIO takes 1 for non-blocking, the opposite sense of the parameter.
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

// select() rather than WSAPoll: WSAPoll does not report a refused connect
// on older Windows versions.
int Select(NativeSocket s, bool forWriting, int timeoutMs) {
    fd_set ready;
    fd_set failed;
    // Winsock reports a refused connect in the third (exception) set, not as writable. Watching
    // both sets ends the wait at once on a refusal instead of at the timeout.
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    // timeval holds seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int count =
        select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, &failed, &limit);
    if (count <= 0) return count;
    // A socket that is in the failed set alone gives -1; one that is also ready counts as ready.
    return FD_ISSET(s, &ready) ? 1 : -1;
}
}  // namespace

int LastSocketError() {
    return WSAGetLastError();
}

NativeSocket OpenTcpSocket() {
    return OpenTcpSocket(AF_INET);
}

NativeSocket OpenTcpSocket(int family) {
    StartWinsock();
    return socket(family, SOCK_STREAM, IPPROTO_TCP);
}

void CloseSocket(NativeSocket s) {
    if (s != kNoSocket) closesocket(s);
}

bool ConnectWithin(NativeSocket s, const sockaddr* address, int length,
                   std::chrono::milliseconds timeout) {
    if (!SetBlocking(s, false)) return false;
    int rc = connect(s, address, length);
    // WSAEWOULDBLOCK means the connect is under way. Another error is final and leaves rc nonzero.
    if (rc != 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
        int error = 0;
        int length = sizeof error;
        if (Select(s, true, static_cast<int>(timeout.count())) == 1 &&
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
            error == 0) {
            rc = 0;
        }
    }
    return rc == 0 && SetBlocking(s, true);
}

int WaitReadable(NativeSocket s, int timeoutMs) {
    // A readable or failed socket both mean "a receive will not block".
    const int ready = Select(s, false, timeoutMs);
    return ready < 0 ? 1 : ready;
}

long SendSome(NativeSocket s, const char* bytes, std::size_t length) {
    const int n = send(s, bytes, static_cast<int>(length), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long ReceiveSome(NativeSocket s, char* buffer, std::size_t length) {
    const int n = recv(s, buffer, static_cast<int>(length), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

void ShutdownSend(NativeSocket s) {
    shutdown(s, SD_SEND);
}

void DisableNagle(NativeSocket s) {
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

#else  // POSIX

int LastSocketError() {
    return errno;
}

NativeSocket OpenTcpSocket() {
    return OpenTcpSocket(AF_INET);
}

NativeSocket OpenTcpSocket(int family) {
    return socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

void CloseSocket(NativeSocket s) {
    if (s >= 0) close(s);
}

bool ConnectWithin(NativeSocket s, const sockaddr* address, int length,
                   std::chrono::milliseconds timeout) {
    const int flags = fcntl(s, F_GETFL);
    fcntl(s, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(s, address, static_cast<socklen_t>(length));
    // A non-blocking connect normally stops here with EINPROGRESS; one that finished at once has
    // rc 0 and skips the wait.
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // poll also returns 1 when the connect failed, since errors are reported without being
        // asked for. SO_ERROR tells the two apart: 0 means connected.
        if (poll(&p, 1, static_cast<int>(timeout.count())) == 1 &&
            getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            rc = 0;
        }
    }
    if (rc != 0) return false;
    // Puts back the flags read at the start, so other status flags the socket had are kept.
    fcntl(s, F_SETFL, flags);
    return true;
}

int WaitReadable(NativeSocket s, int timeoutMs) {
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, timeoutMs);
}

long SendSome(NativeSocket s, const char* bytes, std::size_t length) {
    for (;;) {
        const ssize_t n = send(s, bytes, length, MSG_NOSIGNAL);
        // EINTR means the signal came before any byte was taken, so sending the same range again
        // duplicates nothing.
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long ReceiveSome(NativeSocket s, char* buffer, std::size_t length) {
    return static_cast<long>(recv(s, buffer, length, 0));
}

void ShutdownSend(NativeSocket s) {
    shutdown(s, SHUT_WR);
}

void DisableNagle(NativeSocket s) {
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

#endif

bool ConnectWithin(NativeSocket s, const sockaddr_in& address, std::chrono::milliseconds timeout) {
    return ConnectWithin(s, reinterpret_cast<const sockaddr*>(&address),
                         static_cast<int>(sizeof address), timeout);
}

void SetSendTimeout(NativeSocket s, std::chrono::milliseconds timeout) {
#if defined(_WIN32)
    const DWORD limit = static_cast<DWORD>(timeout.count());  // milliseconds on Windows
#else
    // 1500 ms becomes 1 s and 500000 us. A timeout of zero means no limit on either platform.
    const timeval limit{static_cast<time_t>(timeout.count() / 1000),
                        static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
#endif
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

bool EmulateNetworkPath(NativeSocket s, int segmentSize, int receiveBuffer) {
    // Both options belong before the connect: the handshake announces the segment size and fixes
    // the window scaling that the buffer size influences.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
               sizeof receiveBuffer);
#if defined(TCP_MAXSEG)
    return setsockopt(s, IPPROTO_TCP, TCP_MAXSEG, reinterpret_cast<const char*>(&segmentSize),
                      sizeof segmentSize) == 0;
#else
    (void)segmentSize;
    return false;
#endif
}

void ResetOnClose(NativeSocket s) {
    // Lingering switched on with zero seconds makes close drop unsent data and send a reset
    // instead of the usual orderly end.
    const linger reset{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
}

NativeSocket ListenOnLoopback(int backlog, int* port) {
    NativeSocket s = OpenTcpSocket();
    // The zeroed address leaves the port at 0, which asks bind for a free one; getsockname then
    // reads back the port actually given.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The chain stops at the first failure, and CloseSocket ignores kNoSocket, so one branch
    // cleans up after all four steps. *port is written on success only.
    if (s == kNoSocket || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(s, backlog) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        CloseSocket(s);
        return kNoSocket;
    }
    *port = ntohs(address.sin_port);
    return s;
}

NativeSocket AcceptWithin(NativeSocket listener, int timeoutMs) {
    // A listening socket turns readable when a connection is queued. A timeout and a failed wait
    // both end as kNoSocket.
    if (WaitReadable(listener, timeoutMs) <= 0) return kNoSocket;
#if defined(_WIN32)
    return accept(listener, nullptr, nullptr);
#else
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#endif
}

}  // namespace vornix_test
