// The wait for the next request of a connection.  It watches the socket and
// the server's drain itself instead of using the engine's receive timeout,
// which would also cut slow but live requests and change how an end of
// input is answered.
#ifndef VORNIX_SERVICE_SERVER_IDLE_WAIT_H
#define VORNIX_SERVICE_SERVER_IDLE_WAIT_H

#include "service/runtime.h"

namespace vornix {
namespace service {

enum class IdleWaitOutcome {
    kRequestArriving,  // a byte (or the end of input) is there to be read
    kIdleLimitPassed,  // nothing came within the idle limit
    kDrained,          // the server is stopping and nothing came
};

// Waits until the first byte of the next request can be read: bytes already
// buffered by the engine count (blanks before a request are consumed here,
// as the request reader would skip them anyway), then the socket is polled
// together with the drain, for at most the context's idle limit.  A raised
// drain ends the wait at once, except on a connection that has not received
// anything yet, which gets kFreshConnectionDrainGrace.  A context without
// connection state or without a socket reports kRequestArriving at once.
// When it saw the socket readable it notes so in the connection state, and
// the request's first receive does not poll again (request_read_limit.h).
// The waiting itself is AwaitInputOrDrain (input_wait.h).  Called on the
// thread serving the connection.
IdleWaitOutcome AwaitNextRequest(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_IDLE_WAIT_H
