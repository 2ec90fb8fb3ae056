// What the fuzz targets share: the host callbacks the handlers call, and one
// connection served or called from memory through the library's real code.
//
// Everything here is for the single fuzzing thread: not thread safe.
#ifndef VORNIX_FUZZ_FUZZ_SUPPORT_H
#define VORNIX_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "service/engine/engine_context.h"

namespace vornix_fuzz {

// An engine context released completely, in the library's one order.
using Context = vornix::EngineContextPtr;

// Stores callbacks in the library's slots that read every field of what
// they are given (so that a bad string shows under the sanitizers) and
// answer with a value derived from it.
void InstallCheckingCallbacks();

// Serves input as the bytes of one accepted connection, the way a worker
// does: a copy of the configured listening context, soap_serve, release.
// Returns what the server wrote, after checking its framing.
std::string ServeConnection(const std::uint8_t* input, std::size_t size);
// The same, each receive taking at most readSize bytes of the input.  With
// readStartTagsDirectly false the engine reads every start tag itself (the
// server's direct reading of the frame's simple start tags is off).
std::string ServeConnection(const std::uint8_t* input, std::size_t size, std::size_t readSize,
                            bool readStartTagsDirectly = true);

// The host callbacks called since the last call of this function, in
// order, each with what it was given (as a digest), then forgotten.
std::string TakeCallbackLog();

}  // namespace vornix_fuzz

#endif  // VORNIX_FUZZ_FUZZ_SUPPORT_H
