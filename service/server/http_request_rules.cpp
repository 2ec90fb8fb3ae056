#include "service/server/http_request_rules.h"

#include <cstring>

#include "service/engine/engine_defaults.h"
#include "service/server/connection_state.h"
#include "service/server/request_input.h"
#include "service/text/letter_case.h"

namespace vornix {
namespace service {

namespace {

// The HTTP status the engine's parser gives a request line whose method it
// does not know.
constexpr int kMethodNotAllowed = 405;

// True when the request line names an HTTP version whose minor digit is not
// 1, judged by the third character after the first "HTTP/".
bool IsHttp10RequestLine(const char* requestLine) {
    const char* version = std::strstr(requestLine, "HTTP/");
    if (version == nullptr) return false;
    version += 5;
    for (int i = 0; i < 2; ++i) {
        if (version[i] == '\0') return true;  // too short to name minor 1
    }
    return version[2] != '1';
}

// Content-Type values as SOAP clients write them that name no DIME or MIME
// framing and carry no action parameter.  Of such a line the engine's
// parser keeps only the value, after scanning it four times for the
// framings and the parameter (about a twentieth of the instructions of a
// whole request); the server keeps it the same way at once.  Any other
// value goes to the engine's parser.
bool IsPlainSoapContentType(const char* value) {
    static const char* const kPlainValues[] = {"text/xml; charset=utf-8",
                                               "text/xml; charset=UTF-8",
                                               "text/xml;charset=utf-8",
                                               "text/xml;charset=UTF-8",
                                               "text/xml",
                                               "application/soap+xml; charset=utf-8",
                                               "application/soap+xml"};
    for (const char* plain : kPlainValues) {
        if (std::strcmp(value, plain) == 0) return true;
    }
    return false;
}

// Methods the engine would hand to its own handlers instead of serving.
bool IsOtherMethod(int status) {
    return status == SOAP_PUT || status == SOAP_PATCH || status == SOAP_DEL ||
           status == SOAP_HEAD || status == SOAP_OPTIONS;
}

}  // namespace

int ParseRequestHead(struct soap* soap) {
    ConnectionState* state = ConnectionStateOf(soap);
    const short keepAliveBefore = soap->keep_alive;
    int result = EngineParsers().parseHead(soap);

    // Unknown method with an "HTTP/" part: the parser refused it before
    // naming a status.  Serve it like the rest.
    if (result == kMethodNotAllowed && soap->status == 0) result = soap->error = SOAP_OK;
    if (IsOtherMethod(soap->status)) soap->status = SOAP_POST;
    if (soap->status != SOAP_GET) soap->body = 1;
    if ((soap->imode & SOAP_IO) == SOAP_IO_CHUNK) WatchChunkedBody(soap);

    if (state->sawConnectionClose || keepAliveBefore == 0) {
        soap->keep_alive = 0;
    } else if (IsHttp10RequestLine(soap->msgbuf) && !state->sawConnectionKeepAlive) {
        soap->keep_alive = 0;
    } else {
        soap->keep_alive = keepAliveBefore;
    }
    return result;
}

int ParseRequestHeaderLine(struct soap* soap, const char* key, const char* value) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (EqualsIgnoringCase(key, "Connection")) {
        if (EqualsIgnoringCase(value, "close")) state->sawConnectionClose = true;
        if (EqualsIgnoringCase(value, "keep-alive")) state->sawConnectionKeepAlive = true;
    } else if (EqualsIgnoringCase(key, "Content-Type") && IsPlainSoapContentType(value)) {
        soap->http_content = soap_strdup(soap, value);
        return SOAP_OK;
    }
    return EngineParsers().parseHeaderLine(soap, key, value);
}

}  // namespace service
}  // namespace vornix
