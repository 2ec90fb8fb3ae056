// What the library does when it is loaded into a process and unloaded.
#include <exception>
#include <string>
#include <vector>

#include "host/config_file.h"
#include "host/library_state.h"
#include "platform/load_notification.h"
#include "service/engine/tls.h"
#include "trace/trace.h"

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
// Frees the C++ runtime's emergency exception pool (libstdc++).
void __freeres();
}  // namespace __gnu_cxx
#endif

namespace vornix {

void OnProcessAttach() {
    service::StartTlsLibrary();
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
    service::StopTlsLibrary();  // after the state's TLS contexts are gone
#if defined(__GLIBCXX__)
    // The library carries its own copy of the C++ runtime, whose emergency
    // exception pool would otherwise be lost at every unload.  Nothing of
    // the library runs after this point.
    __gnu_cxx::__freeres();
#endif
}

}  // namespace vornix
