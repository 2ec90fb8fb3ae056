/*
 * Translates the library's status codes into a process exit status and into names for messages.
 */
#include "host_results.h"

#include "vornix.h"

namespace vornix_host {

int ExitStatusForLibraryStatus(std::int32_t status) {
    // Success is tested first because its code 512 would otherwise come out as 12; a failure such
    // as 513 gives 13.
    if (status == VORNIX_OK) return kExitStopped;
    return static_cast<int>(status) - kLibraryStatusExitOffset;
}

// The results are string literals: they stay valid for the whole run and must not be freed.
const char* LibraryStatusName(std::int32_t status) {
    switch (status) {
        case VORNIX_OK:
            return "OK";
        case VORNIX_WRONG_PARAMETER_VALUE:
            return "WRONG_PARAMETER_VALUE";
        case VORNIX_ALREADY_INIT:
            return "ALREADY_INIT";
        case VORNIX_BIND_IMPOSSIBLE:
            return "BIND_IMPOSSIBLE";
        case VORNIX_ALLOC_ERROR:
            return "ALLOC_ERROR";
        case VORNIX_LISTENING_ERROR:
            return "LISTENING_ERROR";
        case VORNIX_NO_ENVIRONMENT:
            return "NO_ENVIRONMENT";
        case VORNIX_NO_CALLBACK:
            return "NO_CALLBACK";
        default:
            return "unknown status";
    }
}

}  // namespace vornix_host
