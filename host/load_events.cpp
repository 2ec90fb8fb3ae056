// What the library does when it is loaded into a process and unloaded.
#include <exception>
#include <string>
#include <vector>

#include "host/config_file.h"
#include "host/library_state.h"
#include "platform/load_notification.h"
#include "trace/trace.h"

namespace vornix {

void OnProcessAttach() {
    LibraryState& state = State();
    try {
        state.iniPath = getFullPathIniFileName(kIniFileName);
    } catch (const std::exception&) {
        state.iniPath.clear();  // no path: every setting takes its default
    }
    ReadDebugConfig(state.iniPath.c_str());
}

void OnProcessDetach() {
    // Only what the state owns goes (its storage and the connection drain's
    // two descriptors); no context is released and no thread awaited.
    State().~LibraryState();
}

}  // namespace vornix
