// The server lifecycle behind the exports, each on the state table it is
// handed (the library's own, from exports.cpp).  Each is noexcept: failures
// are reported only as status codes.
#ifndef VORNIX_HOST_LIFECYCLE_H
#define VORNIX_HOST_LIFECYCLE_H

#include <cstdint>

#include "host/library_state.h"
#include "vornix.h"

namespace vornix {

// Init: reads [SOAP], stores callbacks and port, checks the settings and
// binds the listening context.  Called on a host thread; must not overlap
// the end of RunListener.
std::int32_t InitServer(LibraryState& state, HelloWorldCallback, AddMessageCallback,
                        RemoveMessageCallback, RemoveAllMessagesCallback) noexcept;

// Listen: the accept loop.  Called on a host thread of its own; two calls
// must not overlap.
std::int32_t RunListener(LibraryState& state) noexcept;

// Stop: sets the stop flag and wakes the accept loop.  Thread safe.
void StopServer(LibraryState& state) noexcept;

}  // namespace vornix

#endif  // VORNIX_HOST_LIFECYCLE_H
