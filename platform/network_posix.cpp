// POSIX backend of platform/network.h: getpeername, bind, and a connect
// bounded with poll.
#include "platform/network.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/socket_address.h"

namespace vornix {
namespace platform {

namespace {

bool SetNonBlocking(int socket, bool nonBlocking) {
    // The current flags are read first so that only O_NONBLOCK changes.
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0) return false;
    return fcntl(socket, F_SETFL, nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

constexpr long kMicrosecondsPerMillisecond = 1000;

}  // namespace

bool PeerEndpointOf(SocketHandle socket, IpEndpoint* peer) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // Fails when the peer has already gone; the length passed in is the room available, and the
    // call overwrites it.
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return false;
    return FromSocketAddress(storage, peer);
}

SocketHandle OpenBoundSocket(const IpAddress& source, IpEndpoint* bound) {
    const int family = source.family == AddressFamily::kIPv4 ? AF_INET : AF_INET6;
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs the host process executes.
    const int socket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return kNoSocketHandle;
    sockaddr_storage address;
    const auto length = static_cast<socklen_t>(ToSocketAddress(IpEndpoint{source, 0}, &address));
    sockaddr_storage boundAddress{};
    socklen_t boundLength = sizeof boundAddress;
    // The order matters: the bind to port 0 makes the system pick a port, and only then can
    // getsockname report it. Any failing step closes the socket, so the caller gets either a bound
    // socket with its endpoint or nothing to release.
    if (bind(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&boundAddress), &boundLength) != 0 ||
        !FromSocketAddress(boundAddress, bound)) {
        close(socket);
        return kNoSocketHandle;
    }
    return socket;
}

bool ConnectSocket(SocketHandle socket, const IpEndpoint& destination, long timeoutMicroseconds) {
    sockaddr_storage address;
    const socklen_t length = static_cast<socklen_t>(ToSocketAddress(destination, &address));
    if (timeoutMicroseconds <= 0) {
        while (connect(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }
    // In non-blocking mode connect returns at once and poll can bound the wait. A failure after
    // this point leaves the socket non-blocking, so the caller should close it, as the wake-up
    // client does.
    if (!SetNonBlocking(socket, true)) return false;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno != EINPROGRESS) return false;
        // Whole milliseconds, at least one, for poll.
        const long milliseconds =
            (timeoutMicroseconds + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond;
        // Rounding up turns 1500 microseconds into 2 milliseconds and keeps a tiny timeout from
        // becoming 0, with which poll would not wait at all.
        pollfd entry{socket, POLLOUT, 0};
        int ready;
        do {
            ready = poll(&entry, 1, static_cast<int>(milliseconds));
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t errorLength = sizeof error;
        // A ready count of 0 means the time ran out. A failed attempt also makes the socket ready,
        // so SO_ERROR has to tell success from a refusal.
        if (ready != 1 || getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 ||
            error != 0) {
            return false;
        }
    }
    return SetNonBlocking(socket, false);
}

}  // namespace platform
}  // namespace vornix
