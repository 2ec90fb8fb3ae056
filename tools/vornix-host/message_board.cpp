#include "message_board.h"

#include <utility>

#include "service/text/unicode.h"
#include "wide_text.h"

namespace vornix_host {

StoredMessage CopyMessage(const sKOVAMessage& message) {
    StoredMessage copy;
    copy.id = message.nId;
    copy.priority = message.ePriority;  // any number, not only the five names
    if (message.pwcMsg != nullptr) copy.text = vornix::unicode::CodePointsOf(message.pwcMsg);
    if (message.pcLink != nullptr) copy.link = message.pcLink;
    return copy;
}

bool MessageBoard::add(StoredMessage message) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint32_t id = message.id;
    // Adding id 7 twice inserts first and returns false, then overwrites the entry and returns
    // true.
    const auto [where, inserted] = messages_.insert_or_assign(id, std::move(message));
    (void)where;
    return !inserted;
}

OperationResult MessageBoard::remove(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.erase(id) == 1 ? kResultOk : kResultNotFound;
}

std::size_t MessageBoard::removeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t count = messages_.size();
    messages_.clear();
    return count;
}

std::size_t MessageBoard::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

bool MessageBoard::find(std::uint32_t id, StoredMessage& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = messages_.find(id);
    if (found == messages_.end()) return false;
    // Copied under the lock, so the caller's message survives a later removal; out is untouched
    // when nothing is found.
    out = found->second;
    return true;
}

}  // namespace vornix_host
