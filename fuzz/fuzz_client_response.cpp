// Fuzz target: the reply a server sends to one of the library's client
// calls (the one Stop makes among them).  The call writes its request into
// memory and reads the input as the reply: HTTP status line and headers,
// envelope, response element or Fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "fuzz/memory_connection.h"
#include "service/client/client_calls.h"

namespace {

// The operation and the endpoint form are fixed functions of the input, so
// every input replays the same way.
enum class Operation { kHelloWorld, kAddMessage, kRemoveMessage, kRemoveAll, kCount };

void Call(struct soap* soap, Operation operation, const char* endpoint) {
    std::int32_t result = 0;
    switch (operation) {
        case Operation::kHelloWorld:
            soap_call_ns__HelloWorld(soap, endpoint, nullptr, result);
            break;
        case Operation::kAddMessage: {
            wchar_t text[] = L"fuzz";
            char link[] = "http://127.0.0.1/";
            sKOVAMessage message{7, eHigh, text, link};
            soap_call_ns__AddMessageKOVA(soap, endpoint, "AddMessageKOVA", &message, result);
            break;
        }
        case Operation::kRemoveMessage:
            soap_call_ns__RemoveMessageKOVA(soap, endpoint, nullptr, 7, result);
            break;
        case Operation::kRemoveAll:
            soap_call_ns__RemoveAllMessagesKOVA(soap, endpoint, nullptr, result);
            break;
        case Operation::kCount:
            std::abort();
    }
}

// The largest block the engine set aside in soap's per-call memory.  Each
// block of the engine's allocation chain ends with the link to the next
// block and its own size.
std::size_t LargestEngineBlock(const struct soap* soap) {
    std::size_t largest = 0;
    for (const void* cell = soap->alist; cell != nullptr; cell = *static_cast<void* const*>(cell)) {
        const std::size_t size =
            *reinterpret_cast<const std::size_t*>(static_cast<const char*>(cell) + sizeof(void*));
        if (size > largest) largest = size;
    }
    return largest;
}

// A reply may make the call set aside at most kMaxMessageBytes (and the few
// bytes of a block's end mark).  Checked in the replay as well as under the
// fuzzer, so that an input announcing gigabytes fails every build, not only
// one with the fuzzer's memory limit.
constexpr std::size_t kMostBytesSetAside = vornix::service::kMaxMessageBytes + 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto operation =
        static_cast<Operation>(size % static_cast<std::size_t>(Operation::kCount));
    // Bare replies are read either way; the HTTP form is the common one.
    const char* endpoint = (size / 4) % 4 == 3 ? "127.0.0.1:8085" : "http://127.0.0.1:8085/";
    vornix_fuzz::MemoryConnection connection(data, size, vornix_fuzz::ReadSizeFor(size / 16));
    vornix_fuzz::Context soap(soap_new());
    if (!soap) std::abort();
    vornix_fuzz::MemoryConnection::InstallHooks(soap.get());
    connection.AttachClient(soap.get());
    vornix::service::ConfigureClientContext(soap.get());
    Call(soap.get(), operation, endpoint);
    const std::size_t largest = LargestEngineBlock(soap.get());
    if (largest > kMostBytesSetAside) {
        std::fprintf(stderr, "the reply made the call set aside %zu bytes at once\n", largest);
        std::abort();
    }
    return 0;
}
