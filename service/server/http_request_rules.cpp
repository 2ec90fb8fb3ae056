#include "service/server/http_request_rules.h"

#include <cstring>

#include "service/engine/engine_defaults.h"
#include "service/server/connection_state.h"
#include "service/server/request_framing.h"
#include "service/text/letter_case.h"

namespace vornix {
namespace service {

namespace {

// The HTTP status the engine's parser gives a request line whose method it
// does not know.
constexpr int kMethodNotAllowed = 405;

// The statuses whose fault the engine itself calls "HTTP Error".
constexpr int kLowestHttpErrorStatus = 200;
constexpr int kHighestHttpErrorStatus = 599;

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

// Whether the parser read a status line ("HTTP/1.1 200 OK"): it keeps the
// status number, where a request line gets a method status (SOAP_POST and
// up) or none.
bool IsStatusLine(int status) {
    return status > 0 && status < SOAP_POST;
}

// The engine names the fault of a reply's status "HTTP Error" for 200 to
// 599 only (it reads the reply's body first); the other numbers get the same
// text here.
int RefuseStatusLine(struct soap* soap) {
    const int status = soap->status;
    if (status < kLowestHttpErrorStatus || status > kHighestHttpErrorStatus) {
        return soap_set_receiver_error(soap, "HTTP Error", nullptr, status);
    }
    return soap->error = status;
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
    // The input ended inside the request line, which the engine then leaves
    // unterminated: nothing of it is looked at, the request fails as an end
    // of input.
    if (result == SOAP_EOF) return result;
    // A status line in place of a request line (an HTTP reply sent to the
    // server): the engine lets 2xx, 400 and 500 through as if they were
    // requests and would wait for a body; every status is refused at once.
    if (IsStatusLine(soap->status) && (result == SOAP_OK || result == soap->status)) {
        return RefuseStatusLine(soap);
    }

    // Unknown method with an "HTTP/" part: the parser refused it before
    // naming a status.  Serve it like the rest.
    if (result == kMethodNotAllowed && soap->status == 0) result = soap->error = SOAP_OK;
    if (IsOtherMethod(soap->status)) soap->status = SOAP_POST;
    if (soap->status != SOAP_GET) soap->body = 1;
    if ((soap->imode & SOAP_IO) == SOAP_IO_CHUNK) state->input.WatchChunkedBody(soap);
    bool closeAfterReply = false;
    if (result == SOAP_OK && FrameRequestBody(soap, &closeAfterReply) != SOAP_OK)
        return soap->error;

    if (state->sawConnectionClose || keepAliveBefore == 0 || closeAfterReply) {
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
    if (EqualsIgnoringCase(key, "Content-Length")) NoteContentLength(soap, value);
    return EngineParsers().parseHeaderLine(soap, key, value);
}

}  // namespace service
}  // namespace vornix
