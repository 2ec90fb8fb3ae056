/*
 * Loads the library with a generated configuration on a free port, initialises it and makes
 * HelloWorld calls to it along chosen routes. init() must succeed before callAlong() can get an
 * answer, and something must be running Listen meanwhile. The call counter is static because the
 * callback takes no argument that could identify a host, so hosts in one process share it and each
 * new one sets it to zero.
 */
#include "tests/support/peer_access.h"

#include <cstring>

#include "tests/support/socket_compat.h"

namespace vornix_test {

std::atomic<int> PeerAccessHost::helloCalls_{0};

std::int32_t PeerAccessHost::CountHello() {
    helloCalls_.fetch_add(1);
    return 1000;
}

namespace {
constexpr int kBindAttempts = 5;
}  // namespace

// port_ is declared before traced_, so it already has its value when the configuration text is
// built from it.
PeerAccessHost::PeerAccessHost(const std::string& soapLines)
    : soapLines_(soapLines),
      port_(FreePort()),
      traced_(std::make_unique<TracedHost>(ServerIni(port_, 100, kLongAcceptTimeoutSeconds) +
                                           soapLines)) {
    helloCalls_ = 0;
}

void PeerAccessHost::rewrite(const std::string& soapLines) const {
    traced_->writeIni(ServerIni(port_, 100, kLongAcceptTimeoutSeconds) + soapLines);
}

std::int32_t PeerAccessHost::init() {
    std::int32_t result = library().Init(CountHello, nullptr, nullptr, nullptr);
    // Init has run once before the loop, so counting from 1 gives at most 5 tries. Any other
    // status ends the retries.
    for (int attempt = 1; attempt < kBindAttempts && result == VORNIX_BIND_IMPOSSIBLE; ++attempt) {
        // The old host is destroyed before its replacement is made, so a reference taken from
        // library() before init() may no longer be valid.
        traced_.reset();
        port_ = FreePort();
        traced_ = std::make_unique<TracedHost>(ServerIni(port_, 100, kLongAcceptTimeoutSeconds) +
                                               soapLines_);
        result = library().Init(CountHello, nullptr, nullptr, nullptr);
    }
    return result;
}

std::string PeerAccessHost::callAlong(const Route& route) {
    LoopbackConnection connection(route, port_);
    if (!connection.connected() ||
        !connection.send(HttpPost(OperationRequest("HelloWorld"), "Connection: close\r\n")))
        return "";
    return connection.readHttpResponse();
}

std::string PeerAccessHost::initTrace(const std::string& newKeyLines,
                                      const std::string& result) const {
    return "Init()\nReadConfigFile()\nPORT = " + std::to_string(port_) +
           " \nMAX_CONNEXION = 100 \nBACK_LOG = 100 \nTIMEOUT = " +
           std::to_string(kLongAcceptTimeoutSeconds) + " \n" + newKeyLines + result;
}

bool HasNoListeningContext(LoadedLibrary& library) {
    ListenThread listen(library);
    // The result is read only once Listen has returned; a Listen still running after kPromptStop
    // gives false.
    return listen.returnedWithin(kPromptStop) && listen.result() == VORNIX_NO_ENVIRONMENT;
}

bool HasIPv6Loopback() {
    const NativeSocket s = OpenTcpSocket(AF_INET6);
    if (s == kNoSocket) return false;
    // The port stays 0, so the bind tests the address alone and cannot fail over a port in use.
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr.s6_addr[15] = 1;  // ::1
    const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    CloseSocket(s);
    return bound;
}

}  // namespace vornix_test
