// Init: read the [SOAP] settings, keep the host's callbacks and the port,
// check the settings, then create and bind the listening context.
#if !defined(_WIN32)
#include <sys/socket.h>
#endif

#include <new>
#include <stdexcept>

#include <stdsoap2.h>

#include "host/config_file.h"
#include "host/engine_context.h"
#include "host/lifecycle.h"
#include "service/server/server.h"
#include "trace/trace.h"

namespace vornix {

namespace {

// Every IPv4 address of the machine.  The engine's choice for "no host"
// depends on the resolver's ordering, so the address is spelled out.
constexpr const char* kEveryIPv4Address = "0.0.0.0";

constexpr std::int32_t kHighestTcpPort = 65535;

// Socket option for the listening socket.  A new Init must bind a port whose
// earlier connections still linger in TIME_WAIT, while a port that another
// live listener holds must fail.  Windows behaves so without any option (its
// SO_REUSEADDR would even let a second listener share a live port); Linux
// needs SO_REUSEADDR for the first and still refuses the second with it.
#if defined(_WIN32)
constexpr int kListenerBindFlags = 0;
#else
constexpr int kListenerBindFlags = SO_REUSEADDR;
#endif

bool AllPositive(std::int32_t port, std::int32_t backLog, std::int32_t maxConnections,
                 std::int32_t timeout) {
    // Tested in this order; no upper bound is tested.
    return port > 0 && backLog > 0 && maxConnections > 0 && timeout > 0;
}

// A new engine context with the listening settings, not yet bound; null when
// it could not be made or set up.
EngineContextPtr NewListeningContext(std::int32_t timeout) {
    EngineContextPtr context(soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE));
    if (!context) return context;
    context->accept_timeout = timeout;  // seconds
    context->recv_timeout = 0;          // 0: no timeout
    context->send_timeout = 0;
    context->connect_timeout = 0;
    // Every connection copy watches the library's drain, which Listen raises
    // when it stops, so that idle kept-alive connections close then.
    if (service::ConfigureServerContext(context.get(), &State().connectionDrain) != SOAP_OK)
        context.reset();
    return context;
}

// Binds context to port on every IPv4 address.  A port beyond the TCP range
// fails: the engine would cut it to 16 bits and listen on another port than
// the one configured and reported.
bool Bind(struct soap* context, std::int32_t port, std::int32_t backLog) {
    if (port > kHighestTcpPort) return false;
    context->bind_flags = kListenerBindFlags;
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
    WriteTrace("ALLOC_ERROR on soap_new()\n");
    return VORNIX_ALLOC_ERROR;
}

}  // namespace

std::int32_t InitServer(HelloWorldCallback helloWorld, AddMessageCallback addMessage,
                        RemoveMessageCallback removeMessage,
                        RemoveAllMessagesCallback removeAllMessages) noexcept {
    WriteTrace("Init()\n");

    std::int32_t port = 0;
    std::int32_t maxConnections = 0;
    std::int32_t backLog = 0;
    std::int32_t timeout = 0;
    ReadConfigFile(port, maxConnections, backLog, timeout);

    // Stored before any check: even a call that fails replaces them.
    LibraryState& state = State();
    state.callbacks.helloWorld.store(helloWorld);
    state.callbacks.addMessage.store(addMessage);
    state.callbacks.removeMessage.store(removeMessage);
    state.callbacks.removeAllMessages.store(removeAllMessages);
    state.port.store(port);

    if (!AllPositive(port, backLog, maxConnections, timeout)) {
        WriteTrace("WRONG_PARAMETER_VALUE\n");
        return VORNIX_WRONG_PARAMETER_VALUE;
    }
    if (state.listeningContext != nullptr) {
        WriteTrace("ALREADY_INIT\n");
        return VORNIX_ALREADY_INIT;
    }

    EngineContextPtr context = NewListeningContext(timeout);
    if (!context) return AllocationFailed();
    if (!Bind(context.get(), port, backLog)) {
        WriteTrace("BIND_IMPOSSIBLE\n");
        return VORNIX_BIND_IMPOSSIBLE;  // the context is released on return
    }
    // A table that cannot get its room would make Listen grow it on the
    // accept path; refuse now instead, releasing the bound context.
    if (!ReserveWorkerTable(state.workerTable, maxConnections)) return AllocationFailed();

    state.maxConnections = maxConnections;
    state.listeningContext = context.release();
    WriteTrace("OK\n");
    return VORNIX_OK;
}

}  // namespace vornix
