// Load on a served library, bounded in time: many kept-alive clients at
// once, then thousands of short connections.  Every answer must be the
// right one, and afterwards the process must hold no more descriptors,
// threads or heap memory than before.
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/support/loaded_library.h"
#include "tests/support/loopback_client.h"
#include "tests/support/process_resources.h"
#include "tests/support/host_under_test.h"

namespace vornix_test {
namespace {

using std::chrono::milliseconds;

constexpr int kMaxConnections = 100;
constexpr int kAcceptTimeoutSeconds = 1;

constexpr int kKeepAliveClients = 64;
constexpr int kRequestsPerKeepAliveClient = 250;  // two and a half connections' budgets
// ThreadSanitizer makes every thread start several times slower; its build
// looks for races, for which a quarter of the connections is plenty, and
// stays well inside the test's time limit.
#if defined(__SANITIZE_THREAD__)
constexpr int kChurnConnections = 2500;
#else
constexpr int kChurnConnections = 10000;
#endif
constexpr int kChurnThreads = 8;
// One connection in this many is closed without a request.
constexpr int kSilentChurnEvery = 4;
// Heap bytes a finished run may still hold: small against what a leak of a
// few bytes per connection over thousands of connections adds up to.
constexpr std::size_t kHeapTolerance = 128 * 1024;
const milliseconds kStopWithin(10000);

// The callbacks answer with values derived from what they were given, so a
// mixed-up or corrupted request shows as a wrong answer.
constexpr std::uint32_t kAnswerMask = 0x5A5A5A5Au;
constexpr std::int32_t kHelloAnswer = 77;

std::int32_t Hello() {
    return kHelloAnswer;
}

std::wstring TextFor(std::uint32_t id) {
    const std::string narrow = "message " + std::to_string(id);
    return std::wstring(narrow.begin(), narrow.end());
}
std::string LinkFor(std::uint32_t id) {
    return "http://127.0.0.1/" + std::to_string(id);
}
int PriorityFor(std::uint32_t id) {
    return static_cast<int>(id % 5);
}
std::int32_t AnswerFor(std::uint32_t id) {
    return static_cast<std::int32_t>(id ^ kAnswerMask);
}

std::int32_t AddMessage(sKOVAMessage* message) {
    const std::uint32_t id = message->nId;
    const bool intact = message->pwcMsg != nullptr && message->pcLink != nullptr &&
                        TextFor(id) == message->pwcMsg && LinkFor(id) == message->pcLink &&
                        message->ePriority == static_cast<eKOVAPriority>(PriorityFor(id));
    return intact ? AnswerFor(id) : -1;
}

std::int32_t RemoveMessage(std::uint32_t id) {
    return AnswerFor(id);
}
std::int32_t RemoveAll() {
    return kHelloAnswer + 1;
}

std::string RequestFor(std::uint32_t id) {
    if (id % 2 == 0) {
        return HttpPost(
            OperationRequest("RemoveMessageKOVA", "<nMsgId>" + std::to_string(id) + "</nMsgId>"));
    }
    const std::wstring text = TextFor(id);
    return HttpPost(OperationRequest(
        "AddMessageKOVA", "<pMsg xsi:type=\"ns:sKOVAMessage\"><nId>" + std::to_string(id) +
                              "</nId><ePriority>" + std::to_string(PriorityFor(id)) +
                              "</ePriority><pwcMsg>" + std::string(text.begin(), text.end()) +
                              "</pwcMsg><pcLink>" + LinkFor(id) + "</pcLink></pMsg>"));
}

bool Answers(const std::string& response, std::int32_t expected) {
    return response.compare(0, 15, "HTTP/1.1 200 OK") == 0 &&
           ReturnCodeOf(response) == std::to_string(expected);
}

struct Tally {
    std::atomic<int> right{0};
    std::atomic<int> wrong{0};
};

// One client: its requests in a row on kept-alive connections, reconnecting
// whenever the server ends one (after its request budget).
void KeepAliveClient(int port, int client, int requests, Tally& tally) {
    std::unique_ptr<LoopbackConnection> connection;
    for (int i = 0; i < requests; ++i) {
        if (!connection) connection = std::make_unique<LoopbackConnection>(port);
        const std::uint32_t id = static_cast<std::uint32_t>(client) * 1000000u + i;
        const std::string response =
            connection->send(RequestFor(id)) ? connection->readHttpResponse() : std::string();
        (Answers(response, AnswerFor(id)) ? tally.right : tally.wrong)++;
        if (response.find("Connection: close\r\n") != std::string::npos || response.empty()) {
            connection.reset();
        }
    }
}

// Connections of ChurnClient that carry a request.
int ServedOf(int connections) {
    return connections - (connections + kSilentChurnEvery - 1) / kSilentChurnEvery;
}

// Short connections one after another: most carry one request with
// "Connection: close", some close without sending anything.
void ChurnClient(int port, int connections, Tally& tally) {
    for (int i = 0; i < connections; ++i) {
        LoopbackConnection connection(port);
        if (i % kSilentChurnEvery == 0) continue;  // closed unused
        const std::string request =
            HttpPost(OperationRequest("HelloWorld"), "Connection: close\r\n");
        const std::string response =
            connection.send(request) ? connection.readHttpResponse() : std::string();
        (Answers(response, kHelloAnswer) ? tally.right : tally.wrong)++;
    }
}

template <typename Body>
void RunClients(int count, Body body) {
    std::vector<std::thread> clients;
    for (int i = 0; i < count; ++i)
        clients.emplace_back(body, i);
    for (auto& client : clients)
        client.join();
}

class SoakTest : public ::testing::Test {
protected:
    // A first run warms up what stays for the process's life (the
    // allocator's per-thread arenas, the runtime's first-use tables); the
    // baseline is taken between the runs.  Each run listens on a port of
    // its own: the first run's closed connections still hold its port.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartListening());
        // As many threads at once as the heaviest test uses, so that the
        // allocator has made all the per-thread arenas it will make.
        Tally warmUp;
        RunClients(kKeepAliveClients, [&](int client) {
            KeepAliveClient(host_.port, client, kRequestsPerKeepAliveClient, warmUp);
        });
        RunClients(kChurnThreads, [&](int) { ChurnClient(host_.port, 50, warmUp); });
        ASSERT_NO_FATAL_FAILURE(StopListening());
        baseline_ = ProcessResources::Now();
        ASSERT_NO_FATAL_FAILURE(StartListening());
    }

    void StartListening() {
        host_.port = FreePort();
        host_.traced.writeIni(ServerIni(host_.port, kMaxConnections, kAcceptTimeoutSeconds));
        ASSERT_EQ(host_.Init(Hello, AddMessage, RemoveMessage, RemoveAll), VORNIX_OK);
        listen_.emplace(host_.library);
    }

    void StopListening() {
        host_.library.Stop();
        ASSERT_TRUE(listen_->returnedWithin(kStopWithin));
        EXPECT_EQ(listen_->result(), VORNIX_OK);
        listen_.reset();
    }

    void ExpectEverythingGivenBack() {
        ASSERT_NO_FATAL_FAILURE(StopListening());
        const ProcessResources after = SettledResources(baseline_, milliseconds(3000));
        EXPECT_EQ(after.openDescriptors, baseline_.openDescriptors)
            << "before: " << baseline_.describe() << "; after: " << after.describe();
        EXPECT_EQ(after.threads, baseline_.threads)
            << "before: " << baseline_.describe() << "; after: " << after.describe();
        EXPECT_LE(after.heapInUse, baseline_.heapInUse + kHeapTolerance)
            << "before: " << baseline_.describe() << "; after: " << after.describe();
    }

    HostUnderTest host_{kMaxConnections, kAcceptTimeoutSeconds};
    std::optional<ListenThread> listen_;
    ProcessResources baseline_;
};

TEST_F(SoakTest, SixtyFourKeptAliveClientsGetOnlyRightAnswers) {
    Tally tally;
    RunClients(kKeepAliveClients, [&](int client) {
        KeepAliveClient(host_.port, client, kRequestsPerKeepAliveClient, tally);
    });
    EXPECT_EQ(tally.wrong.load(), 0);
    EXPECT_EQ(tally.right.load(), kKeepAliveClients * kRequestsPerKeepAliveClient);
    ExpectEverythingGivenBack();
}

TEST_F(SoakTest, ThousandsOfShortConnectionsLeaveNothingBehind) {
    Tally tally;
    RunClients(kChurnThreads,
               [&](int) { ChurnClient(host_.port, kChurnConnections / kChurnThreads, tally); });
    EXPECT_EQ(tally.wrong.load(), 0);
    EXPECT_EQ(tally.right.load(), kChurnThreads * ServedOf(kChurnConnections / kChurnThreads));
    ExpectEverythingGivenBack();
}

// A host may start and stop its server many times in one process.  Each
// kind of cycle ends with Listen returning 512, and afterwards descriptors,
// threads and heap are back to the baseline.
enum class Cycle {
    kServeThenStop,         // a request, then Stop while Listen waits
    kStopRightAfterListen,  // Stop as Listen starts: repeated until it ends
    kStopInReady,           // Stop before Listen: the next Listen serves it
};

TEST_F(SoakTest, InitListenStopCyclesGiveEverythingBack) {
    constexpr int kCyclesOfEachKind = 10;
    // A served call first: Listen is in its loop, where one Stop is enough.
    EXPECT_TRUE(Answers(host_.call("HelloWorld"), kHelloAnswer));
    ASSERT_NO_FATAL_FAILURE(StopListening());
    for (int round = 0; round < kCyclesOfEachKind; ++round) {
        for (Cycle cycle :
             {Cycle::kServeThenStop, Cycle::kStopRightAfterListen, Cycle::kStopInReady}) {
            SCOPED_TRACE(testing::Message()
                         << "round " << round << ", cycle " << static_cast<int>(cycle));
            host_.port = FreePort();
            host_.traced.writeIni(ServerIni(host_.port, kMaxConnections, kAcceptTimeoutSeconds));
            ASSERT_EQ(host_.Init(Hello, AddMessage, RemoveMessage, RemoveAll), VORNIX_OK);
            if (cycle == Cycle::kStopInReady) host_.library.Stop();
            listen_.emplace(host_.library);
            switch (cycle) {
                case Cycle::kServeThenStop:
                case Cycle::kStopInReady:
                    EXPECT_TRUE(Answers(host_.call("HelloWorld"), kHelloAnswer));
                    EXPECT_FALSE(listen_->returnedWithin(milliseconds(0)));
                    host_.library.Stop();
                    break;
                case Cycle::kStopRightAfterListen:
                    // A Stop that lands before the loop starts is lost (Listen
                    // clears the flag on entry): a host repeats it.
                    for (int stop = 0; stop < 20 && !listen_->returnedWithin(milliseconds(200));
                         ++stop)
                        host_.library.Stop();
                    break;
            }
            ASSERT_TRUE(listen_->returnedWithin(kStopWithin));
            EXPECT_EQ(listen_->result(), VORNIX_OK);
            listen_.reset();
        }
    }
    ASSERT_NO_FATAL_FAILURE(StartListening());
    EXPECT_TRUE(Answers(host_.call("HelloWorld"), kHelloAnswer));
    ExpectEverythingGivenBack();
}

// A host may load and unload the library many times over its life; each
// unload must give back what the load took, including what the library's
// private C++ runtime allocates for itself.
TEST(LoadAndUnload, ThirtyCyclesGiveTheHeapAndDescriptorsBack) {
    constexpr int kCycles = 30;
    { LoadedLibrary warmUp(IniWithPort(FreePort())); }
    const ProcessResources before = ProcessResources::Now();
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        LoadedLibrary library(IniWithPort(FreePort()));
        ASSERT_NE(library.GetPortNumber, nullptr);
    }
    const ProcessResources after = ProcessResources::Now();
    EXPECT_EQ(after.openDescriptors, before.openDescriptors);
    EXPECT_LE(after.heapInUse, before.heapInUse + kHeapTolerance)
        << "before: " << before.describe() << "; after: " << after.describe();
}

}  // namespace
}  // namespace vornix_test
