// The life of a connection: peers that close or half-close, pipelined and
// trickled requests, the idle limit and the drain of a stopping server.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/loopback_client.h"
#include "tests/support/test_server.h"
#include "tests/support/wire_messages.h"

namespace vornix_test {
namespace {

using std::chrono::milliseconds;

std::int32_t Seven() {
    return 7;
}
std::int32_t Echo(std::uint32_t id) {
    return static_cast<std::int32_t>(id);
}

const SoapVersion k11 = SoapVersion::k11;
const std::string kHelloWorld = RequestEnvelope(k11, "<ns:HelloWorld/>");
const std::string kAnswer =
    ExpectedHttp("HTTP/1.1 200 OK", k11, ExpectedReply(k11, "HelloWorld", 7), true);
const char kEndOfInputPrefix[] = "End of file or no input: '";

std::string RemoveCall(std::uint32_t id) {
    return RequestEnvelope(k11, "<ns:RemoveMessageKOVA><nMsgId>" + std::to_string(id) +
                                    "</nMsgId></ns:RemoveMessageKOVA>");
}

std::string RemoveAnswer(std::int32_t id, bool keepAlive = true) {
    return ExpectedHttp("HTTP/1.1 200 OK", k11, ExpectedReply(k11, "RemoveMessageKOVA", id),
                        keepAlive);
}

class WireConnection : public ::testing::Test {
protected:
    ScopedCallbacks callbacks_{Seven, nullptr, Echo, nullptr};
};

TEST_F(WireConnection, PeerThatHalfClosesReceivesTheEndOfInputFault) {
    TestServer server;
    for (bool afterARequest : {false, true}) {
        LoopbackConnection peer(server.port());
        if (afterARequest) {
            ASSERT_TRUE(peer.send(HttpPost(kHelloWorld)));
            ASSERT_EQ(peer.readHttpResponse(), kAnswer);
        }
        peer.shutdownSend();
        const HttpResponse fault = ParseHttpResponse(peer.readUntilClose());
        EXPECT_EQ(fault.statusLine, "HTTP/1.1 500 Internal Server Error") << afterARequest;
        EXPECT_EQ(HeaderValue(fault, "Content-Type"), "text/xml; charset=utf-8");
        EXPECT_EQ(HeaderValue(fault, "Connection"), "close");
        EXPECT_EQ(FaultCode(fault.body), "SOAP-ENV:Client");
        const std::string text = FaultString(fault.body);
        EXPECT_EQ(text.rfind(kEndOfInputPrefix, 0), 0u) << text;
        EXPECT_EQ(fault.body, ExpectedFault(k11, "SOAP-ENV:Client", text, true));
    }
    ASSERT_TRUE(server.WaitForFinished(2));
    EXPECT_EQ(server.results(), (std::vector<int>{SOAP_EOF, SOAP_EOF}));
}

TEST_F(WireConnection, EndOfInputInsideASoap12RequestGetsASoap12Fault) {
    TestServer server;
    LoopbackConnection peer(server.port());
    const std::string call = RequestEnvelope(SoapVersion::k12,
                                             "<ns:RemoveMessageKOVA><nMsgId>5</nMsgId>"
                                             "</ns:RemoveMessageKOVA>");
    const std::string request = HttpPost(call);
    ASSERT_TRUE(peer.send(request.substr(0, request.find("</nMsgId>"))));
    peer.shutdownSend();
    const HttpResponse fault = ParseHttpResponse(peer.readUntilClose());
    EXPECT_EQ(fault.statusLine, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(HeaderValue(fault, "Content-Type"), "application/soap+xml; charset=utf-8");
    const std::string text = FaultString(fault.body);
    EXPECT_EQ(text.rfind(kEndOfInputPrefix, 0), 0u) << text;
    EXPECT_EQ(fault.body, ExpectedFault(SoapVersion::k12, "SOAP-ENV:Sender", text));
}

TEST_F(WireConnection, PeerThatClosesAfterARequestEndsTheConnection) {
    TestServer server;
    {
        LoopbackConnection peer(server.port());
        ASSERT_TRUE(peer.send(HttpPost(kHelloWorld)));
        ASSERT_EQ(peer.readHttpResponse(), kAnswer);
    }
    ASSERT_TRUE(server.WaitForFinished(1));
    EXPECT_EQ(server.results().front(), SOAP_EOF);
}

TEST_F(WireConnection, PeerThatClosesInsideARequestEndsTheConnection) {
    TestServer server;
    {
        LoopbackConnection peer(server.port());
        const std::string request = HttpPost(kHelloWorld);
        ASSERT_TRUE(peer.send(request.substr(0, request.size() / 2)));
    }
    ASSERT_TRUE(server.WaitForFinished(1));
    EXPECT_EQ(server.results().front(), SOAP_EOF);
}

TEST_F(WireConnection, PeerThatResetsWhileRepliesAreWrittenEndsOnlyItsConnection) {
    TestServer server;
    {
        LoopbackConnection peer(server.port());
        std::string burst;
        for (std::uint32_t id = 1; id <= 5; ++id)
            burst += HttpPost(RemoveCall(id));
        ASSERT_TRUE(peer.send(burst));
#if defined(_WIN32)
        // A reset that comes before the accept leaves no connection to serve
        // on Windows (the accept fails): reset once the first reply is out.
        ASSERT_EQ(peer.readHttpResponse(), RemoveAnswer(1));
#endif
        const linger reset{1, 0};  // close with a reset instead of an orderly end
        setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
                   sizeof reset);
    }
    ASSERT_TRUE(server.WaitForFinished(1));
    LoopbackConnection next(server.port());  // the process is alive and serving
    ASSERT_TRUE(next.send(HttpPost(kHelloWorld)));
    EXPECT_EQ(next.readHttpResponse(), kAnswer);
}

TEST_F(WireConnection, PipelinedRequestsAreAnsweredInOrder) {
    TestServer server;
    LoopbackConnection peer(server.port());
    ASSERT_TRUE(
        peer.send(HttpPost(RemoveCall(1)) + HttpPost(RemoveCall(2)) + HttpPost(RemoveCall(3))));
    for (std::int32_t id = 1; id <= 3; ++id)
        EXPECT_EQ(peer.readHttpResponse(), RemoveAnswer(id));
    // Bare envelopes pipelined the same way.
    ASSERT_TRUE(peer.send(RemoveCall(4) + RemoveCall(5) + "\r\n"));
    for (std::int32_t id = 4; id <= 5; ++id)
        EXPECT_EQ(peer.readHttpResponse(), RemoveAnswer(id));
    ASSERT_TRUE(peer.send(HttpPost(kHelloWorld)));
    EXPECT_EQ(peer.readHttpResponse(), kAnswer);
}

TEST_F(WireConnection, LargeRequestAndThePipelinedOneAfterItAreBothAnswered) {
    TestServer server;
    LoopbackConnection peer(server.port());
    // Several times the engine's 64 KiB buffer of content the operation skips.
    const std::string filler = "<skipped>" + std::string(200000, 'x') + "</skipped>";
    const std::string large = RequestEnvelope(
        k11, "<ns:RemoveMessageKOVA>" + filler + "<nMsgId>6</nMsgId></ns:RemoveMessageKOVA>");
    ASSERT_TRUE(peer.send(HttpPost(large) + HttpPost(RemoveCall(7))));
    EXPECT_EQ(peer.readHttpResponse(), RemoveAnswer(6));
    EXPECT_EQ(peer.readHttpResponse(), RemoveAnswer(7));
}

TEST_F(WireConnection, PipelinedRequestAfterAClosingOneIsNotServed) {
    TestServer server;
    LoopbackConnection peer(server.port());
    ASSERT_TRUE(
        peer.send(HttpPost(RemoveCall(1), "Connection: close\r\n") + HttpPost(RemoveCall(2))));
    EXPECT_EQ(peer.readUntilClose(), RemoveAnswer(1, false));
}

TEST_F(WireConnection, RequestInOneByteSegmentsIsServed) {
    TestServer server;
    LoopbackConnection peer(server.port());
    const std::string request = HttpPost(RemoveCall(42));
    for (char byte : request)
        ASSERT_TRUE(peer.send(std::string(1, byte)));
    EXPECT_EQ(peer.readHttpResponse(), RemoveAnswer(42));
}

// Short enough to keep the tests quick, long enough that a loaded machine
// does not delay a peer's next step past it.
constexpr milliseconds kShortIdleLimit{2000};

TEST_F(WireConnection, IdleConnectionIsClosedQuietlyAfterTheIdleLimit) {
    TestServer server(kShortIdleLimit);
    LoopbackConnection silent(server.port());  // never sends
    LoopbackConnection paused(server.port());  // stops between requests
    ASSERT_TRUE(paused.send(HttpPost(kHelloWorld)));
    ASSERT_EQ(paused.readHttpResponse(), kAnswer);
    EXPECT_EQ(silent.readUntilClose(), "");
    EXPECT_EQ(paused.readUntilClose(), "");
    ASSERT_TRUE(server.WaitForFinished(2));
    EXPECT_EQ(server.results(), (std::vector<int>{SOAP_OK, SOAP_OK}));
}

TEST_F(WireConnection, IdleLimitBoundsOnlyTheWaitForARequestsFirstByte) {
    TestServer server(kShortIdleLimit);
    LoopbackConnection peer(server.port());
    // A request that trickles in over more than the idle limit is live, not
    // idle.
    const std::string request = HttpPost(RemoveCall(9));
    const std::size_t pieces = 3;
    const std::size_t step = request.size() / pieces + 1;
    for (std::size_t at = 0; at < request.size(); at += step) {
        ASSERT_TRUE(peer.send(request.substr(at, step)));
        std::this_thread::sleep_for(kShortIdleLimit * 3 / 4);
    }
    EXPECT_EQ(peer.readHttpResponse(), RemoveAnswer(9));
    // The next request, sent at once, is served as well.
    ASSERT_TRUE(peer.send(HttpPost(kHelloWorld)));
    EXPECT_EQ(peer.readHttpResponse(), kAnswer);
}

// The read limit bounds the whole arrival of a request, whatever its pauses:
// a peer that drips slower than the allowance is cut when the limit passes,
// never before, with the end-of-input fault; one that keeps a fair rate is
// served even when its request takes longer than the limit.
constexpr milliseconds kShortReadLimit{1500};

struct ReadingCase {
    const char* name;
    std::size_t fillerBytes;  // skipped content that makes the request longer
    std::size_t pieceBytes;   // sent at a time
    milliseconds pause;       // between pieces
    bool served;
};

void PrintTo(const ReadingCase& reading, std::ostream* out) {
    *out << reading.name;
}

// One byte each 100 ms is far below the allowance rate; 200 bytes each
// 100 ms (2000 bytes/s) is four times above it, so load that slows the
// sender cannot make it unfair.
const ReadingCase kReadingCases[] = {
    {"DripSlowerThanTheAllowanceIsCutAtTheLimit", 0, 1, milliseconds(100), false},
    {"FairRateIsServedPastTheLimit", 4000, 200, milliseconds(100), true},
};

class WireReadLimit : public WireConnection, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(WireReadLimit, BoundsTheArrivalOfARequest) {
    const ReadingCase& reading = GetParam();
    static_assert(kShortReadLimit < kShortIdleLimit * 10, "the idle limit plays no part");
    TestServer server(std::nullopt, kShortReadLimit);
    const std::string filler = "<skipped>" + std::string(reading.fillerBytes, 'x') + "</skipped>";
    const std::string request = HttpPost(RequestEnvelope(
        k11, "<ns:RemoveMessageKOVA>" + filler + "<nMsgId>4</nMsgId></ns:RemoveMessageKOVA>"));
    LoopbackConnection peer(server.port());
    const auto firstByte = std::chrono::steady_clock::now();
    // The peer stops sending as soon as anything comes back, so that it
    // never sends into a closed connection (whose reset could discard the
    // fault before it is read).
    std::string received;
    std::size_t sent = 0;
    while (sent < request.size() && received.empty() && !peer.peerClosed(milliseconds(0))) {
        const std::size_t piece = std::min(reading.pieceBytes, request.size() - sent);
        if (!peer.send(request.substr(sent, piece))) break;
        sent += piece;
        received += peer.readUntilClose(reading.pause);
    }
    const auto elapsed = std::chrono::steady_clock::now() - firstByte;
    if (reading.served) {
        EXPECT_EQ(sent, request.size());
        const std::string answer = RemoveAnswer(4);
        if (received.size() < answer.size())
            received += peer.readBytes(answer.size() - received.size());
        EXPECT_EQ(received, answer);
        EXPECT_GT(elapsed, kShortReadLimit) << "the request did not outlast the limit";
        return;
    }
    received += peer.readUntilClose();
    ASSERT_LT(sent, request.size()) << "the dripping peer was never cut";
    // The server's waits count whole milliseconds.
    EXPECT_GE(elapsed + milliseconds(1), kShortReadLimit) << "cut before the limit";
    const HttpResponse fault = ParseHttpResponse(received);
    EXPECT_EQ(fault.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(HeaderValue(fault, "Connection"), "close");
    EXPECT_EQ(FaultString(fault.body).rfind(kEndOfInputPrefix, 0), 0u) << fault.body;
    ASSERT_TRUE(server.WaitForFinished(1));
    EXPECT_EQ(server.results(), (std::vector<int>{SOAP_EOF}));
}

INSTANTIATE_TEST_SUITE_P(Reading, WireReadLimit, ::testing::ValuesIn(kReadingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WireConnection, DrainClosesWaitingConnectionsAndAnswersArrivingOnes) {
    TestServer server;  // the default idle limit: only the drain can end these
    LoopbackConnection waiting(server.port());
    ASSERT_TRUE(waiting.send(HttpPost(kHelloWorld)));
    ASSERT_EQ(waiting.readHttpResponse(), kAnswer);
    LoopbackConnection fresh(server.port());
    LoopbackConnection arriving(server.port());
    const std::string request = HttpPost(RemoveCall(3));
    ASSERT_TRUE(arriving.send(request.substr(0, 20)));
    std::this_thread::sleep_for(milliseconds(100));  // let the server start reading it

    server.drain().Raise();
    EXPECT_EQ(waiting.readUntilClose(), "");
    EXPECT_EQ(fresh.readUntilClose(), "");
    ASSERT_TRUE(arriving.send(request.substr(20)));
    EXPECT_EQ(arriving.readUntilClose(), RemoveAnswer(3, false));
    ASSERT_TRUE(server.WaitForFinished(3));
}

TEST_F(WireConnection, DrainLeavesTimeForTheFirstRequestOfAFreshConnection) {
    TestServer server;
    server.drain().Raise();
    LoopbackConnection peer(server.port());
    ASSERT_TRUE(peer.send(HttpPost(kHelloWorld)));
    EXPECT_EQ(peer.readUntilClose(),
              ExpectedHttp("HTTP/1.1 200 OK", k11, ExpectedReply(k11, "HelloWorld", 7), false));
}

TEST_F(WireConnection, DrainCanBeResetForTheNextRun) {
    TestServer server;
    server.drain().Raise();
    server.drain().Reset();
    EXPECT_FALSE(server.drain().raised());
    LoopbackConnection peer(server.port());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(peer.send(HttpPost(kHelloWorld)));
        EXPECT_EQ(peer.readHttpResponse(), kAnswer);
    }
}

}  // namespace
}  // namespace vornix_test
