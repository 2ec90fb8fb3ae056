// Stop while the server is busy, through the loaded library: clients whose
// callbacks are running, clients half-way through sending a request,
// kept-alive clients calling in a loop, and connections that arrive in the
// backlog after the accept loop has ended.  Every reply that arrives is
// whole, the replies still in flight say "Connection: close", Listen
// returns 512, and nothing hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_under_test.h"
#include "tests/support/loopback_client.h"
#include "tests/support/wire_messages.h"

namespace vornix_test {
namespace {

using std::chrono::milliseconds;

constexpr int kHeld = 8;      // callbacks running when Stop comes
constexpr int kArriving = 8;  // requests half sent when Stop comes
constexpr int kBusy = 8;      // kept-alive clients calling in a loop
constexpr int kBacklog = 16;  // connections made after the loop has ended
// Room for all of them at once, and for Stop's own call.
constexpr int kMaxConnections = kHeld + kArriving + kBusy + 8;
constexpr milliseconds kBound{10000};
constexpr std::int32_t kHelloAnswer = 31;
constexpr std::int32_t kHeldAnswer = 32;

Gate* g_gate = nullptr;
std::int32_t Hello() {
    return kHelloAnswer;
}
std::int32_t EchoRemove(std::uint32_t id) {
    return static_cast<std::int32_t>(id + 1);
}
std::int32_t HeldRemoveAll() {
    return g_gate != nullptr && g_gate->wait(kBound) ? kHeldAnswer : 0;
}

std::string RemoveRequest(std::uint32_t id) {
    return HttpPost(
        OperationRequest("RemoveMessageKOVA", "<nMsgId>" + std::to_string(id) + "</nMsgId>"));
}

// A reply is whole when its header ended and its body has the length the
// header announced; it answers when it is a 200 with the expected result.
bool WholeAnswer(const std::string& reply, std::int32_t answer) {
    const HttpResponse response = ParseHttpResponse(reply);
    const std::string length = HeaderValue(response, "Content-Length");
    return response.statusLine == "HTTP/1.1 200 OK" && !length.empty() &&
           response.body.size() == std::stoul(length) &&
           ReturnCodeOf(reply) == std::to_string(answer);
}

TEST(StopUnderLoad, EveryReplyIsWholeAndInFlightOnesClose) {
    Gate gate;
    g_gate = &gate;
    // A long accept timeout: the loop ends because of Stop's call alone.
    HostUnderTest host(kMaxConnections, 30);
    ASSERT_EQ(host.Init(Hello, nullptr, EchoRemove, HeldRemoveAll), VORNIX_OK);
    auto listen = std::make_unique<ListenThread>(host.library);

    std::vector<std::unique_ptr<LoopbackConnection>> held;
    for (int i = 0; i < kHeld; ++i) {
        held.push_back(std::make_unique<LoopbackConnection>(host.port));
        ASSERT_TRUE(held.back()->send(HttpPost(OperationRequest("RemoveAllMessagesKOVA"))));
    }
    ASSERT_TRUE(WaitUntil([&] { return gate.arrived() == kHeld; }, kBound));

    std::vector<std::unique_ptr<LoopbackConnection>> arriving;
    for (int i = 0; i < kArriving; ++i) {
        arriving.push_back(std::make_unique<LoopbackConnection>(host.port));
        const std::string request = RemoveRequest(static_cast<std::uint32_t>(i));
        ASSERT_TRUE(arriving.back()->send(request.substr(0, request.size() / 2)));
    }

    // Kept-alive clients call until the server ends their connection.
    std::mutex mutex;
    std::vector<std::string> broken;
    std::atomic<int> answered{0};
    std::vector<std::thread> busy;
    for (int i = 0; i < kBusy; ++i) {
        busy.emplace_back([&] {
            LoopbackConnection client(host.port);
            for (;;) {
                if (!client.send(HttpPost(OperationRequest("HelloWorld")))) return;
                const std::string reply = client.readHttpResponse(kBound);
                if (reply.empty()) return;  // closed between requests
                if (!WholeAnswer(reply, kHelloAnswer)) {
                    std::lock_guard<std::mutex> lock(mutex);
                    broken.push_back(reply.substr(0, 300));
                    return;
                }
                ++answered;
                if (HeaderValue(ParseHttpResponse(reply), "Connection") == "close") return;
            }
        });
    }
    ASSERT_TRUE(WaitUntil([&] { return answered.load() >= 10 * kBusy; }, kBound));

    host.library.Stop();  // its call is served; the loop then ends
    EXPECT_FALSE(listen->returnedWithin(milliseconds(0)));

    // Connections that come now wait in the backlog of a loop that no
    // longer accepts, until the listening socket closes.
    std::vector<std::unique_ptr<LoopbackConnection>> backlog;
    for (int i = 0; i < kBacklog; ++i) {
        backlog.push_back(std::make_unique<LoopbackConnection>(host.port));
        if (backlog.back()->connected())
            backlog.back()->send(HttpPost(OperationRequest("HelloWorld")));
    }

    // The rest of the arriving requests: read, answered, closed.
    for (int i = 0; i < kArriving; ++i) {
        const std::string request = RemoveRequest(static_cast<std::uint32_t>(i));
        ASSERT_TRUE(arriving[i]->send(request.substr(request.size() / 2)));
    }
    for (int i = 0; i < kArriving; ++i) {
        const std::string reply = arriving[i]->readUntilClose(kBound);
        EXPECT_TRUE(WholeAnswer(reply, i + 1)) << reply.substr(0, 300);
        EXPECT_EQ(HeaderValue(ParseHttpResponse(reply), "Connection"), "close");
    }

    EXPECT_FALSE(listen->returnedWithin(milliseconds(0))) << "Listen did not wait for its workers";
    gate.open();
    for (auto& peer : held) {
        const std::string reply = peer->readUntilClose(kBound);
        EXPECT_TRUE(WholeAnswer(reply, kHeldAnswer)) << reply.substr(0, 300);
        EXPECT_EQ(HeaderValue(ParseHttpResponse(reply), "Connection"), "close");
    }

    ASSERT_TRUE(listen->returnedWithin(kBound));
    EXPECT_EQ(listen->result(), VORNIX_OK);
    for (std::thread& client : busy)
        client.join();
    EXPECT_TRUE(broken.empty()) << broken.size() << " broken replies, first: " << broken.front();
    // A backlog connection is closed without a reply, or, when the loop took
    // it before it ended, gets a whole one that closes.
    for (auto& peer : backlog) {
        const std::string reply = peer->readUntilClose(kBound);
        if (!reply.empty()) {
            EXPECT_TRUE(WholeAnswer(reply, kHelloAnswer)) << reply.substr(0, 300);
            EXPECT_EQ(HeaderValue(ParseHttpResponse(reply), "Connection"), "close");
        }
    }
    listen.reset();
    g_gate = nullptr;
}

}  // namespace
}  // namespace vornix_test
