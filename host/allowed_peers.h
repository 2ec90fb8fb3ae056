// ALLOW_PEERS: the peers that the listener serves.  An empty list serves
// everyone; otherwise a connection whose peer address is in none of the
// ranges is closed at accept, before any of its bytes is read.
#ifndef VORNIX_HOST_ALLOWED_PEERS_H
#define VORNIX_HOST_ALLOWED_PEERS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ip_address.h"
#include "service/limits.h"

namespace vornix {

// One address range: the addresses whose first prefixLength bits are those
// of network.  An address alone is the range of its full length.
struct PeerRange {
    platform::IpAddress network;
    std::size_t prefixLength = 0;

    // Whether address, of the same family, lies in the range.
    bool Contains(const platform::IpAddress& address) const;
};

// Not thread safe to change; const members may be called from any thread.
class AllowedPeers {
public:
    // Reads an ALLOW_PEERS value: entries separated by commas, each an
    // address or a range "address/length" (IPv4 0 to 32, IPv6 0 to 128),
    // blanks and tabs around an entry ignored.  Strict: an empty entry, an
    // address that does not read (platform::ParseIpAddress), a length that
    // is not a plain decimal number in range, a range with bits set after
    // its length ("10.1.2.3/24"), an IPv4-mapped IPv6 entry (IPv4 peers are
    // always matched as IPv4), an entry longer than kMaxAllowedPeerEntryLength
    // or more than kMaxAllowedPeerEntries entries make the whole list fail:
    // false, with *problem naming the entry ("entry 2 '10.0.0.300' is not an
    // address or a range").  An empty or all-blank text gives the empty list.
    bool Parse(std::string_view text, std::string* problem);

    // True when the list is empty: every peer is served.
    bool AllowsEveryone() const { return ranges_.empty(); }

    // Whether a peer at address is served.  An IPv4 peer that reaches a
    // dual-stack socket as ::ffff:a.b.c.d is matched as a.b.c.d.
    bool Allows(const platform::IpAddress& address) const;

private:
    std::vector<PeerRange> ranges_;
};

}  // namespace vornix

#endif  // VORNIX_HOST_ALLOWED_PEERS_H
