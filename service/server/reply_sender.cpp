#include "service/server/reply_sender.h"

#include "service/server/connection_state.h"
#include "service/engine/engine_defaults.h"

namespace vornix {
namespace service {

namespace {

int WriteEnvelope(struct soap* soap, const MessageBody& body) {
    if (soap_envelope_begin_out(soap) || soap_putheader(soap) || body.Write(soap) ||
        EndEnvelope(soap)) {
        return soap->error;
    }
    return SOAP_OK;
}

// Answers a DIME request in DIME framing for the one message; the engine
// drops the framing when it reads the request's last record.
class DimeFraming {
public:
    explicit DimeFraming(struct soap* soap) : soap_(soap) {
        const ConnectionState* state = ConnectionStateOf(soap);
        active_ = state != nullptr && state->dimeRequest && !(soap->omode & SOAP_ENC_DIME);
        if (active_) soap_->omode |= SOAP_ENC_DIME;
    }
    ~DimeFraming() {
        if (active_) soap_->omode &= ~SOAP_ENC_DIME;
    }
    DimeFraming(const DimeFraming&) = delete;
    DimeFraming& operator=(const DimeFraming&) = delete;

private:
    struct soap* soap_;
    bool active_;
};

}  // namespace

int SendMessage(struct soap* soap, int status, const MessageBody& body) {
    DimeFraming framing(soap);
    soap_serializeheader(soap);
    body.Mark(soap);
    (void)soap_begin_count(soap);
    if (soap->mode & SOAP_IO_LENGTH) (void)WriteEnvelope(soap, body);
    if (soap_end_count(soap)) return soap->error;

    // Bytes of a following request that came with this one stay for it.
    if (ConnectionState* state = ConnectionStateOf(soap)) state->input.HoldBack(soap);
    if (soap_response(soap, status) || WriteEnvelope(soap, body) || soap_end_send(soap)) {
        return soap->error;
    }
    return SOAP_OK;
}

}  // namespace service
}  // namespace vornix
