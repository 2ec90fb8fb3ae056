// The drain signal: a connected socket pair whose read end polls readable
// while one byte sits in it.
#include <cerrno>
#include <system_error>

#include "platform/sockets.h"
#include "service/server/server.h"

namespace vornix {
namespace service {

ConnectionDrain::ConnectionDrain() {
    platform::SocketHandle ends[2];
    if (!platform::MakeSocketPair(ends)) {
        throw std::system_error(errno, std::generic_category(), "drain descriptors");
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
}

ConnectionDrain::~ConnectionDrain() {
    platform::CloseSocketHandle(readEnd_);
    platform::CloseSocketHandle(writeEnd_);
}

void ConnectionDrain::Raise() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (raised_.load(std::memory_order_relaxed)) return;
    // The flag is what waiting connections act on, so it is up before the
    // byte and the shutdowns wake them.
    raised_.store(true);
    const char signal = 1;
    long written;
    do {
        written = platform::SendOnSocket(writeEnd_, &signal, 1);
    } while (written < 0 && platform::LastSocketCallInterrupted());
    for (BlockedReceiver* receiver = receivers_; receiver != nullptr; receiver = receiver->next) {
        int waiting = BlockedReceiver::kWaiting;
        if (!receiver->phase.compare_exchange_strong(waiting, BlockedReceiver::kClaimed)) continue;
        platform::ShutdownReceiving(receiver->socket);
        receiver->phase.store(BlockedReceiver::kWoken);
    }
}

void ConnectionDrain::Enter(BlockedReceiver* receiver) const {
    std::lock_guard<std::mutex> lock(mutex_);
    receiver->previous = nullptr;
    receiver->next = receivers_;
    if (receivers_ != nullptr) receivers_->previous = receiver;
    receivers_ = receiver;
}

void ConnectionDrain::Leave(BlockedReceiver* receiver) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (receiver->previous != nullptr)
        receiver->previous->next = receiver->next;
    else if (receivers_ == receiver)
        receivers_ = receiver->next;
    if (receiver->next != nullptr) receiver->next->previous = receiver->previous;
    receiver->previous = receiver->next = nullptr;
}

void ConnectionDrain::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!raised_.load(std::memory_order_relaxed)) return;
    char signal;
    for (;;) {
        const long got = platform::ReceiveFromSocket(readEnd_, &signal, 1);
        if (got > 0 || (got < 0 && platform::LastSocketCallInterrupted())) continue;
        break;  // empty (EAGAIN) or failed: nothing left to take
    }
    raised_.store(false, std::memory_order_release);
}

}  // namespace service
}  // namespace vornix
