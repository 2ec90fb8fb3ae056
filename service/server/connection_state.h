// What each engine context of the server keeps besides the engine's own
// fields: the host's callbacks, the connection's input (its one owner,
// connection_input.h), the state of its replies, and what the HTTP rules
// noted of the request being served.  It lives in a plug-in of the context,
// so soap_copy gives every connection copy a fresh state of its own (made
// from the listening context's settings) and soap_done releases it.
#ifndef VORNIX_SERVICE_SERVER_CONNECTION_STATE_H
#define VORNIX_SERVICE_SERVER_CONNECTION_STATE_H

#include <chrono>
#include <optional>

#include "service/contract/callback_slots.h"
#include "service/limits.h"
#include "service/runtime.h"
#include "service/server/connection_input.h"
#include "service/server/reply_buffer.h"

namespace vornix {
namespace service {

struct ConnectionState {
    explicit ConnectionState(const ConnectionInput::Settings& inputSettings)
        : input(inputSettings) {}

    // Settings, copied from the listening context into each copy (the
    // input's own are in input.settings()).
    const CallbackSlots* callbacks = nullptr;
    std::chrono::milliseconds sendStallLimit = kSendStallLimit;
    int (*originalClose)(struct soap*) = nullptr;  // saved by ConfigureServerTls

    // Per connection, fresh in each copy.
    ConnectionInput input;
    bool outputStalled = false;  // a reply was cut: the peer took none of it in time
    ReplyBuffer reply;           // each reply put together before its one send
    // The frame's simple start tags (Envelope, Header, Body, the operation
    // element) are read straight from the engine's buffer
    // (direct_tag_reader.h); off, the engine reads them, which the tests
    // compare against.
    bool readsStartTagsDirectly = true;

    // Per request, cleared when a request starts: what the request's head
    // said.
    bool sawConnectionClose = false;      // "Connection: close"
    bool sawConnectionKeepAlive = false;  // "Connection: keep-alive"
    bool dimeRequest = false;             // the request came in DIME framing
    // The request's Content-Length values (request_framing.h).
    bool sawContentLength = false;
    ULONG64 declaredLength = 0;
    bool conflictingLengths = false;
    // Where the declared body ends, in bytes consumed of the message.
    std::optional<long long> declaredBodyEnd;

    void StartRequest() {
        input.StartRequest();
        sawConnectionClose = false;
        sawConnectionKeepAlive = false;
        dimeRequest = false;
        sawContentLength = false;
        declaredLength = 0;
        conflictingLengths = false;
        declaredBodyEnd.reset();
    }
};

// Adds the state to a context that has none, with the context's current
// frecv as the input's receive.  Returns SOAP_OK or SOAP_EOM.  Called by the
// thread that owns the context.
int InstallConnectionState(struct soap* soap);

// The context's state, or null when it was never configured.  Called by the
// thread that owns the context.
ConnectionState* ConnectionStateOf(struct soap* soap);

// The end of a request the engine has read: its input's FinishChunkedBody,
// SOAP_OK at once for a context without connection state.  Called on the
// thread serving the connection.
int FinishChunkedBody(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_CONNECTION_STATE_H
