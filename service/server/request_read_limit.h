// How long the server waits for the rest of a request that has begun to
// arrive.  The idle limit covers only the wait for a request's first byte;
// without this bound a peer that sends part of a request and then nothing,
// or one byte now and then, would hold its worker, and the end of Listen,
// for as long as it likes.
#ifndef VORNIX_SERVICE_REQUEST_READ_LIMIT_H
#define VORNIX_SERVICE_REQUEST_READ_LIMIT_H

#include <chrono>
#include <cstdint>

#include "service/contract/contract.h"
#include "service/server/server.h"

namespace vornix {
namespace service {

// Reading one request, from its first byte to its end, may take this long
// plus one second for every kRequestReadBytesPerSecond bytes received.  A
// worker held by a slow peer is a worker no other client gets: with every
// worker held by peers that drip a byte a second, the server refuses
// everyone else for this long.  20 s is what busy thread-per-connection
// HTTP servers give a request header, and many times what a live peer needs
// for a request of a few hundred bytes; the allowance keeps a larger request
// alive for as long as it arrives at 500 bytes a second or faster, so a
// request near kMaxRequestBytes still arrives over a slow link.
constexpr std::chrono::milliseconds kRequestReadLimit{20000};
constexpr std::uint64_t kRequestReadBytesPerSecond = 500;

// While the server is stopping, a request that is still arriving gets at
// most this much longer: enough for any request already on its way, even on
// a loaded machine, and more than a connection that has sent nothing yet
// gets (kFreshConnectionDrainGrace); Stop is not held up longer by a peer
// that trickles.
constexpr std::chrono::milliseconds kDrainReadGrace{5000};
static_assert(kDrainReadGrace > kFreshConnectionDrainGrace,
              "a request on its way gets at least a fresh connection's grace");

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

#endif  // VORNIX_SERVICE_REQUEST_READ_LIMIT_H
