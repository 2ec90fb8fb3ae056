#include "service/server/http_response.h"

#include <charconv>
#include <cstring>

#include "service/server/connection_state.h"

namespace vornix {
namespace service {

namespace {

const char* StatusLine(struct soap* soap, int status) {
    if (status == SOAP_OK) return "HTTP/1.1 200 OK";
    const char* code = *soap_faultcode(soap);
    if (soap->version == 2 && code != nullptr && std::strcmp(code, "SOAP-ENV:Sender") == 0) {
        return "HTTP/1.1 400 Bad Request";
    }
    return "HTTP/1.1 500 Internal Server Error";
}

const char* ContentType(const struct soap* soap) {
    if (soap->mode & SOAP_ENC_DIME) return "application/dime";
    if (soap->version == 2) return "application/soap+xml; charset=utf-8";
    return "text/xml; charset=utf-8";
}

}  // namespace

int WriteResponseHeader(struct soap* soap, int status, ULONG64 count) {
    const ConnectionState* state = ConnectionStateOf(soap);
    if (state != nullptr && state->input.draining()) soap->keep_alive = 0;

    char length[24];
    *std::to_chars(length, length + sizeof length - 1, static_cast<unsigned long long>(count)).ptr =
        '\0';
    int error;
    if ((error = soap->fposthdr(soap, StatusLine(soap, status), nullptr)) != SOAP_OK ||
        (error = soap->fposthdr(soap, "Server", "gSOAP/2.7")) != SOAP_OK ||
        (error = soap->fposthdr(soap, "Content-Type", ContentType(soap))) != SOAP_OK ||
        (error = soap->fposthdr(soap, "Content-Length", length)) != SOAP_OK ||
        (error = soap->fposthdr(soap, "Connection", soap->keep_alive ? "keep-alive" : "close")) !=
            SOAP_OK) {
        return error;
    }
    return soap->fposthdr(soap, nullptr, nullptr);
}

}  // namespace service
}  // namespace vornix
