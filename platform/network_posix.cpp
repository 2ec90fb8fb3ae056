// POSIX backend of platform/network.h: getpeername, bind, and a connect
// bounded with poll.
#include "platform/network.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace vornix {
namespace platform {

namespace {

// The socket address of endpoint; its length in *length.
sockaddr_storage SocketAddressOf(const IpEndpoint& endpoint, socklen_t* length) {
    sockaddr_storage storage{};
    if (endpoint.address.family == AddressFamily::kIPv4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(endpoint.port);
        std::memcpy(&in->sin_addr, endpoint.address.bytes.data(), 4);
        *length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(endpoint.port);
        std::memcpy(&in6->sin6_addr, endpoint.address.bytes.data(), 16);
        *length = sizeof(sockaddr_in6);
    }
    return storage;
}

bool EndpointOf(const sockaddr_storage& storage, IpEndpoint* endpoint) {
    IpEndpoint result;
    if (storage.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
        result.address.family = AddressFamily::kIPv4;
        std::memcpy(result.address.bytes.data(), &in->sin_addr, 4);
        result.port = ntohs(in->sin_port);
    } else if (storage.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        result.address.family = AddressFamily::kIPv6;
        std::memcpy(result.address.bytes.data(), &in6->sin6_addr, 16);
        result.port = ntohs(in6->sin6_port);
    } else {
        return false;
    }
    *endpoint = result;
    return true;
}

bool SetNonBlocking(int socket, bool nonBlocking) {
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0) return false;
    return fcntl(socket, F_SETFL, nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

constexpr long kMicrosecondsPerMillisecond = 1000;

}  // namespace

bool PeerEndpointOf(SocketHandle socket, IpEndpoint* peer) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return false;
    return EndpointOf(storage, peer);
}

SocketHandle OpenBoundSocket(const IpAddress& source, IpEndpoint* bound) {
    const int family = source.family == AddressFamily::kIPv4 ? AF_INET : AF_INET6;
    const int socket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return kNoSocketHandle;
    socklen_t length = 0;
    const sockaddr_storage address = SocketAddressOf(IpEndpoint{source, 0}, &length);
    sockaddr_storage boundAddress{};
    socklen_t boundLength = sizeof boundAddress;
    if (bind(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&boundAddress), &boundLength) != 0 ||
        !EndpointOf(boundAddress, bound)) {
        close(socket);
        return kNoSocketHandle;
    }
    return socket;
}

bool ConnectSocket(SocketHandle socket, const IpEndpoint& destination,
                   long timeoutMicroseconds) {
    socklen_t length = 0;
    const sockaddr_storage address = SocketAddressOf(destination, &length);
    if (timeoutMicroseconds <= 0) {
        while (connect(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }
    if (!SetNonBlocking(socket, true)) return false;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno != EINPROGRESS) return false;
        // Whole milliseconds, at least one, for poll.
        const long milliseconds =
            (timeoutMicroseconds + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond;
        pollfd entry{socket, POLLOUT, 0};
        int ready;
        do {
            ready = poll(&entry, 1, static_cast<int>(milliseconds));
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t errorLength = sizeof error;
        if (ready != 1 || getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 ||
            error != 0) {
            return false;
        }
    }
    return SetNonBlocking(socket, false);
}

}  // namespace platform
}  // namespace vornix
