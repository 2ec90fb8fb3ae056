// The four exported functions: plain C entry points with undecorated names.
// No exception crosses this boundary.  Here, and in the load events, the
// library's state table is reached; everything behind is handed the state
// it works on.
#include "host/lifecycle.h"
#include "vornix.h"

extern "C" {

VORNIX_API int32_t Init(HelloWorldCallback helloWorld, AddMessageCallback addMessage,
                        RemoveMessageCallback removeMessage,
                        RemoveAllMessagesCallback removeAllMessages) {
    return vornix::InitServer(vornix::State(), helloWorld, addMessage, removeMessage,
                              removeAllMessages);
}

VORNIX_API int32_t Listen(void) {
    return vornix::RunListener(vornix::State());
}

VORNIX_API void Stop(void) {
    vornix::StopServer(vornix::State());
}

VORNIX_API int32_t GetPortNumber(void) {
    return vornix::State().port.load();
}

}  // extern "C"
