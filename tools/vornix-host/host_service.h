// What vornix-host does for each of the four operations, and the plain C
// callbacks that it hands to Init.
//
// The library's callbacks carry no user pointer, so the callbacks reach the
// service through one process-wide pointer set by ServeWith; that pointer
// and the service must stay valid until Listen has returned.
#ifndef VORNIX_HOST_HOST_SERVICE_H
#define VORNIX_HOST_HOST_SERVICE_H

#include <cstdint>

#include "message_board.h"
#include "operation_log.h"
#include "vornix.h"

namespace vornix_host {

class HostService {
public:
    explicit HostService(OperationLog& log) : log_(log) {}

    // The four operations.  Thread safe: called on the library's connection
    // threads, several at once.
    std::int32_t helloWorld();
    std::int32_t addMessage(const sKOVAMessage* message);
    std::int32_t removeMessage(std::uint32_t id);
    std::int32_t removeAllMessages();

    const MessageBoard& board() const { return board_; }

private:
    MessageBoard board_;
    OperationLog& log_;
};

// Makes the C callbacks below call service (null: they answer
// kResultHostFailure).  Call before Init; thread safe.
void ServeWith(HostService* service);

// The callbacks for Init.  Thread safe.
extern "C" {
std::int32_t HostHelloWorld(void);
std::int32_t HostAddMessage(sKOVAMessage* message);
std::int32_t HostRemoveMessage(std::uint32_t messageId);
std::int32_t HostRemoveAllMessages(void);
}

}  // namespace vornix_host

#endif  // VORNIX_HOST_HOST_SERVICE_H
