// The socket calls the library makes itself, outside the engine: the peer of
// an accepted connection, and the wake-up call's connection from a chosen
// source address.  network_posix.cpp and network_windows.cpp implement them.
// Every function is thread safe; a socket is used by one thread at a time.
#ifndef VORNIX_PLATFORM_NETWORK_H
#define VORNIX_PLATFORM_NETWORK_H

#include "platform/ip_address.h"
#include "platform/socket_handle.h"

namespace vornix {
namespace platform {

// Whether a listener on "::" also takes IPv4 connections, which then show
// as ::ffff:a.b.c.d peers: the engine turns IPV6_V6ONLY off for it on both
// systems (Windows has it on by default, Linux as its sysctl says), and
// fails the bind where the system cannot.
constexpr bool kWildcardIPv6TakesIPv4 = true;

// The address and port of the peer of a connected socket.  False when the
// system cannot tell (the peer has already gone, or the address is of
// another family than IPv4 and IPv6).
bool PeerEndpointOf(SocketHandle socket, IpEndpoint* peer);

// A TCP socket bound to source (its port 0: the system picks one), and the
// address and port it was bound to in *bound.  No address-sharing option is
// set, and on Windows exclusive use is asked for, so no other socket can
// bind the same address and port while this one is open.  kNoSocketHandle
// on failure.
SocketHandle OpenBoundSocket(const IpAddress& source, IpEndpoint* bound);

// Connects socket to destination, waiting at most timeoutMicroseconds (0:
// as long as the system's own attempt takes); the socket is blocking
// afterwards.  False when the connection was refused or did not come in
// time.
bool ConnectSocket(SocketHandle socket, const IpEndpoint& destination, long timeoutMicroseconds);

}  // namespace platform
}  // namespace vornix

#endif  // VORNIX_PLATFORM_NETWORK_H
