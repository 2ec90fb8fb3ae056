// A connection served from memory: an engine context reads its input from a
// byte buffer and collects what it writes, with no socket at all.  Used by
// the fuzz targets to drive the real serve loop and the real client calls.
#ifndef VORNIX_FUZZ_MEMORY_CONNECTION_H
#define VORNIX_FUZZ_MEMORY_CONNECTION_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/socket_handle.h"

struct soap;

namespace vornix_fuzz {

class MemoryConnection {
public:
    // input stays owned by the caller and must outlive the connection.  Each
    // read hands out at most readSize bytes, so that messages cross the
    // engine's buffer refills at different places.
    MemoryConnection(const std::uint8_t* input, std::size_t size, std::size_t readSize);
    ~MemoryConnection();
    MemoryConnection(const MemoryConnection&) = delete;
    MemoryConnection& operator=(const MemoryConnection&) = delete;

    // Installs the receive, send and poll hooks that serve a context from
    // the MemoryConnection attached to it.  Install them before the
    // library configures the context, so that the library's own hooks wrap
    // them as they wrap the socket's; copies inherit them.  Call on the
    // thread that uses soap.
    static void InstallHooks(struct soap* soap);

    // Attaches this connection to a serving context (a connection copy):
    // its reads come from the input, its writes go to output().  The
    // context also gets a socket, as an accepted connection has one: one end
    // of a local socket pair whose other end stays open and holds one unread
    // byte, so that every readiness test the server makes on it (the wait
    // for a request, the test before a fault is written) sees a live peer.
    // The context owns that end and closes it as it closes a connection.
    // The connection must outlive every use of soap.
    void AttachServer(struct soap* soap);
    // Attaches this connection to a calling context and makes connecting
    // succeed at once; the reply is the input.
    void AttachClient(struct soap* soap);

    // Everything the context wrote, in order.
    const std::string& output() const { return output_; }
    // Input bytes not read yet.
    std::size_t unread() const { return size_ - position_; }

private:
    static MemoryConnection* Of(struct soap* soap);
    static std::size_t Receive(struct soap* soap, char* buffer, std::size_t length);
    static int Send(struct soap* soap, const char* bytes, std::size_t length);
    static int Poll(struct soap* soap);
    static int Connect(struct soap* soap, const char* endpoint, const char* host, int port);

    // The far end of a serving context's socket.
    vornix::platform::SocketHandle peer_ = vornix::platform::kNoSocketHandle;
    const std::uint8_t* input_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::size_t readSize_;
    std::string output_;
};

// Read size for an input: a fixed function of the input itself, so that
// every input replays the same way.
std::size_t ReadSizeFor(std::size_t inputSize);

}  // namespace vornix_fuzz

#endif  // VORNIX_FUZZ_MEMORY_CONNECTION_H
