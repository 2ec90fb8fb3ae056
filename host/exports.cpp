// The four exported functions: plain C entry points with undecorated names.
// No exception crosses this boundary.
#include "host/lifecycle.h"
#include "vornix.h"

extern "C" {

VORNIX_API int32_t Init(HelloWorldCallback helloWorld, AddMessageCallback addMessage,
                        RemoveMessageCallback removeMessage,
                        RemoveAllMessagesCallback removeAllMessages) {
    return vornix::InitServer(helloWorld, addMessage, removeMessage, removeAllMessages);
}

VORNIX_API int32_t Listen(void) { return vornix::RunListener(); }

VORNIX_API void Stop(void) { vornix::StopServer(); }

VORNIX_API int32_t GetPortNumber(void) { return vornix::State().port.load(); }

}  // extern "C"
