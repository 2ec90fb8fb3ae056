#include "service/engine/engine_context.h"

#include "service/runtime.h"

namespace vornix {

void ReleaseEngineContext(struct soap* context) noexcept {
    if (context == nullptr) return;
    soap_destroy(context);  // objects the engine manages
    soap_end(context);      // temporary data of the last message
    soap_done(context);     // finish: closes the socket, resets the hooks
    soap_free(context);     // the context's own memory
}

}  // namespace vornix
