#include "service/server/http_request_rules.h"

#include <cctype>
#include <cstring>

#include "service/server/connection_state.h"
#include "service/server/request_input.h"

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

// Header names and the values "close" and "keep-alive" are compared without
// regard to letter case (the engine's own comparison treats '-' as a
// wildcard).
bool EqualsIgnoringCase(const char* text, const char* expected) {
    for (; *text != '\0' && *expected != '\0'; ++text, ++expected) {
        if (std::tolower(static_cast<unsigned char>(*text)) !=
            std::tolower(static_cast<unsigned char>(*expected))) {
            return false;
        }
    }
    return *text == *expected;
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
    int result = state->originalParse(soap);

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
    }
    return state->originalParseHeader(soap, key, value);
}

}  // namespace service
}  // namespace vornix
