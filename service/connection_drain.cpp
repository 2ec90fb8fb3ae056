// The drain signal: a connected socket pair whose read end polls readable
// while one byte sits in it.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "service/server.h"

namespace vornix {
namespace service {

ConnectionDrain::ConnectionDrain() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        throw std::system_error(errno, std::generic_category(), "drain descriptors");
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
}

ConnectionDrain::~ConnectionDrain() {
    ::close(readEnd_);
    ::close(writeEnd_);
}

void ConnectionDrain::Raise() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (raised_.load(std::memory_order_relaxed)) return;
    // The flag is what waiting connections act on, so it is up before the
    // byte wakes them.
    raised_.store(true, std::memory_order_release);
    const char signal = 1;
    ssize_t written;
    do {
        written = ::send(writeEnd_, &signal, 1, MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
}

void ConnectionDrain::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!raised_.load(std::memory_order_relaxed)) return;
    char signal;
    for (;;) {
        const ssize_t got = ::recv(readEnd_, &signal, 1, 0);
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        break;  // empty (EAGAIN) or failed: nothing left to take
    }
    raised_.store(false, std::memory_order_release);
}

}  // namespace service
}  // namespace vornix
