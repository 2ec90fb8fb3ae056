// Many clients at once over kept-alive connections: every request gets its
// own correct answer and every callback runs once per request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "service/client/client_calls.h"
#include "service/engine/engine_context.h"
#include "tests/support/host_under_test.h"

namespace {

constexpr int kClients = 64;
constexpr int kRequestsPerClient = 200;
constexpr int kMaxConnections = 100;
constexpr std::int32_t kHelloResult = 4242;

std::atomic<int> g_helloCalls{0};
std::atomic<int> g_removeCalls{0};

std::int32_t CountingHelloWorld() {
    g_helloCalls.fetch_add(1);
    return kHelloResult;
}
// An answer that depends on the request, so that a reply given to the
// wrong request shows.
std::int32_t EchoingRemoveMessage(std::uint32_t id) {
    g_removeCalls.fetch_add(1);
    return static_cast<std::int32_t>(id ^ 0x5A5A5A5Au);
}

// One client thread: a kept-alive context that alternates the two calls.
// Returns the number of wrong or failed calls.
int RunClient(int port, int client) {
    vornix::EngineContextPtr soap(soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE));
    if (!soap) return kRequestsPerClient;
    vornix::service::ConfigureClientContext(soap.get());
    soap->connect_timeout = 10;
    soap->recv_timeout = 30;
    soap->send_timeout = 30;
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/";
    int failures = 0;
    for (int request = 0; request < kRequestsPerClient; ++request) {
        std::int32_t result = 0;
        if (request % 2 == 0) {
            const int status =
                soap_call_ns__HelloWorld(soap.get(), endpoint.c_str(), nullptr, result);
            failures += status != SOAP_OK || result != kHelloResult;
        } else {
            const std::uint32_t id = static_cast<std::uint32_t>(client * 100000 + request);
            const int status =
                soap_call_ns__RemoveMessageKOVA(soap.get(), endpoint.c_str(), nullptr, id, result);
            failures += status != SOAP_OK || result != static_cast<std::int32_t>(id ^ 0x5A5A5A5Au);
        }
    }
    return failures;
}

TEST(Concurrency, ManyKeptAliveClientsAllGetTheirOwnAnswers) {
    vornix_test::HostUnderTest host(kMaxConnections, 1);
    ASSERT_EQ(host.Init(CountingHelloWorld, nullptr, EchoingRemoveMessage, nullptr), VORNIX_OK);
    vornix_test::ListenThread listen(host.library);

    std::vector<int> failures(kClients, 0);
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client)
        clients.emplace_back([&, client] { failures[client] = RunClient(host.port, client); });
    for (std::thread& thread : clients)
        thread.join();

    for (int client = 0; client < kClients; ++client)
        EXPECT_EQ(failures[client], 0) << client;
    EXPECT_EQ(g_helloCalls.load(), kClients * kRequestsPerClient / 2);
    EXPECT_EQ(g_removeCalls.load(), kClients * kRequestsPerClient / 2);

    host.library.Stop();
    ASSERT_TRUE(listen.returnedWithin(std::chrono::milliseconds(10000)));
    EXPECT_EQ(listen.result(), VORNIX_OK);
    // The wake-up call runs the callback once more when it finds a free
    // worker; whether it does depends on how many of the clients' workers
    // are still ending and on when the loop's last accept timed out (the
    // exact count is shown where the loop is known to be waiting, in the
    // lifecycle tests).  It never runs more than once, and no client call
    // is lost.
    EXPECT_GE(g_helloCalls.load(), kClients * kRequestsPerClient / 2);
    EXPECT_LE(g_helloCalls.load(), kClients * kRequestsPerClient / 2 + 1);
}

}  // namespace
