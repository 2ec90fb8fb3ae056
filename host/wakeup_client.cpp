// Placeholder; replaced by the wake-up client.
#include "host/lifecycle.h"

namespace vornix {
void StopServer() noexcept { State().stopFlag.store(true); }
}  // namespace vornix
