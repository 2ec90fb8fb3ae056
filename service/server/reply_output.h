// How the server writes its replies to the socket and how it ends a
// connection, installed as the context's fsend and fshutdownsocket hooks
// when the context talks to its socket through the engine's own calls.
//   - A send never blocks without a bound: it waits for room in the socket's
//     send buffer only while the peer takes bytes, cutting the connection
//     (with a reset) when the peer has taken none for kSendStallLimit, and
//     within kDrainReadGrace when the server stops.
//   - The end of a connection whose peer has sent bytes the server has not
//     read is a lingering close: the sending side ends first, the peer's
//     bytes are read and dropped for at most kLingeringCloseLimit, then the
//     socket closes, so that the replies already written are not lost to a
//     reset.
#ifndef VORNIX_SERVICE_SERVER_REPLY_OUTPUT_H
#define VORNIX_SERVICE_SERVER_REPLY_OUTPUT_H

#include <cstddef>

#include "service/runtime.h"

namespace vornix {
namespace service {

// fsend: sends all length bytes, or fails with SOAP_EOF (errnum says why;
// 0 when the peer stopped taking them or the server stopped).  Called on
// the thread serving the connection.
int SendReplyBytes(struct soap* soap, const char* bytes, std::size_t length);

// fshutdownsocket: the engine ends a connection with a shutdown in both
// directions before it closes the socket; that shutdown becomes the
// lingering close above, or a reset after a cut reply.  Other shutdowns
// pass unchanged.  Returns 0.  Called on the thread serving the connection.
int EndConnection(struct soap* soap, SOAP_SOCKET socket, int how);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_REPLY_OUTPUT_H
