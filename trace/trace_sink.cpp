// Placeholder; replaced by the real sink.
#include "trace/trace.h"

namespace vornix {
void WriteTrace(const char*) {}
}  // namespace vornix
