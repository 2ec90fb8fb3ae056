// The client that wakes a blocked accept loop: it calls the service's own
// liveness operation once at the address the server listens on, like any
// client would.  One object serves one Stop call and owns one engine context
// for it.  It makes its connection itself, from the address it calls, and
// records its source in a WakeUpRegistry while the call lasts, so that the
// listener knows it past ALLOW_PEERS (the rule is in wake_up_registry.h).
#ifndef VORNIX_HOST_WAKE_UP_CLIENT_H
#define VORNIX_HOST_WAKE_UP_CLIENT_H

#include <cstdint>
#include <string>

#include <optional>

#include "host/wake_up_registry.h"
#include "platform/ip_address.h"
#include "service/engine/engine_context.h"
#include "service/limits.h"

namespace vornix {

// Not thread safe: an object is used by one thread.  Distinct objects may be
// used on different threads at once.
class WakeUpClient {
public:
    // registry, when given, must outlive the object; it receives the
    // source of the call while the call lasts.
    explicit WakeUpClient(WakeUpRegistry* registry = nullptr) : registry_(registry) {}
    // Releases the engine context, which closes the connection, then drops
    // the record of its source.
    ~WakeUpClient();
    WakeUpClient(const WakeUpClient&) = delete;
    WakeUpClient& operator=(const WakeUpClient&) = delete;

    // Stores endpoint ("host:port" or "[IPv6 host]:port", numeric, no
    // scheme) and makes the engine context with the given connect timeout.
    // True on success (or when already configured, changing nothing); false
    // when the endpoint is empty or has no colon, or no context could be
    // made.
    bool Configure(const std::string& endpoint, std::int32_t connectTimeout);

    // Calls the liveness operation once when configured.  What came of it
    // is not reported: Stop has set its flag either way.
    void CallHelloWorld();

private:
    // The engine's connect step (its fconnect hook) for the call: a socket
    // bound to the address it calls, recorded, then connected within the
    // context's connect timeout.
    static int ConnectFromOwnAddress(struct soap* soap, const char* endpoint, const char* host,
                                     int port);

    WakeUpRegistry* registry_;
    std::optional<platform::IpEndpoint> recorded_;
    EngineContextPtr context_;
    std::string endpoint_;
};

// The endpoint text of the wake-up call to address and port:
// "127.0.0.1:8085", "[::1]:8085".  Thread safe.
std::string WakeUpEndpoint(const platform::IpAddress& address, std::int32_t port);

}  // namespace vornix

#endif  // VORNIX_HOST_WAKE_UP_CLIENT_H
