// Fuzz target: the reply a server sends to one of the library's client
// calls (the one Stop makes among them).  The call writes its request into
// memory and reads the input as the reply: HTTP status line and headers,
// envelope, response element or Fault.
#include <cstddef>
#include <cstdint>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto operation = static_cast<Operation>(size % static_cast<std::size_t>(Operation::kCount));
    // Bare replies are read either way; the HTTP form is the common one.
    const char* endpoint = (size / 4) % 4 == 3 ? "127.0.0.1:8085" : "http://127.0.0.1:8085/";
    vornix_fuzz::MemoryConnection connection(data, size, vornix_fuzz::ReadSizeFor(size / 16));
    vornix_fuzz::Context soap(soap_new());
    if (!soap) std::abort();
    vornix_fuzz::MemoryConnection::InstallHooks(soap.get());
    connection.AttachClient(soap.get());
    vornix::service::ConfigureClientContext(soap.get());
    Call(soap.get(), operation, endpoint);
    return 0;
}
