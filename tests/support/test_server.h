// A test server: a listening context made by the library's own factory, as
// Init makes one (service/server/listening_context.h), bound to 127.0.0.1 on
// a free port, that serves every accepted
// connection with soap_serve on a thread of its own.  The callbacks the
// handlers call are the test process's TestCallbacks(); tests set them
// through ScopedCallbacks.
#ifndef VORNIX_TESTS_SUPPORT_TEST_SERVER_H
#define VORNIX_TESTS_SUPPORT_TEST_SERVER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "service/engine/engine_context.h"
#include "service/contract/callback_slots.h"
#include "service/server/server.h"
#include "vornix.h"

namespace vornix_test {

class TestServer {
public:
    // idleLimit and readLimit, when given, replace the server's idle limit
    // and its request read limit.  Throws std::runtime_error when the
    // context cannot be made or bound.
    explicit TestServer(std::optional<std::chrono::milliseconds> idleLimit = std::nullopt,
                        std::optional<std::chrono::milliseconds> readLimit = std::nullopt);
    // Stops accepting, raises the drain and waits for every connection.
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    vornix::service::ConnectionDrain& drain() { return drain_; }

    // Waits until count connections have finished being served; true when
    // they have within the timeout.
    bool WaitForFinished(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // soap_serve's results, in the order the connections finished.
    std::vector<int> results();

private:
    void AcceptLoop();
    void Serve(struct soap* copy);

    vornix::service::ConnectionDrain drain_;
    vornix::EngineContextPtr listening_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> workers_;  // touched by the acceptor, then by the destructor
    std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<int> results_;
};

// The callbacks every TestServer hands to its connections, one set for the
// test process.
vornix::CallbackSlots& TestCallbacks();

// A context configured with TestCallbacks() and never bound, to call the
// operation handlers with directly.  Throws std::runtime_error when it
// cannot be made.
vornix::EngineContextPtr ContextWithTestCallbacks();

// Sets the four host callbacks of TestCallbacks() (null allowed) for the
// length of a test and empties the slots again when it goes.
class ScopedCallbacks {
public:
    ScopedCallbacks(HelloWorldCallback, AddMessageCallback, RemoveMessageCallback,
                    RemoveAllMessagesCallback);
    ~ScopedCallbacks();
    ScopedCallbacks(const ScopedCallbacks&) = delete;
    ScopedCallbacks& operator=(const ScopedCallbacks&) = delete;
};

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_TEST_SERVER_H
