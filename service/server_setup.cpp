#include "platform/socket_portability.h"
#include "service/connection_state.h"
#include "service/fault_texts.h"
#include "service/http_request_rules.h"
#include "service/http_response.h"
#include "service/request_input.h"
#include "service/server.h"

namespace vornix {
namespace service {

namespace {

// The XML declaration every message starts with, with nothing after it.
const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

}  // namespace

int ConfigureServerContext(struct soap* soap, ConnectionDrain* drain) {
    const bool configured = ConnectionStateOf(soap) != nullptr;
    if (!configured) {
        // A write to a connection the peer has reset must fail, not raise
        // SIGPIPE in the host's process.
        soap->socket_flags = platform::kSendNoSignal;
        soap->prolog = kXmlDeclaration;
        soap->x_frame_options = nullptr;
        soap->cors_allow = nullptr;
        // Never fall back to the process's standard input and output.
        soap->recvfd = -1;
        soap->sendfd = -1;
        // Every message is read and written with the contract's table.
        if (soap_set_namespaces(soap, namespaces) != SOAP_OK) return soap->error = SOAP_EOM;
        if (InstallConnectionState(soap) != SOAP_OK) return soap->error = SOAP_EOM;
        soap->fparse = ParseRequestHead;
        soap->fparsehdr = ParseRequestHeaderLine;
        soap->frecv = ReceiveRequestBytes;
        soap->recv_maxlength = kMaxRequestBytes;
        soap->fresponse = WriteResponseHeader;
        soap->fseterror = SetFaultTexts;
    }
    ConnectionStateOf(soap)->drain = drain;
    return SOAP_OK;
}

void SetIdleRequestLimit(struct soap* soap, std::chrono::milliseconds limit) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state != nullptr) state->idleLimit = limit;
}

}  // namespace service
}  // namespace vornix
