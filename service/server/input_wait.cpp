#include "service/server/input_wait.h"

#include <algorithm>

#include "platform/sockets.h"

namespace vornix {
namespace service {

namespace {

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits until socket has one of events, deadline passes or drain is raised.
InputWaitOutcome AwaitSocketOrDrain(SOAP_SOCKET socket, short events, const ConnectionDrain* drain,
                                    Clock::time_point deadline) {
    for (;;) {
        if (drain != nullptr && drain->raised()) return InputWaitOutcome::kDrainRaised;
        platform::PollEntry watched[2] = {{socket, events, 0},
                                          {platform::kNoSocketHandle, platform::kPollIn, 0}};
        if (drain != nullptr) watched[1].fd = drain->waitDescriptor();
        const int ready =
            platform::PollSockets(watched, drain != nullptr ? 2 : 1, MillisecondsUntil(deadline));
        if (ready < 0 && !platform::LastSocketCallInterrupted()) return InputWaitOutcome::kReadable;
        if (ready > 0 && watched[0].revents != 0) return InputWaitOutcome::kReadable;
        // Only the drain's descriptor, an interruption, or a poll that
        // returned a moment early: look again.
        if (ready == 0 && MillisecondsUntil(deadline) == 0)
            return InputWaitOutcome::kDeadlinePassed;
    }
}

}  // namespace

InputWaitOutcome AwaitInputOrDrain(SOAP_SOCKET socket, const ConnectionDrain* drain,
                                   Clock::time_point deadline) {
    return AwaitSocketOrDrain(socket, platform::kPollIn, drain, deadline);
}

InputWaitOutcome AwaitOutputRoomOrDrain(SOAP_SOCKET socket, const ConnectionDrain* drain,
                                        Clock::time_point deadline) {
    return AwaitSocketOrDrain(socket, platform::kPollOut, drain, deadline);
}

}  // namespace service
}  // namespace vornix
