// The wake-up client that Stop uses.
#include "host/wake_up_client.h"

#include <new>
#include <string>

#include "platform/network.h"
#include "platform/sockets.h"
#include "service/client/client_calls.h"
#include "service/runtime.h"

namespace vornix {

namespace {

constexpr long kMicrosecondsPerSecond = 1000000;

// The engine's timeout convention (positive: seconds; negative:
// microseconds; 0: none) in microseconds.
long TimeoutMicroseconds(int engineTimeout) {
    return engineTimeout >= 0 ? static_cast<long>(engineTimeout) * kMicrosecondsPerSecond
                              : -static_cast<long>(engineTimeout);
}

}  // namespace

WakeUpClient::~WakeUpClient() {
    context_.reset();
    if (registry_ != nullptr && recorded_) registry_->Forget(*recorded_);
}

int WakeUpClient::ConnectFromOwnAddress(struct soap* soap, const char*, const char* host,
                                        int port) {
    auto* client = static_cast<WakeUpClient*>(soap->user);
    platform::IpAddress address;
    if (client == nullptr || host == nullptr || !platform::ParseIpAddress(host, &address) ||
        port <= 0 || port > platform::kHighestTcpPort) {
        return soap->error = SOAP_TCP_ERROR;
    }
    platform::IpEndpoint source;
    const platform::SocketHandle socket = platform::OpenBoundSocket(address, &source);
    if (socket == platform::kNoSocketHandle) return soap->error = SOAP_TCP_ERROR;
    if (client->registry_ != nullptr) {
        try {
            if (client->recorded_) client->registry_->Forget(*client->recorded_);
            client->recorded_.reset();
            client->registry_->Record(source);
            client->recorded_ = source;
        } catch (const std::bad_alloc&) {
            platform::CloseSocketHandle(socket);
            return soap->error = SOAP_EOM;
        }
    }
    const platform::IpEndpoint destination{address, static_cast<std::uint16_t>(port)};
    if (!platform::ConnectSocket(socket, destination, TimeoutMicroseconds(soap->connect_timeout))) {
        platform::CloseSocketHandle(socket);
        return soap->error = SOAP_TCP_ERROR;
    }
    soap->socket = socket;
    return SOAP_OK;
}

std::string WakeUpEndpoint(const platform::IpAddress& address, std::int32_t port) {
    const std::string host = platform::FormatIpAddress(address);
    return (address.family == platform::AddressFamily::kIPv6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

bool WakeUpClient::Configure(const std::string& endpoint, std::int32_t connectTimeout) {
    if (context_) return true;
    if (endpoint.empty() || endpoint.find(':') == std::string::npos) return false;
    endpoint_ = endpoint;
    context_.reset(soap_new());
    if (!context_) return false;
    service::ConfigureClientContext(context_.get());
    context_->user = this;
    context_->fconnect = ConnectFromOwnAddress;
    context_->connect_timeout = connectTimeout;
    context_->recv_timeout = kWakeUpAnswerTimeoutSeconds;
    context_->send_timeout = kWakeUpAnswerTimeoutSeconds;
    return true;
}

void WakeUpClient::CallHelloWorld() {
    if (!context_) return;
    std::int32_t result = 0;
    (void)soap_call_ns__HelloWorld(context_.get(), endpoint_.c_str(), nullptr, result);
}

}  // namespace vornix
