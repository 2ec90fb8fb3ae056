#include "service/server/request_input.h"

#include <algorithm>
#include <cstring>

#include "service/server/connection_state.h"
#include "service/server/request_read_limit.h"

namespace vornix {
namespace service {

size_t ReceiveRequestBytes(struct soap* soap, char* buffer, size_t length) {
    ConnectionState* state = ConnectionStateOf(soap);
    std::string& held = state->heldInput;
    size_t received;
    if (!held.empty()) {
        received = std::min(length, held.size());
        std::memcpy(buffer, held.data(), received);
        held.erase(0, received);
        soap->errnum = 0;
    } else {
        // A request that stops arriving in time ends as an end of input.
        received = AwaitRequestBytes(soap) ? state->originalReceive(soap, buffer, length) : 0;
        if (received == 0) state->inputEnded = true;
    }
    if (state->chunkedBodyEnd.watching()) {
        const size_t body = state->chunkedBodyEnd.Take(buffer, received);
        held.insert(0, buffer + body, received - body);
        received = body;
    }
    return received;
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
