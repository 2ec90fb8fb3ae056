// Init: read the [SOAP] settings, keep the host's callbacks and the port,
// check the settings, then create and bind the listening context.
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include <stdsoap2.h>

#include "host/allowed_peers.h"
#include "host/config_file.h"
#include "host/lifecycle.h"
#include "platform/ip_address.h"
#include "platform/network.h"
#include "platform/sockets.h"
#include "service/engine/engine_context.h"
#include "service/server/server.h"
#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace vornix {

namespace {

// Every IPv4 address of the machine: where the server listens without
// BIND_ADDRESS.  The engine's choice for "no host" depends on the resolver's
// ordering, so the address is always spelled out.
constexpr platform::IpAddress kEveryIPv4Address{};

constexpr std::int32_t kHighestTcpPort = 65535;

bool AllPositive(std::int32_t port, std::int32_t backLog, std::int32_t maxConnections,
                 std::int32_t timeout) {
    // Tested in this order; no upper bound is tested.
    return port > 0 && backLog > 0 && maxConnections > 0 && timeout > 0;
}

// A new engine context with the listening settings, not yet bound; null when
// it could not be made or set up.
EngineContextPtr NewListeningContext(LibraryState& state, std::int32_t timeout) {
    EngineContextPtr context(soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE));
    if (!context) return context;
    context->accept_timeout = timeout;  // seconds
    context->recv_timeout = 0;          // 0: no timeout
    context->send_timeout = 0;
    context->connect_timeout = 0;
    // Every connection copy calls the state's callbacks and watches its
    // drain, which Listen raises when it stops, so that idle kept-alive
    // connections close then.
    if (service::ConfigureServerContext(context.get(), &state.callbacks, &state.connectionDrain) !=
        SOAP_OK)
        context.reset();
    return context;
}

// The address to listen on: BIND_ADDRESS read strictly (never looked up as
// a host name), or every IPv4 address when it is empty.  False, with the
// reason in *problem, when the text is not an address to listen on.
bool ListeningAddress(const std::string& text, platform::IpAddress* address, std::string* problem) {
    if (text.empty()) {
        *address = kEveryIPv4Address;
        return true;
    }
    if (!platform::ParseIpAddress(text, address)) {
        *problem = "'" + text + "' is not an IPv4 or IPv6 address";
        return false;
    }
    if (platform::IsIPv4Mapped(*address)) {
        *problem = "'" + text + "' is an IPv4-mapped IPv6 address; write the IPv4 address";
        return false;
    }
    return true;
}

// Binds context to port on address.  A port beyond the TCP range fails: the
// engine would cut it to 16 bits and listen on another port than the one
// configured and reported.  On failure, *reason says why.
bool Bind(struct soap* context, const platform::IpAddress& address, std::int32_t port,
          std::int32_t backLog, std::string* reason) {
    if (port > kHighestTcpPort) {
        *reason = "the port is above " + std::to_string(kHighestTcpPort);
        return false;
    }
    context->bind_flags = platform::ListenerBindFlags();
    // The engine binds the first address getaddrinfo gives for the numeric
    // text, so the family is the address's own; "::" takes IPv4 peers too
    // (IPV6_V6ONLY off) where the system allows it.
    context->bind_inet6 = 0;
    context->bind_v6only = platform::kWildcardIPv6TakesIPv4 ? 0 : 1;
    if (soap_valid_socket(
            soap_bind(context, platform::FormatIpAddress(address).c_str(), port, backLog)))
        return true;
    char text[256];
    const char* fault = soap_fault_string(context);
    *reason = context->errnum != 0 ? platform::SystemErrorText(context->errnum, text, sizeof text)
                                   : (fault != nullptr ? fault : "the system refused the address");
    return false;
}

// Gives the worker table room for maxConnections entries (it never shrinks);
// false when that room cannot be had.
bool ReserveWorkerTable(std::vector<platform::Thread*>& table, std::int32_t maxConnections) {
    try {
        table.reserve(static_cast<std::size_t>(maxConnections));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

std::int32_t AllocationFailed() {
    WriteTrace(trace_text::kInitAllocError);
    return VORNIX_ALLOC_ERROR;
}

// The rest of Init once the four numbers have passed: ALLOW_PEERS, the
// existing context, BIND_ADDRESS, the context and its bind.  The new keys'
// lines ("ALLOW_PEERS : ...", "BIND_ADDRESS : ...") say why they failed and
// come only when the key is set.  Throws std::bad_alloc when out of memory.
std::int32_t CheckAndBind(LibraryState& state, const NetworkSettings& network, std::int32_t port,
                          std::int32_t maxConnections, std::int32_t backLog, std::int32_t timeout) {
    AllowedPeers allowedPeers;
    std::string problem;
    if (network.valueTooLong) {
        WriteTrace(trace_text::kInitWrongParameterValue);
        return VORNIX_WRONG_PARAMETER_VALUE;
    }
    if (!allowedPeers.Parse(network.allowPeers, &problem)) {
        WriteTrace((trace_text::kAllowPeersLine + problem + "\n").c_str());
        WriteTrace(trace_text::kInitWrongParameterValue);
        return VORNIX_WRONG_PARAMETER_VALUE;
    }
    if (state.listeningContext != nullptr) {
        WriteTrace(trace_text::kInitAlreadyInit);
        return VORNIX_ALREADY_INIT;
    }
    platform::IpAddress address;
    if (!ListeningAddress(network.bindAddress, &address, &problem)) {
        WriteTrace((trace_text::kBindAddressLine + problem + "\n").c_str());
        WriteTrace(trace_text::kInitBindImpossible);
        return VORNIX_BIND_IMPOSSIBLE;
    }

    EngineContextPtr context = NewListeningContext(state, timeout);
    if (!context) return AllocationFailed();
    if (!Bind(context.get(), address, port, backLog, &problem)) {
        if (!network.bindAddress.empty()) {
            WriteTrace((trace_text::kBindAddressLine + std::string(trace_text::kCannotListenOn) +
                        platform::FormatIpAddress(address) + " port " + std::to_string(port) +
                        ": " + problem + "\n")
                           .c_str());
        }
        WriteTrace(trace_text::kInitBindImpossible);
        return VORNIX_BIND_IMPOSSIBLE;  // the context is released on return
    }
    // A table that cannot get its room would make Listen grow it on the
    // accept path; refuse now instead, releasing the bound context.
    if (!ReserveWorkerTable(state.workerTable, maxConnections)) return AllocationFailed();

    state.maxConnections = maxConnections;
    state.allowedPeers = std::move(allowedPeers);
    state.wakeUps.SetListeningAddress(address);
    state.listeningContext = context.release();
    WriteTrace(trace_text::kInitOk);
    return VORNIX_OK;
}

}  // namespace

std::int32_t InitServer(LibraryState& state, HelloWorldCallback helloWorld,
                        AddMessageCallback addMessage, RemoveMessageCallback removeMessage,
                        RemoveAllMessagesCallback removeAllMessages) noexcept {
    WriteTrace(trace_text::kInit);

    std::int32_t port = 0;
    std::int32_t maxConnections = 0;
    std::int32_t backLog = 0;
    std::int32_t timeout = 0;
    ReadConfigFile(state.iniPath.c_str(), port, maxConnections, backLog, timeout);
    NetworkSettings network;
    bool networkRead = true;
    try {
        network = ReadNetworkSettings(state.iniPath.c_str());
    } catch (const std::bad_alloc&) {
        networkRead = false;  // never taken as "no allow-list"
    }

    // Stored before any check: even a call that fails replaces them.
    state.callbacks.helloWorld.store(helloWorld);
    state.callbacks.addMessage.store(addMessage);
    state.callbacks.removeMessage.store(removeMessage);
    state.callbacks.removeAllMessages.store(removeAllMessages);
    state.port.store(port);

    if (!AllPositive(port, backLog, maxConnections, timeout)) {
        WriteTrace(trace_text::kInitWrongParameterValue);
        return VORNIX_WRONG_PARAMETER_VALUE;
    }
    if (!networkRead) return AllocationFailed();
    try {
        return CheckAndBind(state, network, port, maxConnections, backLog, timeout);
    } catch (const std::bad_alloc&) {
        return AllocationFailed();
    }
}

}  // namespace vornix
