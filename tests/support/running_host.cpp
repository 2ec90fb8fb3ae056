/*
 * Runs the library's Listen on a thread of its own and ends it through Stop. start() picks a port,
 * writes the configuration and calls Init, and launches Listen only if that succeeded. From then
 * on listen_ holds a valid future until stopWithin() collects the result.
 */
#include "tests/support/running_host.h"

namespace vornix_test {

namespace {
constexpr int kPortAttempts = 5;
}

// Port 0 only fills the configuration at load; start() writes the real port before Init.
RunningHost::RunningHost(const std::string& settings, const HostCallbacks& callbacks,
                         const std::string& otherSections)
    : library_(IniWithPort(0, settings) + otherSections),
      settings_(settings),
      otherSections_(otherSections),
      callbacks_(callbacks) {}

// Each round calls Stop again and waits up to another second, with no limit on the rounds.
RunningHost::~RunningHost() {
    // A Listen that outlived its test must still end before the unload.
    while (listen_.valid() && !stopWithin(std::chrono::milliseconds(1000))) {
    }
}

std::int32_t RunningHost::start() {
    std::int32_t status = VORNIX_BIND_IMPOSSIBLE;
    for (int attempt = 0; attempt < kPortAttempts && status == VORNIX_BIND_IMPOSSIBLE; ++attempt) {
        port_ = FreePort();
        library_.writeIni(IniWithPort(port_, settings_) + otherSections_);
        status = library_.Init(callbacks_.helloWorld, callbacks_.addMessage,
                               callbacks_.removeMessage, callbacks_.removeAllMessages);
    }
    if (status == VORNIX_OK) listen_ = std::async(std::launch::async, library_.Listen);
    return status;
}

bool RunningHost::stopWithin(std::chrono::milliseconds within) {
    if (!listen_.valid()) return true;
    library_.Stop();
    if (listen_.wait_for(within) != std::future_status::ready) return false;
    // get() leaves the future invalid, so listening() turns false and a further stopWithin()
    // returns true without calling Stop.
    listenResult_ = listen_.get();
    return true;
}

}  // namespace vornix_test
