#include "service/server/reply_output.h"

#include <algorithm>

#include "platform/sockets.h"
#include "service/server/connection_state.h"
#include "service/server/input_wait.h"
#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace vornix {
namespace service {

namespace {

// How often a send waiting for room tries again: a peer that takes a few
// bytes at a time frees too little for the poll to report, and must still
// count as taking its reply.
constexpr std::chrono::milliseconds kSendRetryInterval{1000};

// Whether bytes of the peer wait unread: held back, in the engine's buffer,
// or in the socket.
bool PeerBytesUnread(struct soap* soap, const ConnectionState& state, SOAP_SOCKET socket) {
    if (state.input.holdsBytes() || soap->bufidx < soap->buflen) return true;
    platform::PollEntry probe{socket, platform::kPollIn, 0};
    return platform::PollSockets(&probe, 1, 0) > 0 && (probe.revents & platform::kPollIn);
}

// Reads and drops what the peer still sends, after the sending side has
// ended, until the peer ends its side, the limits pass or the server stops.
void DiscardUntilPeerCloses(const ConnectionState& state, SOAP_SOCKET socket) {
    const Clock::time_point deadline = Clock::now() + kLingeringCloseLimit;
    char discarded[4096];
    for (std::size_t total = 0; total < kLingeringCloseMaxBytes;) {
        if (AwaitInputOrDrain(socket, state.input.settings().drain, deadline) !=
            InputWaitOutcome::kReadable)
            return;
        const long received = platform::ReceiveFromSocket(socket, discarded, sizeof discarded);
        if (received == 0) return;
        if (received < 0 && !platform::LastSocketCallInterrupted()) return;
        if (received > 0) total += static_cast<std::size_t>(received);
    }
}

}  // namespace

int SendReplyBytes(struct soap* soap, const char* bytes, std::size_t length) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state->outputStalled) return SOAP_EOF;  // the connection is being cut
    Clock::time_point deadline = Clock::now() + state->sendStallLimit;
    while (length > 0) {
        const long sent = platform::SendWithoutWaiting(soap->socket, bytes, length);
        if (sent > 0) {
            bytes += sent;
            length -= static_cast<std::size_t>(sent);
            deadline = Clock::now() + state->sendStallLimit;  // the peer takes bytes
            continue;
        }
        if (sent < 0 && platform::LastSocketCallInterrupted()) continue;
        if (sent < 0 && !platform::LastSocketCallWouldBlock()) {
            soap->errnum = platform::LastSocketError();
            return SOAP_EOF;
        }
        // The send buffer is full: wait for the peer to take bytes, within
        // the stall limit and, once the server stops, the drain's grace.
        const std::optional<Clock::time_point> cutoff = state->input.DrainCutoff();
        const Clock::time_point now = Clock::now();
        const Clock::time_point until = cutoff ? std::min(deadline, *cutoff) : deadline;
        if (now >= until) {
            WriteTrace(trace_text::kReplyNotTaken);
            state->outputStalled = true;
            soap->errnum = 0;
            return SOAP_EOF;
        }
        // The poll reports room only once a good part of the buffer is free;
        // the next send tells whether the peer took anything at all.
        const ConnectionDrain* watchedDrain = cutoff ? nullptr : state->input.settings().drain;
        (void)AwaitOutputRoomOrDrain(soap->socket, watchedDrain,
                                     std::min(until, now + kSendRetryInterval));
    }
    return SOAP_OK;
}

int EndConnection(struct soap* soap, SOAP_SOCKET socket, int how) {
    platform::ShutdownSending(socket);  // SOAP_SHUT_WR, or the first half of SOAP_SHUT_RDWR
    if (how != SOAP_SHUT_RDWR) return 0;
    const ConnectionState* state = ConnectionStateOf(soap);
    if (state != nullptr && state->outputStalled) {
        // The peer takes nothing: what is still queued for it goes at once.
        platform::ResetOnClose(socket);
    } else if (state != nullptr && state->input.requestsStarted() > 0 &&
               PeerBytesUnread(soap, *state, socket)) {
        // (A connection refused before it was served closes at once.)
        DiscardUntilPeerCloses(*state, socket);
    }
    platform::ShutdownReceiving(socket);
    return 0;
}

}  // namespace service
}  // namespace vornix
