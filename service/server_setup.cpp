// Placeholder; replaced by the real hooks.
#include "service/server.h"

namespace vornix {
namespace service {
int ConfigureServerContext(struct soap*, ConnectionDrain*) { return SOAP_OK; }
void SetIdleRequestLimit(struct soap*, std::chrono::milliseconds) {}
}  // namespace service
}  // namespace vornix
