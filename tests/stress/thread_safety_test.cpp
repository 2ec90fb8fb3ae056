// Everything the library shares between threads, used from many threads at
// once, so that the thread sanitizer build sees every shared value in use:
// the callback slots (Init replaces them while workers call them), the port
// (Init writes it while another thread reads it), the stop flag (Stop from a
// thread of its own), the trace sink (every thread, into a file) and the
// worker table (Listen's thread, with workers starting and ending).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/loopback_client.h"
#include "tests/support/host_under_test.h"

namespace vornix_test {
namespace {

constexpr int kClients = 16;
constexpr int kRequestsPerClient = 90;  // within one connection's request budget
constexpr int kInitsDuringListen = 200;
constexpr std::int32_t kFirstAnswer = 1000;
constexpr std::int32_t kSecondAnswer = 2000;

std::atomic<int> g_helloCalls{0};
std::int32_t FirstHello() {
    g_helloCalls.fetch_add(1);
    return kFirstAnswer;
}
std::int32_t SecondHello() {
    g_helloCalls.fetch_add(1);
    return kSecondAnswer;
}

TEST(ThreadSafety, ClientsInitsPortReadsTraceAndStopAllAtOnce) {
    HostUnderTest host(100, 1);
    ASSERT_EQ(host.Init(FirstHello, nullptr, nullptr, nullptr), VORNIX_OK);
    ListenThread listen(host.library);

    std::atomic<bool> clientsDone{false};
    std::atomic<int> wrongAnswers{0};
    std::atomic<int> wrongPorts{0};
    std::atomic<int> initsNotRefused{0};

    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            LoopbackConnection connection(host.port);
            for (int i = 0; i < kRequestsPerClient; ++i) {
                if (!connection.connected()) break;
                const std::string response =
                    connection.send(HttpPost(OperationRequest("HelloWorld")))
                        ? connection.readHttpResponse()
                        : std::string();
                const std::string code = ReturnCodeOf(response);
                if (code != std::to_string(kFirstAnswer) && code != std::to_string(kSecondAnswer)) {
                    ++wrongAnswers;
                }
            }
        });
    }
    // While Listen runs, Init only replaces the callbacks and the port (to
    // the same value) and reports that a listening context exists.
    std::thread initializer([&] {
        for (int i = 0; i < kInitsDuringListen; ++i) {
            const std::int32_t status =
                host.library.Init(i % 2 ? FirstHello : SecondHello, nullptr, nullptr, nullptr);
            if (status != VORNIX_ALREADY_INIT) ++initsNotRefused;
        }
    });
    std::thread portReader([&] {
        while (!clientsDone.load()) {
            if (host.library.GetPortNumber() != host.port) ++wrongPorts;
            std::this_thread::yield();
        }
    });

    for (auto& client : clients)
        client.join();
    initializer.join();
    clientsDone = true;
    portReader.join();
    std::thread stopper([&] { host.library.Stop(); });
    stopper.join();
    ASSERT_TRUE(listen.returnedWithin(std::chrono::milliseconds(10000)));

    EXPECT_EQ(listen.result(), VORNIX_OK);
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_EQ(wrongPorts.load(), 0);
    EXPECT_EQ(initsNotRefused.load(), 0);
    // One handler line per call, the wake-up call included, each whole.
    const int calls = g_helloCalls.load();
    EXPECT_EQ(calls, kClients * kRequestsPerClient + 1);
    EXPECT_EQ(CountOf(host.trace(), "Vornix => ns__HelloWorld()\n"),
              static_cast<std::size_t>(calls));
}

}  // namespace
}  // namespace vornix_test
