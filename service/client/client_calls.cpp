// The calling side of the contract.  Each call writes its request twice,
// once only to count its length and once to send it, then reads the reply
// or the fault.  The four calls share one template; they differ only in
// their records and element names.
#include "service/client/client_calls.h"

#include <cstring>

#include "service/client/client_tls.h"
#include "service/contract/operations.h"
#include "service/engine/engine_defaults.h"
#include "service/engine/message_frame.h"
#include "service/encoding/serializers.h"
#include "service/text/letter_case.h"

namespace vornix {
namespace service {
namespace {

// Plain HTTP to the loopback host name of this machine, port 8085, root path.
constexpr const char* kDefaultEndpoint = "http://localhost:8085";

// The name the client gives itself in its "User-Agent" header line.
constexpr const char* kUserAgent = "gSOAP/2.7";

// Fault texts for replies that carry no usable envelope.
constexpr const char* kHttpErrorFaultCode = "SOAP-ENV:Server";
constexpr const char* kHttpErrorFaultString = "HTTP error";

// Lowest and highest HTTP status numbers that the engine can hand back as a
// call's status after reading the reply header.
constexpr int kLowestHttpStatus = 100;
constexpr int kHighestHttpStatus = 599;

// Level of an element that stands directly inside the Body.
constexpr unsigned kBodyChildLevel = 2;

// Sends text as one header piece, dropping line feeds so that no value can
// start a header line of its own.
int SendHeaderText(struct soap* soap, const char* text) {
    for (;;) {
        const char* lineFeed = std::strchr(text, '\n');
        const std::size_t length =
            lineFeed ? static_cast<std::size_t>(lineFeed - text) : std::strlen(text);
        if (soap_send_raw(soap, text, length) != SOAP_OK) return soap->error;
        if (lineFeed == nullptr) return SOAP_OK;
        text = lineFeed + 1;
    }
}

// The client's header line writer: "key: value\r\n", the bare key when there
// is no value, the empty line when there is neither.  Replaces the engine's
// "User-Agent" value with the client's own name.  Runs on the thread that
// makes the call.
int PostClientHeaderLine(struct soap* soap, const char* key, const char* value) {
    if (key != nullptr) {
        if (value != nullptr && EqualsIgnoringCase(key, "User-Agent")) value = kUserAgent;
        if (SendHeaderText(soap, key) != SOAP_OK) return soap->error;
        if (value != nullptr &&
            (soap_send_raw(soap, ": ", 2) != SOAP_OK || SendHeaderText(soap, value) != SOAP_OK))
            return soap->error;
    }
    return soap_send_raw(soap, "\r\n", 2);
}

// Records the reply's HTTP status line as the fault detail of a call that
// ended with an HTTP status, under the client's fault code and text.
void SetHttpErrorFault(struct soap* soap) {
    const int status = soap->error;
    *soap_faultcode(soap) = kHttpErrorFaultCode;
    *soap_faultstring(soap) = kHttpErrorFaultString;
    const char** detail = soap_faultdetail(soap);
    if (detail != nullptr) *detail = soap_strdup(soap, soap->msgbuf);
    soap->error = status;
}

// Records a tag mismatch for a Body element that is neither the expected
// reply nor a Fault: the code by version and the service's own text, from
// the fault text hook that ConfigureClientContext installs.
void SetTagMismatchFault(struct soap* soap) {
    *soap_faultcode(soap) = nullptr;
    *soap_faultstring(soap) = nullptr;
    soap->error = SOAP_TAG_MISMATCH;
    soap_set_fault(soap);
}

// Reads the reply header and the envelope up to the Body's first element.
int BeginReply(struct soap* soap) {
    if (soap_begin_recv(soap) != SOAP_OK) {
        const bool httpStatus = soap->error >= kLowestHttpStatus &&
                                soap->error <= kHighestHttpStatus && soap->error == soap->status;
        if (httpStatus) SetHttpErrorFault(soap);
        return soap->error;
    }
    if (soap_envelope_begin_in(soap) != SOAP_OK || soap_recv_header(soap) != SOAP_OK ||
        soap_body_begin_in(soap) != SOAP_OK)
        return soap->error;
    return SOAP_OK;
}

// Fault codes and the call status each gives, first match wins.
struct FaultCodeStatus {
    const char* code;
    int status;
};
constexpr FaultCodeStatus kFaultCodeStatuses[] = {
    {"SOAP-ENV:Server", SOAP_SVR_FAULT},
    {"SOAP-ENV:Receiver", SOAP_SVR_FAULT},
    {"SOAP-ENV:Client", SOAP_CLI_FAULT},
    {"SOAP-ENV:Sender", SOAP_CLI_FAULT},
    {"SOAP-ENV:MustUnderstand", SOAP_MUSTUNDERSTAND},
    {"SOAP-ENV:VersionMismatch", SOAP_VERSIONMISMATCH},
};

// Reads the Fault that stands in place of the reply.  The engine maps the
// fault code to the call status by the prefixes the reply itself declared,
// so a reply that names the envelope namespace "env" rather than "SOAP-ENV"
// would come out as SOAP_FAULT whatever its code.  The code as read already
// carries the namespace table's prefix; the status is taken from it.
int ReadFault(struct soap* soap) {
    const int status = soap_recv_fault(soap, 0);
    if (status != SOAP_FAULT) return status;
    const char* code = *soap_faultcode(soap);
    for (const FaultCodeStatus& entry : kFaultCodeStatuses) {
        if (code != nullptr && std::strcmp(code, entry.code) == 0)
            return soap->error = entry.status;
    }
    return status;
}

// Ends a call whose reply element could not be read: a Fault in its place
// is read as the fault, anything else stays a failure.
int EndFailedReply(struct soap* soap) {
    if (soap->error == SOAP_TAG_MISMATCH && soap->level == kBodyChildLevel) {
        if (soap_match_tag(soap, soap->tag, "SOAP-ENV:Fault") == SOAP_OK) return ReadFault(soap);
        SetTagMismatchFault(soap);
    }
    return soap_closesock(soap);
}

// One operation of the contract, as the calling side sees it.
template <typename Request, typename Response>
struct Operation {
    const char* requestTag;
    const char* responseTag;
    void (*markRequest)(struct soap*, const Request*);
    int (*putRequest)(struct soap*, const Request*, const char*, const char*);
    void (*defaultResponse)(struct soap*, Response*);
    Response* (*getResponse)(struct soap*, Response*, const char*, const char*);
};

template <typename Request, typename Response>
int WriteRequest(struct soap* soap, const Operation<Request, Response>& operation,
                 const Request& request) {
    if (soap_envelope_begin_out(soap) != SOAP_OK || soap_putheader(soap) != SOAP_OK ||
        BeginBody(soap) != SOAP_OK ||
        operation.putRequest(soap, &request, operation.requestTag, "") != SOAP_OK ||
        soap_body_end_out(soap) != SOAP_OK || EndEnvelope(soap) != SOAP_OK)
        return soap->error;
    return SOAP_OK;
}

template <typename Request, typename Response>
int Call(struct soap* soap, const char* endpoint, const char* action,
         const Operation<Request, Response>& operation, const Request& request,
         std::int32_t& result) {
    soap->encodingStyle = "";
    if (endpoint == nullptr) endpoint = kDefaultEndpoint;
    soap_begin(soap);
    soap_serializeheader(soap);
    operation.markRequest(soap, &request);
    soap_begin_count(soap);
    if ((soap->mode & SOAP_IO_LENGTH) != 0) (void)WriteRequest(soap, operation, request);
    if (soap_connect(soap, endpoint, action) != SOAP_OK ||
        WriteRequest(soap, operation, request) != SOAP_OK || soap_end_send(soap) != SOAP_OK)
        return soap_closesock(soap);

    result = 0;
    if (BeginReply(soap) != SOAP_OK) return soap_closesock(soap);
    Response response;
    operation.defaultResponse(soap, &response);
    operation.getResponse(soap, &response, operation.responseTag, "");
    if (soap->error != SOAP_OK) return EndFailedReply(soap);
    if (soap_body_end_in(soap) != SOAP_OK || soap_envelope_end_in(soap) != SOAP_OK ||
        soap_getattachments(soap) != SOAP_OK || soap_end_recv(soap) != SOAP_OK)
        return soap_closesock(soap);
    result = response.nReturnCode;
    return soap_closesock(soap);
}

// The calling side of each operation, k<name>, built from its name.
#define VORNIX_CLIENT_OPERATION(name)                                                          \
  const Operation<ns__##name, ns__##name##Response> k##name{"ns:" #name,                       \
                                                            "ns:" #name "Response",            \
                                                            soap_serialize_ns__##name,         \
                                                            soap_put_ns__##name,               \
                                                            soap_default_ns__##name##Response, \
                                                            soap_get_ns__##name##Response};
VORNIX_OPERATIONS(VORNIX_CLIENT_OPERATION)
#undef VORNIX_CLIENT_OPERATION

// Refuses a reply that announces more than kMaxMessageBytes before the engine
// sets the space aside; every other line goes to the engine's parser.
int ParseClientHeaderLine(struct soap* soap, const char* key, const char* value) {
    if (!soap_tag_cmp(key, "Content-Length") &&
        soap_strtoull(value, nullptr, 10) > kMaxMessageBytes) {
        return soap->error = SOAP_LENGTH;
    }
    const auto original = EngineParsers().parseHeaderLine;
    return original != nullptr ? original(soap, key, value) : SOAP_OK;
}

}  // namespace

void ConfigureClientContext(struct soap* soap) {
    (void)ApplyEngineDefaults(soap);
    soap->fposthdr = PostClientHeaderLine;
    soap->fparsehdr = ParseClientHeaderLine;
    soap->recv_maxlength = kMaxMessageBytes;
    soap->fsslauth = UseDefaultClientTls;
}

}  // namespace service
}  // namespace vornix

using vornix::service::Call;

int soap_call_ns__HelloWorld(struct soap* soap, const char* endpoint, const char* action,
                             std::int32_t& result) {
    ns__HelloWorld request;
    soap_default_ns__HelloWorld(soap, &request);
    return Call(soap, endpoint, action, vornix::service::kHelloWorld, request, result);
}

int soap_call_ns__AddMessageKOVA(struct soap* soap, const char* endpoint, const char* action,
                                 sKOVAMessage* pMsg, std::int32_t& result) {
    ns__AddMessageKOVA request;
    soap_default_ns__AddMessageKOVA(soap, &request);
    request.pMsg = pMsg;
    return Call(soap, endpoint, action, vornix::service::kAddMessageKOVA, request, result);
}

int soap_call_ns__RemoveMessageKOVA(struct soap* soap, const char* endpoint, const char* action,
                                    std::uint32_t nMsgId, std::int32_t& result) {
    ns__RemoveMessageKOVA request;
    soap_default_ns__RemoveMessageKOVA(soap, &request);
    request.nMsgId = nMsgId;
    return Call(soap, endpoint, action, vornix::service::kRemoveMessageKOVA, request, result);
}

int soap_call_ns__RemoveAllMessagesKOVA(struct soap* soap, const char* endpoint, const char* action,
                                        std::int32_t& result) {
    ns__RemoveAllMessagesKOVA request;
    soap_default_ns__RemoveAllMessagesKOVA(soap, &request);
    return Call(soap, endpoint, action, vornix::service::kRemoveAllMessagesKOVA, request, result);
}
