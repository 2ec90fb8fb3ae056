// Placeholder; replaced by the accept loop.
#include "host/lifecycle.h"

namespace vornix {
std::int32_t RunListener() noexcept { return VORNIX_NO_ENVIRONMENT; }
}  // namespace vornix
