#include "host/library_state.h"

#include <new>

namespace vornix {

LibraryState& State() {
    // Built on first use and never destroyed: the unload notification runs
    // after a process's exit handlers have destroyed static objects, and it
    // releases the storage the state holds itself (OnProcessDetach).
    alignas(LibraryState) static unsigned char storage[sizeof(LibraryState)];
    static LibraryState* const state = new (storage) LibraryState;
    return *state;
}

}  // namespace vornix
