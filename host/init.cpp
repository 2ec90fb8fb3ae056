// Placeholder; replaced by the real Init.
#include "host/lifecycle.h"

namespace vornix {
std::int32_t InitServer(HelloWorldCallback, AddMessageCallback, RemoveMessageCallback,
                        RemoveAllMessagesCallback) noexcept {
    return VORNIX_WRONG_PARAMETER_VALUE;
}
void OnProcessAttach() {}
void OnProcessDetach() {}
}  // namespace vornix
