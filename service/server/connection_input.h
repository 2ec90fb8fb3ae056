// A connection's input: the one owner of the bytes its requests arrive in,
// and of everything known about them.  It waits for the first byte of each
// request within the idle limit (watching the drain), hands the engine the
// bytes of a request within its read deadline, keeps back what belongs to
// a following request, watches the end of a chunked body, and remembers an
// error or the end of input it met for the engine to be told of.  The serve
// loop, the HTTP request rules, the reply sender and the skeletons use it
// through these operations only; its state is its own.
//
// One object per connection copy, in its connection state
// (connection_state.h); every operation is called on the thread serving
// the connection.  The engine receives through Receive, which the server
// installs as the context's frecv hook.
#ifndef VORNIX_SERVICE_SERVER_CONNECTION_INPUT_H
#define VORNIX_SERVICE_SERVER_CONNECTION_INPUT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "service/limits.h"
#include "service/runtime.h"
#include "service/server/chunked_body_end.h"
#include "service/server/connection_drain.h"
#include "service/server/input_wait.h"

namespace vornix {
namespace service {

enum class IdleWaitOutcome {
    kRequestArriving,  // a byte (or the end of input) is there to be read
    kIdleLimitPassed,  // nothing came within the idle limit
    kDrained,          // the server is stopping and nothing came
};

// The latest moment by which a request that began to arrive at start and
// has brought bytesReceived bytes so far may still bring more, with limit in
// place of kRequestReadLimit.  Thread safe.
Clock::time_point RequestReadDeadline(Clock::time_point start, std::uint64_t bytesReceived,
                                      std::chrono::milliseconds limit = kRequestReadLimit);

class ConnectionInput {
public:
    // What a connection copy takes over from the listening context.
    struct Settings {
        // The engine's own receive, which the socket's bytes come through.
        std::size_t (*receive)(struct soap*, char*, std::size_t) = nullptr;
        std::chrono::milliseconds idleLimit = kIdleRequestLimit;
        std::chrono::milliseconds readLimit = kRequestReadLimit;
        const ConnectionDrain* drain = nullptr;  // null: nothing ends the waits early
    };

    explicit ConnectionInput(const Settings& settings) : settings_(settings) {}
    // Takes the idle wait's receiver out of the drain's list.
    ~ConnectionInput();
    ConnectionInput(const ConnectionInput&) = delete;
    ConnectionInput& operator=(const ConnectionInput&) = delete;

    Settings& settings() { return settings_; }
    const Settings& settings() const { return settings_; }

    // --- The steps of one request, in their order ---------------------

    // A new request begins: what the last one met is forgotten.
    void StartRequest();

    // Waits until the first byte of the next request can be read, and then
    // starts the request's read deadline.  Bytes already buffered by the
    // engine or held back count (blanks before a request are consumed here,
    // as the request reader would skip them anyway); otherwise the socket
    // is watched together with the drain for at most the idle limit.  A
    // raised drain ends the wait at once, except on a connection that has
    // not received anything yet, which gets kFreshConnectionDrainGrace.  A
    // kept-alive connection waits in one blocking receive where the drain
    // can wake one (the request then costs no poll).  A context without a
    // socket reports kRequestArriving at once.
    IdleWaitOutcome AwaitNextRequest(struct soap* soap);

    // The engine's receive: fills buffer with at most length bytes, held-
    // back ones first, then from the socket once it has bytes within the
    // request's read deadline (or the drain's grace while the server
    // stops); 0 means the input has ended or stopped arriving in time.
    // Drops the trailer of a chunked body and keeps back what follows it.
    std::size_t Receive(struct soap* soap, char* buffer, std::size_t length);

    // Moves what the engine has buffered but not yet read to the front of
    // the held-back bytes, where the next receives find them.  Input and
    // output share the engine's buffer, and starting to send empties it:
    // this keeps the bytes of a request that arrived with the one being
    // answered.
    void HoldBack(struct soap* soap);

    // Called when a request head announced a chunked body: holds back the
    // body bytes the engine has already buffered, so that every byte of the
    // body passes the chunk watch.
    void WatchChunkedBody(struct soap* soap);

    // Called when the engine has read a request whose body came chunked:
    // reads the rest of the body's trailer, whose fields the service does
    // not use, up to the empty line that ends it (the engine stops at the
    // last chunk).  Bytes after it stay held back for the next request.
    // SOAP_OK at once for any other request; SOAP_HDR when the trailer grows
    // beyond kMaxTrailerBytes, SOAP_EOF when the input ends or stops
    // arriving in time within it.
    int FinishChunkedBody(struct soap* soap);

    // --- What the rest of the connection may ask ------------------------

    // Whether a receive of this request found the end of input (the engine
    // does not always report it as such).
    bool ended() const { return ended_; }
    // Requests begun on this connection.
    int requestsStarted() const { return requestsStarted_; }
    // Whether received bytes wait here that the engine has not seen.
    bool holdsBytes() const { return !held_.empty(); }
    bool draining() const { return settings_.drain != nullptr && settings_.drain->raised(); }
    // The end of the grace a stopping server gives the request being served,
    // its reading and its reply alike: none while the server runs, set the
    // first time it is asked once the drain is raised.
    std::optional<Clock::time_point> DrainCutoff();

private:
    IdleWaitOutcome AwaitFirstByte(struct soap* soap);
    IdleWaitOutcome ReceiveNextRequest(struct soap* soap, Clock::time_point deadline);
    bool BytesHeldBack();
    bool AwaitRequestBytes(struct soap* soap);
    std::size_t NextBytes(struct soap* soap, char* buffer, std::size_t length);
    std::size_t KeepChunks(char* buffer, std::size_t received);

    Settings settings_;

    // Per connection.
    int requestsStarted_ = 0;
    std::string held_;               // received bytes the engine has not seen yet
    ChunkedBodyEnd chunkedBodyEnd_;  // watch on the chunked body being read
    int pendingError_ = 0;           // an error the idle wait's receive met, for the engine
    // The idle wait's blocking receive, known to the drain once entered.
    BlockedReceiver receiver_;
    bool receiverEntered_ = false;
    long receiveTimeoutMs_ = 0;  // the socket's SO_RCVTIMEO, 0 until set

    // Per request, cleared when a request starts.
    bool ended_ = false;     // a receive found the end of input
    bool reading_ = false;   // the request has begun to arrive
    bool readable_ = false;  // the idle wait saw the socket readable
    Clock::time_point readingSince_;
    std::optional<Clock::time_point> drainCutoff_;
};

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_CONNECTION_INPUT_H
