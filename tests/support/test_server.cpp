/*
 * Runs a SOAP server inside the test process. The constructor binds a listening context and starts
 * an acceptor thread, which hands each accepted connection, as a copied context, to a worker
 * thread. Workers record soap_serve's result under the mutex, where WaitForFinished and results()
 * read it. Handlers reach the test through one process-wide set of callback slots, which
 * ScopedCallbacks fills and empties.
 */
#include "tests/support/test_server.h"

#include <stdexcept>

#include "service/server/listening_context.h"
#include "tests/support/loaded_library.h"

namespace vornix_test {

namespace {

// Accept wait of the test server, so that it notices the end quickly.
constexpr int kAcceptSliceMicroseconds = 50000;
constexpr int kBacklog = 16;

}  // namespace

TestServer::TestServer(std::optional<std::chrono::milliseconds> idleLimit,
                       std::optional<std::chrono::milliseconds> readLimit) {
    // gSOAP reads a negative timeout as microseconds, so -50000 is a wait of 50 ms.
    listening_ =
        vornix::service::NewListeningContext(-kAcceptSliceMicroseconds, &TestCallbacks(), &drain_);
    if (!listening_) throw std::runtime_error("no listening context");
    if (idleLimit) vornix::service::SetIdleRequestLimit(listening_.get(), *idleLimit);
    if (readLimit) vornix::service::SetRequestReadLimit(listening_.get(), *readLimit);
    // A candidate port can fail to bind, so up to 20 are tried. port_ stays 0 until one succeeds,
    // which both ends the loop and marks failure below.
    for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
        const int candidate = FreePort();
        if (soap_valid_socket(soap_bind(listening_.get(), "127.0.0.1", candidate, kBacklog))) {
            port_ = candidate;
        }
    }
    if (port_ == 0) throw std::runtime_error("bind failed");
    // Started last, because the thread uses the bound context and a throw while a std::thread is
    // joinable would terminate the process.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// The order matters: once the acceptor is joined, workers_ can no longer grow, so the drain
// reaches a fixed set of connections and the loop joins all of them.
TestServer::~TestServer() {
    stopping_ = true;
    acceptor_.join();
    drain_.Raise();
    for (auto& worker : workers_)
        worker.join();
}

void TestServer::AcceptLoop() {
    while (!stopping_) {
        // A timed-out accept also lands here, and the loop then looks at stopping_ again.
        if (!soap_valid_socket(soap_accept(listening_.get()))) continue;
        struct soap* copy = vornix::CopyEngineContext(listening_.get());
        listening_->socket = SOAP_INVALID_SOCKET;  // the copy owns it now
        if (copy == nullptr) continue;
        workers_.emplace_back([this, copy] { Serve(copy); });
    }
}

void TestServer::Serve(struct soap* copy) {
    const int result = soap_serve(copy);
    // Released before the result is recorded, so a test woken by WaitForFinished knows the
    // connection's context is gone.
    vornix::ReleaseEngineContext(copy);
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back(result);
    finished_.notify_all();
}

bool TestServer::WaitForFinished(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // count is a total since the server was made, not since this call; if it is already reached,
    // the wait returns at once.
    return finished_.wait_for(lock, timeout, [&] { return results_.size() >= count; });
}

std::vector<int> TestServer::results() {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
}

vornix::CallbackSlots& TestCallbacks() {
    static vornix::CallbackSlots slots;
    return slots;
}

vornix::EngineContextPtr ContextWithTestCallbacks() {
    vornix::EngineContextPtr soap(soap_new());
    if (soap == nullptr ||
        vornix::service::ConfigureServerContext(soap.get(), &TestCallbacks()) != SOAP_OK) {
        throw std::runtime_error("no context for the handlers");
    }
    return soap;
}

ScopedCallbacks::ScopedCallbacks(HelloWorldCallback helloWorld, AddMessageCallback addMessage,
                                 RemoveMessageCallback removeMessage,
                                 RemoveAllMessagesCallback removeAll) {
    auto& slots = TestCallbacks();
    slots.helloWorld = helloWorld;
    slots.addMessage = addMessage;
    slots.removeMessage = removeMessage;
    slots.removeAllMessages = removeAll;
}

// Sets the slots to null instead of restoring earlier values, so an outer ScopedCallbacks loses
// its callbacks when an inner one goes.
ScopedCallbacks::~ScopedCallbacks() {
    auto& slots = TestCallbacks();
    slots.helloWorld = nullptr;
    slots.addMessage = nullptr;
    slots.removeMessage = nullptr;
    slots.removeAllMessages = nullptr;
}

}  // namespace vornix_test
