// The library's load and unload notifications.  The platform backend calls
// these exactly once each: OnProcessAttach when the library has been loaded
// into a process (before any export can run), OnProcessDetach when it is
// unloaded.  They are implemented by the host interface (host/).
#ifndef VORNIX_PLATFORM_LOAD_NOTIFICATION_H
#define VORNIX_PLATFORM_LOAD_NOTIFICATION_H

namespace vornix {

void OnProcessAttach();
void OnProcessDetach();

}  // namespace vornix

#endif  // VORNIX_PLATFORM_LOAD_NOTIFICATION_H
