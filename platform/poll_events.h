// The translation between PollEntry's event bits (platform/sockets.h) and
// the system's poll bits, shared by the two backends: POSIX poll() and
// Windows' WSAPoll() name their bits alike.  Included by platform_posix.cpp
// and platform_windows.cpp only, after the system header that defines
// POLLIN (<poll.h>, or <winsock2.h>).
#ifndef VORNIX_PLATFORM_POLL_EVENTS_H
#define VORNIX_PLATFORM_POLL_EVENTS_H

#include <cstddef>

#include "platform/sockets.h"

#if !defined(POLLIN)
#  error "include the system's poll header (<poll.h> or <winsock2.h>) first"
#endif

namespace vornix {
namespace platform {
namespace poll_events {

// Most entries one poll watches: a connection and the drain.
constexpr std::size_t kMaxPollEntries = 4;

inline short ToPollEvents(short events) {
    short result = 0;
    if (events & kPollIn) result |= POLLIN;
    if (events & kPollOut) result |= POLLOUT;
    return result;
}

inline short FromPollEvents(short events) {
    short result = 0;
    if (events & POLLIN) result |= kPollIn;
    if (events & POLLOUT) result |= kPollOut;
    if (events & (POLLERR | POLLNVAL)) result |= kPollError;
    if (events & POLLHUP) result |= kPollHangUp;
    return result;
}

}  // namespace poll_events
}  // namespace platform
}  // namespace vornix

#endif  // VORNIX_PLATFORM_POLL_EVENTS_H
