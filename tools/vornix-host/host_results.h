// The results that vornix-host hands back to SOAP callers (nReturnCode) and
// the exit status of the process.  The operation results stay below the
// library's own codes 512..519 so that a caller can tell them apart.
#ifndef VORNIX_HOST_HOST_RESULTS_H
#define VORNIX_HOST_HOST_RESULTS_H

#include <cstdint>

namespace vornix_host {

// nReturnCode of the four operations.
enum OperationResult : std::int32_t {
    kResultOk = 0,          // done: alive, stored, removed, cleared
    kResultNotFound = 1,    // remove: no message with that nId
    kResultNoMessage = 2,   // add: called without a message record
    kResultHostFailure = 3  // add: the message could not be stored (memory)
};

// Exit status of vornix-host.  Init's and Listen's failure codes 513..518
// become 13..18 (the code minus 500), so the status names the library's
// reason.
enum ExitStatus : int {
    kExitStopped = 0,        // Listen returned OK (512) after Stop
    kExitUsage = 2,          // wrong command line
    kExitLoadFailed = 3,     // the library or one of its functions not found
    kExitSettingsFailed = 4  // no Vornix.ini and none could be written
};

// Offset between a library status code 513..518 and the exit status.
constexpr int kLibraryStatusExitOffset = 500;

// The exit status for Init's or Listen's status code: 0 for VORNIX_OK,
// the code minus 500 otherwise.  Thread safe.
int ExitStatusForLibraryStatus(std::int32_t status);

// The name of a library status code ("OK", "BIND_IMPOSSIBLE", ...), or
// "unknown status" for any other value.  Thread safe.
const char* LibraryStatusName(std::int32_t status);

}  // namespace vornix_host

#endif  // VORNIX_HOST_HOST_RESULTS_H
