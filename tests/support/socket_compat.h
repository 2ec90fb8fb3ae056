// The few socket primitives the test peers need, the same on POSIX and on
// Windows (Winsock): a socket type, starting and closing, a connect bounded
// in time, waiting for input, sending without SIGPIPE.  Everything else in
// the test support is written once against these.
#ifndef VORNIX_TESTS_SUPPORT_SOCKET_COMPAT_H
#define VORNIX_TESTS_SUPPORT_SOCKET_COMPAT_H

#include <chrono>
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#  include <winsock2.h>
#  include <ws2tcpip.h>
#else
#  include <arpa/inet.h>
#  include <netinet/in.h>
#  include <sys/socket.h>

#  include <cerrno>
#endif

namespace vornix_test {

#if defined(_WIN32)
using NativeSocket = SOCKET;
constexpr NativeSocket kNoSocket = INVALID_SOCKET;
constexpr int kAddressInUse = WSAEADDRINUSE;
#else
using NativeSocket = int;
constexpr NativeSocket kNoSocket = -1;
constexpr int kAddressInUse = EADDRINUSE;
#endif

// The error of the last failed socket call on this thread (errno, or
// WSAGetLastError on Windows).
int LastSocketError();

// A TCP socket (IPv4), or kNoSocket.  Starts Winsock first where needed.
// Thread safe.
NativeSocket OpenTcpSocket();

// A TCP socket of family (AF_INET or AF_INET6), or kNoSocket.  Thread safe.
NativeSocket OpenTcpSocket(int family);

// Closes s (kNoSocket is ignored).  Thread safe.
void CloseSocket(NativeSocket s);

// Connects s to address, waiting at most timeout; s is blocking again
// afterwards.  False when the connection was refused or did not come in time.
bool ConnectWithin(NativeSocket s, const sockaddr_in& address, std::chrono::milliseconds timeout);

// The same for an address of either family, length bytes long.
bool ConnectWithin(NativeSocket s, const sockaddr* address, int length,
                   std::chrono::milliseconds timeout);

// Waits at most timeoutMs for s to become readable (input or end of input):
// > 0 readable, 0 timed out, < 0 failed.
int WaitReadable(NativeSocket s, int timeoutMs);

// One send of at most length bytes, never raising SIGPIPE, retried when a
// signal cut it short: bytes sent, or -1.
long SendSome(NativeSocket s, const char* bytes, std::size_t length);

// One receive of at most length bytes: bytes read, 0 at end of input, -1.
long ReceiveSome(NativeSocket s, char* buffer, std::size_t length);

// A socket listening on 127.0.0.1 at a port the system chose (in *port),
// or kNoSocket.
NativeSocket ListenOnLoopback(int backlog, int* port);

// Accepts one connection on a listening socket, waiting at most timeoutMs;
// kNoSocket when none came.
NativeSocket AcceptWithin(NativeSocket listener, int timeoutMs);

// Shuts down the sending direction only.
void ShutdownSend(NativeSocket s);

// Bounds each send on s to timeout (SO_SNDTIMEO).
void SetSendTimeout(NativeSocket s, std::chrono::milliseconds timeout);

// Makes a later close of s end the connection with a reset (SO_LINGER 0).
void ResetOnClose(NativeSocket s);

// Sets TCP_NODELAY on s.
void DisableNagle(NativeSocket s);

// Makes s, before it connects, a client as an ordinary network shows it:
// segments of at most segmentSize bytes (TCP_MAXSEG), where loopback's are
// 64 KiB, and a receive buffer of receiveBuffer bytes (SO_RCVBUF).  False
// where the segment size cannot be chosen (Windows); the buffer is set all
// the same.
bool EmulateNetworkPath(NativeSocket s, int segmentSize, int receiveBuffer);

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_SOCKET_COMPAT_H
