// The drain signal: a connected socket pair whose read end polls readable
// while one byte sits in it.
#include <cerrno>
#include <system_error>

#include "platform/socket_portability.h"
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
    // byte wakes them.
    raised_.store(true, std::memory_order_release);
    const char signal = 1;
    long written;
    do {
        written = ::send(writeEnd_, &signal, 1, platform::kSendNoSignal);
    } while (written < 0 && platform::LastSocketCallInterrupted());
}

void ConnectionDrain::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!raised_.load(std::memory_order_relaxed)) return;
    char signal;
    for (;;) {
        const long got = ::recv(readEnd_, &signal, 1, 0);
        if (got > 0 || (got < 0 && platform::LastSocketCallInterrupted())) continue;
        break;  // empty (EAGAIN) or failed: nothing left to take
    }
    raised_.store(false, std::memory_order_release);
}

}  // namespace service
}  // namespace vornix
