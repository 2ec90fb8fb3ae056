/*
 * Bounds the waits for a request's bytes by a deadline that grows with the bytes received and,
 * once a drain is seen, by a cutoff kept in the connection state between calls.
 */
#include "service/server/request_read_limit.h"

#include <algorithm>

#include "service/server/connection_state.h"
#include "service/server/input_wait.h"
#include "service/server/tls_connection.h"

namespace vornix {
namespace service {

RequestClock::time_point RequestReadDeadline(RequestClock::time_point start,
                                             std::uint64_t bytesReceived,
                                             std::chrono::milliseconds limit) {
    // Whole seconds only: one byte short of twice kRequestReadBytesPerSecond adds one second, not
    // two.
    const auto allowance = std::chrono::seconds(bytesReceived / kRequestReadBytesPerSecond);
    return start + limit + allowance;
}

bool AwaitRequestBytes(struct soap* soap) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state == nullptr || !soap_valid_socket(soap->socket) || !state->reading) return true;
    // Bytes the TLS layer already holds would not make the socket readable again, so waiting for
    // them could stall.
    if (TlsBytesPending(soap)) return true;
    // The wait for the request's first byte has just seen the socket readable.
    if (state->socketReadable) {
        // Good for one receive; the next one waits.
        state->socketReadable = false;
        return true;
    }
    for (;;) {
        // Set only once, so later receives share the same grace instead of restarting it.
        if (state->draining() && !state->drainCutoff) {
            state->drainCutoff = RequestClock::now() + kDrainReadGrace;
        }
        RequestClock::time_point deadline =
            RequestReadDeadline(state->readingSince, soap->count, state->requestReadLimit);
        if (state->drainCutoff) deadline = std::min(deadline, *state->drainCutoff);
        // With the cutoff set, a drain still raised would keep ending the wait at once and spin
        // this loop.
        const ConnectionDrain* watchedDrain = state->drainCutoff ? nullptr : state->drain;
        switch (AwaitInputOrDrain(soap->socket, watchedDrain, deadline)) {
            case InputWaitOutcome::kReadable:
                return true;
            case InputWaitOutcome::kDeadlinePassed:
                return false;
            case InputWaitOutcome::kDrainRaised:
                break;  // the next turn sets the cutoff
        }
    }
}

}  // namespace service
}  // namespace vornix
