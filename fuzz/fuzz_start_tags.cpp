// Fuzz target: the server's direct reading of simple start tags against
// the engine's own.  The bytes of one connection (HTTP requests or a bare
// envelope) are served twice, once with the direct reader and once with
// the engine reading every start tag; the replies, the connection's end and
// the host callbacks with what they were given must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vornix_fuzz::InstallCheckingCallbacks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vornix_fuzz::TakeCallbackLog();
    const std::string direct = vornix_fuzz::ServeConnection(data, size, true);
    const std::string directCalls = vornix_fuzz::TakeCallbackLog();
    const std::string engine = vornix_fuzz::ServeConnection(data, size, false);
    const std::string engineCalls = vornix_fuzz::TakeCallbackLog();
    if (direct != engine || directCalls != engineCalls) {
        std::fprintf(stderr,
                     "direct and engine reading differ\n--- direct:\n%s\n%s--- engine:\n%s\n%s",
                     direct.c_str(), directCalls.c_str(), engine.c_str(), engineCalls.c_str());
        std::abort();
    }
    return 0;
}
