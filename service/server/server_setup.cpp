/*
 * Prepares a context for serving and adjusts the limits its connections use. The connection state
 * doubles as the mark of an earlier setup, so a repeated call skips the hooks, and the two setters
 * do nothing until it exists.
 */
#include "service/server/connection_state.h"
#include "service/engine/engine_defaults.h"
#include "service/server/http_request_rules.h"
#include "service/server/http_response.h"
#include "service/server/request_input.h"
#include "service/server/server.h"

namespace vornix {
namespace service {

int ConfigureServerContext(struct soap* soap, ConnectionDrain* drain) {
    const bool configured = ConnectionStateOf(soap) != nullptr;
    if (!configured) {
        if (ApplyEngineDefaults(soap) != SOAP_OK) return soap->error;
        soap->x_frame_options = nullptr;
        soap->cors_allow = nullptr;
        // Comes before the hooks: ReceiveRequestBytes relies on this state, and a failure returns
        // before frecv is replaced.
        if (InstallConnectionState(soap) != SOAP_OK) return soap->error = SOAP_EOM;
        soap->fparse = ParseRequestHead;
        soap->fparsehdr = ParseRequestHeaderLine;
        soap->frecv = ReceiveRequestBytes;
        soap->recv_maxlength = kMaxRequestBytes;
        soap->fresponse = WriteResponseHeader;
    }
    // Runs on both paths; null leaves no drain to watch.
    ConnectionStateOf(soap)->drain = drain;
    return SOAP_OK;
}

void SetIdleRequestLimit(struct soap* soap, std::chrono::milliseconds limit) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state != nullptr) state->idleLimit = limit;
}

void SetRequestReadLimit(struct soap* soap, std::chrono::milliseconds limit) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state != nullptr) state->requestReadLimit = limit;
}

}  // namespace service
}  // namespace vornix
