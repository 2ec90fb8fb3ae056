// Host callbacks that block: a callback holds its connection's worker, and
// nothing else.  Through the loaded library: the connection's peer may leave
// meanwhile, every worker may be held, and Stop may come while they are; in
// each case the held requests are answered (or dropped when their peer is
// gone), the server goes on or ends as asked, and nothing hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_under_test.h"
#include "tests/support/loopback_client.h"
#include "tests/support/test_server.h"
#include "tests/support/wire_messages.h"

namespace vornix_test {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kBound{10000};
constexpr std::int32_t kHelloAnswer = 5;
constexpr std::int32_t kHeldAnswer = 9;

Gate* g_gate = nullptr;
std::atomic<bool> g_holdHello{false};
// Answers kHelloAnswer; waits at the gate first while g_holdHello is set.
std::int32_t Hello() {
    if (g_holdHello.load() && g_gate != nullptr) g_gate->wait(kBound);
    return kHelloAnswer;
}
// Waits at the gate; answers kHeldAnswer when it was opened in time.
std::int32_t HeldRemoveAll() {
    return g_gate != nullptr && g_gate->wait(kBound) ? kHeldAnswer : 0;
}

std::string HeldRequest() {
    return HttpPost(OperationRequest("RemoveAllMessagesKOVA"));
}

bool Answers(const std::string& reply, std::int32_t answer, const char* connection) {
    const HttpResponse response = ParseHttpResponse(reply);
    return response.statusLine == "HTTP/1.1 200 OK" &&
           ReturnCodeOf(reply) == std::to_string(answer) &&
           HeaderValue(response, "Connection") == connection;
}

// What happens while the callbacks are held.
enum class WhileHeld {
    kNothing,          // the gate opens; the held requests are answered
    kPeersLeave,       // the held requests' peers close before the gate opens
    kStopThenRelease,  // Stop, then the gate opens while Stop and Listen are ending
};

struct HeldCase {
    const char* name;
    int maxConnections;
    int held;  // callbacks held at once
    WhileHeld whileHeld;
};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

const HeldCase kHeldCases[] = {
    {"OneHeldOthersServed", 4, 1, WhileHeld::kNothing},
    {"FullTableOfHeldCallbacks", 4, 4, WhileHeld::kNothing},
    {"PeersLeaveWhileTheirCallbacksAreHeld", 4, 4, WhileHeld::kPeersLeave},
    {"CallbacksReturnWhileStopRuns", 4, 2, WhileHeld::kStopThenRelease},
    {"FullTableReleasedWhileListenStops", 4, 4, WhileHeld::kStopThenRelease},
};

class BlockedCallbacks : public ::testing::TestWithParam<HeldCase> {
protected:
    void SetUp() override { g_gate = &gate_; }
    void TearDown() override {
        gate_.open();
        g_holdHello = false;
        listen_.reset();
        g_gate = nullptr;
    }
    Gate gate_;
    std::unique_ptr<HostUnderTest> host_;
    std::unique_ptr<ListenThread> listen_;
};

TEST_P(BlockedCallbacks, HoldOnlyTheirOwnConnections) {
    const HeldCase& c = GetParam();
    // A long accept timeout: only connections end an accept, so Stop's
    // wake-up call always reaches the loop.
    host_ = std::make_unique<HostUnderTest>(c.maxConnections, 30);
    ASSERT_EQ(host_->Init(Hello, nullptr, nullptr, HeldRemoveAll), VORNIX_OK);
    listen_ = std::make_unique<ListenThread>(host_->library);

    std::vector<std::unique_ptr<LoopbackConnection>> held;
    for (int i = 0; i < c.held; ++i) {
        held.push_back(std::make_unique<LoopbackConnection>(host_->port));
        ASSERT_TRUE(held.back()->send(HeldRequest()));
    }
    ASSERT_TRUE(WaitUntil([&] { return gate_.arrived() == c.held; }, kBound));

    if (c.held < c.maxConnections) {
        // Free workers serve others meanwhile.
        EXPECT_TRUE(Answers(host_->call("HelloWorld"), kHelloAnswer, "close"));
    } else {
        // Every worker is held: a further connection is closed unanswered.
        LoopbackConnection refused(host_->port);
        ASSERT_TRUE(refused.connected());
        EXPECT_EQ(refused.readUntilClose(kBound), "");
    }

    switch (c.whileHeld) {
        case WhileHeld::kNothing:
            gate_.open();
            for (auto& peer : held)
                EXPECT_TRUE(Answers(peer->readHttpResponse(kBound), kHeldAnswer, "keep-alive"));
            held.clear();
            // Their workers end with their connections: a new client is served.
            ASSERT_TRUE(WaitUntil(
                [&] { return Answers(host_->call("HelloWorld"), kHelloAnswer, "close"); }, kBound));
            break;
        case WhileHeld::kPeersLeave:
            for (auto& peer : held)
                peer->reset();
            gate_.open();
            // Their answers go nowhere; the workers end and serve others.
            ASSERT_TRUE(WaitUntil(
                [&] { return Answers(host_->call("HelloWorld"), kHelloAnswer, "close"); }, kBound));
            break;
        case WhileHeld::kStopThenRelease: {
            // Stop on a thread of its own.  With a free worker its wake-up
            // call is served, and its own callback is held too, so Stop is
            // still waiting for that answer when the gate opens; with every
            // worker held the call is refused.  Either way Listen waits for
            // the held workers.
            g_holdHello = true;
            std::thread stop([this] { host_->library.Stop(); });
            const int wakeUpHeld = c.held < c.maxConnections ? 1 : 0;
            ASSERT_TRUE(WaitUntil([&] { return gate_.arrived() == c.held + wakeUpHeld; }, kBound));
            EXPECT_FALSE(listen_->returnedWithin(milliseconds(300)));
            gate_.open();
            for (auto& peer : held) {
                EXPECT_TRUE(Answers(peer->readHttpResponse(kBound), kHeldAnswer, "close"));
                EXPECT_TRUE(peer->peerClosed(kBound));
            }
            stop.join();
            ASSERT_TRUE(listen_->returnedWithin(kBound));
            EXPECT_EQ(listen_->result(), VORNIX_OK);
            return;
        }
    }
    ASSERT_TRUE(listen_->waitingForConnectionWithin(kBound));
    host_->library.Stop();
    ASSERT_TRUE(listen_->returnedWithin(kBound));
    EXPECT_EQ(listen_->result(), VORNIX_OK);
}

INSTANTIATE_TEST_SUITE_P(Held, BlockedCallbacks, ::testing::ValuesIn(kHeldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A callback that blocks longer than the idle limit still gets its answer:
// the idle limit bounds only the wait for a request, never its handling.
// (The loaded library's idle limit is a minute; the in-process server is the
// same serve loop with a short one.)
TEST(BlockedCallback, PastTheIdleLimitIsStillAnswered) {
    const milliseconds idleLimit(1000);
    TestServer server(idleLimit);
    Gate gate;
    g_gate = &gate;
    ScopedCallbacks callbacks(Hello, nullptr, nullptr, HeldRemoveAll);
    LoopbackConnection peer(server.port());
    ASSERT_TRUE(peer.send(HeldRequest()));
    ASSERT_TRUE(WaitUntil([&] { return gate.arrived() == 1; }, kBound));
    std::this_thread::sleep_for(idleLimit * 5 / 2);
    gate.open();
    EXPECT_TRUE(Answers(peer.readHttpResponse(kBound), kHeldAnswer, "keep-alive"));
    // The connection is still kept: the idle limit starts again now.
    ASSERT_TRUE(peer.send(HttpPost(OperationRequest("HelloWorld"))));
    EXPECT_TRUE(Answers(peer.readHttpResponse(kBound), kHelloAnswer, "keep-alive"));
    g_gate = nullptr;
}

}  // namespace
}  // namespace vornix_test
