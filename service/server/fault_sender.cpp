#include "service/server/fault_sender.h"

#include "platform/sockets.h"
#include "service/contract/contract.h"
#include "service/server/reply_sender.h"

namespace vornix {
namespace service {

namespace {

// Sets the context to SOAP 1.1 with the table's SOAP 1.1 envelope and
// encoding namespaces, dropping whatever the request had put in use.
void UseSoap11(struct soap* soap) {
    soap_set_local_namespaces(soap);
    struct Namespace* rows = soap->local_namespaces;
    if (rows != nullptr) {
        for (int row = 0; row < 2 && rows[row].id != nullptr; ++row) {
            if (rows[row].out != nullptr) SOAP_FREE(soap, rows[row].out);
            rows[row].out = nullptr;
        }
    }
    soap->version = 1;
}

// Whether the peer can still be written to: writable, and when readable,
// a peek that does not fail (an end of input is still usable).
bool SocketUsable(const struct soap* soap) {
    if (!soap_valid_socket(soap->socket)) return false;
    platform::PollEntry probe{soap->socket, platform::kPollIn | platform::kPollOut, 0};
    if (platform::PollSockets(&probe, 1, 0) <= 0 || !(probe.revents & platform::kPollOut)) {
        return false;
    }
    if (probe.revents & (platform::kPollIn | platform::kPollError | platform::kPollHangUp)) {
        if (platform::PeekSocket(soap->socket) < 0) return false;
    }
    return true;
}

// A fault the service sends carries a code and a string and no detail.  The
// engine records the body of an HTTP reply that a peer sent as its request
// ("HTTP/1.1 404 Not Found" and a body) as the detail of its error, which
// would echo the peer's bytes into the fault unescaped.
void DropDetail(struct soap* soap) {
    if (soap->fault == nullptr) return;
    soap->fault->detail = nullptr;
    soap->fault->SOAP_ENV__Detail = nullptr;
}

class FaultBody final : public MessageBody {
public:
    explicit FaultBody(bool beforeEnvelope) : beforeEnvelope_(beforeEnvelope) {}

    void Mark(struct soap* soap) const override { soap_serializefault(soap); }

    // The encoding style stands on the Body of a SOAP 1.1 fault and on the
    // Fault of one raised before the Envelope was recognized (also SOAP
    // 1.1); a SOAP 1.2 fault carries none, neither on the Fault, where SOAP
    // 1.2 forbids it, nor on the Body or the Envelope.
    int Write(struct soap* soap) const override {
        const bool styleOnBody = soap->version == 1 && !beforeEnvelope_;
        soap->part = SOAP_IN_BODY;
        soap->encoding = styleOnBody ? 1 : 0;
        if (soap_element_begin_out(soap, "SOAP-ENV:Body", 0, nullptr)) return soap->error;
        soap->encoding = beforeEnvelope_ ? 1 : 0;
        if (soap_putfault(soap) || soap_body_end_out(soap)) return soap->error;
        return SOAP_OK;
    }

private:
    bool beforeEnvelope_;
};

}  // namespace

int SendServiceFault(struct soap* soap) {
    const int status = soap->error;
    if (status == SOAP_OK || status >= SOAP_STOP) return soap_closesock(soap);

    soap->keep_alive = 0;
    const bool beforeEnvelope = soap->version == 0;
    if (beforeEnvelope) UseSoap11(soap);
    soap_set_fault(soap);
    DropDetail(soap);
    soap->error = status;

    const bool timedOutInput = status == SOAP_EOF && (soap->recv_timeout || soap->send_timeout);
    if (!timedOutInput && SocketUsable(soap)) {
        soap->error = SOAP_OK;
        soap->encodingStyle = "";
        if (SendMessage(soap, status, FaultBody(beforeEnvelope)) != SOAP_OK) {
            return soap_closesock(soap);
        }
    }
    soap->error = status;
    return soap_closesock(soap);
}

}  // namespace service
}  // namespace vornix
