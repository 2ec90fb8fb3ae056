// What Stop's wake-up call and the listener share: where the call goes, and
// how the listener knows the call when ALLOW_PEERS would refuse its peer.
//
// The rule that lets a wake-up call past the allow-list: Stop opens its
// socket itself, binds it to the address it calls (so the peer address the
// listener sees is the server's own) on a port the system picks, without any
// address-sharing option, and records that source address and port here
// before it connects; it forgets them when its call has ended.  A connection
// whose peer address and port are exactly a recorded pair is that call: while
// the socket is bound no other socket on the machine can connect from the
// same address and port, and no other machine can complete a connection
// from one of this machine's addresses.  Every other peer outside the list is
// refused, whether or not a Stop is under way.
#ifndef VORNIX_HOST_WAKE_UP_REGISTRY_H
#define VORNIX_HOST_WAKE_UP_REGISTRY_H

#include <mutex>
#include <vector>

#include "platform/ip_address.h"
#include "service/engine/tls.h"

namespace vornix {

// Thread safe: every member may be called from any thread at any time.
class WakeUpRegistry {
public:
    // The address Stop calls: the listening address of the latest Init that
    // bound one, or, for a wildcard (0.0.0.0, ::), the loopback address of
    // its family.  127.0.0.1 until an Init has bound.
    void SetListeningAddress(const platform::IpAddress& listening);
    platform::IpAddress Target() const;

    // The TLS context the call connects with: set by an Init that bound a
    // server speaking TLS, cleared (null: plain TCP) by one that bound a
    // server without.
    void SetTlsContext(service::SharedTlsContext context);
    service::SharedTlsContext TlsContext() const;

    // Records the source of a wake-up call about to connect; Forget removes
    // one record of it.  Record throws std::bad_alloc when out of memory.
    void Record(const platform::IpEndpoint& source);
    void Forget(const platform::IpEndpoint& source);

    // Whether peer is the source of a wake-up call in progress.
    bool IsWakeUp(const platform::IpEndpoint& peer) const;

private:
    mutable std::mutex mutex_;
    platform::IpAddress target_ = platform::LoopbackAddress(platform::AddressFamily::kIPv4);
    std::vector<platform::IpEndpoint> calls_;
    service::SharedTlsContext tls_;
};

}  // namespace vornix

#endif  // VORNIX_HOST_WAKE_UP_REGISTRY_H
