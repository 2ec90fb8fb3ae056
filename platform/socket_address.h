// IpEndpoint to and from the system's socket address structures, which
// POSIX and Windows sockets lay out alike.  Used by the network backends
// only.  Thread safe.
#ifndef VORNIX_PLATFORM_SOCKET_ADDRESS_H
#define VORNIX_PLATFORM_SOCKET_ADDRESS_H

#include <cstring>

#if defined(_WIN32)
#  include <winsock2.h>
#  include <ws2tcpip.h>
#else
#  include <arpa/inet.h>
#  include <netinet/in.h>
#  include <sys/socket.h>
#endif

#include "platform/ip_address.h"

namespace vornix {
namespace platform {

// The socket address of endpoint in *storage; returns its length in bytes.
inline int ToSocketAddress(const IpEndpoint& endpoint, sockaddr_storage* storage) {
    *storage = sockaddr_storage{};
    if (endpoint.address.family == AddressFamily::kIPv4) {
        auto* in = reinterpret_cast<sockaddr_in*>(storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(endpoint.port);
        std::memcpy(&in->sin_addr, endpoint.address.bytes.data(), 4);
        return static_cast<int>(sizeof(sockaddr_in));
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(endpoint.port);
    std::memcpy(&in6->sin6_addr, endpoint.address.bytes.data(), 16);
    return static_cast<int>(sizeof(sockaddr_in6));
}

// The endpoint of an IPv4 or IPv6 socket address; false for other families.
inline bool FromSocketAddress(const sockaddr_storage& storage, IpEndpoint* endpoint) {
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

}  // namespace platform
}  // namespace vornix

#endif  // VORNIX_PLATFORM_SOCKET_ADDRESS_H
