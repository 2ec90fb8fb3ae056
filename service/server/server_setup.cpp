#include "service/server/connection_state.h"
#include "service/engine/engine_defaults.h"
#include "service/server/http_request_rules.h"
#include "service/server/http_response.h"
#include "service/server/reply_output.h"
#include "service/server/request_framing.h"
#include "service/server/server.h"

namespace vornix {
namespace service {

namespace {

// frecv: every byte the engine reads comes through the connection's input.
size_t ReceiveRequestBytes(struct soap* soap, char* buffer, size_t length) {
    return ConnectionStateOf(soap)->input.Receive(soap, buffer, length);
}

}  // namespace

int ConfigureServerContext(struct soap* soap, const CallbackSlots* callbacks,
                           ConnectionDrain* drain) {
    const bool configured = ConnectionStateOf(soap) != nullptr;
    if (!configured) {
        // The request rules hand the head and each header line on to the
        // engine's own parsers.
        if (EngineParsers().parseHead == nullptr) return soap->error = SOAP_EOM;
        if (ApplyEngineDefaults(soap) != SOAP_OK) return soap->error;
        soap->x_frame_options = nullptr;
        soap->cors_allow = nullptr;
        if (InstallConnectionState(soap) != SOAP_OK) return soap->error = SOAP_EOM;
        soap->fparse = ParseRequestHead;
        soap->fparsehdr = ParseRequestHeaderLine;
        soap->frecv = ReceiveRequestBytes;
        soap->fpreparefinalrecv = FinishDeclaredBody;
        soap->recv_maxlength = kMaxMessageBytes;
        soap->fresponse = WriteResponseHeader;
        // Contexts that reach their socket through the engine's own calls
        // (not the in-memory harnesses) get bounded sends and a lingering
        // close.
        if (soap->fsend == EngineSocketSend()) {
            soap->fsend = SendReplyBytes;
            soap->fshutdownsocket = EndConnection;
        }
    }
    ConnectionState* state = ConnectionStateOf(soap);
    state->callbacks = callbacks;
    state->input.settings().drain = drain;
    return SOAP_OK;
}

const CallbackSlots* ConnectionCallbacks(struct soap* soap) {
    const ConnectionState* state = soap != nullptr ? ConnectionStateOf(soap) : nullptr;
    return state != nullptr ? state->callbacks : nullptr;
}

void SetIdleRequestLimit(struct soap* soap, std::chrono::milliseconds limit) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state != nullptr) state->input.settings().idleLimit = limit;
}

void SetRequestReadLimit(struct soap* soap, std::chrono::milliseconds limit) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state != nullptr) state->input.settings().readLimit = limit;
}

void SetSendStallLimit(struct soap* soap, std::chrono::milliseconds limit) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state != nullptr) state->sendStallLimit = limit;
}

}  // namespace service
}  // namespace vornix
