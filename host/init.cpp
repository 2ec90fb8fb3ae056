// Init: read the [SOAP] settings, keep the host's callbacks and the port,
// check the settings, then create and bind the listening context.
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/allowed_peers.h"
#include "host/config_file.h"
#include "host/lifecycle.h"
#include "platform/ip_address.h"
#include "platform/network.h"
#include "platform/sockets.h"
#include "service/engine/engine_context.h"
#include "service/runtime.h"
#include "service/server/listening_context.h"
#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace vornix {

namespace {

// Every IPv4 address of the machine: where the server listens without
// BIND_ADDRESS.  The engine's choice for "no host" depends on the resolver's
// ordering, so the address is always spelled out.
constexpr platform::IpAddress kEveryIPv4Address{};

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
// configured and reported.  False, with the reason in *problem, on failure.
bool Bind(struct soap* context, const platform::IpAddress& address, std::int32_t port,
          std::int32_t backLog, std::string* problem) {
    if (port > platform::kHighestTcpPort) {
        *problem = "the port is above " + std::to_string(platform::kHighestTcpPort);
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
    *problem = context->errnum != 0 ? platform::SystemErrorText(context->errnum, text, sizeof text)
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

// The rest of Init once the numbers are within their bounds: ALLOW_PEERS,
// the existing context, BIND_ADDRESS, the context and its bind.  The text
// settings' lines ("ALLOW_PEERS : ...", "BIND_ADDRESS : ...") say why they
// failed and come only when the key is set.  Throws std::bad_alloc when out
// of memory.
std::int32_t CheckAndBind(LibraryState& state, const SoapSettings& settings) {
    AllowedPeers allowedPeers;
    std::string problem;
    if (!allowedPeers.Parse(settings.allowPeers, &problem)) {
        WriteTrace((trace_text::kAllowPeersLine + problem + "\n").c_str());
        WriteTrace(trace_text::kInitWrongParameterValue);
        return VORNIX_WRONG_PARAMETER_VALUE;
    }
    if (state.listeningContext != nullptr) {
        WriteTrace(trace_text::kInitAlreadyInit);
        return VORNIX_ALREADY_INIT;
    }
    platform::IpAddress address;
    if (!ListeningAddress(settings.bindAddress, &address, &problem)) {
        WriteTrace((trace_text::kBindAddressLine + problem + "\n").c_str());
        WriteTrace(trace_text::kInitBindImpossible);
        return VORNIX_BIND_IMPOSSIBLE;
    }

    // Every connection copy calls the state's callbacks and watches its
    // drain, which Listen raises when it stops, so that idle kept-alive
    // connections close then.
    EngineContextPtr context =
        service::NewListeningContext(settings.timeout, &state.callbacks, &state.connectionDrain);
    if (!context) return AllocationFailed();
    if (!Bind(context.get(), address, settings.port, settings.backLog, &problem)) {
        if (!settings.bindAddress.empty()) {
            WriteTrace((trace_text::kBindAddressLine + std::string(trace_text::kCannotListenOn) +
                        platform::FormatIpAddress(address) + " port " +
                        std::to_string(settings.port) + ": " + problem + "\n")
                           .c_str());
        }
        WriteTrace(trace_text::kInitBindImpossible);
        return VORNIX_BIND_IMPOSSIBLE;  // the context is released on return
    }
    // A table that cannot get its room would make Listen grow it on the
    // accept path; refuse now instead, releasing the bound context.
    if (!ReserveWorkerTable(state.workerTable, settings.maxConnections)) return AllocationFailed();

    state.maxConnections = settings.maxConnections;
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

    SoapSettings settings;
    bool allRead = true;
    try {
        ReadConfigFile(state.iniPath.c_str(), settings);
    } catch (const std::bad_alloc&) {
        allRead = false;  // a text left unread is never taken as "not set"
    }

    // Stored before any check: even a call that fails replaces them.
    state.callbacks.helloWorld.store(helloWorld);
    state.callbacks.addMessage.store(addMessage);
    state.callbacks.removeMessage.store(removeMessage);
    state.callbacks.removeAllMessages.store(removeAllMessages);
    state.port.store(settings.port);

    if (!SettingsWithinBounds(settings)) {
        WriteTrace(trace_text::kInitWrongParameterValue);
        return VORNIX_WRONG_PARAMETER_VALUE;
    }
    if (!allRead) return AllocationFailed();
    try {
        return CheckAndBind(state, settings);
    } catch (const std::bad_alloc&) {
        return AllocationFailed();
    }
}

}  // namespace vornix
