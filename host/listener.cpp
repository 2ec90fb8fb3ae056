// Listen: accepts connections and serves each on a worker thread of its
// own, up to the configured number at once, until Stop or an accept error.
#include "host/listener.h"

#include <thread>

#include "host/lifecycle.h"
#include "host/peer_admission.h"
#include "host/worker_table.h"
#include "platform/sockets.h"
#include "service/engine/engine_context.h"
#include "service/limits.h"
#include "service/runtime.h"
#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace vornix {
namespace {

bool TableFull(const LibraryState& state) {
    return static_cast<std::int64_t>(state.workerTable.size()) >= state.maxConnections;
}

// After the copy the copy owns the accepted socket; the listening context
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
    for (platform::Thread* thread : state.workerTable)
        (void)platform::WaitForThread(thread, 0);
}

// Starts a worker for the accepted connection and records it in the table.
void AddWorker(LibraryState& state, const ConnectionHandOff& handOff, struct soap* copy) {
    ReclaimEndedWorkers(state);
    platform::Thread* thread = handOff.startThread(ProcessRequest, copy);
    // A worker that did not start cannot release its copy: release it here,
    // which closes the connection.  The empty entry goes at the next reaping.
    if (thread == nullptr) ReleaseEngineContext(copy);
    state.workerTable.push_back(thread);
    WriteTrace(trace_text::kWorkerAdded);
}

// Traces why accepting pauses, then waits kAcceptPauseAfterResourceError
// without polling the listening socket, which stays readable while its
// connections cannot be taken and would make the loop spin.
void PauseAccepting(int error) {
    char text[256];
    TraceFormatString(trace_text::kAcceptPausedFormat,
                      platform::SystemErrorText(error, text, sizeof text));
    std::this_thread::sleep_for(service::kAcceptPauseAfterResourceError);
}

bool AcceptWithEngine(struct soap* listening) {
    return soap_valid_socket(soap_accept(listening));
}

// Closes an accepted connection without any reply.
void RefuseConnection(struct soap* copy) {
    WriteTrace(trace_text::kConnectionRefused);
    ReleaseEngineContext(copy);
}

}  // namespace

std::uint32_t ProcessRequest(void* argument) noexcept {
    WriteTrace(trace_text::kProcessRequest);
    auto* copy = static_cast<struct soap*>(argument);
    if (copy == nullptr) {
        WriteTrace(trace_text::kWorkerNoEnvironment);
        WriteTrace(trace_text::kRequestNotProcessed);
    } else {
        EngineContextPtr owned(copy);
        try {
            (void)soap_serve(copy);
        } catch (...) {
            // Nothing may leave a worker thread; what failed ends this
            // connection only, and the copy is released all the same.
        }
    }
    WriteTrace(trace_text::kWorkerEnded);
    return 0;
}

std::int32_t RunAcceptLoop(LibraryState& state, const ConnectionHandOff& handOff) noexcept {
    WriteTrace(trace_text::kListen);
    struct soap* listening = state.listeningContext;
    if (listening == nullptr) {
        WriteTrace(trace_text::kListenNoEnvironment);
        return VORNIX_NO_ENVIRONMENT;
    }

    std::int32_t result = VORNIX_OK;
    state.stopFlag.store(false);
    state.connectionDrain.Reset();
    const auto acceptConnection =
        handOff.acceptConnection != nullptr ? handOff.acceptConnection : AcceptWithEngine;
    for (;;) {
        if (state.stopFlag.load()) break;
        if (TableFull(state)) CloseConnectionsThreadsHandles(state.workerTable, 0);
        if (!acceptConnection(listening)) {
            WriteTrace(trace_text::kAcceptFailed);
            // A connection its peer reset before it was accepted (Windows
            // reports one as an accept error) ends only that connection.
            if (platform::PeerAbortedBeforeAccept(listening->errnum)) continue;
            // Out of descriptors or buffers: the listening socket is sound,
            // and connections wait in its backlog until some are free.
            if (platform::AcceptLackedResources(listening->errnum)) {
                PauseAccepting(listening->errnum);
                continue;
            }
            if (listening->errnum != 0) {
                WriteTrace(trace_text::kListeningError);
                result = VORNIX_LISTENING_ERROR;
                break;
            }
            WriteTrace(trace_text::kAcceptTimeout);
            CloseConnectionsThreadsHandles(state.workerTable, 0);
            continue;
        }
        WriteTrace(trace_text::kAccepted);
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
    CloseConnectionsThreadsHandles(state.workerTable, platform::kWaitInfinite);
    WriteTrace(trace_text::kServerStopped);
    ReleaseEngineContext(listening);
    state.listeningContext = nullptr;
    return result;
}

std::int32_t RunListener(LibraryState& state) noexcept {
    return RunAcceptLoop(state, ConnectionHandOff{CopyEngineContext, platform::StartThread});
}

}  // namespace vornix
