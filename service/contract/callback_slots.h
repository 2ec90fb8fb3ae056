// The host's four callbacks as the operation handlers read them.  The owner
// of the slots (the library's state table, or a test's own) hands them to
// the listening context with ConfigureServerContext; every connection copy
// carries the pointer, and each handler reads the slots from the context it
// is given.
#ifndef VORNIX_SERVICE_CONTRACT_CALLBACK_SLOTS_H
#define VORNIX_SERVICE_CONTRACT_CALLBACK_SLOTS_H

#include <atomic>

#include "vornix.h"

namespace vornix {

// The four host callbacks, in the order of Init's arguments.  Written by
// Init on a host thread, read by the handlers on worker threads: a handler
// reads its slot exactly once per request and calls the value it read.
struct CallbackSlots {
    std::atomic<HelloWorldCallback> helloWorld{nullptr};
    std::atomic<AddMessageCallback> addMessage{nullptr};
    std::atomic<RemoveMessageCallback> removeMessage{nullptr};
    std::atomic<RemoveAllMessagesCallback> removeAllMessages{nullptr};
};

}  // namespace vornix

#endif  // VORNIX_SERVICE_CONTRACT_CALLBACK_SLOTS_H
