#include "service/server/idle_wait.h"

#include <algorithm>

#include "service/server/connection_state.h"
#include "service/server/input_wait.h"
#include "service/server/request_input.h"

namespace vornix {
namespace service {

namespace {

using Clock = WaitClock;

// Blanks (codes up to 32) that may stand before a request.
bool IsBlank(unsigned char c) { return c <= 32; }

// Consumes buffered blanks; true when a request byte is left in the buffer.
bool RequestBytesBuffered(struct soap* soap) {
    while (soap->bufidx < soap->buflen &&
           IsBlank(static_cast<unsigned char>(soap->buf[soap->bufidx]))) {
        ++soap->bufidx;
    }
    return soap->bufidx < soap->buflen;
}

}  // namespace

IdleWaitOutcome AwaitNextRequest(struct soap* soap) {
    if (RequestBytesBuffered(soap)) return IdleWaitOutcome::kRequestArriving;
    ConnectionState* state = ConnectionStateOf(soap);
    if (state == nullptr || RequestBytesHeldBack(soap) || !soap_valid_socket(soap->socket)) {
        return IdleWaitOutcome::kRequestArriving;
    }

    const bool fresh = state->requestsStarted <= 1;
    Clock::time_point deadline = Clock::now() + state->idleLimit;
    const ConnectionDrain* watchedDrain = state->drain;
    for (;;) {
        switch (AwaitInputOrDrain(soap->socket, watchedDrain, deadline)) {
            case InputWaitOutcome::kReadable:
                // The first receive of the request need not look again.
                state->socketReadable = true;
                return IdleWaitOutcome::kRequestArriving;
            case InputWaitOutcome::kDeadlinePassed:
                return watchedDrain != nullptr || !state->draining() ? IdleWaitOutcome::kIdleLimitPassed
                                                                     : IdleWaitOutcome::kDrained;
            case InputWaitOutcome::kDrainRaised:
                if (!fresh) return IdleWaitOutcome::kDrained;
                // Give a just-connected client the moment its request needs.
                deadline = std::min(deadline, Clock::now() + kFreshConnectionDrainGrace);
                watchedDrain = nullptr;
                break;
        }
    }
}

}  // namespace service
}  // namespace vornix
