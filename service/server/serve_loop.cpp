// The serve loop of one connection.  The request switch it calls for each
// request's Body, soap_serve_request, is the operations' own
// (service/operations/request_switch.cpp).
#include "service/encoding/direct_tag_reader.h"
#include "service/limits.h"
#include "service/server/connection_state.h"
#include "service/server/fault_sender.h"
#include "service/server/server.h"
#include "service/server/tls_connection.h"

namespace vornix {
namespace service {

namespace {

// Peeks at the next start tag through the direct reader when it applies; the
// engine's reading that follows takes the peeked tag as its own.
void PeekFrameTag(struct soap* soap, const ConnectionState* state) {
    if (state == nullptr || state->readsStartTagsDirectly) PeekSimpleStartTag(soap);
}

// The engine reports a missing or foreign Envelope in several ways: an
// unrecognised root element is let through with no SOAP version, and a body
// that is not XML or an Envelope in another namespace comes back as a tag
// failure or as the HTTP method's status.  All of them are a message that is
// not SOAP.  An Envelope in a namespace that only looks like a SOAP one
// leaves the version unknown too and is refused the same way.  The method's
// status also replaces an end of input inside the Envelope's start tag,
// which stays an end of input.
int ReadEnvelopeStart(struct soap* soap, const ConnectionState* state) {
    PeekFrameTag(soap, state);
    const int status = soap_envelope_begin_in(soap);
    if (status != SOAP_OK && state != nullptr && state->input.ended())
        return soap->error = SOAP_EOF;
    const bool notSoap = status == SOAP_TAG_MISMATCH || status == SOAP_NO_TAG ||
                         status >= SOAP_STOP || (status == SOAP_OK && soap->version == 0);
    if (notSoap) return soap->error = SOAP_VERSIONMISMATCH;
    return status;
}

// The Header, if any; the Body's start tag is peeked here when the Header
// is absent.
int ReadHeader(struct soap* soap, const ConnectionState* state) {
    PeekFrameTag(soap, state);
    return soap_recv_header(soap);
}

// The Body's start tag, then the operation element's peeked for the
// request switch.
int ReadBodyStart(struct soap* soap, const ConnectionState* state) {
    PeekFrameTag(soap, state);
    if (soap_body_begin_in(soap)) return soap->error;
    PeekFrameTag(soap, state);
    return SOAP_OK;
}

// soap_begin_recv, noting whether the request came in DIME framing.  The
// engine leaves DIME mode as soon as it reads the last record, which for a
// one-record request happens inside soap_begin_recv; the flags of a record
// header it read stay behind.
int ReadRequestHead(struct soap* soap, ConnectionState* state) {
    soap->dime.flags = 0;
    const int status = soap_begin_recv(soap);
    if (state != nullptr) {
        state->dimeRequest = (soap->mode & SOAP_ENC_DIME) != 0 || soap->dime.flags != 0;
    }
    return status;
}

// What soap_begin resets for a new message, except the release of the
// reading state (namespace scopes, attribute lists, the id and pointer
// tables), which soap_begin_recv makes as its first step anyway: done once
// per request instead of twice.  Nothing between here and soap_begin_recv
// reads that state.
void BeginRequest(struct soap* soap) {
    soap->error = SOAP_OK;
    if (!soap->keep_alive) soap->buflen = soap->bufidx = 0;
    soap->encoding = 0;
    soap->mode = 0;
    soap->part = SOAP_END;
    soap->peeked = 0;
    soap->ahead = 0;
    soap->level = 0;
    soap->encodingStyle = "";
}

// Closes the connection without answering.
int CloseQuietly(struct soap* soap) {
    soap->keep_alive = 0;
    soap->error = SOAP_OK;
    return soap_closesock(soap);
}

}  // namespace

}  // namespace service
}  // namespace vornix

int soap_serve(struct soap* soap) {
    using namespace vornix::service;
    ConnectionState* state = ConnectionStateOf(soap);
    // A server that speaks TLS serves nothing before the handshake.
    if (!StartTlsSession(soap)) return SOAP_OK;
    int budget = kMaxRequestsPerConnection;
    do {
        BeginRequest(soap);
        // Never positive, so no "Keep-Alive" header line is ever written.
        soap->keep_alive = -1;
        const bool lastOfBudget = --budget <= 0;
        if (state != nullptr) {
            state->StartRequest();
            if (state->input.AwaitNextRequest(soap) != IdleWaitOutcome::kRequestArriving)
                return CloseQuietly(soap);
        }

        const int received = ReadRequestHead(soap, state);
        // Applied only now: closing before the read would drop a request
        // that arrived together with the previous one.
        if (lastOfBudget) soap->keep_alive = 0;
        if (received != SOAP_OK) {
            if (received < SOAP_STOP) return SendServiceFault(soap);
            soap_closesock(soap);
            continue;
        }
        if (ReadEnvelopeStart(soap, state) || ReadHeader(soap, state) ||
            ReadBodyStart(soap, state) || soap_serve_request(soap)) {
            return SendServiceFault(soap);
        }
    } while (soap->keep_alive);
    return SOAP_OK;
}
