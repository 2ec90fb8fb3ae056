// The accept loop behind Listen and the body of its connection workers.
#ifndef VORNIX_HOST_LISTENER_H
#define VORNIX_HOST_LISTENER_H

#include <cstdint>

#include "platform/platform.h"

struct soap;

namespace vornix {

struct LibraryState;  // host/library_state.h

// How the accept loop takes a connection and hands it on: the accept, the
// copy of the listening context and the start of the worker thread.  Listen
// uses soap_accept, CopyEngineContext and platform::StartThread; tests put in
// failing ones to reach the paths that a healthy machine never takes (or
// that only one platform's accept takes).
struct ConnectionHandOff {
    struct soap* (*copyContext)(const struct soap* listening);
    platform::Thread* (*startThread)(platform::ThreadBody body, void* argument);
    // Accepts one connection into listening->socket, as soap_accept does;
    // false when none was accepted, with listening->errnum 0 for a timeout
    // and the socket error otherwise.  Null: soap_accept.
    bool (*acceptConnection)(struct soap* listening) = nullptr;
};

// The accept loop on state with the given hand-off; RunListener is this
// with the real one.  Called on the one host thread that runs Listen.
std::int32_t RunAcceptLoop(LibraryState& state, const ConnectionHandOff& handOff) noexcept;

// A worker: serves the requests of one accepted connection on its copy and
// releases the copy, which closes the connection.  argument is the copy or
// null.  Runs on a worker thread of its own; always returns 0.
std::uint32_t ProcessRequest(void* argument) noexcept;

}  // namespace vornix

#endif  // VORNIX_HOST_LISTENER_H
