#include "service/server/request_framing.h"

#include <algorithm>

#include "service/server/connection_state.h"

namespace vornix {
namespace service {

namespace {

// How many bytes of the connection the engine has consumed in this message:
// those received less those still unread in its buffer and the one it may
// have read ahead.
long long ConsumedBytes(const struct soap* soap) {
    const long long unread =
        soap->bufidx < soap->buflen ? static_cast<long long>(soap->buflen - soap->bufidx) : 0;
    return static_cast<long long>(soap->count) - unread - (soap->ahead != 0 ? 1 : 0);
}

}  // namespace

ULONG64 NoteContentLength(struct soap* soap, const char* value) {
    ConnectionState* state = ConnectionStateOf(soap);
    // The engine's own reading of the value, so that both agree on it.
    const ULONG64 length = soap_strtoull(value, nullptr, 10);
    if (state->sawContentLength && state->declaredLength != length)
        state->conflictingLengths = true;
    state->sawContentLength = true;
    state->declaredLength = length;
    return length;
}

int FrameRequestBody(struct soap* soap, bool* closeAfterReply) {
    ConnectionState* state = ConnectionStateOf(soap);
    *closeAfterReply = false;
    if (state->conflictingLengths) {
        return soap_set_sender_error(soap, "Conflicting Content-Length values", nullptr, SOAP_HDR);
    }
    if ((soap->imode & SOAP_IO) == SOAP_IO_CHUNK) {
        *closeAfterReply = state->sawContentLength;
        return SOAP_OK;
    }
    // DIME and MIME messages frame themselves, and the engine reads them to
    // their last part.
    const bool selfFramed = (soap->imode & (SOAP_ENC_DIME | SOAP_ENC_MIME)) != 0;
    if (state->declaredLength > 0 && soap->status != SOAP_GET && !selfFramed) {
        state->declaredBodyEnd =
            ConsumedBytes(soap) + static_cast<long long>(state->declaredLength);
    }
    return SOAP_OK;
}

int FinishDeclaredBody(struct soap* soap) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state == nullptr || !state->declaredBodyEnd) return SOAP_OK;
    if (state->dimeRequest) {  // known as DIME by its first bytes only
        state->declaredBodyEnd.reset();
        return SOAP_OK;
    }
    long long left = *state->declaredBodyEnd - ConsumedBytes(soap);
    state->declaredBodyEnd.reset();
    if (left > 0 && soap->ahead != 0) {
        soap->ahead = 0;
        --left;
    }
    while (left > 0) {
        if (soap->bufidx >= soap->buflen && soap_recv_raw(soap) != SOAP_OK) {
            return soap->error = SOAP_EOF;
        }
        const long long taken = std::min<long long>(left, soap->buflen - soap->bufidx);
        soap->bufidx += static_cast<size_t>(taken);
        left -= taken;
    }
    return SOAP_OK;
}

}  // namespace service
}  // namespace vornix
