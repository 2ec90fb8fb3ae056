// The drain: the signal that tells the connections of a stopping server to
// stop waiting for their next request, and the receivers it wakes.
#ifndef VORNIX_SERVICE_SERVER_CONNECTION_DRAIN_H
#define VORNIX_SERVICE_SERVER_CONNECTION_DRAIN_H

#include <atomic>
#include <mutex>

#include "platform/socket_handle.h"

namespace vornix {
namespace service {

// A kept-alive connection that waits for its next request in a blocking
// receive, as the drain sees it.  Its worker moves phase from kBusy to
// kWaiting right before the receive and back right after it; a raised drain
// claims a waiting one, shuts its receiving side down (which wakes the
// receive) and marks it kWoken.  The worker's thread owns the rest.
struct BlockedReceiver {
    static constexpr int kBusy = 0;
    static constexpr int kWaiting = 1;
    static constexpr int kClaimed = 2;  // the drain is shutting it down
    static constexpr int kWoken = 3;
    platform::SocketHandle socket = platform::kNoSocketHandle;
    std::atomic<int> phase{kBusy};
    BlockedReceiver* previous = nullptr;  // links of the drain's list
    BlockedReceiver* next = nullptr;
};

// A signal shared by all connections of one server.  While it is raised,
// every connection that is waiting for its next request closes quietly at
// once; a request already arriving is read, handled and answered with
// "Connection: close", and the connection then closes.
//
// The object owns a descriptor pair that poll can watch; it is not copyable.
// Raise, Reset and raised are thread safe and may be called from any thread.
// Construction and destruction happen while no connection uses the object.
class ConnectionDrain {
public:
    // Throws std::system_error when the descriptors cannot be made.
    ConnectionDrain();
    ~ConnectionDrain();
    ConnectionDrain(const ConnectionDrain&) = delete;
    ConnectionDrain& operator=(const ConnectionDrain&) = delete;

    // Makes waiting connections close; idempotent.
    void Raise();
    // Lowers the signal again, for the next run of the server.  Call it when
    // no connection of the previous run is waiting any more.
    void Reset();
    // Sequentially consistent: a receiver that marks itself waiting and then
    // sees the drain lowered is sure to be woken by a Raise that follows.
    bool raised() const { return raised_.load(); }

    // Descriptor that polls readable while the drain is raised.
    platform::SocketHandle waitDescriptor() const { return readEnd_; }

    // Adds a connection's receiver to those a raised drain wakes, and takes
    // it out again; Leave before the receiver's memory goes.  Thread safe.
    void Enter(BlockedReceiver* receiver) const;
    void Leave(BlockedReceiver* receiver) const;

private:
    mutable std::mutex mutex_;  // keeps the flag and the descriptor's byte in step, guards the list
    std::atomic<bool> raised_{false};
    mutable BlockedReceiver* receivers_ = nullptr;
    platform::SocketHandle readEnd_ = platform::kNoSocketHandle;
    platform::SocketHandle writeEnd_ = platform::kNoSocketHandle;
};

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_CONNECTION_DRAIN_H
