// The host's message board: the messages that callers added, by nId.
#ifndef VORNIX_HOST_MESSAGE_BOARD_H
#define VORNIX_HOST_MESSAGE_BOARD_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "host_results.h"
#include "vornix.h"

namespace vornix_host {

// One stored message: copies of everything the caller sent.
struct StoredMessage {
    std::uint32_t id = 0;
    std::int32_t priority = 0;  // any number, not only the five names
    std::u32string text;        // code points of pwcMsg
    std::string link;           // bytes of pcLink (Latin-1)
};

// Copies a message record handed to the add callback.  Null texts become
// empty ones.  Thread safe.
StoredMessage CopyMessage(const sKOVAMessage& message);

// The stored messages.  Every member function is thread safe: the library
// calls the host's callbacks from several connection threads at once.
class MessageBoard {
public:
    // Stores message, replacing one with the same id.  Returns true when
    // one was replaced.
    bool add(StoredMessage message);
    // Removes the message with this id; kResultOk or kResultNotFound.
    OperationResult remove(std::uint32_t id);
    // Removes every message; returns how many there were.
    std::size_t removeAll();
    // The number of stored messages.
    std::size_t size() const;
    // A copy of the message with this id, if there is one.
    bool find(std::uint32_t id, StoredMessage& out) const;

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, StoredMessage> messages_;
};

}  // namespace vornix_host

#endif  // VORNIX_HOST_MESSAGE_BOARD_H
