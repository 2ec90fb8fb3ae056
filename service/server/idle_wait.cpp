#include "service/server/idle_wait.h"

#include <algorithm>
#include <thread>

#include "platform/sockets.h"
#include "service/server/connection_state.h"
#include "service/server/input_wait.h"
#include "service/server/request_input.h"
#include "service/server/tls_connection.h"

namespace vornix {
namespace service {

namespace {

using Clock = WaitClock;

// A receive time-out longer than the time left by at most this much is kept
// rather than set anew, which saves a setsockopt per request: the wait may
// then end this much after the idle limit.
constexpr long kReceiveTimeoutSlackMs = 5;

// Blanks (codes up to 32) that may stand before a request.
bool IsBlank(unsigned char c) {
    return c <= 32;
}

// Consumes buffered blanks; true when a request byte is left in the buffer.
bool RequestBytesBuffered(struct soap* soap) {
    while (soap->bufidx < soap->buflen &&
           IsBlank(static_cast<unsigned char>(soap->buf[soap->bufidx]))) {
        ++soap->bufidx;
    }
    return soap->bufidx < soap->buflen;
}

// The wait of a kept-alive connection for its next request as one blocking
// receive into the held-back input, so that a request costs no poll: the
// socket's SO_RCVTIMEO bounds it by the idle limit, and a raised drain wakes
// it by shutting the socket's receiving side down (ConnectionDrain::Raise).
// A drain raised at any moment of the wait closes the connection, as the
// polling wait does; bytes that came with it are then dropped, as if the
// drain had been raised just before they came.
IdleWaitOutcome ReceiveNextRequest(struct soap* soap, ConnectionState* state,
                                   Clock::time_point deadline) {
    BlockedReceiver& receiver = state->receiver;
    if (!state->receiverEntered) {
        receiver.socket = soap->socket;
        state->drain->Enter(&receiver);
        state->receiverEntered = true;
    }
    for (;;) {
        const long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) return IdleWaitOutcome::kIdleLimitPassed;
        // Set only when it must change: once per connection, as a rule.  One
        // that ends early only costs another turn.
        const long current = state->receiveTimeoutMs;
        if (current == 0 || current > left + kReceiveTimeoutSlackMs || current < left / 2) {
            if (!platform::SetReceiveTimeout(soap->socket, left))
                return IdleWaitOutcome::kRequestArriving;
            state->receiveTimeoutMs = left;
        }

        receiver.phase.store(BlockedReceiver::kWaiting);
        long received = -1;
        int error = 0;
        bool retry = false;  // interrupted, or the time-out passed: the deadline is looked at again
        if (!state->draining()) {
            received = platform::ReceiveFromSocket(soap->socket, soap->buf, sizeof soap->buf);
            if (received < 0) {
                retry = platform::LastSocketCallInterrupted() || platform::LastSocketCallTimedOut();
                error = platform::LastSocketError();
            }
        }
        int waiting = BlockedReceiver::kWaiting;
        if (!receiver.phase.compare_exchange_strong(waiting, BlockedReceiver::kBusy)) {
            // Claimed by the drain: the socket is closed only after its
            // shutdown is done.
            while (receiver.phase.load() != BlockedReceiver::kWoken)
                std::this_thread::yield();
            receiver.phase.store(BlockedReceiver::kBusy);
            return IdleWaitOutcome::kDrained;
        }
        if (state->draining()) return IdleWaitOutcome::kDrained;
        if (received > 0) {
            state->heldInput.assign(soap->buf, static_cast<size_t>(received));
            return IdleWaitOutcome::kRequestArriving;
        }
        if (received == 0) {  // the end of input: the request's read finds it at once
            state->socketReadable = true;
            return IdleWaitOutcome::kRequestArriving;
        }
        if (retry) continue;
        state->pendingReceiveError = error;  // the request's read reports it
        return IdleWaitOutcome::kRequestArriving;
    }
}

}  // namespace

IdleWaitOutcome AwaitNextRequest(struct soap* soap) {
    if (RequestBytesBuffered(soap) || TlsBytesPending(soap))
        return IdleWaitOutcome::kRequestArriving;
    ConnectionState* state = ConnectionStateOf(soap);
    if (state == nullptr || RequestBytesHeldBack(soap) || !soap_valid_socket(soap->socket)) {
        return IdleWaitOutcome::kRequestArriving;
    }

    const bool fresh = state->requestsStarted <= 1;
    Clock::time_point deadline = Clock::now() + state->idleLimit;
    // A connection that has just been accepted keeps polling: a drain
    // raised while it waits gives it kFreshConnectionDrainGrace.  So does a
    // context without a drain (the in-memory harnesses, whose receive hook
    // is not the socket's), and a TLS connection, whose bytes are records
    // only OpenSSL may read.
    if (platform::kShutdownWakesBlockedReceive && !fresh && state->drain != nullptr &&
        soap->ssl == nullptr) {
        return ReceiveNextRequest(soap, state, deadline);
    }
    const ConnectionDrain* watchedDrain = state->drain;
    for (;;) {
        switch (AwaitInputOrDrain(soap->socket, watchedDrain, deadline)) {
            case InputWaitOutcome::kReadable:
                // The first receive of the request need not look again.
                state->socketReadable = true;
                return IdleWaitOutcome::kRequestArriving;
            case InputWaitOutcome::kDeadlinePassed:
                return watchedDrain != nullptr || !state->draining()
                           ? IdleWaitOutcome::kIdleLimitPassed
                           : IdleWaitOutcome::kDrained;
            case InputWaitOutcome::kDrainRaised:
                if (!fresh) return IdleWaitOutcome::kDrained;
                // Give a just-connected client the moment its request needs.
                deadline = std::min(deadline, Clock::now() + kFreshConnectionDrainGrace);
                watchedDrain = nullptr;
                break;
        }
    }
}

}  // namespace service
}  // namespace vornix
