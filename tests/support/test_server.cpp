/*
 * Runs a gSOAP server inside the test process. The constructor configures and binds the listening
 * context and then starts AcceptLoop, which copies the context for an accepted connection and
 * starts a worker on it. Serve runs the connection, releases the copy and records the result under
 * mutex_, which wakes WaitForFinished. The handlers' callbacks sit in one static set of slots that
 * ScopedCallbacks fills and empties.
 */
#include "tests/support/test_server.h"

#include <stdexcept>

#include "tests/support/loaded_library.h"

namespace vornix_test {

namespace {

// Accept wait of the test server, so that it notices the end quickly.
constexpr int kAcceptSliceMicroseconds = 50000;
constexpr int kBacklog = 16;

// The order matters: managed objects and temporary data go first, while the context still tracks
// them, then the context itself.
void Release(struct soap* soap) {
    soap_destroy(soap);
    soap_end(soap);
    soap_done(soap);
    soap_free(soap);
}

}  // namespace

TestServer::TestServer(std::optional<std::chrono::milliseconds> idleLimit,
                       std::optional<std::chrono::milliseconds> readLimit) {
    listening_ = soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE);
    if (listening_ == nullptr) throw std::runtime_error("no context");
    listening_->recv_timeout = 0;
    listening_->send_timeout = 0;
    listening_->connect_timeout = 0;
    // gSOAP reads a negative timeout as microseconds, so -50000 is 50 ms.
    listening_->accept_timeout = -kAcceptSliceMicroseconds;
    if (vornix::service::ConfigureServerContext(listening_, &TestCallbacks(), &drain_) != SOAP_OK) {
        // The destructor does not run when the constructor throws, so the context is released by
        // hand.
        Release(listening_);
        throw std::runtime_error("configure failed");
    }
    if (idleLimit) vornix::service::SetIdleRequestLimit(listening_, *idleLimit);
    if (readLimit) vornix::service::SetRequestReadLimit(listening_, *readLimit);
    // A candidate port may be taken before the bind, so up to 20 are tried; port_ stays 0 until
    // one works.
    for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
        const int candidate = FreePort();
        if (soap_valid_socket(soap_bind(listening_, "127.0.0.1", candidate, kBacklog))) {
            port_ = candidate;
        }
    }
    if (port_ == 0) {
        Release(listening_);
        throw std::runtime_error("bind failed");
    }
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestServer::~TestServer() {
    stopping_ = true;
    // Once the acceptor has ended nothing appends to workers_, so the loop below sees every
    // worker. The drain is raised before the joins so that they need not wait for idle
    // connections.
    acceptor_.join();
    drain_.Raise();
    for (auto& worker : workers_)
        worker.join();
    Release(listening_);
}

void TestServer::AcceptLoop() {
    while (!stopping_) {
        // An accept that timed out also lands here, which leads back to the check of stopping_.
        if (!soap_valid_socket(soap_accept(listening_))) continue;
        struct soap* copy = soap_copy(listening_);
        listening_->socket = SOAP_INVALID_SOCKET;  // the copy owns it now
        if (copy == nullptr) continue;
        workers_.emplace_back([this, copy] { Serve(copy); });
    }
}

void TestServer::Serve(struct soap* copy) {
    const int result = soap_serve(copy);
    // Released before the result is recorded, so a connection counted by WaitForFinished no longer
    // has a context.
    Release(copy);
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back(result);
    finished_.notify_all();
}

bool TestServer::WaitForFinished(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // count is a total since the server started, not since the previous wait.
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

ScopedCallbacks::~ScopedCallbacks() {
    // The slots are emptied, not put back, so an inner object also clears what an outer one had
    // set.
    auto& slots = TestCallbacks();
    slots.helloWorld = nullptr;
    slots.addMessage = nullptr;
    slots.removeMessage = nullptr;
    slots.removeAllMessages = nullptr;
}

}  // namespace vornix_test
