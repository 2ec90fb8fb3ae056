// Fuzz target: the server's direct reading of simple tags against the
// engine's own, two ways.  The bytes of one connection (HTTP requests or a
// bare envelope) are served twice, once with the direct reading of the
// frame's start tags and once with the engine reading every start tag: the
// replies, the connection's end and the host callbacks with what they were
// given must be the same.  And the bytes are read as one XML message in two
// contexts, element by element, with and without the direct start and end
// tag readers: the reading state must be the same after every step.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/memory_connection.h"
#include "fuzz/reading_walk.h"
#include "service/engine/engine_context.h"
#include "service/engine/engine_defaults.h"

namespace {

void Differ(const char* what, const std::string& details) {
    std::fprintf(stderr, "direct and engine reading differ (%s)\n%s\n", what, details.c_str());
    std::abort();
}

void CompareServing(const std::uint8_t* data, std::size_t size) {
    const std::size_t readSize = vornix_fuzz::ReadSizeFor(size);
    vornix_fuzz::TakeCallbackLog();
    const std::string direct = vornix_fuzz::ServeConnection(data, size, readSize, true);
    const std::string directCalls = vornix_fuzz::TakeCallbackLog();
    const std::string engine = vornix_fuzz::ServeConnection(data, size, readSize, false);
    const std::string engineCalls = vornix_fuzz::TakeCallbackLog();
    if (direct != engine || directCalls != engineCalls) {
        Differ("serving", "--- direct:\n" + direct + "\n" + directCalls + "--- engine:\n" + engine +
                              "\n" + engineCalls);
    }
}

// A context reading the input as a message without HTTP header.
vornix::EngineContextPtr ReadingContext(vornix_fuzz::MemoryConnection* connection) {
    vornix::EngineContextPtr soap(soap_new());
    if (!soap) std::abort();
    vornix_fuzz::MemoryConnection::InstallHooks(soap.get());
    connection->AttachClient(soap.get());
    if (vornix::service::ApplyEngineDefaults(soap.get()) != SOAP_OK) std::abort();
    soap_begin(soap.get());
    soap->encodingStyle = "";
    return soap;
}

void CompareReading(const std::uint8_t* data, std::size_t size) {
    const std::size_t readSize = vornix_fuzz::ReadSizeFor(size);
    vornix_fuzz::MemoryConnection directInput(data, size, readSize);
    vornix_fuzz::MemoryConnection engineInput(data, size, readSize);
    vornix::EngineContextPtr direct = ReadingContext(&directInput);
    vornix::EngineContextPtr engine = ReadingContext(&engineInput);
    const int directBegun = soap_begin_recv(direct.get());
    if (directBegun != soap_begin_recv(engine.get())) Differ("beginning", "");
    if (directBegun != SOAP_OK) return;
    const vornix_fuzz::WalkOutcome outcome = vornix_fuzz::WalkBothWays(direct.get(), engine.get());
    if (!outcome.same) Differ("walk", outcome.difference);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vornix_fuzz::InstallCheckingCallbacks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CompareServing(data, size);
    CompareReading(data, size);
    return 0;
}
