#include "service/server/idle_wait.h"

#include <algorithm>
#include <chrono>

#include "platform/socket_portability.h"
#include "service/server/connection_state.h"
#include "service/server/request_input.h"

namespace vornix {
namespace service {

namespace {

using Clock = std::chrono::steady_clock;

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

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

IdleWaitOutcome AwaitNextRequest(struct soap* soap) {
    if (RequestBytesBuffered(soap)) return IdleWaitOutcome::kRequestArriving;
    const ConnectionState* state = ConnectionStateOf(soap);
    if (state == nullptr || RequestBytesHeldBack(soap) || !soap_valid_socket(soap->socket)) {
        return IdleWaitOutcome::kRequestArriving;
    }

    const bool fresh = state->requestsStarted <= 1;
    Clock::time_point deadline = Clock::now() + state->idleLimit;
    bool watchDrain = state->drain != nullptr;
    for (;;) {
        if (watchDrain && state->drain->raised()) {
            if (!fresh) return IdleWaitOutcome::kDrained;
            // Give a just-connected client the moment its request needs.
            deadline = std::min(deadline, Clock::now() + kFreshConnectionDrainGrace);
            watchDrain = false;
        }
        platform::PollEntry watched[2] = {{soap->socket, POLLIN, 0},
                                          {platform::kNoSocketHandle, POLLIN, 0}};
        if (watchDrain) watched[1].fd = state->drain->waitDescriptor();
        const int ready = platform::PollSockets(watched, watchDrain ? 2 : 1, MillisecondsUntil(deadline));
        if (ready < 0 && !platform::LastSocketCallInterrupted()) {
            return IdleWaitOutcome::kRequestArriving;  // let the read report it
        }
        if (ready > 0 && watched[0].revents != 0) return IdleWaitOutcome::kRequestArriving;
        if (ready == 0 && MillisecondsUntil(deadline) == 0) {
            return watchDrain || !state->draining() ? IdleWaitOutcome::kIdleLimitPassed
                                                     : IdleWaitOutcome::kDrained;
        }
    }
}

}  // namespace service
}  // namespace vornix
