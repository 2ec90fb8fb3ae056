// A test host for BIND_ADDRESS and ALLOW_PEERS: the library loaded with its
// own port, a long accept timeout (so that only a working wake-up call ends
// Listen promptly) and extra [SOAP] lines; peers along chosen loopback
// routes; the IPv6 loopback check.
#ifndef VORNIX_TESTS_SUPPORT_PEER_ACCESS_H
#define VORNIX_TESTS_SUPPORT_PEER_ACCESS_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/loopback_client.h"
#include "tests/support/host_under_test.h"
#include "tests/support/traced_host.h"

namespace vornix_test {

// Accept timeout of the host: far longer than any wait of these tests, so a
// Listen that ends promptly after Stop was woken by the wake-up call.
constexpr int kLongAcceptTimeoutSeconds = 30;
// How soon after Stop a woken Listen returns: well inside the accept timeout.
constexpr std::chrono::milliseconds kPromptStop{5000};

class PeerAccessHost {
public:
    // [SOAP] with a free port, TIMEOUT kLongAcceptTimeoutSeconds and the
    // given lines ("BIND_ADDRESS=...\n"); the trace goes to a file.
    explicit PeerAccessHost(const std::string& soapLines);

    // Rewrites Vornix.ini with other [SOAP] lines (same port and timeout).
    void rewrite(const std::string& soapLines) const;

    // Init with a HelloWorld callback that counts its calls.  A port free a
    // moment ago may be taken by another process's test before Init binds
    // it: on 515 the host is loaded again on a fresh port (a few times), so
    // port() and trace() are those of the last attempt.
    std::int32_t init();
    int helloCalls() const { return helloCalls_.load(); }

    // One HelloWorld call along route with "Connection: close": the whole
    // reply, empty when the connection could not be made or nothing came.
    std::string callAlong(const Route& route);

    // The trace of one Init that read these [SOAP] lines (as the library
    // traces them) and ended with result ("OK\n").
    std::string initTrace(const std::string& newKeyLines, const std::string& result) const;

    int port() const { return port_; }
    std::string trace() const { return traced_->trace(); }
    LoadedLibrary& library() { return traced_->library(); }

private:
    static std::int32_t CountHello();
    static std::atomic<int> helloCalls_;

    std::string soapLines_;
    int port_;
    std::unique_ptr<TracedHost> traced_;
};

// Whether Init left no listening context: Listen returns 518 at once.  A
// Listen that runs after all is stopped again, so a test cannot hang on it.
bool HasNoListeningContext(LoadedLibrary& library);

// Whether this machine can bind a TCP socket to ::1.
bool HasIPv6Loopback();

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_PEER_ACCESS_H
