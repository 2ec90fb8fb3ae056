// Stop: sets the stop flag and wakes the accept loop with the service's own
// liveness call.
#include "host/lifecycle.h"
#include "host/wake_up_client.h"
#include "service/limits.h"
#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace vornix {

void StopServer(LibraryState& state) noexcept {
    WriteTrace(trace_text::kStop);
    state.stopFlag.store(true);
    try {
        // The address the server listens on (the loopback address of its
        // family for a wildcard) and the port of the latest Init.
        WakeUpRegistry& wakeUps = state.wakeUps;
        WakeUpClient client(&wakeUps);
        if (client.Configure(WakeUpEndpoint(wakeUps.Target(), state.port.load()),
                             kWakeUpConnectTimeout))
            client.CallHelloWorld();
    } catch (...) {
        // Out of memory for the endpoint text: the flag is set all the same,
        // and the accept loop sees it when its current accept times out.
    }
}

}  // namespace vornix
