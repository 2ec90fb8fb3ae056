// A test server: a listening context set up the way the library's Init sets
// one up, bound to 127.0.0.1 on a free port, that serves every accepted
// connection with soap_serve on a thread of its own.  The callbacks the
// handlers call are the library's (vornix::State().callbacks); tests set
// them through SetCallbacks.
#ifndef VORNIX_TESTS_SUPPORT_SERVE_FIXTURE_H
#define VORNIX_TESTS_SUPPORT_SERVE_FIXTURE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
    struct soap* listening_ = nullptr;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> workers_;  // touched by the acceptor, then by the destructor
    std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<int> results_;
};

// Sets the four host callbacks (null allowed) for the length of a test and
// empties the slots again when it goes.
class ScopedCallbacks {
public:
    ScopedCallbacks(HelloWorldCallback, AddMessageCallback, RemoveMessageCallback,
                    RemoveAllMessagesCallback);
    ~ScopedCallbacks();
    ScopedCallbacks(const ScopedCallbacks&) = delete;
    ScopedCallbacks& operator=(const ScopedCallbacks&) = delete;
};

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_SERVE_FIXTURE_H
