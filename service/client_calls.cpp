// Placeholder; replaced by the real calls.
#include "service/client_calls.h"

namespace vornix {
namespace service {
void ConfigureClientContext(struct soap*) {}
}  // namespace service
}  // namespace vornix
