#include "service/server/request_read_limit.h"

#include <algorithm>

#include "platform/socket_portability.h"
#include "service/server/connection_state.h"

namespace vornix {
namespace service {

namespace {

int MillisecondsUntil(RequestClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - RequestClock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

RequestClock::time_point RequestReadDeadline(RequestClock::time_point start,
                                             std::uint64_t bytesReceived,
                                             std::chrono::milliseconds limit) {
    const auto allowance = std::chrono::seconds(bytesReceived / kRequestReadBytesPerSecond);
    return start + limit + allowance;
}

bool AwaitRequestBytes(struct soap* soap) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state == nullptr || !soap_valid_socket(soap->socket) || !state->reading) return true;
    for (;;) {
        if (state->draining() && !state->drainCutoff) {
            state->drainCutoff = RequestClock::now() + kDrainReadGrace;
        }
        RequestClock::time_point deadline = RequestReadDeadline(state->readingSince, soap->count, state->requestReadLimit);
        if (state->drainCutoff) deadline = std::min(deadline, *state->drainCutoff);
        const bool watchDrain = state->drain != nullptr && !state->drainCutoff;
        platform::PollEntry watched[2] = {{soap->socket, POLLIN, 0},
                                          {platform::kNoSocketHandle, POLLIN, 0}};
        if (watchDrain) watched[1].fd = state->drain->waitDescriptor();
        const int ready = platform::PollSockets(watched, watchDrain ? 2 : 1, MillisecondsUntil(deadline));
        if (ready < 0 && !platform::LastSocketCallInterrupted()) return true;  // let the receive report it
        if (ready > 0 && watched[0].revents != 0) return true;
        if (ready == 0 && MillisecondsUntil(deadline) == 0) return false;
    }
}

}  // namespace service
}  // namespace vornix
