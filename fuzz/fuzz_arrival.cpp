// Fuzz target: the bytes of one TCP connection served twice by the real
// serve loop, once as if they arrived all at once and once a byte per
// receive.  The server reads what has arrived whole (a request head) from
// its input buffer, and what arrives in pieces through the engine's own
// readers; both must give the same replies, byte for byte.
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
    const std::string whole = vornix_fuzz::ServeConnection(data, size, size);
    const std::string pieces = vornix_fuzz::ServeConnection(data, size, 1);
    if (whole != pieces) {
        std::fprintf(stderr, "served whole:\n%s\nserved a byte at a time:\n%s\n", whole.c_str(),
                     pieces.c_str());
        std::abort();
    }
    return 0;
}
