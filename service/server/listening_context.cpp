#include "service/server/listening_context.h"

#include "service/runtime.h"

namespace vornix {
namespace service {

EngineContextPtr NewListeningContext(int acceptTimeout, const CallbackSlots* callbacks,
                                     ConnectionDrain* drain) {
    EngineContextPtr context(soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE));
    if (!context) return context;
    context->accept_timeout = acceptTimeout;
    context->recv_timeout = 0;  // 0: no timeout
    context->send_timeout = 0;
    context->connect_timeout = 0;
    if (ConfigureServerContext(context.get(), callbacks, drain) != SOAP_OK) context.reset();
    return context;
}

}  // namespace service
}  // namespace vornix
