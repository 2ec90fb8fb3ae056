// The HTTP header of every reply and fault the server sends, installed as
// the context's fresponse hook:
//
//   HTTP/1.1 200 OK                      status 0
//   HTTP/1.1 400 Bad Request             a SOAP 1.2 fault with code
//                                        "SOAP-ENV:Sender"
//   HTTP/1.1 500 Internal Server Error   every other fault
//   Server: gSOAP/2.7
//   Content-Type: application/soap+xml; charset=utf-8   (SOAP 1.2)
//                 text/xml; charset=utf-8               (otherwise)
//                 application/dime                      (DIME framing)
//   Content-Length: <count>
//   Connection: keep-alive | close
//   <empty line>
//
// The HTTP version is always 1.1, whatever the request named.  While the
// server's drain is raised, the reply closes the connection.  Runs on the
// thread serving the connection.
#ifndef VORNIX_SERVICE_SERVER_HTTP_RESPONSE_H
#define VORNIX_SERVICE_SERVER_HTTP_RESPONSE_H

#include "service/runtime.h"

namespace vornix {
namespace service {

// fresponse: writes the header lines above for status (0 or a fault's
// engine status) and a body of count bytes.
int WriteResponseHeader(struct soap* soap, int status, ULONG64 count);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_HTTP_RESPONSE_H
