// What each engine context of the server keeps besides the engine's own
// fields: the saved receive hook, the idle and read limits, the host's
// callbacks, the drain and the flags of the request being served.  It lives
// in a plug-in of the context, so soap_copy gives every connection copy a
// fresh state of its own (made from the listening context's settings) and
// soap_done releases it.
#ifndef VORNIX_SERVICE_SERVER_CONNECTION_STATE_H
#define VORNIX_SERVICE_SERVER_CONNECTION_STATE_H

#include <chrono>
#include <optional>
#include <string>

#include "service/server/chunked_body_end.h"
#include "service/server/reply_buffer.h"
#include "service/server/request_read_limit.h"
#include "service/server/server.h"

namespace vornix {
namespace service {

struct ConnectionState {
    // Settings, copied from the listening context into each copy.
    size_t (*originalReceive)(struct soap*, char*, size_t) = nullptr;
    std::chrono::milliseconds idleLimit = kIdleRequestLimit;
    const CallbackSlots* callbacks = nullptr;
    std::chrono::milliseconds requestReadLimit = kRequestReadLimit;
    const ConnectionDrain* drain = nullptr;
    std::chrono::milliseconds sendStallLimit = kSendStallLimit;

    // Per connection, fresh in each copy.
    int requestsStarted = 0;        // requests begun on this connection
    std::string heldInput;          // received bytes the engine has not seen yet
    ChunkedBodyEnd chunkedBodyEnd;  // watch on the chunked body being read
    // The idle wait's blocking receive, known to the drain once entered.
    BlockedReceiver receiver;
    bool receiverEntered = false;
    long receiveTimeoutMs = 0;    // the socket's SO_RCVTIMEO, 0 until set
    int pendingReceiveError = 0;  // an error the idle wait's receive met, for the engine
    bool outputStalled = false;   // a reply was cut: the peer took none of it in time
    ReplyBuffer reply;            // each reply put together before its one send

    // Per request, cleared when a request starts.
    bool sawConnectionClose = false;                     // "Connection: close"
    bool sawConnectionKeepAlive = false;                 // "Connection: keep-alive"
    bool dimeRequest = false;                            // the request came in DIME framing
    bool inputEnded = false;                             // a receive found the end of input
    bool reading = false;                                // the request has begun to arrive
    bool socketReadable = false;                         // the idle wait saw the socket readable
    std::chrono::steady_clock::time_point readingSince;  // when it began to
    // The request's Content-Length values (request_framing.h).
    bool sawContentLength = false;
    ULONG64 declaredLength = 0;
    bool conflictingLengths = false;
    // Where the declared body ends, in bytes consumed of the message.
    std::optional<long long> declaredBodyEnd;
    // The end of the grace a stopping server gives the request (its reading
    // and its reply).
    std::optional<std::chrono::steady_clock::time_point> drainCutoff;

    void StartRequest() {
        ++requestsStarted;
        sawConnectionClose = false;
        sawConnectionKeepAlive = false;
        dimeRequest = false;
        inputEnded = false;
        reading = false;
        socketReadable = false;
        sawContentLength = false;
        declaredLength = 0;
        conflictingLengths = false;
        declaredBodyEnd.reset();
        drainCutoff.reset();
    }
    // Called when the first byte of the request is there to be read.
    void StartReading() {
        reading = true;
        readingSince = std::chrono::steady_clock::now();
    }
    bool draining() const { return drain != nullptr && drain->raised(); }
};

// Adds the state to a context that has none, with the context's current
// frecv as the original.  Returns SOAP_OK or SOAP_EOM.
// Called by the thread that owns the context.
int InstallConnectionState(struct soap* soap);

// The context's state, or null when it was never configured.  Called by the
// thread that owns the context.
ConnectionState* ConnectionStateOf(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_CONNECTION_STATE_H
