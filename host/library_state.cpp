#include "host/library_state.h"

namespace vornix {

LibraryState& State() {
    static LibraryState state;
    return state;
}

}  // namespace vornix
