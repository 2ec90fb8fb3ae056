// Win32 backend of platform/network.h (Winsock 2): getpeername, bind with
// SO_EXCLUSIVEADDRUSE, and a connect bounded with select.
#include "platform/network.h"

#include "platform/socket_address.h"

namespace vornix {
namespace platform {

namespace {

bool SetNonBlocking(SOCKET socket, bool nonBlocking) {
    u_long value = nonBlocking ? 1 : 0;
    return ioctlsocket(socket, FIONBIO, &value) == 0;
}

constexpr long kMicrosecondsPerSecond = 1000000;

}  // namespace

bool PeerEndpointOf(SocketHandle socket, IpEndpoint* peer) {
    sockaddr_storage storage{};
    int length = sizeof storage;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return false;
    return FromSocketAddress(storage, peer);
}

SocketHandle OpenBoundSocket(const IpAddress& source, IpEndpoint* bound) {
    // Winsock may not be started yet in this process (Stop before any
    // Init).  Each start is counted and never undone, as the engine's own.
    WSADATA started;
    if (WSAStartup(MAKEWORD(2, 2), &started) != 0) return kNoSocketHandle;
    const int family = source.family == AddressFamily::kIPv4 ? AF_INET : AF_INET6;
    const SOCKET socket = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) return kNoSocketHandle;
    // Without it, another socket that asks for SO_REUSEADDR could bind the
    // same address and port.
    BOOL exclusive = TRUE;
    sockaddr_storage address;
    const int length = static_cast<int>(ToSocketAddress(IpEndpoint{source, 0}, &address));
    sockaddr_storage boundAddress{};
    int boundLength = sizeof boundAddress;
    if (setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0 ||
        bind(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&boundAddress), &boundLength) != 0 ||
        !FromSocketAddress(boundAddress, bound)) {
        closesocket(socket);
        return kNoSocketHandle;
    }
    return socket;
}

bool ConnectSocket(SocketHandle socket, const IpEndpoint& destination, long timeoutMicroseconds) {
    sockaddr_storage address;
    const int length = static_cast<int>(ToSocketAddress(destination, &address));
    if (timeoutMicroseconds <= 0) {
        return connect(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    if (!SetNonBlocking(socket, true)) return false;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
        // select rather than WSAPoll: WSAPoll does not report a refused
        // connect on older Windows versions.
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
        timeval limit{static_cast<long>(timeoutMicroseconds / kMicrosecondsPerSecond),
                      static_cast<long>(timeoutMicroseconds % kMicrosecondsPerSecond)};
        int error = 0;
        int errorLength = sizeof error;
        if (select(0, nullptr, &writable, &failed, &limit) != 1 || !FD_ISSET(socket, &writable) ||
            getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                       &errorLength) != 0 ||
            error != 0) {
            return false;
        }
    }
    return SetNonBlocking(socket, false);
}

}  // namespace platform
}  // namespace vornix
