#include "bench/micro/memory_transport.h"

#include <stdsoap2.h>

#include <algorithm>
#include <cstring>

namespace vornix_bench {

namespace {

// The engine's hooks carry no user argument that the library leaves alone,
// so the transport of the running benchmark thread is found here.
thread_local MemoryTransport* t_current = nullptr;

constexpr char kReplyStart[] = "HTTP/1.1 200";

}  // namespace

MemoryTransport::MemoryTransport(std::string request, int copies)
    : request_(std::move(request)), copies_(copies) {
    rewind();
}

MemoryTransport::~MemoryTransport() {
    if (t_current == this) t_current = nullptr;
}

void MemoryTransport::attach(struct soap* soap) {
    t_current = this;
    soap->frecv = &MemoryTransport::Receive;
    soap->fsend = &MemoryTransport::Send;
    // No descriptor behind the context: never fall back to stdin/stdout.
    soap->recvfd = -1;
    soap->sendfd = -1;
}

void MemoryTransport::rewind() {
    copiesLeft_ = copies_;
    offset_ = 0;
    replies_ = 0;
    bytesSent_ = 0;
    firstReply_.clear();
}

std::size_t MemoryTransport::Receive(struct soap*, char* buffer, std::size_t size) {
    MemoryTransport& self = *t_current;
    if (self.copiesLeft_ == 0) return 0;  // the peer has closed
    const std::size_t n = std::min(size, self.request_.size() - self.offset_);
    std::memcpy(buffer, self.request_.data() + self.offset_, n);
    self.offset_ += n;
    if (self.offset_ == self.request_.size()) {
        self.offset_ = 0;
        --self.copiesLeft_;
    }
    return n;
}

int MemoryTransport::Send(struct soap*, const char* data, std::size_t size) {
    MemoryTransport& self = *t_current;
    if (size >= sizeof kReplyStart - 1 &&
        std::memcmp(data, kReplyStart, sizeof kReplyStart - 1) == 0) {
        ++self.replies_;
    }
    if (self.replies_ <= 1 && self.firstReply_.size() < kKeptReplyBytes) {
        self.firstReply_.append(data, std::min(size, kKeptReplyBytes - self.firstReply_.size()));
    }
    self.bytesSent_ += size;
    return SOAP_OK;
}

}  // namespace vornix_bench
