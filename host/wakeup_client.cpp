// Stop and the wake-up client it uses.
#include "host/wakeup_client.h"

#include <string>

#include "host/lifecycle.h"
#include "service/client/client_calls.h"
#include "trace/trace.h"

namespace vornix {

WakeUpClient::~WakeUpClient() = default;

int WakeUpClient::Configure(const std::string& endpoint, std::int32_t connectTimeout) {
    if (context_) return 0;
    if (endpoint.empty() || endpoint.find(':') == std::string::npos) return 1;
    endpoint_ = endpoint;
    context_.reset(soap_new());
    if (!context_) return 1;
    service::ConfigureClientContext(context_.get());
    context_->connect_timeout = connectTimeout;
    context_->recv_timeout = kWakeUpAnswerTimeoutSeconds;
    context_->send_timeout = kWakeUpAnswerTimeoutSeconds;
    return 0;
}

int WakeUpClient::CallHelloWorld() {
    // Without a context this does nothing, so StopServer can ignore a failed Configure.
    if (!context_) return 0;
    std::int32_t result = 0;
    (void)soap_call_ns__HelloWorld(context_.get(), endpoint_.c_str(), nullptr, result);
    return 0;
}

void StopServer() noexcept {
    WriteTrace("Stop()\n");
    State().stopFlag.store(true);
    try {
        WakeUpClient client;
        (void)client.Configure("127.0.0.1:" + std::to_string(State().port.load()),
                               kWakeUpConnectTimeout);
        (void)client.CallHelloWorld();
    } catch (...) {
        // Out of memory for the endpoint text: the flag is set all the same,
        // and the accept loop sees it when its current accept times out.
    }
}

}  // namespace vornix
