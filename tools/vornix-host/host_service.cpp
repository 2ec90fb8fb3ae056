/*
 * Carries the library's plain C callbacks to the message board and the log. A callback enters
 * through Guarded, which fetches the process-wide service pointer and calls the matching member
 * function; that one works on the board, records the outcome and returns the code for the caller.
 * Until ServeWith has set the pointer, the callbacks answer kResultHostFailure.
 */
#include "host_service.h"

#include <atomic>
#include <new>
#include <utility>

namespace vornix_host {

std::int32_t HostService::helloWorld() {
    log_.record("hello", "", kResultOk, "alive");
    return kResultOk;
}

std::int32_t HostService::addMessage(const sKOVAMessage* message) {
    if (message == nullptr) {
        log_.record("add", "", kResultNoMessage, "no message in the request");
        return kResultNoMessage;
    }
    try {
        StoredMessage copy = CopyMessage(*message);
        // Must be built before the next statement, which moves the strings out of copy.
        const std::string details = DescribeMessage(copy);
        const bool replaced = board_.add(std::move(copy));
        log_.record("add", details, kResultOk, replaced ? "replaced" : "stored");
        return kResultOk;
    } catch (const std::bad_alloc&) {
        // Reads the id from the caller's record, since copy is out of scope here. Building this
        // line allocates as well; if that throws again, Guarded still turns it into
        // kResultHostFailure.
        log_.record("add", "nId=" + std::to_string(message->nId), kResultHostFailure,
                    "out of memory");
        return kResultHostFailure;
    }
}

std::int32_t HostService::removeMessage(std::uint32_t id) {
    const OperationResult result = board_.remove(id);
    log_.record("remove", "nId=" + std::to_string(id), result,
                result == kResultOk ? "removed" : "not found");
    return result;
}

std::int32_t HostService::removeAllMessages() {
    // The board counts and clears under one lock, so the logged number is exact even while other
    // threads add messages.
    const std::size_t removed = board_.removeAll();
    log_.record("remove-all", "", kResultOk, std::to_string(removed) + " removed");
    return kResultOk;
}

namespace {
// The service the C callbacks use; see the header for why it is global.
std::atomic<HostService*> g_service{nullptr};
}  // namespace

void ServeWith(HostService* service) {
    g_service.store(service);
}

namespace {

// Runs one operation of the service; no exception may reach the library.
template <typename Operation>
std::int32_t Guarded(Operation operation) noexcept {
    // Loaded once, so that the null test and the call see the same pointer even if ServeWith
    // changes it in between. This does not keep the service alive.
    HostService* service = g_service.load();
    if (service == nullptr) return kResultHostFailure;
    try {
        return operation(*service);
    } catch (...) {
        // An exception that got past this point would end the process, because the function is
        // noexcept.
        return kResultHostFailure;
    }
}

}  // namespace

extern "C" {

std::int32_t HostHelloWorld(void) {
    return Guarded([](HostService& service) { return service.helloWorld(); });
}

std::int32_t HostAddMessage(sKOVAMessage* message) {
    return Guarded([message](HostService& service) { return service.addMessage(message); });
}

std::int32_t HostRemoveMessage(std::uint32_t messageId) {
    return Guarded([messageId](HostService& service) { return service.removeMessage(messageId); });
}

std::int32_t HostRemoveAllMessages(void) {
    return Guarded([](HostService& service) { return service.removeAllMessages(); });
}

}  // extern "C"

}  // namespace vornix_host
