// Listen: accepts connections and serves each on a worker thread of its
// own, up to the configured number at once, until Stop or an accept error.
#include "host/listener.h"

#include <stdsoap2.h>

#include "host/engine_context.h"
#include "host/lifecycle.h"
#include "host/peer_admission.h"
#include "host/worker_table.h"
#include "platform/socket_portability.h"
#include "trace/trace.h"

namespace vornix {
namespace {

bool TableFull(const LibraryState& state) {
    return static_cast<std::int64_t>(state.workerTable.size()) >= state.maxConnections;
}

// After soap_copy the copy owns the accepted socket; the listening context
// must forget it, or finishing the listening context would close that
// descriptor number a second time, by then perhaps another connection's.
// When no copy could be made nobody owns the socket, and it is closed here
// so that the peer is not left waiting on a connection nobody serves.
void HandOverAcceptedSocket(struct soap* listening, bool copied) {
    if (!copied) listening->fclosesocket(listening, listening->socket);
    listening->socket = SOAP_INVALID_SOCKET;
}

// Looks at every worker without waiting, so that the ended ones give their
// stacks back and the next worker reuses one instead of mapping a fresh
// stack.  Silent: the entries stay until a reaping removes them and traces
// "Thread finished".
void ReclaimEndedWorkers(const LibraryState& state) {
    for (platform::Thread* thread : state.workerTable) (void)platform::WaitForThread(thread, 0);
}

// Starts a worker for the accepted connection and records it in the table.
void AddWorker(LibraryState& state, const ConnectionHandOff& handOff, struct soap* copy) {
    ReclaimEndedWorkers(state);
    platform::Thread* thread = handOff.startThread(ProcessRequest, copy);
    // A worker that did not start cannot release its copy: release it here,
    // which closes the connection.  The empty entry goes at the next reaping.
    if (thread == nullptr) ReleaseEngineContext(copy);
    state.workerTable.push_back(thread);
    WriteTrace("Vornix.dll->Listen : new connection thread added\n");
}

bool AcceptWithEngine(struct soap* listening) { return soap_valid_socket(soap_accept(listening)); }

// Closes an accepted connection without any reply.
void RefuseConnection(struct soap* copy) {
    WriteTrace("Vornix.dll->Listen :  refusing new connection\n");
    ReleaseEngineContext(copy);
}

}  // namespace

std::uint32_t ProcessRequest(void* argument) noexcept {
    WriteTrace("ProcessRequest()\n");
    auto* copy = static_cast<struct soap*>(argument);
    if (copy == nullptr) {
        WriteTrace("Vornix.dll->Process request : NULL gSOAP environnment\n");
        WriteTrace("Vornix.dll->Request not processed\n");
    } else {
        EngineContextPtr owned(copy);
        try {
            (void)soap_serve(copy);
        } catch (...) {
            // Nothing may leave a worker thread; what failed ends this
            // connection only, and the copy is released all the same.
        }
    }
    WriteTrace("Vornix.dll->Request processed : thread died\n");
    return 0;
}

std::int32_t RunAcceptLoop(const ConnectionHandOff& handOff) noexcept {
    WriteTrace("Listen()\n");
    LibraryState& state = State();
    struct soap* listening = state.listeningContext;
    if (listening == nullptr) {
        WriteTrace("Vornix.dll->Listen : gSOAP environment NULL\n");
        return VORNIX_NO_ENVIRONMENT;
    }

    std::int32_t result = VORNIX_OK;
    state.stopFlag.store(false);
    state.connectionDrain.Reset();
    const auto acceptConnection =
        handOff.acceptConnection != nullptr ? handOff.acceptConnection : AcceptWithEngine;
    for (;;) {
        if (state.stopFlag.load()) break;
        if (TableFull(state)) CloseConnectionsThreadsHandles(0);
        if (!acceptConnection(listening)) {
            WriteTrace("l_iNewConnectionSocket < 0\n ");
            // A connection its peer reset before it was accepted (Windows
            // reports one as an accept error) ends only that connection.
            if (platform::PeerAbortedBeforeAccept(listening->errnum)) continue;
            if (listening->errnum != 0) {
                WriteTrace("Vornix.dll->Listen : LISTENING_ERROR \n");
                result = VORNIX_LISTENING_ERROR;
                break;
            }
            WriteTrace("Vornix.dll->Listen : accept() timeout\n");
            CloseConnectionsThreadsHandles(0);
            continue;
        }
        WriteTrace("l_iNewConnectionSocket >= 0\n ");
        if (!AdmitAcceptedPeer(state, listening)) continue;  // ALLOW_PEERS
        struct soap* copy = handOff.copyContext(listening);
        HandOverAcceptedSocket(listening, copy != nullptr);
        if (TableFull(state))
            RefuseConnection(copy);
        else
            AddWorker(state, handOff, copy);
    }

    state.stopFlag.store(false);
    // Connections idle between requests would hold the final wait for as
    // long as their peers keep them open; the drain closes them.
    state.connectionDrain.Raise();
    CloseConnectionsThreadsHandles(platform::kWaitInfinite);
    WriteTrace("Vornix.dll->Listen : Server stopped\n");
    ReleaseEngineContext(listening);
    state.listeningContext = nullptr;
    return result;
}

std::int32_t RunListener() noexcept {
    return RunAcceptLoop(ConnectionHandOff{soap_copy, platform::StartThread});
}

}  // namespace vornix
