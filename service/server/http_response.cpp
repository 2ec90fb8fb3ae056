#include "service/server/http_response.h"

#include <charconv>
#include <cstddef>
#include <cstring>

#include "service/engine/engine_defaults.h"
#include "service/server/connection_state.h"

namespace vornix {
namespace service {

namespace {

const char* StatusLine(struct soap* soap, int status) {
    if (status == SOAP_OK) return "HTTP/1.1 200 OK";
    const char* code = *soap_faultcode(soap);
    // Both tests must hold for a 400: a SOAP 1.1 fault with code SOAP-ENV:Client falls through to
    // 500.
    if (soap->version == 2 && code != nullptr && std::strcmp(code, "SOAP-ENV:Sender") == 0) {
        return "HTTP/1.1 400 Bad Request";
    }
    return "HTTP/1.1 500 Internal Server Error";
}

const char* ContentType(const struct soap* soap) {
    // Framing is tested before the version, so a SOAP 1.2 reply in DIME is labelled
    // application/dime.
    if (soap->mode & SOAP_ENC_DIME) return "application/dime";
    if (soap->version == 2) return "application/soap+xml; charset=utf-8";
    return "text/xml; charset=utf-8";
}

struct HeaderLine {
    const char* key;    // nullptr: the empty line that ends the header
    const char* value;  // nullptr: the key is the whole line
};

// Room for the reply's header lines: status line and four fields of at most
// about 40 characters each.
constexpr std::size_t kHeaderCapacity = 256;

// The header lines as the engine's line writer sends them ("key: value" and
// CRLF per line), in header; returns the text's length, or 0 when it does
// not fit or a line carries a line feed (which the writer drops).
std::size_t JoinHeaderLines(const HeaderLine (&lines)[6], char (&header)[kHeaderCapacity]) {
    std::size_t at = 0;
    auto append = [&](const char* text, std::size_t length) {
        if (length > sizeof header - at) return false;
        std::memcpy(header + at, text, length);
        at += length;
        return true;
    };
    auto appendField = [&](const char* text) {
        const std::size_t length = std::strlen(text);
        return std::memchr(text, '\n', length) == nullptr && append(text, length);
    };
    for (const HeaderLine& line : lines) {
        if (line.key != nullptr &&
            (!appendField(line.key) ||
             (line.value != nullptr && (!append(": ", 2) || !appendField(line.value))))) {
            return 0;
        }
        if (!append("\r\n", 2)) return 0;
    }
    return at;
}

}  // namespace

int WriteResponseHeader(struct soap* soap, int status, ULONG64 count) {
    const ConnectionState* state = ConnectionStateOf(soap);
    if (state != nullptr && state->input.draining()) soap->keep_alive = 0;

    char length[24];
    *std::to_chars(length, length + sizeof length - 1, static_cast<unsigned long long>(count)).ptr =
        '\0';
    const HeaderLine lines[] = {{StatusLine(soap, status), nullptr},
                                {"Server", "gSOAP/2.7"},
                                {"Content-Type", ContentType(soap)},
                                {"Content-Length", length},
                                {"Connection", soap->keep_alive ? "keep-alive" : "close"},
                                {nullptr, nullptr}};
    // With the engine's own line writer and nothing that sees the output in
    // pieces, the lines go out as the one text the writer would make of
    // them.
    if (soap->fposthdr == EngineHeaderLineWriter() && soap->fpreparesend == nullptr &&
        soap->ffiltersend == nullptr) {
        char header[kHeaderCapacity];
        const std::size_t size = JoinHeaderLines(lines, header);
        if (size > 0) return soap_send_raw(soap, header, size);
    }
    for (const HeaderLine& line : lines) {
        const int error = soap->fposthdr(soap, line.key, line.value);
        if (error != SOAP_OK) return error;
    }
    return SOAP_OK;
}

}  // namespace service
}  // namespace vornix
