#include "host/wake_up_registry.h"

#include <algorithm>
#include <utility>

namespace vornix {

void WakeUpRegistry::SetListeningAddress(const platform::IpAddress& listening) {
    // A wildcard can be listened on but names no single host to dial, so loopback stands in.
    const platform::IpAddress target = platform::IsUnspecified(listening)
                                           ? platform::LoopbackAddress(listening.family)
                                           : listening;
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = target;
}

platform::IpAddress WakeUpRegistry::Target() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return target_;
}

void WakeUpRegistry::SetTlsContext(service::SharedTlsContext context) {
    std::lock_guard<std::mutex> lock(mutex_);
    tls_ = std::move(context);
}

service::SharedTlsContext WakeUpRegistry::TlsContext() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tls_;
}

void WakeUpRegistry::Record(const platform::IpEndpoint& source) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(source);
}

void WakeUpRegistry::Forget(const platform::IpEndpoint& source) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = std::find(calls_.begin(), calls_.end(), source);
    // Erases one match only: after two equal Record calls, one Forget leaves the other in force.
    // An unknown source changes nothing.
    if (found != calls_.end()) calls_.erase(found);
}

bool WakeUpRegistry::IsWakeUp(const platform::IpEndpoint& peer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(calls_.begin(), calls_.end(), peer) != calls_.end();
}

}  // namespace vornix
