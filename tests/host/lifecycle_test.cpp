// Init, Listen and Stop as a host drives them, in each state of the server:
// Idle (no listening context), Ready (bound, no Listen), Running (Listen in
// its loop) and Stopping (loop left, workers awaited).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "host/library_state.h"
#include "host/lifecycle.h"
#include "host/wake_up_client.h"
#include "tests/support/canned_server.h"
#include "tests/support/loaded_library.h"
#include "tests/support/loopback_client.h"
#include "tests/support/host_under_test.h"

namespace {

using std::chrono::milliseconds;
using vornix_test::Gate;
using vornix_test::HostUnderTest;
using vornix_test::ListenThread;
using vornix_test::ReturnCodeOf;
using vornix_test::WaitUntil;

// A generous bound for a Stop that must not hang; Stop waits at most about
// one second for the answer to its wake-up call.
constexpr milliseconds kPromptStop{5000};
// Far longer than any test here: an accept ends only when a connection
// arrives, so a Stop made while Listen waits in its accept is always woken
// by its own call, and the counts of Stop's extra HelloWorld are exact on a
// loaded machine too.
constexpr int kAcceptTimeoutSeconds = 30;
// Stop before any Init finds nothing listening and returns at once.
constexpr milliseconds kStopWithoutServer{1000};

std::atomic<int> g_helloCalls{0};
Gate* g_removeAllGate = nullptr;

std::int32_t CountingHelloWorld() {
    g_helloCalls.fetch_add(1);
    return 1000;
}
std::int32_t OtherHelloWorld() {
    return 2000;
}
std::int32_t GatedRemoveAll() {
    if (g_removeAllGate != nullptr) g_removeAllGate->wait();
    return 7;
}

milliseconds Elapsed(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - since);
}

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { g_helloCalls = 0; }
    void TearDown() override {
        gate_.open();
        g_removeAllGate = nullptr;
    }

    std::int32_t init(HelloWorldCallback hello = CountingHelloWorld) {
        return host_.Init(hello, nullptr, nullptr, GatedRemoveAll);
    }
    // Makes Stop and reports how long it took.
    milliseconds stop() {
        const auto start = std::chrono::steady_clock::now();
        host_.library.Stop();
        return Elapsed(start);
    }

    Gate gate_;  // outlives the server, whose callbacks wait at it
    HostUnderTest host_{100, kAcceptTimeoutSeconds};
};

TEST_F(Lifecycle, StopBeforeAnyInitReturnsAtOnceAndLeavesNoTrace) {
    EXPECT_LT(stop(), kStopWithoutServer);
    EXPECT_EQ(host_.library.GetPortNumber(), 0);
    ASSERT_EQ(init(), VORNIX_OK);
    ListenThread listen(host_.library);
    EXPECT_EQ(ReturnCodeOf(host_.call("HelloWorld")), "1000");
    EXPECT_FALSE(listen.returnedWithin(milliseconds(100)));
}

TEST_F(Lifecycle, StopWhileRunningServesTheWakeUpOnceAndListenReturnsOk) {
    ASSERT_EQ(init(), VORNIX_OK);
    ListenThread listen(host_.library);
    ASSERT_EQ(ReturnCodeOf(host_.call("HelloWorld")), "1000");
    ASSERT_TRUE(listen.waitingForConnectionWithin(kPromptStop));
    EXPECT_LT(stop(), kPromptStop);
    ASSERT_TRUE(listen.returnedWithin(kPromptStop));
    EXPECT_EQ(listen.result(), VORNIX_OK);
    EXPECT_EQ(g_helloCalls.load(), 2);
}

TEST_F(Lifecycle, ListenReturnsOnlyAfterItsWorkersHaveEnded) {
    Gate& gate = gate_;
    g_removeAllGate = &gate;
    ASSERT_EQ(init(), VORNIX_OK);
    ListenThread listen(host_.library);
    vornix_test::LoopbackConnection busy(host_.port);
    ASSERT_TRUE(
        busy.send(vornix_test::HttpPost(vornix_test::OperationRequest("RemoveAllMessagesKOVA"))));
    ASSERT_TRUE(WaitUntil([&] { return gate.arrived() == 1; }));

    EXPECT_LT(stop(), kPromptStop);  // Running: the loop is left
    EXPECT_FALSE(listen.returnedWithin(milliseconds(300)));

    // Stopping: Init finds the listening context still there, Stop returns.
    EXPECT_EQ(init(), VORNIX_ALREADY_INIT);
    EXPECT_LT(stop(), kPromptStop);
    EXPECT_FALSE(listen.returnedWithin(milliseconds(0)));

    gate.open();
    EXPECT_EQ(ReturnCodeOf(busy.readHttpResponse()), "7");
    ASSERT_TRUE(listen.returnedWithin(kPromptStop));
    EXPECT_EQ(listen.result(), VORNIX_OK);
}

TEST_F(Lifecycle, StopInReadyIsAnsweredByTheNextListenWhichKeepsRunning) {
    ASSERT_EQ(init(), VORNIX_OK);
    EXPECT_LT(stop(), kPromptStop);
    EXPECT_EQ(g_helloCalls.load(), 0);

    ListenThread listen(host_.library);
    ASSERT_TRUE(WaitUntil([] { return g_helloCalls.load() == 1; }));
    EXPECT_EQ(ReturnCodeOf(host_.call("HelloWorld")), "1000");
    EXPECT_FALSE(listen.returnedWithin(milliseconds(0)));

    ASSERT_TRUE(listen.waitingForConnectionWithin(kPromptStop));
    EXPECT_LT(stop(), kPromptStop);
    ASSERT_TRUE(listen.returnedWithin(kPromptStop));
    EXPECT_EQ(listen.result(), VORNIX_OK);
    EXPECT_EQ(g_helloCalls.load(), 3);
}

TEST_F(Lifecycle, ListenNeedsAnInitEachTime) {
    EXPECT_EQ(host_.library.Listen(), VORNIX_NO_ENVIRONMENT);  // Idle
    ASSERT_EQ(init(), VORNIX_OK);
    EXPECT_EQ(init(), VORNIX_ALREADY_INIT);  // Ready
    {
        ListenThread listen(host_.library);
        ASSERT_EQ(ReturnCodeOf(host_.call("HelloWorld")), "1000");
        host_.library.Stop();
        ASSERT_TRUE(listen.returnedWithin(kPromptStop));
        EXPECT_EQ(listen.result(), VORNIX_OK);
    }
    EXPECT_EQ(host_.library.Listen(), VORNIX_NO_ENVIRONMENT);

    ASSERT_EQ(init(), VORNIX_OK);
    ListenThread listen(host_.library);
    EXPECT_EQ(ReturnCodeOf(host_.call("HelloWorld")), "1000");
    host_.library.Stop();
    ASSERT_TRUE(listen.returnedWithin(kPromptStop));
    EXPECT_EQ(listen.result(), VORNIX_OK);
}

TEST_F(Lifecycle, InitWhileRunningReplacesTheCallbacksOfLaterRequests) {
    ASSERT_EQ(init(CountingHelloWorld), VORNIX_OK);
    ListenThread listen(host_.library);
    EXPECT_EQ(ReturnCodeOf(host_.call("HelloWorld")), "1000");
    EXPECT_EQ(init(OtherHelloWorld), VORNIX_ALREADY_INIT);
    EXPECT_EQ(ReturnCodeOf(host_.call("HelloWorld")), "2000");
    EXPECT_EQ(host_.library.GetPortNumber(), host_.port);
    host_.library.Stop();
    ASSERT_TRUE(listen.returnedWithin(kPromptStop));
    EXPECT_EQ(listen.result(), VORNIX_OK);
}

}  // namespace

namespace {

// The wake-up client and Stop in this process, against canned servers.
// CallHelloWorld reports nothing, whatever happened: what it
// did is seen at the servers it called or did not call.
TEST(WakeUpClient, RefusesAnEndpointWithoutColonAndKeepsNothingOfIt) {
    for (const std::string endpoint : {"", "127.0.0.1"}) {
        SCOPED_TRACE(endpoint);
        vornix_test::CannedServer server({vornix_test::HttpReply("HTTP/1.1 200 OK", "")});
        vornix::WakeUpClient client;
        EXPECT_FALSE(client.Configure(endpoint, vornix::kWakeUpConnectTimeout));
        client.CallHelloWorld();
        // The refusal left no context behind, so the next configuration takes
        // (a configured client keeps its first one) and its call arrives.
        ASSERT_TRUE(client.Configure("127.0.0.1:" + std::to_string(server.port()),
                                     vornix::kWakeUpConnectTimeout));
        client.CallHelloWorld();
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(WakeUpClient, KeepsItsFirstConfiguration) {
    vornix_test::CannedServer first({vornix_test::HttpReply("HTTP/1.1 200 OK", "")});
    vornix_test::CannedServer second({vornix_test::HttpReply("HTTP/1.1 200 OK", "")});
    vornix::WakeUpClient client;
    ASSERT_TRUE(client.Configure("127.0.0.1:" + std::to_string(first.port()),
                                 vornix::kWakeUpConnectTimeout));
    EXPECT_TRUE(client.Configure("127.0.0.1:" + std::to_string(second.port()),
                                 vornix::kWakeUpConnectTimeout));
    client.CallHelloWorld();
    EXPECT_EQ(first.requests().size(), 1u);
    EXPECT_EQ(second.requests().size(), 0u) << "the second configuration replaced the first";
}

TEST(WakeUpClient, StopCallsTheStoredPortWithABareLivenessRequest) {
    vornix_test::CannedServer server({vornix_test::HttpReply("HTTP/1.1 200 OK", "")});
    vornix::State().port = server.port();
    vornix::StopServer(vornix::State());
    EXPECT_TRUE(vornix::State().stopFlag.load());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("<?xml", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("<ns:HelloWorld"), std::string::npos) << requests[0];
    vornix::State().stopFlag = false;
}

}  // namespace
