// Serving the contract on one connection.
//
//   ConnectionDrain         tells the connections of a stopping server to
//                           stop waiting for their next request.
//   ConfigureServerContext  installs, once on the listening context, the
//                           HTTP and fault hooks and the per-connection state
//                           that every connection copy inherits (response
//                           header lines, keep-alive rules, fault texts, no
//                           SIGPIPE, the idle limit, the drain).
//   soap_serve              (declared by stdsoap2.h) serves the requests of
//                           one accepted connection until it is no longer
//                           kept alive, a request fails, or the connection
//                           idles past its limit or is drained (closed
//                           quietly, result SOAP_OK).  Returns SOAP_OK or
//                           the status of the failure that ended it, after
//                           its fault was sent or skipped.
//   soap_serve_request      (declared by stdsoap2.h) runs the skeleton named
//                           by the Body's first element, or returns
//                           SOAP_NO_METHOD.
//
// Both run on the connection's worker thread, with the connection copy.  A
// context is used by one thread at a time; different connection copies may
// be served on different threads at once.
#ifndef VORNIX_SERVICE_SERVER_SERVER_H
#define VORNIX_SERVICE_SERVER_SERVER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/socket_handle.h"
#include "service/contract/contract.h"
#include "service/contract/operations.h"
#include "service/limits.h"

namespace vornix {

struct CallbackSlots;  // service/operations/callback_slots.h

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

// Called on the listening context right after it is created and before it
// is bound (and before any copy is made).  callbacks are what the handlers
// of every connection copy call (null: none, each operation answers
// VORNIX_NO_CALLBACK); drain, when not null, lets the server end waiting
// connections.  Both must outlive the context and all its copies.  Returns
// SOAP_OK, or an engine status when the per-connection state could not be
// installed.  Calling it again on the same context only replaces the
// callbacks and the drain.  Called by the thread that owns the context.
int ConfigureServerContext(struct soap* soap, const CallbackSlots* callbacks,
                           ConnectionDrain* drain = nullptr);

// The callbacks the context was configured with; null when there are none
// or the context was never configured (soap may be null).  Called on the
// thread serving the connection.
const CallbackSlots* ConnectionCallbacks(struct soap* soap);

// Replaces kIdleRequestLimit on a configured context; copies made afterwards
// inherit the value.  Meant for tests and tuning.  Called by the thread that
// owns the context.
void SetIdleRequestLimit(struct soap* soap, std::chrono::milliseconds limit);

// Replaces kRequestReadLimit, the time a request may take to arrive before
// its per-byte allowance, on a configured context; copies made afterwards
// inherit the value.  Meant for tests and tuning.  Called by the thread that
// owns the context.
void SetRequestReadLimit(struct soap* soap, std::chrono::milliseconds limit);

// Replaces kSendStallLimit on a configured context; copies made afterwards
// inherit the value.  Meant for tests and tuning.  Called by the thread that
// owns the context.
void SetSendStallLimit(struct soap* soap, std::chrono::milliseconds limit);

}  // namespace service
}  // namespace vornix

// The operation skeletons, run by soap_serve_request once the Body's start
// tag has been read: each reads its request element and the rest of the
// message, calls its handler, sends the reply and closes the connection
// unless it is kept alive.  Return SOAP_OK or the status of the first step
// that failed.  Called on the thread serving the connection.
#define VORNIX_DECLARE_SKELETON(name) int soap_serve_ns__##name(struct soap*);
VORNIX_OPERATIONS(VORNIX_DECLARE_SKELETON)
#undef VORNIX_DECLARE_SKELETON

#endif  // VORNIX_SERVICE_SERVER_SERVER_H
