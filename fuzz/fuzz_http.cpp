// Fuzz target: the bytes of one TCP connection to the server, HTTP header
// lines and SOAP envelopes alike, served by the real serve loop with the
// real dispatch, serializers and handlers.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vornix_fuzz::InstallCheckingCallbacks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vornix_fuzz::ServeConnection(data, size);
    return 0;
}
