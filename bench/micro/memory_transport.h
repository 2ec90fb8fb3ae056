// An in-memory connection for an engine context: the context reads a fixed
// number of copies of one request, one copy at a time, and whatever it
// sends is counted, and the start of the first reply kept, instead of going
// to a socket.  One transport per thread; it installs itself on a context
// through the engine's receive and send hooks, which copies inherit.
#ifndef VORNIX_BENCH_MICRO_MEMORY_TRANSPORT_H
#define VORNIX_BENCH_MICRO_MEMORY_TRANSPORT_H

#include <cstddef>
#include <string>

struct soap;

namespace vornix_bench {

// Bytes of the first reply kept for checks.
constexpr std::size_t kKeptReplyBytes = 4096;

class MemoryTransport {
public:
    // request: the bytes of one request; copies: how many follow each other
    // on one connection before it reads as closed.
    MemoryTransport(std::string request, int copies);
    ~MemoryTransport();
    MemoryTransport(const MemoryTransport&) = delete;
    MemoryTransport& operator=(const MemoryTransport&) = delete;

    // Installs the hooks on soap (a listening context to copy, or a
    // connection context) and makes this the calling thread's transport.
    void attach(struct soap* soap);
    // Starts the next connection: all copies unread, counters at zero.
    void rewind();

    int repliesSent() const { return replies_; }  // sends that began "HTTP/1.1 200"
    std::size_t bytesSent() const { return bytesSent_; }
    const std::string& firstReply() const { return firstReply_; }

private:
    static std::size_t Receive(struct soap* soap, char* buffer, std::size_t size);
    static int Send(struct soap* soap, const char* data, std::size_t size);

    std::string request_;
    int copies_;
    int copiesLeft_ = 0;
    std::size_t offset_ = 0;  // read position inside the current copy
    int replies_ = 0;
    std::size_t bytesSent_ = 0;
    std::string firstReply_;
};

}  // namespace vornix_bench

#endif  // VORNIX_BENCH_MICRO_MEMORY_TRANSPORT_H
