// How the server receives the bytes of its requests, installed as the
// context's frecv hook.  Besides passing the socket's bytes on, it
//   - notes when the input has ended, which the engine does not always
//     report as such;
//   - keeps a chunked body apart from the request after it: the engine
//     empties its buffer at the end of a chunked body, so bytes beyond that
//     end are held back here and handed out for the next request.
#ifndef VORNIX_SERVICE_REQUEST_INPUT_H
#define VORNIX_SERVICE_REQUEST_INPUT_H

#include <cstddef>

#include "service/contract.h"

namespace vornix {
namespace service {

// frecv: fills buffer with at most length bytes, held-back ones first, then
// from the saved original; 0 means the input has ended.  Called on the
// thread serving the connection.
size_t ReceiveRequestBytes(struct soap* soap, char* buffer, size_t length);

// Called when a request head announced a chunked body: moves the body bytes
// the engine has already buffered into the held-back input, so that every
// byte of the body passes the chunk watch.  Called on the thread serving the
// connection.
void WatchChunkedBody(struct soap* soap);

// Consumes held-back blanks; true when a byte of a request is held back.
// Called on the thread serving the connection.
bool RequestBytesHeldBack(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_REQUEST_INPUT_H
