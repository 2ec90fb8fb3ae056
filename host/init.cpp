// Init: read the [SOAP] settings, keep the host's callbacks and the port,
// check the settings, then create and bind the listening context.
#include <new>
#include <stdexcept>

#include <stdsoap2.h>

#include "host/config_file.h"
#include "host/lifecycle.h"
#include "platform/sockets.h"
#include "service/engine/engine_context.h"
#include "service/server/server.h"
#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace vornix {

namespace {

// Every IPv4 address of the machine.  The engine's choice for "no host"
// depends on the resolver's ordering, so the address is spelled out.
constexpr const char* kEveryIPv4Address = "0.0.0.0";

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

// Binds context to port on every IPv4 address.  A port beyond the TCP range
// fails: the engine would cut it to 16 bits and listen on another port than
// the one configured and reported.
bool Bind(struct soap* context, std::int32_t port, std::int32_t backLog) {
    if (port > kHighestTcpPort) return false;
    context->bind_flags = platform::ListenerBindFlags();
    return soap_valid_socket(soap_bind(context, kEveryIPv4Address, port, backLog));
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

}  // namespace

std::int32_t InitServer(LibraryState& state, HelloWorldCallback helloWorld,
                        AddMessageCallback addMessage,
                        RemoveMessageCallback removeMessage,
                        RemoveAllMessagesCallback removeAllMessages) noexcept {
    WriteTrace(trace_text::kInit);

    std::int32_t port = 0;
    std::int32_t maxConnections = 0;
    std::int32_t backLog = 0;
    std::int32_t timeout = 0;
    ReadConfigFile(state.iniPath.c_str(), port, maxConnections, backLog, timeout);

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
    if (state.listeningContext != nullptr) {
        WriteTrace(trace_text::kInitAlreadyInit);
        return VORNIX_ALREADY_INIT;
    }

    EngineContextPtr context = NewListeningContext(state, timeout);
    if (!context) return AllocationFailed();
    if (!Bind(context.get(), port, backLog)) {
        WriteTrace(trace_text::kInitBindImpossible);
        return VORNIX_BIND_IMPOSSIBLE;  // the context is released on return
    }
    // A table that cannot get its room would make Listen grow it on the
    // accept path; refuse now instead, releasing the bound context.
    if (!ReserveWorkerTable(state.workerTable, maxConnections)) return AllocationFailed();

    state.maxConnections = maxConnections;
    state.listeningContext = context.release();
    WriteTrace(trace_text::kInitOk);
    return VORNIX_OK;
}

}  // namespace vornix
