// The one way a server's listening context is made: Init makes it so, and
// the in-process test servers and the benchmark take it from here, so that
// what they serve is what Init serves.
#ifndef VORNIX_SERVICE_SERVER_LISTENING_CONTEXT_H
#define VORNIX_SERVICE_SERVER_LISTENING_CONTEXT_H

#include "service/engine/engine_context.h"
#include "service/server/server.h"

namespace vornix {
namespace service {

// A new engine context in keep-alive mode with acceptTimeout as its accept
// timeout (the engine's convention: positive seconds, negative
// microseconds), no receive, send or connect timeout of the engine's own
// (the server bounds its waits itself), and the server's hooks and
// per-connection state (ConfigureServerContext) with callbacks and drain,
// which must outlive it and its copies.  Not yet bound.  Null when it could
// not be made or set up.  Called by the thread that will own the context.
EngineContextPtr NewListeningContext(int acceptTimeout, const CallbackSlots* callbacks,
                                     ConnectionDrain* drain);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_LISTENING_CONTEXT_H
