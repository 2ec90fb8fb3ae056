/*
 * Serves a byte buffer as one connection and records which host callbacks its requests reached.
 * One listening context is configured on first use, and each served connection runs on a fresh
 * copy of it, while a MemoryConnection supplies the input and collects the output. The callback
 * slots and the log are function-local statics shared by all connections, so a caller that
 * compares two runs has to take the log between them.
 */
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "fuzz/http_output_check.h"
#include "fuzz/memory_connection.h"
#include "service/contract/callback_slots.h"
#include "service/server/connection_state.h"
#include "service/server/server.h"

namespace vornix_fuzz {

namespace {

// What the callbacks were called with, in order.
std::string& CallbackLog() {
    static std::string log;
    return log;
}

void Note(const char* callback, std::uint32_t digest) {
    CallbackLog() += callback;
    CallbackLog() += ' ';
    CallbackLog() += std::to_string(digest);
    CallbackLog() += '\n';
}

std::int32_t Hello() {
    Note("hello", 0);
    return 1;
}

std::int32_t AddMessage(sKOVAMessage* message) {
    if (message == nullptr) std::abort();
    // Id 7 with a priority of value 1, a 4-character text and a 17-character link gives (7 ^ 1) +
    // 4 + 17 = 27. A null string adds nothing, and the unsigned sum wraps instead of overflowing.
    std::uint32_t digest = message->nId ^ static_cast<std::uint32_t>(message->ePriority);
    if (message->pwcMsg != nullptr)
        digest += static_cast<std::uint32_t>(std::wcslen(message->pwcMsg));
    if (message->pcLink != nullptr)
        digest += static_cast<std::uint32_t>(std::strlen(message->pcLink));
    Note("add", digest);
    return static_cast<std::int32_t>(digest);
}

std::int32_t RemoveMessage(std::uint32_t id) {
    Note("remove", id);
    return static_cast<std::int32_t>(id);
}

std::int32_t RemoveAll() {
    Note("remove-all", 0);
    return 2;
}

// The callbacks the served requests reach.
vornix::CallbackSlots& Callbacks() {
    static vornix::CallbackSlots slots;
    return slots;
}

// The listening context every connection copy is made of, configured once
// as Init configures it.
struct soap* ListeningContext() {
    static Context listening = [] {
        Context soap(soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE));
        if (!soap) std::abort();
        MemoryConnection::InstallHooks(soap.get());
        if (vornix::service::ConfigureServerContext(soap.get(), &Callbacks()) != SOAP_OK) {
            std::abort();
        }
        return soap;
    }();
    return listening.get();
}

}  // namespace

void InstallCheckingCallbacks() {
    vornix::CallbackSlots& slots = Callbacks();
    slots.helloWorld.store(Hello);
    slots.addMessage.store(AddMessage);
    slots.removeMessage.store(RemoveMessage);
    slots.removeAllMessages.store(RemoveAll);
}

std::string TakeCallbackLog() {
    std::string log;
    // The swap leaves the static log empty, so the next run starts from nothing.
    log.swap(CallbackLog());
    return log;
}

std::string ServeConnection(const std::uint8_t* input, std::size_t size) {
    return ServeConnection(input, size, ReadSizeFor(size));
}

std::string ServeConnection(const std::uint8_t* input, std::size_t size, std::size_t readSize,
                            bool readStartTagsDirectly) {
    // Declared outside the inner block so that it is destroyed after the context copy, whose
    // plugin points at it until the copy is released.
    MemoryConnection connection(input, size, readSize);
    {
        Context copy(soap_copy(ListeningContext()));
        if (!copy) std::abort();
        vornix::service::ConnectionState* state = vornix::service::ConnectionStateOf(copy.get());
        if (state == nullptr) std::abort();
        // Has to be set before soap_serve, which handles the whole connection in one call.
        state->readsStartTagsDirectly = readStartTagsDirectly;
        connection.AttachServer(copy.get());
        soap_serve(copy.get());
    }
    RequireWellFramed(connection.output());
    return connection.output();
}

}  // namespace vornix_fuzz
