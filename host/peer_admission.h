// The check right after accept: whether the peer of an accepted connection
// may be served under ALLOW_PEERS (see allowed_peers.h), with Stop's own
// wake-up call let through (see wake_up_registry.h for the rule).
#ifndef VORNIX_HOST_PEER_ADMISSION_H
#define VORNIX_HOST_PEER_ADMISSION_H

#include <optional>

#include "host/allowed_peers.h"
#include "host/library_state.h"
#include "host/wake_up_registry.h"
#include "platform/ip_address.h"

struct soap;

namespace vornix {

enum class Admission {
    kAllowed,  // in the list (or the list is empty)
    kWakeUp,   // outside the list, but the source of a Stop call in progress
    kRefused,  // outside the list, or its address could not be had
};

// The decision for a peer (nullopt: the system could not tell the peer's
// address).  Thread safe.
Admission DecideAdmission(const AllowedPeers& allowed, const WakeUpRegistry& wakeUps,
                          const std::optional<platform::IpEndpoint>& peer);

// Decides on the connection that listening has just accepted, before any of
// its bytes is read.  With an empty ALLOW_PEERS it looks at nothing and
// returns true, as without the key.  A refused connection is closed at once
// without a reply and traced ("Vornix.dll->Listen : peer 10.0.0.9 not in
// ALLOW_PEERS, connection closed\n"); the listening context then holds no
// socket, and false is returned.  A wake-up call let through is traced too.
// Called on Listen's thread only.
bool AdmitAcceptedPeer(const LibraryState& state, struct soap* listening);

}  // namespace vornix

#endif  // VORNIX_HOST_PEER_ADMISSION_H
