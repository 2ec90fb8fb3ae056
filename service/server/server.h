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
#ifndef VORNIX_SERVICE_SERVER_H
#define VORNIX_SERVICE_SERVER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/socket_portability.h"
#include "service/contract/contract.h"

namespace vornix {
namespace service {

// How long a kept-alive connection may wait for the first byte of its next
// request (the first request included) before it is closed quietly, without
// a fault.  A minute outlasts the pauses of clients that reuse a connection
// for a burst of calls, and frees the worker of an abandoned connection well
// before a server with a few dozen workers runs out of them.
constexpr std::chrono::milliseconds kIdleRequestLimit{60000};

// When the drain is raised while a connection has not yet received anything,
// it still waits this long for the first byte: a client that has just
// connected (the shutdown wake-up call among them) almost always has its
// request on the way, and on a loaded machine its first bytes can take
// hundreds of milliseconds.  Only a connection that never sends makes the
// end of the server wait this long.
constexpr std::chrono::milliseconds kFreshConnectionDrainGrace{2000};

// Most bytes one request may have, its HTTP header included; reading stops
// there and the request fails as an end of input.  A request of this
// contract carries one message text and a link, a few hundred bytes in
// practice; 16 MiB leaves room for any real message (common SOAP stacks
// stop at 4 MiB or less) while keeping one request from holding hundreds of
// MiB of wide text, and its copy for the host, per worker.
constexpr std::uint64_t kMaxRequestBytes = 16u << 20;

// Most bytes the trailer of a chunked request may have (its field lines, the
// empty line that ends it and their line ends): what the engine allows one
// header line.  A trailer carries a checksum or two in practice; one that
// grows beyond this fails the request as a header line too long would
// (SOAP_HDR), before the host is called.
constexpr std::size_t kMaxTrailerBytes = SOAP_HDRLEN;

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
    bool raised() const { return raised_.load(std::memory_order_acquire); }

    // Descriptor that polls readable while the drain is raised.
    platform::SocketHandle waitDescriptor() const { return readEnd_; }

private:
    std::mutex mutex_;  // keeps the flag and the descriptor's byte in step
    std::atomic<bool> raised_{false};
    platform::SocketHandle readEnd_ = platform::kNoSocketHandle;
    platform::SocketHandle writeEnd_ = platform::kNoSocketHandle;
};

// Called on the listening context right after it is created and before it
// is bound (and before any copy is made).  drain, when not null, must
// outlive the context and all its copies.  Returns SOAP_OK, or an engine
// status when the per-connection state could not be installed.  Calling it
// again on the same context only replaces the drain.  Called by the thread
// that owns the context.
int ConfigureServerContext(struct soap* soap, ConnectionDrain* drain = nullptr);

// Replaces kIdleRequestLimit on a configured context; copies made afterwards
// inherit the value.  Meant for tests and tuning.  Called by the thread that
// owns the context.
void SetIdleRequestLimit(struct soap* soap, std::chrono::milliseconds limit);

// Replaces kRequestReadLimit, the time a request may take to arrive before
// its per-byte allowance, on a configured context; copies made afterwards
// inherit the value.  Meant for tests and tuning.  Called by the thread that
// owns the context.
void SetRequestReadLimit(struct soap* soap, std::chrono::milliseconds limit);

}  // namespace service
}  // namespace vornix

// The operation skeletons, run by soap_serve_request once the Body's start
// tag has been read: each reads its request element and the rest of the
// message, calls its handler, sends the reply and closes the connection
// unless it is kept alive.  Return SOAP_OK or the status of the first step
// that failed.  Called on the thread serving the connection.
int soap_serve_ns__HelloWorld(struct soap*);
int soap_serve_ns__AddMessageKOVA(struct soap*);
int soap_serve_ns__RemoveMessageKOVA(struct soap*);
int soap_serve_ns__RemoveAllMessagesKOVA(struct soap*);

#endif  // VORNIX_SERVICE_SERVER_H
