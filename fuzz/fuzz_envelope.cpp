// Fuzz target: a bare SOAP envelope on the connection, without any HTTP
// header, so that every mutation goes into the XML, the envelope and the
// contract's serializers.  Inputs that would be read as HTTP are left out.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

namespace {

// The server reads a bare envelope when the first byte after blanks (codes
// up to 32) is "<".
bool IsBareEnvelope(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] > 32) return data[i] == '<';
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vornix_fuzz::InstallCheckingCallbacks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!IsBareEnvelope(data, size)) return -1;
    vornix_fuzz::ServeConnection(data, size);
    return 0;
}
