// The one wait of a connection's worker for input: until its socket can be
// read (bytes or the end of input), a deadline passes, or the server's drain
// is raised.  The wait for a request's first byte and the wait for the rest
// of a request (connection_input.h) are both this wait with their own
// deadlines and drain rules; a reply's wait for room in the send buffer is
// the same wait for output.
#ifndef VORNIX_SERVICE_SERVER_INPUT_WAIT_H
#define VORNIX_SERVICE_SERVER_INPUT_WAIT_H

#include <chrono>

#include "service/runtime.h"
#include "service/server/connection_drain.h"

namespace vornix {
namespace service {

// The one clock of the server's deadlines.
using Clock = std::chrono::steady_clock;

enum class InputWaitOutcome {
    kReadable,        // the socket can be read, or polling it failed (the read reports it)
    kDeadlinePassed,  // nothing came before the deadline
    kDrainRaised,     // drain was given and is raised (also when it was raised already)
};

// Waits on socket, and on drain's descriptor when drain is not null, until
// one of them is readable or deadline passes.  An interrupted poll is
// resumed.  Called on the thread serving the connection.
InputWaitOutcome AwaitInputOrDrain(SOAP_SOCKET socket, const ConnectionDrain* drain,
                                   Clock::time_point deadline);

// The same wait for room in the socket's send buffer (kReadable then means
// writable, or the poll failed and the send reports it): the wait of a
// reply that the peer takes slowly (reply_output.h).
InputWaitOutcome AwaitOutputRoomOrDrain(SOAP_SOCKET socket, const ConnectionDrain* drain,
                                        Clock::time_point deadline);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_INPUT_WAIT_H
