// The accept loop and its workers: the worker table's limit, kept-alive
// connections, the trace of an idle and of a stopping server, concurrent
// callbacks, and the paths on which an accepted connection gets no worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "host/library_state.h"
#include "host/lifecycle.h"
#include "host/listener.h"
#include "host/worker_table.h"
#include "platform/sockets.h"
#include "service/engine/engine_context.h"
#include "service/server/listening_context.h"
#include "service/server/server.h"
#include "tests/support/host_under_test.h"
#include "tests/support/loaded_library.h"
#include "tests/support/loopback_client.h"

namespace {

using std::chrono::milliseconds;
using vornix_test::CountOf;
using vornix_test::Gate;
using vornix_test::HostUnderTest;
using vornix_test::HttpPost;
using vornix_test::ListenThread;
using vornix_test::LoopbackConnection;
using vornix_test::OperationRequest;
using vornix_test::ParseHttpResponse;
using vornix_test::ReturnCodeOf;
using vornix_test::WaitUntil;

constexpr milliseconds kBound{5000};

Gate* g_gate = nullptr;
std::mutex g_threadsMutex;
std::set<std::thread::id> g_helloThreads;
std::vector<std::uintptr_t> g_helloStacks;  // where each call's stack lay

std::int32_t RecordingHelloWorld() {
    volatile char onTheStack = 0;
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    g_helloThreads.insert(std::this_thread::get_id());
    g_helloStacks.push_back(reinterpret_cast<std::uintptr_t>(&onTheStack));
    return 1000;
}
std::size_t HelloThreadCount() {
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    return g_helloThreads.size();
}
// Waits at the gate; answers 1 when the gate was opened in time, else 0.
std::int32_t GatedRemoveAll() {
    return g_gate != nullptr && g_gate->wait() ? 1 : 0;
}

class Listener : public ::testing::Test {
protected:
    explicit Listener(int maxConnections = 100, int timeoutSeconds = 1)
        : host_(maxConnections, timeoutSeconds) {}
    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(g_threadsMutex);
            g_helloThreads.clear();
            g_helloStacks.clear();
        }
        g_gate = &gate_;
        ASSERT_EQ(host_.Init(RecordingHelloWorld, nullptr, nullptr, GatedRemoveAll), VORNIX_OK);
        listen_ = std::make_unique<ListenThread>(host_.library);
    }
    void TearDown() override {
        gate_.open();
        listen_.reset();
        g_gate = nullptr;
    }
    // Stops the server and checks that Listen returned OK.
    void stopServer() {
        ASSERT_TRUE(listen_->waitingForConnectionWithin(kBound));
        host_.library.Stop();
        ASSERT_TRUE(listen_->returnedWithin(kBound));
        EXPECT_EQ(listen_->result(), VORNIX_OK);
    }
    // Starts a request whose callback waits at the gate.
    void startGatedRequest(LoopbackConnection& connection, const std::string& extraHeaders = "") {
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(
            connection.send(HttpPost(OperationRequest("RemoveAllMessagesKOVA"), extraHeaders)));
    }

    Gate gate_;  // outlives the server, whose callbacks wait at it
    HostUnderTest host_;
    std::unique_ptr<ListenThread> listen_;
};

class ListenerWithOneWorker : public Listener {
protected:
    ListenerWithOneWorker() : Listener(1) {}
};

TEST_F(ListenerWithOneWorker, RefusesAConnectionBeyondTheLimitAndServesOnceAWorkerEnded) {
    Gate& gate = gate_;
    LoopbackConnection first(host_.port);
    startGatedRequest(first, "Connection: close\r\n");
    ASSERT_TRUE(WaitUntil([&] { return gate.arrived() == 1; }));

    LoopbackConnection second(host_.port);
    ASSERT_TRUE(second.connected());
    EXPECT_TRUE(second.peerClosed(kBound));
    EXPECT_EQ(second.readUntilClose(milliseconds(0)), "");
    EXPECT_NE(host_.trace().find("Vornix.dll->Listen :  refusing new connection\n"),
              std::string::npos);

    gate.open();
    EXPECT_EQ(ReturnCodeOf(first.readHttpResponse()), "1");
    EXPECT_TRUE(first.peerClosed(kBound));
    // The place is free once a reaping has seen the first worker end.
    ASSERT_TRUE(WaitUntil([&] { return CountOf(host_.trace(), "Thread finished\n") >= 1; }));
    EXPECT_EQ(ReturnCodeOf(host_.call("HelloWorld")), "1000");
    stopServer();
}

TEST_F(ListenerWithOneWorker, StopWithAFullTableStillEndsListen) {
    Gate& gate = gate_;
    LoopbackConnection busy(host_.port);
    startGatedRequest(busy);
    ASSERT_TRUE(WaitUntil([&] { return gate.arrived() == 1; }));
    host_.library.Stop();  // its connection is refused, and the loop is left
    EXPECT_FALSE(listen_->returnedWithin(milliseconds(200)));
    gate.open();
    EXPECT_EQ(ReturnCodeOf(busy.readHttpResponse()), "1");
    ASSERT_TRUE(listen_->returnedWithin(kBound));
    EXPECT_EQ(listen_->result(), VORNIX_OK);
    EXPECT_EQ(HelloThreadCount(), 0u);  // the wake-up call was not served
}

TEST_F(Listener, RequestsOnOneKeptAliveConnectionShareOneWorker) {
    LoopbackConnection connection(host_.port);
    ASSERT_TRUE(connection.send(HttpPost(OperationRequest("HelloWorld"))));
    const auto first = vornix_test::ParseHttpResponse(connection.readHttpResponse());
    ASSERT_TRUE(connection.send(HttpPost(OperationRequest("HelloWorld"))));
    const auto second = vornix_test::ParseHttpResponse(connection.readHttpResponse());
    EXPECT_EQ(ReturnCodeOf(first.body), "1000");
    EXPECT_EQ(ReturnCodeOf(second.body), "1000");
    EXPECT_NE(second.header.find("Connection: keep-alive\r\n"), std::string::npos) << second.header;
    EXPECT_EQ(HelloThreadCount(), 1u);
    const std::string trace = host_.trace();
    EXPECT_EQ(trace.rfind("Listen()\n"), trace.find("Listen()\n"));
    EXPECT_EQ(CountOf(trace, "l_iNewConnectionSocket >= 0\n "), 1u);
    // The listener writes this line after it started the worker, which may
    // have served both requests by then.
    EXPECT_TRUE(WaitUntil([&] {
        return CountOf(host_.trace(), "Vornix.dll->Listen : new connection thread added\n") == 1;
    }));
    EXPECT_EQ(CountOf(trace, "ProcessRequest()\n"), 1u);
    EXPECT_EQ(CountOf(trace, "Vornix.dll->Request processed : thread died\n"), 0u);
    stopServer();
    EXPECT_GE(CountOf(host_.trace(), "Vornix.dll->Request processed : thread died\n"), 1u);
}

#ifndef _WIN32
// No accept times out, so no reaping runs while the connections come.
class ListenerWithoutTimeouts : public Listener {
protected:
    ListenerWithoutTimeouts() : Listener(100, 30) {}
};

// Each connection gets a new worker thread.  The stack of a worker that has
// ended is given back before the next one starts, long before a reaping
// removes its entry: a later worker runs on it.  (A worker writes its last
// trace line just before it ends, so one pause may not be enough to see it
// ended; over ten connections one reuse is due.)
TEST_F(ListenerWithoutTimeouts, ALaterWorkerRunsOnTheStackOfAnEndedOne) {
    constexpr int kConnections = 10;
    for (int i = 1; i <= kConnections; ++i) {
        ASSERT_EQ(ReturnCodeOf(host_.call("HelloWorld")), "1000");
        ASSERT_TRUE(WaitUntil([&] {
            return CountOf(host_.trace(), "Vornix.dll->Request processed : thread died\n") ==
                   static_cast<std::size_t>(i);
        }));
        std::this_thread::sleep_for(milliseconds(20));
    }
    std::vector<std::uintptr_t> stacks;
    {
        std::lock_guard<std::mutex> lock(g_threadsMutex);
        stacks = g_helloStacks;
    }
    ASSERT_EQ(stacks.size(), static_cast<std::size_t>(kConnections));
    std::size_t reused = 0;
    for (std::size_t i = 1; i < stacks.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const std::uintptr_t distance =
                stacks[i] > stacks[j] ? stacks[i] - stacks[j] : stacks[j] - stacks[i];
            if (distance < (std::uintptr_t{1} << 20)) {
                ++reused;
                break;
            }
        }
    }
    EXPECT_GE(reused, 1u);
    EXPECT_EQ(CountOf(host_.trace(), "Thread finished\n"), 0u);  // no reaping ran
    stopServer();
}
#endif  // a Windows thread's stack goes when the thread ends

TEST_F(Listener, IdleServerTracesEachAcceptTimeoutAndReapsEndedWorkers) {
    ASSERT_EQ(ReturnCodeOf(host_.call("HelloWorld")), "1000");
    const std::string timeout =
        "l_iNewConnectionSocket < 0\n Vornix.dll->Listen : accept() timeout\n"
        "CloseConnectionsThreadsHandles()\n";
    // The first timeout after the served connection reaps its worker; the
    // next ones find an empty table.
    ASSERT_TRUE(
        WaitUntil([&] { return CountOf(host_.trace(), timeout + "Thread finished\n") == 1; }));
    ASSERT_TRUE(WaitUntil(
        [&] { return CountOf(host_.trace(), timeout + "l_iNewConnectionSocket < 0\n ") >= 1; }));
    EXPECT_EQ(CountOf(host_.trace(), "Thread not finished\n"), 0u);
    stopServer();
}

TEST_F(Listener, StopClosesIdleKeptAliveConnectionsAndEndsWithTheFinalReaping) {
    LoopbackConnection idle(host_.port);
    ASSERT_TRUE(idle.send(HttpPost(OperationRequest("HelloWorld"))));
    ASSERT_EQ(ReturnCodeOf(idle.readHttpResponse()), "1000");

    stopServer();  // bounded, although the idle connection stays open
    EXPECT_TRUE(idle.peerClosed(kBound));

    const std::string trace = host_.trace();
    const std::string finalReaping = "CloseConnectionsThreadsHandles()\n";
    const std::size_t last = trace.rfind(finalReaping);
    ASSERT_NE(last, std::string::npos);
    const std::string tail = trace.substr(last);
    // The idle connection's worker, and the wake-up call's unless a loaded
    // machine let its 50 ms connect time out.
    EXPECT_GE(CountOf(tail, "Thread finished\n"), 1u) << tail;
    EXPECT_EQ(CountOf(tail, "Thread not finished\n"), 0u) << tail;
    const std::string end = "Thread finished\nVornix.dll->Listen : Server stopped\n";
    ASSERT_GE(trace.size(), end.size());
    EXPECT_EQ(trace.substr(trace.size() - end.size()), end);
}

TEST_F(Listener, CallbacksOfDifferentConnectionsRunAtTheSameTime) {
    Gate& gate = gate_;
    LoopbackConnection one(host_.port);
    LoopbackConnection two(host_.port);
    startGatedRequest(one);
    startGatedRequest(two);
    EXPECT_TRUE(WaitUntil([&] { return gate.arrived() == 2; }));
    gate.open();
    EXPECT_EQ(ReturnCodeOf(one.readHttpResponse()), "1");
    EXPECT_EQ(ReturnCodeOf(two.readHttpResponse()), "1");
    stopServer();
}

// The accept loop in this process, on a listening context made here, with
// hand-offs that fail the way a machine out of memory or threads would.
class AcceptLoop : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = vornix_test::FreePort();
        vornix::LibraryState& state = vornix::State();
        vornix::EngineContextPtr listening =
            vornix::service::NewListeningContext(1, &state.callbacks, &state.connectionDrain);
        ASSERT_NE(listening, nullptr);
        ASSERT_TRUE(soap_valid_socket(soap_bind(listening.get(), "127.0.0.1", port_, 10)));
        state.listeningContext = listening.release();
        state.maxConnections = 4;
        state.workerTable.reserve(4);
        state.port = port_;
    }
    void TearDown() override {
        vornix::ReleaseEngineContext(vornix::State().listeningContext);
        vornix::State().listeningContext = nullptr;
    }

    // Runs the loop with handOff until a connection has been accepted and
    // handed on, then stops it.  Returns the loop's result.
    std::int32_t runWithOneConnection(const vornix::ConnectionHandOff& handOff, bool& peerClosed) {
        std::int32_t result = 0;
        std::thread loop([&] { result = vornix::RunAcceptLoop(vornix::State(), handOff); });
        {
            LoopbackConnection connection(port_);
            EXPECT_TRUE(connection.send(HttpPost(OperationRequest("HelloWorld"))));
            peerClosed =
                connection.peerClosed(kBound) && connection.readUntilClose(milliseconds(0)).empty();
        }
        vornix::StopServer(vornix::State());
        loop.join();
        return result;
    }

    int port_ = 0;
};

TEST_F(AcceptLoop, ConnectionWhoseWorkerCannotStartIsClosed) {
    const vornix::ConnectionHandOff noThreads{
        vornix::CopyEngineContext,
        [](vornix::platform::ThreadBody, void*) -> vornix::platform::Thread* { return nullptr; }};
    bool closed = false;
    EXPECT_EQ(runWithOneConnection(noThreads, closed), VORNIX_OK);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(vornix::State().workerTable.empty());
    EXPECT_EQ(vornix::State().listeningContext, nullptr);
}

TEST_F(AcceptLoop, ConnectionWithoutCopyIsClosed) {
    const vornix::ConnectionHandOff noCopies{[](const struct soap*) -> struct soap* {return nullptr;
}
, vornix::platform::StartThread
};  // namespace
bool closed = false;
EXPECT_EQ(runWithOneConnection(noCopies, closed), VORNIX_OK);
EXPECT_TRUE(closed);
EXPECT_TRUE(vornix::State().workerTable.empty());
}

TEST_F(AcceptLoop, AcceptErrorEndsListenWithListeningError) {
    // A socket that does not listen makes accept fail with a socket error.
    struct soap* listening = vornix::State().listeningContext;
    const SOAP_SOCKET bound = listening->master;
#if defined(_WIN32)
    // Windows' select never finds an idle non-listening socket readable, so
    // the accept would only time out: use a connected one with input waiting.
    vornix::platform::SocketHandle pair[2];
    ASSERT_TRUE(vornix::platform::MakeSocketPair(pair, true));
    ASSERT_EQ(send(pair[1], "x", 1, 0), 1);
    listening->master = pair[0];
#else
    listening->master = socket(AF_INET, SOCK_STREAM, 0);
#endif
    vornix::platform::CloseSocketHandle(bound);
    EXPECT_EQ(vornix::RunListener(vornix::State()), VORNIX_LISTENING_ERROR);
    EXPECT_EQ(vornix::State().listeningContext, nullptr);
    EXPECT_FALSE(vornix::State().stopFlag.load());
#if defined(_WIN32)
    vornix::platform::CloseSocketHandle(pair[1]);
#endif
}

// Accept errors injected in place of the engine's accept, once each, before
// the real accepts: a peer's reset before its accept (the errors each
// platform reports for it) ends only that connection; any other socket
// error ends Listen with 517.
struct InjectedAcceptError {
    const char* name;
    int error;
    bool serverGoesOn;
};

void PrintTo(const InjectedAcceptError& injected, std::ostream* out) {
    *out << injected.name;
}

// A lack of descriptors, buffers or memory pauses accepting and goes on too.
#if defined(_WIN32)
const InjectedAcceptError kInjectedAcceptErrors[] = {
    {"ConnectionReset", WSAECONNRESET, true},     {"ConnectionAborted", WSAECONNABORTED, true},
    {"NotConnectedUnderWine", WSAENOTCONN, true}, {"NotASocket", WSAENOTSOCK, false},
    {"ProcessOutOfDescriptors", WSAEMFILE, true}, {"NoBufferSpace", WSAENOBUFS, true},
};
#else
const InjectedAcceptError kInjectedAcceptErrors[] = {
    {"ConnectionAborted", ECONNABORTED, true}, {"ConnectionReset", ECONNRESET, true},
    {"ProtocolError", EPROTO, true},           {"BadDescriptor", EBADF, false},
    {"ProcessOutOfDescriptors", EMFILE, true}, {"SystemOutOfDescriptors", ENFILE, true},
    {"NoBufferSpace", ENOBUFS, true},          {"OutOfMemory", ENOMEM, true},
};
#endif

std::atomic<int> injectedError{0};

bool AcceptAfterInjectedError(struct soap* listening) {
    const int error = injectedError.exchange(0);
    if (error != 0) {
        listening->errnum = error;
        return false;
    }
    return soap_valid_socket(soap_accept(listening));
}

class InjectedAccept : public AcceptLoop,
                       public ::testing::WithParamInterface<InjectedAcceptError> {};

TEST_P(InjectedAccept, ResetBeforeAcceptEndsOnlyThatConnection) {
    const InjectedAcceptError& injected = GetParam();
    injectedError = injected.error;
    const vornix::ConnectionHandOff handOff{
        vornix::CopyEngineContext, vornix::platform::StartThread, AcceptAfterInjectedError};
    std::int32_t result = 0;
    std::thread loop([&] { result = vornix::RunAcceptLoop(vornix::State(), handOff); });
    if (injected.serverGoesOn) {
        LoopbackConnection client(port_);
        ASSERT_TRUE(client.send(HttpPost(OperationRequest("HelloWorld"), "Connection: close\r\n")));
        EXPECT_EQ(ParseHttpResponse(client.readHttpResponse(kBound)).statusLine, "HTTP/1.1 200 OK");
        vornix::StopServer(vornix::State());
    }
    loop.join();
    EXPECT_EQ(injectedError.load(), 0) << "the injected accept was never called";
    EXPECT_EQ(result, injected.serverGoesOn ? VORNIX_OK : VORNIX_LISTENING_ERROR);
    EXPECT_EQ(vornix::State().listeningContext, nullptr);
}

INSTANTIATE_TEST_SUITE_P(AcceptErrors, InjectedAccept, ::testing::ValuesIn(kInjectedAcceptErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// While accept keeps failing for want of descriptors, the loop pauses
// between attempts instead of spinning, notices Stop, and serves again once
// the accept works.
std::atomic<int> failingAccepts{0};
std::atomic<int> acceptAttempts{0};

bool AcceptOutOfDescriptorsAWhile(struct soap* listening) {
    ++acceptAttempts;
    if (failingAccepts.load() > 0) {
        --failingAccepts;
#if defined(_WIN32)
        listening->errnum = WSAEMFILE;
#else
        listening->errnum = EMFILE;
#endif
        return false;
    }
    return soap_valid_socket(soap_accept(listening));
}

TEST_F(AcceptLoop, AcceptOutOfDescriptorsPausesWithoutSpinningAndGoesOn) {
    constexpr int kFailures = 10;
    failingAccepts = kFailures;
    acceptAttempts = 0;
    const vornix::ConnectionHandOff handOff{
        vornix::CopyEngineContext, vornix::platform::StartThread, AcceptOutOfDescriptorsAWhile};
    std::int32_t result = 0;
    const auto started = std::chrono::steady_clock::now();
    std::thread loop([&] { result = vornix::RunAcceptLoop(vornix::State(), handOff); });
    LoopbackConnection client(port_);  // waits in the backlog meanwhile
    ASSERT_TRUE(client.send(HttpPost(OperationRequest("HelloWorld"), "Connection: close\r\n")));
    EXPECT_EQ(ParseHttpResponse(client.readHttpResponse(kBound)).statusLine, "HTTP/1.1 200 OK");
    // Each failed accept was followed by a pause, never by the next attempt.
    EXPECT_GE(std::chrono::steady_clock::now() - started,
              kFailures * vornix::service::kAcceptPauseAfterResourceError);
    EXPECT_EQ(failingAccepts.load(), 0);
    vornix::StopServer(vornix::State());
    loop.join();
    EXPECT_EQ(result, VORNIX_OK);
    EXPECT_LE(acceptAttempts.load(), kFailures + 5);
}

std::uint32_t EndAtOnce(void*) {
    return 0;
}
std::uint32_t WaitAtGate(void* gate) {
    static_cast<Gate*>(gate)->wait();
    return 0;
}

TEST(WorkerTable, ReapingRemovesEndedAndEmptyEntriesAndKeepsTheOrderOfTheRest) {
    Gate gate;
    vornix::platform::Thread* ended = vornix::platform::StartThread(EndAtOnce, nullptr);
    vornix::platform::Thread* runningA = vornix::platform::StartThread(WaitAtGate, &gate);
    vornix::platform::Thread* runningB = vornix::platform::StartThread(WaitAtGate, &gate);
    ASSERT_TRUE(ended && runningA && runningB);
    ASSERT_TRUE(vornix::platform::WaitForThread(ended, vornix::platform::kWaitInfinite));

    std::vector<vornix::platform::Thread*> table{runningA, nullptr, ended, nullptr, runningB};
    vornix::ReapWorkers(table, 0);
    EXPECT_EQ(table, (std::vector<vornix::platform::Thread*>{runningA, runningB}));

    gate.open();
    vornix::ReapWorkers(table, vornix::platform::kWaitInfinite);
    EXPECT_TRUE(table.empty());
}

}  // namespace
