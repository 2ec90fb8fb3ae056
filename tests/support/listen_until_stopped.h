// Ends a server as a host does: Listen on a thread of its own, Stop from
// this one, until Listen has returned.  Tests whose Init bound a listening
// context call it so that the context is released before the library is
// unloaded (the library releases no context at unload).
#ifndef VORNIX_TESTS_SUPPORT_LISTEN_UNTIL_STOPPED_H
#define VORNIX_TESTS_SUPPORT_LISTEN_UNTIL_STOPPED_H

#include <chrono>
#include <cstdint>

#include "tests/support/loaded_library.h"

namespace vornix_test {

// Runs Listen and calls Stop again every few milliseconds (a Stop that
// comes before Listen's loop is cleared by its entry) until Listen returns
// or limit passes.  Returns Listen's result, or -1 when it did not return
// in time (the thread is then left to end with the process).
std::int32_t ListenUntilStopped(LoadedLibrary& library,
                                std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_LISTEN_UNTIL_STOPPED_H
