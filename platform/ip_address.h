// IP addresses as values: the strict reading of their text forms (settings
// are outside input), their canonical text, and the few properties the
// listener and the wake-up call need.  Portable code with no system
// headers, the same on every platform, so that an address reads the same
// on Linux and on Windows.  Every function is thread safe.
#ifndef VORNIX_PLATFORM_IP_ADDRESS_H
#define VORNIX_PLATFORM_IP_ADDRESS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornix {
namespace platform {

// Longest text of one address: an IPv6 address with an IPv4 tail,
// "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255" (the 45 characters a
// system's INET6_ADDRSTRLEN leaves room for).
constexpr std::size_t kMaxAddressTextLength = 45;

enum class AddressFamily : std::uint8_t { kIPv4, kIPv6 };

// One IPv4 or IPv6 address, in network byte order.  An IPv4 address uses the
// first four bytes; the rest stay zero, so that == compares whole values.
struct IpAddress {
    AddressFamily family = AddressFamily::kIPv4;
    std::array<std::uint8_t, 16> bytes{};

    std::size_t size() const { return family == AddressFamily::kIPv4 ? 4 : 16; }
    bool operator==(const IpAddress& other) const {
        return family == other.family && bytes == other.bytes;
    }
    bool operator!=(const IpAddress& other) const { return !(*this == other); }
};

// Highest TCP port number (ports are 16 bits; 0 is no port).
constexpr std::int32_t kHighestTcpPort = 65535;

// An address and a TCP port.
struct IpEndpoint {
    IpAddress address;
    std::uint16_t port = 0;

    bool operator==(const IpEndpoint& other) const {
        return address == other.address && port == other.port;
    }
};

// Reads text as one address, strictly:
//  - IPv4: four decimal parts from 0 to 255 separated by dots, without
//    leading zeros ("010.0.0.1" could mean octal to other readers);
//  - IPv6: eight groups of one to four hexadecimal digits separated by
//    colons, at most one "::" standing for one or more zero groups, and an
//    IPv4 address in place of the last two groups; no brackets, no zone
//    index ("%eth0"), no prefix length.
// Nothing else is accepted: no blanks, no host names (the text is never
// looked up), nothing longer than kMaxAddressTextLength.  On success stores
// the address and returns true.
bool ParseIpAddress(std::string_view text, IpAddress* address);

// The canonical text of address: dotted decimal for IPv4; for IPv6 the
// shortest form (lower-case hexadecimal, the longest run of two or more zero
// groups as "::", the first such run on a tie), with an IPv4 tail for an
// IPv4-mapped address ("::ffff:127.0.0.1").
std::string FormatIpAddress(const IpAddress& address);

// 0.0.0.0 or ::, the addresses that mean "every address of the machine".
bool IsUnspecified(const IpAddress& address);

// 127.0.0.1 or ::1.
IpAddress LoopbackAddress(AddressFamily family);

// Whether address is an IPv6 address of the form ::ffff:a.b.c.d, the way a
// dual-stack socket shows an IPv4 peer.
bool IsIPv4Mapped(const IpAddress& address);

// a.b.c.d for ::ffff:a.b.c.d; every other address unchanged.
IpAddress WithoutIPv4Mapping(const IpAddress& address);

}  // namespace platform
}  // namespace vornix

#endif  // VORNIX_PLATFORM_IP_ADDRESS_H
