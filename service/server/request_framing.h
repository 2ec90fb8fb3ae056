// Where the body of an HTTP request ends, as its Content-Length declares it.
// The body is read as XML up to the end of the Envelope whatever the length
// says, as peers rely on (a length that is short, missing or zero changes
// nothing); but the bytes a longer declared length covers beyond the
// Envelope belong to this request, never to the next one on the connection:
//   - they are consumed and dropped before the request is answered (within
//     the request's size and read limits);
//   - a head with two Content-Length values that differ is an unrecoverable
//     framing error: a fault, and the connection closes (equal repeated
//     values are one);
//   - Content-Length beside "Transfer-Encoding: chunked": the chunked
//     framing holds, and the connection closes after the reply.
// All run on the thread serving the connection.
#ifndef VORNIX_SERVICE_SERVER_REQUEST_FRAMING_H
#define VORNIX_SERVICE_SERVER_REQUEST_FRAMING_H

#include "service/runtime.h"

namespace vornix {
namespace service {

// Notes one "Content-Length" header line's value (called for each);
// returns the length as the engine reads it.
ULONG64 NoteContentLength(struct soap* soap, const char* value);

// Called when a request's head has been read (not for a status line):
// SOAP_HDR, with its fault string set, when two lengths differ; otherwise
// SOAP_OK, having noted where a declared body begins.  closeAfterReply
// becomes true for a chunked body that also declares a length.
int FrameRequestBody(struct soap* soap, bool* closeAfterReply);

// fpreparefinalrecv, at the end of soap_end_recv: consumes and drops the
// rest of a declared body that the Envelope did not fill.  SOAP_OK, or
// SOAP_EOF when the input ends, passes its size limit or stops arriving in
// time first.
int FinishDeclaredBody(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_REQUEST_FRAMING_H
