#include "host/peer_admission.h"

#include <new>
#include <string>

#include "platform/network.h"
#include "service/runtime.h"
#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace vornix {

Admission DecideAdmission(const AllowedPeers& allowed, const WakeUpRegistry& wakeUps,
                          const std::optional<platform::IpEndpoint>& peer) {
    if (allowed.AllowsEveryone()) return Admission::kAllowed;
    // Without an endpoint neither the list nor the wake-up registry can be consulted.
    if (!peer) return Admission::kRefused;
    if (allowed.Allows(peer->address)) return Admission::kAllowed;
    // Asked last, so a listed address counts as allowed and leaves no trace line.
    return wakeUps.IsWakeUp(*peer) ? Admission::kWakeUp : Admission::kRefused;
}

bool AdmitAcceptedPeer(const LibraryState& state, struct soap* listening) {
    if (state.allowedPeers.AllowsEveryone()) return true;
    platform::IpEndpoint endpoint;
    std::optional<platform::IpEndpoint> peer;
    if (platform::PeerEndpointOf(listening->socket, &endpoint)) peer = endpoint;
    const Admission admission = DecideAdmission(state.allowedPeers, state.wakeUps, peer);
    if (admission == Admission::kAllowed) return true;
    try {
        std::string line = trace_text::kListenPrefix;
        if (!peer) {
            line += trace_text::kPeerAddressUnknown;
        } else {
            line += trace_text::kPeer;
            line += platform::FormatIpAddress(platform::WithoutIPv4Mapping(peer->address));
            line += admission == Admission::kWakeUp ? trace_text::kPeerServedAsWakeUp
                                                    : trace_text::kPeerRefused;
        }
        WriteTrace(line.c_str());
    } catch (const std::bad_alloc&) {
        // The decision stands without its trace line.
    }
    if (admission == Admission::kWakeUp) return true;
    listening->fclosesocket(listening, listening->socket);
    // Forgotten once closed, or finishing the listening context could close the same descriptor
    // number again.
    listening->socket = SOAP_INVALID_SOCKET;
    return false;
}

}  // namespace vornix
