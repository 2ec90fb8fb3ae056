// Sending one message (a reply or a fault) the way every message of the
// server goes out: the Envelope written once into the connection's reply
// buffer, the HTTP header with its Content-Length in front of it, and the
// whole message handed to the socket in one send.
#ifndef VORNIX_SERVICE_SERVER_REPLY_SENDER_H
#define VORNIX_SERVICE_SERVER_REPLY_SENDER_H

#include "service/runtime.h"

namespace vornix {
namespace service {

// What stands in the Body of a message.
class MessageBody {
public:
    virtual ~MessageBody() = default;
    // Registers what the Body will write, for multi-reference detection.
    virtual void Mark(struct soap* soap) const = 0;
    // Writes "SOAP-ENV:Body" with its element; returns an engine status.
    virtual int Write(struct soap* soap) const = 0;
};

// Marks the Header and the body, then sends in one piece the HTTP header
// for status (0 for a reply, the engine status for a fault), the XML
// declaration, the Envelope with the Header when the request had one, the
// Body and the Envelope's end tag (nothing after it).  Bytes of a following
// request that arrived with this one stay buffered for it.  A request that
// came in DIME framing is answered in DIME framing, whose record header
// needs the length first: that message is counted, then written again.
// Returns SOAP_OK or the status of the first step that failed.  Called on
// the thread serving the connection.
int SendMessage(struct soap* soap, int status, const MessageBody& body);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_REPLY_SENDER_H
