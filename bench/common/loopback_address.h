// The IPv4 loopback address 127.0.0.1 with a port, the only address the
// benchmark tools use.  Pure; thread safe.
#ifndef VORNIX_BENCH_COMMON_LOOPBACK_ADDRESS_H
#define VORNIX_BENCH_COMMON_LOOPBACK_ADDRESS_H

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace vornix_bench {

inline sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

}  // namespace vornix_bench

#endif  // VORNIX_BENCH_COMMON_LOOPBACK_ADDRESS_H
