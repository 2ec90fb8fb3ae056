// How the server receives the bytes of its requests, installed as the
// context's frecv hook.  Besides passing the socket's bytes on, it
//   - notes when the input has ended, which the engine does not always
//     report as such;
//   - hands out held-back bytes first: bytes of a following request that
//     the engine buffered before it sent a reply, and bytes beyond the end
//     of a chunked body, which the engine would throw away when it reaches
//     that end;
//   - drops the trailer of a chunked body, which the engine never reads.
#ifndef VORNIX_SERVICE_SERVER_REQUEST_INPUT_H
#define VORNIX_SERVICE_SERVER_REQUEST_INPUT_H

#include <cstddef>

#include "service/runtime.h"

namespace vornix {
namespace service {

// frecv: fills buffer with at most length bytes, held-back ones first, then
// from the saved original; 0 means the input has ended.  Called on the
// thread serving the connection.
size_t ReceiveRequestBytes(struct soap* soap, char* buffer, size_t length);

// Moves what the engine has buffered but not yet read to the front of the
// held-back input, where the next reads find it.  Input and output share
// the engine's buffer, and starting to send empties it: this keeps the
// bytes of a request that arrived with the one being answered.  A context
// without connection state keeps its buffer.  Called on the thread serving
// the connection.
void HoldBackBufferedInput(struct soap* soap);

// Called when a request head announced a chunked body: holds back the body
// bytes the engine has already buffered, so that every byte of the body
// passes the chunk watch.  Called on the thread serving the connection.
void WatchChunkedBody(struct soap* soap);

// Called when the engine has read a request whose body came chunked: reads
// the rest of the body's trailer, whose fields the service does not use, up
// to the empty line that ends it (the engine stops at the last chunk).
// Bytes after it stay held back for the next request.  SOAP_OK at once for
// any other request; SOAP_HDR when the trailer grows beyond kMaxTrailerBytes,
// SOAP_EOF when the input ends or stops arriving in time within it.  Called
// on the thread serving the connection.
int FinishChunkedBody(struct soap* soap);

// Consumes held-back blanks; true when a byte of a request is held back.
// Called on the thread serving the connection.
bool RequestBytesHeldBack(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_REQUEST_INPUT_H
