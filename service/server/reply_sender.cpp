#include "service/server/reply_sender.h"

#include <new>

#include "service/server/connection_state.h"
#include "service/engine/engine_defaults.h"

namespace vornix {
namespace service {

namespace {

// envelopeStart: the connection's kept start tag, or nullptr for the
// engine's own writing of it.
int WriteEnvelope(struct soap* soap, const MessageBody& body, EnvelopeStartText* envelopeStart) {
    const int begun =
        envelopeStart != nullptr ? envelopeStart->Write(soap) : soap_envelope_begin_out(soap);
    if (begun || soap_putheader(soap) || body.Write(soap) || EndEnvelope(soap)) {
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
        // Stays inactive when the context already has DIME set, so the destructor clears only a
        // flag that this object added.
        active_ = state != nullptr && state->dimeRequest && !(soap->omode & SOAP_ENC_DIME);
        if (active_) soap_->omode |= SOAP_ENC_DIME;
    }
    ~DimeFraming() {
        if (active_) soap_->omode &= ~SOAP_ENC_DIME;
    }
    DimeFraming(const DimeFraming&) = delete;
    DimeFraming& operator=(const DimeFraming&) = delete;

    bool active() const { return active_; }

private:
    struct soap* soap_;
    bool active_;
};

// While a reply is put together, what the context writes goes into the
// connection's reply buffer instead of the socket: the send hook appends to
// the buffer's target, and the engine collects the output in its own buffer
// (handing it over when full and at the end of each part) instead of
// storing it in blocks.  Both are restored when the reply is complete.
class OutputIntoReplyBuffer {
public:
    OutputIntoReplyBuffer(struct soap* soap, ReplyBuffer& reply)
        : soap_(soap), reply_(reply), send_(soap->fsend), outputMode_(soap->omode & SOAP_IO) {
        reply.envelope.clear();
        reply.message.clear();
        reply.target = &reply.envelope;
        soap->fsend = AppendToReply;
        soap->omode = (soap->omode & ~SOAP_IO) | SOAP_IO_BUFFER;
    }
    ~OutputIntoReplyBuffer() {
        soap_->fsend = send_;
        soap_->omode = (soap_->omode & ~SOAP_IO) | outputMode_;
        reply_.target = nullptr;
    }
    OutputIntoReplyBuffer(const OutputIntoReplyBuffer&) = delete;
    OutputIntoReplyBuffer& operator=(const OutputIntoReplyBuffer&) = delete;

private:
    static int AppendToReply(struct soap* soap, const char* bytes, size_t length) {
        try {
            ConnectionStateOf(soap)->reply.target->append(bytes, length);
        } catch (const std::bad_alloc&) {
            return SOAP_EOM;
        }
        return SOAP_OK;
    }

    struct soap* soap_;
    ReplyBuffer& reply_;
    int (*send_)(struct soap*, const char*, size_t);
    soap_mode outputMode_;
};

// The Envelope written once into the reply buffer, the HTTP header with its
// length in front of it, and the whole message handed to the socket in one
// send.
int SendInOnePiece(struct soap* soap, int status, const MessageBody& body, ReplyBuffer& reply) {
    {
        OutputIntoReplyBuffer output(soap, reply);
        soap->status = status;
        // A reply starts as the connection's replies before it; a fault,
        // rare and raised in any state, is left to the engine.
        EnvelopeStartText* envelopeStart = status == SOAP_OK ? &reply.envelopeStart : nullptr;
        if (soap_begin_send(soap) || WriteEnvelope(soap, body, envelopeStart) ||
            soap_end_send(soap)) {
            return soap->error;
        }
        reply.target = &reply.message;
        if ((soap->error = soap->fresponse(soap, status, reply.envelope.size())) != SOAP_OK ||
            soap_flush(soap)) {
            return soap->error;
        }
    }
    try {
        reply.message += reply.envelope;
    } catch (const std::bad_alloc&) {
        return soap->error = SOAP_EOM;
    }
    return soap->error = soap->fsend(soap, reply.message.data(), reply.message.size());
}

// The message written once to count its length, then the HTTP header and
// the message again, collected in the engine's buffer and flushed.  A DIME
// reply goes out this way: its record header, written before the Envelope,
// carries the Envelope's length, which the engine learns only by counting.
int SendCounted(struct soap* soap, int status, const MessageBody& body) {
    (void)soap_begin_count(soap);
    if (soap->mode & SOAP_IO_LENGTH) (void)WriteEnvelope(soap, body, nullptr);
    if (soap_end_count(soap)) return soap->error;
    if (soap_response(soap, status) || WriteEnvelope(soap, body, nullptr) || soap_end_send(soap)) {
        return soap->error;
    }
    return SOAP_OK;
}

}  // namespace

int SendMessage(struct soap* soap, int status, const MessageBody& body) {
    DimeFraming framing(soap);
    soap_serializeheader(soap);
    body.Mark(soap);
    // Bytes of a following request that came with this one stay for it.
    ConnectionState* state = ConnectionStateOf(soap);
    if (state != nullptr) state->input.HoldBack(soap);
    if (framing.active() || state == nullptr) return SendCounted(soap, status, body);
    return SendInOnePiece(soap, status, body, state->reply);
}

}  // namespace service
}  // namespace vornix
