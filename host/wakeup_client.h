// The client that wakes a blocked accept loop: it calls the service's own
// liveness operation once over the loopback address, like any client would.
// One object serves one Stop call and owns one engine context for it.
#ifndef VORNIX_HOST_WAKEUP_CLIENT_H
#define VORNIX_HOST_WAKEUP_CLIENT_H

#include <cstdint>
#include <string>

#include "service/engine/engine_context.h"
#include "service/limits.h"

namespace vornix {

// Not thread safe: an object is used by one thread.  Distinct objects may be
// used on different threads at once.
class WakeUpClient {
public:
    WakeUpClient() = default;
    // Releases the engine context.
    virtual ~WakeUpClient();
    WakeUpClient(const WakeUpClient&) = delete;
    WakeUpClient& operator=(const WakeUpClient&) = delete;

    // Stores endpoint ("host:port", no scheme) and makes the engine context
    // with the given connect timeout.  Returns 0 on success (or when already
    // configured, changing nothing) and 1 when the endpoint is empty or has
    // no colon, or no context could be made.
    int Configure(const std::string& endpoint, std::int32_t connectTimeout);

    // Calls the liveness operation once when configured; the outcome is
    // dropped.  Always returns 0.
    int CallHelloWorld();

private:
    EngineContextPtr context_;
    std::string endpoint_;
};

}  // namespace vornix

#endif  // VORNIX_HOST_WAKEUP_CLIENT_H
