// How the server reads an HTTP request head.  The engine's own parser does
// the reading; these wrappers bring its decisions in line with the rules the
// service's peers rely on:
//   - "Connection: close" ends the connection after the reply, whatever the
//     HTTP version; "Connection: keep-alive" keeps it, also on HTTP/1.0.
//   - A request line whose HTTP version has a minor digit other than 1 (the
//     third character after the first "HTTP/") is an HTTP/1.0 request and
//     closes after the reply unless it asked for keep-alive.
//   - Every method except GET is served as POST; GET is left to the engine,
//     which refuses it.
//   - "Content-Length" never ends the reading, not even when it is 0: the
//     body is read as XML up to the end of the envelope; what a longer
//     length declares beyond it is the request's own (request_framing.h).
// Both are installed as the context's fparse and fparsehdr hooks and run on
// the thread serving the connection.
#ifndef VORNIX_SERVICE_SERVER_HTTP_REQUEST_RULES_H
#define VORNIX_SERVICE_SERVER_HTTP_REQUEST_RULES_H

#include "service/runtime.h"

namespace vornix {
namespace service {

// fparse: reads the request line and header lines, from the input buffer
// when the whole head is there (buffered_request_head.h), else with the
// engine's own parser (EngineParsers), then applies the method, body and
// keep-alive rules above.
int ParseRequestHead(struct soap* soap);

// fparsehdr: notes the "Connection" and "Content-Length" values; the
// header lines peers commonly send (Connection, Content-Length, SOAPAction,
// a plain SOAP Content-Type with no DIME, MIME or action parameter, and
// names such as User-Agent and Accept that the engine passes over) it
// handles itself, as the engine's parser would; every other line goes to
// the engine's own parser.
int ParseRequestHeaderLine(struct soap* soap, const char* key, const char* value);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_HTTP_REQUEST_RULES_H
