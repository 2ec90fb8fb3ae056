// How long the server waits for the rest of a request that has begun to
// arrive.  The idle limit covers only the wait for a request's first byte;
// without this bound a peer that sends part of a request and then nothing,
// or one byte now and then, would hold its worker, and the end of Listen,
// for as long as it likes.
#ifndef VORNIX_SERVICE_SERVER_REQUEST_READ_LIMIT_H
#define VORNIX_SERVICE_SERVER_REQUEST_READ_LIMIT_H

#include <chrono>
#include <cstdint>

#include "service/runtime.h"
#include "service/limits.h"
#include "service/server/server.h"

namespace vornix {
namespace service {

using RequestClock = std::chrono::steady_clock;

// The latest moment by which a request that began to arrive at start and
// has brought bytesReceived bytes so far may still bring more, with limit in
// place of kRequestReadLimit.  Thread safe.
RequestClock::time_point RequestReadDeadline(RequestClock::time_point start,
                                             std::uint64_t bytesReceived,
                                             std::chrono::milliseconds limit = kRequestReadLimit);

// Waits until the connection's socket has bytes to read, the request's read
// deadline passes, or the server stops and the drain grace passes.  True
// when bytes (or the end of input) can be read; false when the wait was cut
// off.  A context without connection state, without a socket or outside the
// reading of a request does not wait, nor does the first receive after the
// idle wait saw the socket readable.  The waiting itself is
// AwaitInputOrDrain (input_wait.h).  Called on the thread serving the
// connection, before each receive from the socket.
bool AwaitRequestBytes(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_REQUEST_READ_LIMIT_H
