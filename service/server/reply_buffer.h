// One connection's reply, put together in memory before it is sent: the
// Envelope is written once into `envelope`, the HTTP header, whose
// Content-Length is the Envelope's size, into `message`, which then takes
// the Envelope after it and goes out in one send.  Both keep their storage
// across the requests of the connection, so a connection allocates for its
// replies only while they grow; the Envelope's start tag is kept as text
// from one reply to the next (message_frame.h).  Owned by the connection's state; used on
// the thread serving the connection.
#ifndef VORNIX_SERVICE_SERVER_REPLY_BUFFER_H
#define VORNIX_SERVICE_SERVER_REPLY_BUFFER_H

#include <string>

#include "service/engine/message_frame.h"

namespace vornix {
namespace service {

struct ReplyBuffer {
    std::string envelope;
    std::string message;
    EnvelopeStartText envelopeStart;
    // Where the context's output goes while the reply is put together.
    std::string* target = nullptr;
};

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_REPLY_BUFFER_H
