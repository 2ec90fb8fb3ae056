// Placeholder; replaced by the real hooks.
#include "service/server.h"

namespace vornix {
namespace service {
int ConfigureServerContext(struct soap*) { return SOAP_OK; }
}  // namespace service
}  // namespace vornix
