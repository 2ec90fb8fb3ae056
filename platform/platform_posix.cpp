// Placeholder POSIX backend; replaced by the real one.
#include "platform/load_notification.h"
#include "platform/platform.h"

namespace {
__attribute__((constructor)) void LibraryLoaded() { vornix::OnProcessAttach(); }
__attribute__((destructor)) void LibraryUnloaded() { vornix::OnProcessDetach(); }
}  // namespace
