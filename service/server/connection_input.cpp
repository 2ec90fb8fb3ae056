#include "service/server/connection_input.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/sockets.h"
#include "service/server/tls_connection.h"
#include "service/text/text_characters.h"

namespace vornix {
namespace service {

namespace {

// A receive time-out longer than the time left by at most this much is kept
// rather than set anew, which saves a setsockopt per request: the wait may
// then end this much after the idle limit.
constexpr long kReceiveTimeoutSlackMs = 5;

// Consumes buffered blanks; true when a request byte is left in the buffer.
bool RequestBytesBuffered(struct soap* soap) {
    while (soap->bufidx < soap->buflen &&
           IsEngineBlank(static_cast<unsigned char>(soap->buf[soap->bufidx]))) {
        ++soap->bufidx;
    }
    return soap->bufidx < soap->buflen;
}

}  // namespace

Clock::time_point RequestReadDeadline(Clock::time_point start, std::uint64_t bytesReceived,
                                      std::chrono::milliseconds limit) {
    const auto allowance = std::chrono::seconds(bytesReceived / kRequestReadBytesPerSecond);
    return start + limit + allowance;
}

ConnectionInput::~ConnectionInput() {
    if (receiverEntered_) settings_.drain->Leave(&receiver_);
}

void ConnectionInput::StartRequest() {
    ++requestsStarted_;
    ended_ = false;
    reading_ = false;
    readable_ = false;
    drainCutoff_.reset();
}

std::optional<Clock::time_point> ConnectionInput::DrainCutoff() {
    if (draining() && !drainCutoff_) drainCutoff_ = Clock::now() + kDrainReadGrace;
    return drainCutoff_;
}

// --- The wait for a request's first byte -----------------------------------

IdleWaitOutcome ConnectionInput::AwaitNextRequest(struct soap* soap) {
    const IdleWaitOutcome outcome = AwaitFirstByte(soap);
    if (outcome == IdleWaitOutcome::kRequestArriving) {
        reading_ = true;
        readingSince_ = Clock::now();
    }
    return outcome;
}

IdleWaitOutcome ConnectionInput::AwaitFirstByte(struct soap* soap) {
    if (RequestBytesBuffered(soap) || TlsBytesPending(soap) || BytesHeldBack() ||
        !soap_valid_socket(soap->socket)) {
        return IdleWaitOutcome::kRequestArriving;
    }
    const bool fresh = requestsStarted_ <= 1;
    Clock::time_point deadline = Clock::now() + settings_.idleLimit;
    // A connection that has just been accepted keeps polling: a drain
    // raised while it waits gives it kFreshConnectionDrainGrace.  So does a
    // context without a drain (the in-memory harnesses, whose receive hook
    // is not the socket's), and a TLS connection, whose bytes are records
    // only OpenSSL may read.
    if (platform::kShutdownWakesBlockedReceive && !fresh && settings_.drain != nullptr &&
        soap->ssl == nullptr) {
        return ReceiveNextRequest(soap, deadline);
    }
    const ConnectionDrain* watchedDrain = settings_.drain;
    for (;;) {
        switch (AwaitInputOrDrain(soap->socket, watchedDrain, deadline)) {
            case InputWaitOutcome::kReadable:
                // The first receive of the request need not look again.
                readable_ = true;
                return IdleWaitOutcome::kRequestArriving;
            case InputWaitOutcome::kDeadlinePassed:
                return watchedDrain != nullptr || !draining() ? IdleWaitOutcome::kIdleLimitPassed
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

// The wait of a kept-alive connection for its next request as one blocking
// receive into the held-back bytes, so that a request costs no poll: the
// socket's SO_RCVTIMEO bounds it by the idle limit, and a raised drain wakes
// it by shutting the socket's receiving side down (ConnectionDrain::Raise).
// A drain raised at any moment of the wait closes the connection, as the
// polling wait does; bytes that came with it are then dropped, as if the
// drain had been raised just before they came.
IdleWaitOutcome ConnectionInput::ReceiveNextRequest(struct soap* soap, Clock::time_point deadline) {
    if (!receiverEntered_) {
        receiver_.socket = soap->socket;
        settings_.drain->Enter(&receiver_);
        receiverEntered_ = true;
    }
    for (;;) {
        const long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) return IdleWaitOutcome::kIdleLimitPassed;
        // Set only when it must change: once per connection, as a rule.  One
        // that ends early only costs another turn.
        const long current = receiveTimeoutMs_;
        if (current == 0 || current > left + kReceiveTimeoutSlackMs || current < left / 2) {
            if (!platform::SetReceiveTimeout(soap->socket, left))
                return IdleWaitOutcome::kRequestArriving;
            receiveTimeoutMs_ = left;
        }

        receiver_.phase.store(BlockedReceiver::kWaiting);
        long received = -1;
        int error = 0;
        bool retry = false;  // interrupted, or the time-out passed: the deadline is looked at again
        if (!draining()) {
            received = platform::ReceiveFromSocket(soap->socket, soap->buf, sizeof soap->buf);
            if (received < 0) {
                retry = platform::LastSocketCallInterrupted() || platform::LastSocketCallTimedOut();
                error = platform::LastSocketError();
            }
        }
        int waiting = BlockedReceiver::kWaiting;
        if (!receiver_.phase.compare_exchange_strong(waiting, BlockedReceiver::kBusy)) {
            // Claimed by the drain: the socket is closed only after its
            // shutdown is done.
            while (receiver_.phase.load() != BlockedReceiver::kWoken)
                std::this_thread::yield();
            receiver_.phase.store(BlockedReceiver::kBusy);
            return IdleWaitOutcome::kDrained;
        }
        if (draining()) return IdleWaitOutcome::kDrained;
        if (received > 0) {
            held_.assign(soap->buf, static_cast<std::size_t>(received));
            return IdleWaitOutcome::kRequestArriving;
        }
        if (received == 0) {  // the end of input: the request's read finds it at once
            readable_ = true;
            return IdleWaitOutcome::kRequestArriving;
        }
        if (retry) continue;
        pendingError_ = error;  // the request's read reports it
        return IdleWaitOutcome::kRequestArriving;
    }
}

// Consumes held-back blanks; true when a byte of a request is held back.
bool ConnectionInput::BytesHeldBack() {
    const auto firstByte = std::find_if(held_.begin(), held_.end(), [](char c) {
        return !IsEngineBlank(static_cast<unsigned char>(c));
    });
    held_.erase(held_.begin(), firstByte);
    return !held_.empty();
}

// --- Receiving the bytes of a request --------------------------------------

// Waits until the socket has bytes to read, the request's read deadline
// passes, or the server stops and the drain's grace passes.  True when bytes
// (or the end of input) can be read; false when the wait was cut off.  A
// context without a socket or outside the reading of a request does not
// wait, nor does the first receive after the idle wait saw the socket
// readable.
bool ConnectionInput::AwaitMoreBytes(struct soap* soap) {
    return AwaitRequestBytes(soap);
}

bool ConnectionInput::AwaitRequestBytes(struct soap* soap) {
    if (!soap_valid_socket(soap->socket) || !reading_) return true;
    if (TlsBytesPending(soap)) return true;
    if (readable_) {
        readable_ = false;
        return true;
    }
    for (;;) {
        const std::optional<Clock::time_point> cutoff = DrainCutoff();
        Clock::time_point deadline =
            RequestReadDeadline(readingSince_, soap->count, settings_.readLimit);
        if (cutoff) deadline = std::min(deadline, *cutoff);
        const ConnectionDrain* watchedDrain = cutoff ? nullptr : settings_.drain;
        switch (AwaitInputOrDrain(soap->socket, watchedDrain, deadline)) {
            case InputWaitOutcome::kReadable:
                return true;
            case InputWaitOutcome::kDeadlinePassed:
                return false;
            case InputWaitOutcome::kDrainRaised:
                break;  // the next turn sets the cutoff
        }
    }
}

// The next bytes of the connection: held-back ones first, then from the
// socket.  0 when the input has ended or stopped arriving in time.
std::size_t ConnectionInput::NextBytes(struct soap* soap, char* buffer, std::size_t length) {
    if (!held_.empty()) {
        const std::size_t taken = std::min(length, held_.size());
        std::memcpy(buffer, held_.data(), taken);
        held_.erase(0, taken);
        soap->errnum = 0;
        return taken;
    }
    if (pendingError_ != 0) {
        // What the idle wait's receive met, reported as the engine's receive does.
        soap->errnum = pendingError_;
        pendingError_ = 0;
        ended_ = true;
        return 0;
    }
    // A request that stops arriving in time ends as an end of input.
    const std::size_t received =
        AwaitRequestBytes(soap) ? settings_.receive(soap, buffer, length) : 0;
    if (received == 0) ended_ = true;
    return received;
}

// Passes received bytes through the watch on a chunked body: returns how
// many of them are the body's chunks, drops the trailer's and holds back
// what follows the body.
std::size_t ConnectionInput::KeepChunks(char* buffer, std::size_t received) {
    const ChunkedBodyEnd::Split split = chunkedBodyEnd_.Take(buffer, received);
    const std::size_t used = split.chunks + split.trailer;
    held_.insert(0, buffer + used, received - used);
    return split.chunks;
}

std::size_t ConnectionInput::Receive(struct soap* soap, char* buffer, std::size_t length) {
    for (;;) {
        const std::size_t received = NextBytes(soap, buffer, length);
        if (!chunkedBodyEnd_.watching()) return received;
        const std::size_t chunks = KeepChunks(buffer, received);
        // Bytes that were all trailer are no end of input: read on, unless
        // the trailer has outgrown its limit.
        if (chunks > 0 || received == 0 || chunkedBodyEnd_.trailerTooLong()) return chunks;
    }
}

int ConnectionInput::FinishChunkedBody(struct soap* soap) {
    while (chunkedBodyEnd_.inTrailer()) {
        if (chunkedBodyEnd_.trailerTooLong()) return soap->error = SOAP_HDR;
        char bytes[256];
        const std::size_t received = NextBytes(soap, bytes, sizeof bytes);
        if (received == 0) return soap->error = SOAP_EOF;
        KeepChunks(bytes, received);
    }
    return SOAP_OK;
}

void ConnectionInput::HoldBack(struct soap* soap) {
    // The engine's DIME reading can leave its index past the end of what it
    // buffered; nothing is left unread then.
    if (soap->bufidx < soap->buflen) {
        held_.insert(0, soap->buf + soap->bufidx, soap->buflen - soap->bufidx);
    }
    soap->buflen = soap->bufidx;
}

void ConnectionInput::WatchChunkedBody(struct soap* soap) {
    HoldBack(soap);
    chunkedBodyEnd_.Start();
}

}  // namespace service
}  // namespace vornix
