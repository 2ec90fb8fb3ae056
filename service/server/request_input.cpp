#include "service/server/request_input.h"

#include <algorithm>
#include <cstring>

#include "service/server/connection_state.h"
#include "service/server/request_read_limit.h"

namespace vornix {
namespace service {

namespace {

// The next bytes of the connection: held-back ones first, then from the
// socket.  0 when the input has ended or stopped arriving in time.
size_t NextBytes(struct soap* soap, ConnectionState* state, char* buffer, size_t length) {
    std::string& held = state->heldInput;
    if (!held.empty()) {
        const size_t taken = std::min(length, held.size());
        std::memcpy(buffer, held.data(), taken);
        held.erase(0, taken);
        soap->errnum = 0;
        return taken;
    }
    if (state->pendingReceiveError != 0) {
        // What the idle wait's receive met, reported as the engine's receive does.
        soap->errnum = state->pendingReceiveError;
        state->pendingReceiveError = 0;
        state->inputEnded = true;
        return 0;
    }
    // A request that stops arriving in time ends as an end of input.
    const size_t received =
        AwaitRequestBytes(soap) ? state->originalReceive(soap, buffer, length) : 0;
    if (received == 0) state->inputEnded = true;
    return received;
}

// Passes received bytes through the watch on a chunked body: returns how
// many of them are the body's chunks, drops the trailer's and holds back
// what follows the body.
size_t KeepChunks(ConnectionState* state, char* buffer, size_t received) {
    const ChunkedBodyEnd::Split split = state->chunkedBodyEnd.Take(buffer, received);
    const size_t used = split.chunks + split.trailer;
    state->heldInput.insert(0, buffer + used, received - used);
    return split.chunks;
}

}  // namespace

size_t ReceiveRequestBytes(struct soap* soap, char* buffer, size_t length) {
    ConnectionState* state = ConnectionStateOf(soap);
    for (;;) {
        const size_t received = NextBytes(soap, state, buffer, length);
        if (!state->chunkedBodyEnd.watching()) return received;
        const size_t chunks = KeepChunks(state, buffer, received);
        // Bytes that were all trailer are no end of input: read on, unless
        // the trailer has outgrown its limit.
        if (chunks > 0 || received == 0 || state->chunkedBodyEnd.trailerTooLong()) return chunks;
    }
}

int FinishChunkedBody(struct soap* soap) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state == nullptr) return SOAP_OK;
    const ChunkedBodyEnd& end = state->chunkedBodyEnd;
    while (end.inTrailer()) {
        if (end.trailerTooLong()) return soap->error = SOAP_HDR;
        char bytes[256];
        const size_t received = NextBytes(soap, state, bytes, sizeof bytes);
        if (received == 0) return soap->error = SOAP_EOF;
        KeepChunks(state, bytes, received);
    }
    return SOAP_OK;
}

void HoldBackBufferedInput(struct soap* soap) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state == nullptr) return;
    // The engine's DIME reading can leave its index past the end of what it
    // buffered; nothing is left unread then.
    if (soap->bufidx < soap->buflen) {
        state->heldInput.insert(0, soap->buf + soap->bufidx, soap->buflen - soap->bufidx);
    }
    soap->buflen = soap->bufidx;
}

void WatchChunkedBody(struct soap* soap) {
    HoldBackBufferedInput(soap);
    ConnectionStateOf(soap)->chunkedBodyEnd.Start();
}

bool RequestBytesHeldBack(struct soap* soap) {
    std::string& held = ConnectionStateOf(soap)->heldInput;
    const auto firstByte = std::find_if(held.begin(), held.end(),
                                        [](char c) { return static_cast<unsigned char>(c) > 32; });
    held.erase(held.begin(), firstByte);
    return !held.empty();
}

}  // namespace service
}  // namespace vornix
