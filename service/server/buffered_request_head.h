// Reading a request's HTTP head straight from the engine's input buffer.
// The engine's parser takes a head a character at a time through its line
// reader; a head that has arrived whole (the usual case: a client sends its
// head and envelope together) is read here in place, with the same result:
// the request line in msgbuf, each header line split, trimmed and handed to
// the context's fparsehdr as the engine does, the input consumed up to the
// same byte, the same fields set and the same status returned.  Whatever
// the engine's line reader would treat in its own way goes to the engine's
// parser, with the input untouched: a head not wholly in the buffer, a
// folded line, a line end other than CRLF or LF, a line the reader would
// cut or refuse as too long, a request line other than "POST " and a path.
// Called on the thread serving the connection.
#ifndef VORNIX_SERVICE_SERVER_BUFFERED_REQUEST_HEAD_H
#define VORNIX_SERVICE_SERVER_BUFFERED_REQUEST_HEAD_H

#include "service/runtime.h"

namespace vornix {
namespace service {

// Reads the head of the request whose first character the engine holds
// back (soap->ahead, as it does when it calls fparse).  Returns true with
// *result the engine parser's status when it read the head; false, having
// changed nothing, when the engine's parser must read it.
bool ReadBufferedRequestHead(struct soap* soap, int* result);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_BUFFERED_REQUEST_HEAD_H
