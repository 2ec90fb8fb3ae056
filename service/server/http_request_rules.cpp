#include "service/server/http_request_rules.h"

#include <cstddef>
#include <cstring>

#include "service/engine/engine_defaults.h"
#include "service/server/buffered_request_head.h"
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

// The header names peers commonly send, each of which the engine's parser
// handles in one way, found after comparing the name with up to twenty
// others (Host is the first it tries) (a twentieth of a request's instructions for a usual head).
// The server does the same at once; any other name, and any other spelling than these in some
// letter case, goes to the engine's parser.
enum class HeaderKind {
    kHost,             // the endpoint: scheme, then the host as given
    kConnection,       // "close" (in the engine's comparison) ends keep-alive
    kContentType,      // kept as it is when plain (IsPlainSoapContentType)
    kContentLength,    // the body's length; 0 means no body
    kSoapAction,       // the action, without a leftover opening quote
    kIgnoredByEngine,  // names the engine's parser does nothing with
    kOther,
};

struct KnownHeader {
    const char* name;  // in lower case
    std::size_t length;
    HeaderKind kind;
};

template <std::size_t N>
constexpr KnownHeader Known(const char (&name)[N], HeaderKind kind) {
    return {name, N - 1, kind};
}

constexpr KnownHeader kKnownHeaders[] = {
    Known("host", HeaderKind::kHost),
    Known("content-type", HeaderKind::kContentType),
    Known("content-length", HeaderKind::kContentLength),
    Known("soapaction", HeaderKind::kSoapAction),
    Known("connection", HeaderKind::kConnection),
    Known("user-agent", HeaderKind::kIgnoredByEngine),
    Known("accept", HeaderKind::kIgnoredByEngine),
#ifndef WITH_ZLIB
    Known("accept-encoding", HeaderKind::kIgnoredByEngine),  // read for compressed replies only
#endif
    Known("accept-language", HeaderKind::kIgnoredByEngine),
    Known("cache-control", HeaderKind::kIgnoredByEngine),
    Known("pragma", HeaderKind::kIgnoredByEngine),
};

// Letter case folded as the engine folds it, ASCII only, whatever the
// process's locale.
char FoldAsciiCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

HeaderKind KindOfHeader(const char* key) {
    const std::size_t length = std::strlen(key);
    if (length == 0) return HeaderKind::kOther;
    const char first = FoldAsciiCase(key[0]);
    for (const KnownHeader& known : kKnownHeaders) {
        if (known.length != length || known.name[0] != first) continue;
        std::size_t i = 1;
        while (i < length && FoldAsciiCase(key[i]) == known.name[i])
            ++i;
        if (i == length) return known.kind;
    }
    return HeaderKind::kOther;
}

// The endpoint a "Host" line gives, as the engine makes it; SOAP_HDR when it
// does not fit.
int NoteHost(struct soap* soap, const char* value) {
#if defined(WITH_OPENSSL) || defined(WITH_GNUTLS)
    const char* scheme = (soap->imode & SOAP_ENC_SSL) ? "https://" : "http://";
#else
    const char* scheme = "http://";
#endif
    soap_strcpy(soap->endpoint, sizeof soap->endpoint, scheme);
    if (soap_strncat(soap->endpoint, sizeof soap->endpoint, value, sizeof soap->endpoint - 9))
        return soap->error = SOAP_HDR;
    return SOAP_OK;
}

}  // namespace

int ParseRequestHead(struct soap* soap) {
    ConnectionState* state = ConnectionStateOf(soap);
    const short keepAliveBefore = soap->keep_alive;
    int result = SOAP_OK;
    if (!ReadBufferedRequestHead(soap, &result)) result = EngineParsers().parseHead(soap);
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
    switch (KindOfHeader(key)) {
        case HeaderKind::kHost:
            return NoteHost(soap, value);
        case HeaderKind::kConnection:
            if (EqualsIgnoringCase(value, "close")) state->sawConnectionClose = true;
            if (EqualsIgnoringCase(value, "keep-alive")) state->sawConnectionKeepAlive = true;
            if (!soap_tag_cmp(value, "close")) soap->keep_alive = 0;
            return SOAP_OK;
        case HeaderKind::kContentType:
            if (!IsPlainSoapContentType(value)) break;
            soap->http_content = soap_strdup(soap, value);
            return SOAP_OK;
        case HeaderKind::kContentLength:
            soap->length = NoteContentLength(soap, value);
            if (soap->length == 0) soap->body = 0;
            return SOAP_OK;
        case HeaderKind::kSoapAction:
            // A value that still starts with a quote lost its closing one
            // (or is the quote alone); the engine drops its last character.
            soap->action = soap_strdup(soap, *value == '"' ? value + 1 : value);
            if (*value == '"' && soap->action != nullptr && *soap->action)
                soap->action[std::strlen(soap->action) - 1] = '\0';
            return SOAP_OK;
        case HeaderKind::kIgnoredByEngine:
            return SOAP_OK;
        case HeaderKind::kOther:
            break;
    }
    return EngineParsers().parseHeaderLine(soap, key, value);
}

}  // namespace service
}  // namespace vornix
