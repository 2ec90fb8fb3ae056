// Whether a connection stays open after a reply: HTTP version, "Connection"
// header, bare envelopes and the budget of requests per connection.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/loopback_client.h"
#include "tests/support/test_server.h"
#include "tests/support/wire_messages.h"

namespace vornix_test {
namespace {

// The number that kReply and reply12 are built with; changing it here alone breaks the expected
// replies.
std::int32_t Seven() {
    return 7;
}

// An envelope with no HTTP head, so it serves both as the body of a POST and as a bare request.
const std::string kHelloWorld = RequestEnvelope(SoapVersion::k11, "<ns:HelloWorld/>");
const std::string kReply = ExpectedReply(SoapVersion::k11, "HelloWorld", 7);

// Builds the POST by hand so that a case can vary the request line and the headers. extraHeaders
// must be empty or end in CRLF, because the CRLF of the blank line follows directly; without that
// ending the head would run into the body.
std::string Request(const std::string& requestLine, const std::string& extraHeaders) {
    return requestLine + "\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n" +
           "Content-Length: " + std::to_string(kHelloWorld.size()) + "\r\n" + extraHeaders +
           "\r\n" + kHelloWorld;
}

// The expected status line says HTTP/1.1 whatever version the request named, so the HTTP/1.0 cases
// compare against it too; only the keep-alive part varies.
std::string Answer(bool keepAlive) {
    return ExpectedHttp("HTTP/1.1 200 OK", SoapVersion::k11, kReply, keepAlive);
}

// Members are built in declaration order and destroyed in reverse: the callbacks are in place
// before the server exists and outlive it. Each test gets its own fixture, so server_.results()
// holds nothing from an earlier test.
class WireKeepAlive : public ::testing::Test {
protected:
    ScopedCallbacks callbacks_{Seven, nullptr, nullptr, nullptr};
    TestServer server_;
};

// After a kept-alive reply the connection must answer a further request.
void ExpectStillServing(LoopbackConnection& peer) {
    // A failed ASSERT leaves only this helper, not the calling test, so callers use it as their
    // last step.
    ASSERT_TRUE(peer.send(HttpPost(kHelloWorld)));
    EXPECT_EQ(peer.readHttpResponse(), Answer(true));
}

// One row of the table. requestLine comes without its CRLF, which Request adds, while extraHeaders
// holds whole header lines that bring their own.
struct KeepAliveCase {
    const char* name;
    const char* requestLine;
    const char* extraHeaders;
    bool keepAlive;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeepAliveCase; otherwise a failure would print the raw bytes of the struct.
void PrintTo(const KeepAliveCase& c, std::ostream* out) {
    *out << c.name;
}

class WireKeepAliveRule : public WireKeepAlive,
                          public ::testing::WithParamInterface<KeepAliveCase> {};

// Checks both halves of the rule: what the reply announces and what the server then does with the
// connection. A reply that promises keep-alive is followed by a second request, and one that does
// not by a check for the close.
TEST_P(WireKeepAliveRule, ConnectionLineAndClosingFollowTheRequest) {
    const KeepAliveCase& c = GetParam();
    LoopbackConnection peer(server_.port());
    ASSERT_TRUE(peer.send(Request(c.requestLine, c.extraHeaders)));
    EXPECT_EQ(peer.readHttpResponse(), Answer(c.keepAlive));
    if (c.keepAlive) {
        ExpectStillServing(peer);
    } else {
        EXPECT_TRUE(peer.peerClosed());
    }
}

// A Connection header decides in either version and in any letter case; without one, minor digit 1
// keeps the connection and anything else closes it. "HTTP/2.1" therefore stays open, while
// "HTTP/1" has no third character and closes. The row names become test names, so they must be
// unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, WireKeepAliveRule,
    ::testing::Values(
        KeepAliveCase{"Http11WithoutConnection", "POST / HTTP/1.1", "", true},
        KeepAliveCase{"Http11Close", "POST / HTTP/1.1", "Connection: close\r\n", false},
        KeepAliveCase{"Http11CloseAnyCase", "POST / HTTP/1.1", "connection: CLOSE\r\n", false},
        KeepAliveCase{"Http11KeepAlive", "POST / HTTP/1.1", "Connection: keep-alive\r\n", true},
        KeepAliveCase{"Http10WithoutConnection", "POST / HTTP/1.0", "", false},
        KeepAliveCase{"Http10KeepAlive", "POST / HTTP/1.0", "Connection: keep-alive\r\n", true},
        KeepAliveCase{"Http10KeepAliveAnyCase", "POST / HTTP/1.0", "CONNECTION: Keep-Alive\r\n",
                      true},
        KeepAliveCase{"Http10Close", "POST / HTTP/1.0", "Connection: close\r\n", false},
        // Only the minor digit counts: the third character after "HTTP/".
        KeepAliveCase{"MinorDigitTwo", "POST / HTTP/1.2", "", false},
        KeepAliveCase{"MajorTwoMinorOne", "POST / HTTP/2.1", "", true},
        KeepAliveCase{"TruncatedVersion", "POST / HTTP/1", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The closing ExpectStillServing sends a third request, which proves that the second reply kept
// its promise as well.
TEST_F(WireKeepAlive, TwoRequestsOneAfterTheOtherAreBothKeptAlive) {
    LoopbackConnection peer(server_.port());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(peer.send(HttpPost(kHelloWorld)));
        EXPECT_EQ(peer.readHttpResponse(), Answer(true)) << "request " << i + 1;
    }
    ExpectStillServing(peer);
}

// Each request of a connection starts from a clean state: whatever the
// previous reply or its SOAP version left in the engine (encoding style,
// modes, the reading state) shows in no later reply.  Each answer is the
// one the request would get on a fresh connection, a fault at the end.
TEST_F(WireKeepAlive, EachReplyOfAConnectionIsTheOneItsRequestGetsAlone) {
    const std::string hello12 = RequestEnvelope(SoapVersion::k12, "<ns:HelloWorld/>");
    const std::string reply12 = ExpectedReply(SoapVersion::k12, "HelloWorld", 7);
    LoopbackConnection peer(server_.port());
    ASSERT_TRUE(peer.send(HttpPost(hello12)));
    EXPECT_EQ(peer.readHttpResponse(),
              ExpectedHttp("HTTP/1.1 200 OK", SoapVersion::k12, reply12, true));
    ASSERT_TRUE(peer.send(HttpPost(kHelloWorld)));
    EXPECT_EQ(peer.readHttpResponse(), Answer(true));
    // A bare envelope carries no Content-Length, so the server has to find its end in the XML and
    // leave the bytes of hello12 for the next request. The two use different SOAP versions, so
    // swapped or mixed replies would show.
    ASSERT_TRUE(peer.send(kHelloWorld + hello12));  // bare, and the next one pipelined
    EXPECT_EQ(peer.readHttpResponse(), Answer(true));
    EXPECT_EQ(peer.readHttpResponse(),
              ExpectedHttp("HTTP/1.1 200 OK", SoapVersion::k12, reply12, true));
    // The fault comes last because its reply is expected to close the connection, after which
    // nothing more could be sent.
    ASSERT_TRUE(peer.send(HttpPost(RequestEnvelope(SoapVersion::k11, "<ns:Foo/>"))));
    const std::string fault =
        ExpectedFault(SoapVersion::k11, "SOAP-ENV:Client",
                      "Method 'ns:Foo' not implemented: method name or namespace not recognized");
    EXPECT_EQ(peer.readHttpResponse(),
              ExpectedHttp("HTTP/1.1 500 Internal Server Error", SoapVersion::k11, fault, false));
    EXPECT_TRUE(peer.peerClosed());
}

TEST_F(WireKeepAlive, BareEnvelopeGetsAFullHttpReplyAndKeepsTheConnection) {
    LoopbackConnection peer(server_.port());
    ASSERT_TRUE(peer.send(kHelloWorld));
    EXPECT_EQ(peer.readHttpResponse(), Answer(true));
    ASSERT_TRUE(peer.send("\r\n" + kHelloWorld));  // blanks before a request are skipped
    EXPECT_EQ(peer.readHttpResponse(), Answer(true));
    ExpectStillServing(peer);
}

TEST_F(WireKeepAlive, HundredthRequestClosesTheConnection) {
    // Has to match the server's own limit: replies 1 to 99 are expected to keep the connection,
    // and reply 100 to announce the close.
    constexpr int kBudget = 100;  // requests served on one connection
    LoopbackConnection peer(server_.port());
    for (int request = 1; request <= kBudget; ++request) {
        ASSERT_TRUE(peer.send(HttpPost(kHelloWorld)));
        ASSERT_EQ(peer.readHttpResponse(), Answer(request < kBudget)) << "request " << request;
    }
    EXPECT_TRUE(peer.peerClosed());
    // The result is recorded when the server finishes the connection, so wait for one entry first;
    // front() on an empty container is undefined. Using up the budget counts as a normal end,
    // hence SOAP_OK.
    ASSERT_TRUE(server_.WaitForFinished(1));
    EXPECT_EQ(server_.results().front(), SOAP_OK);
}

TEST_F(WireKeepAlive, HundredthRequestArrivingWithTheNinetyNinthIsStillAnswered) {
    constexpr int kBudget = 100;
    LoopbackConnection peer(server_.port());
    // Runs requests 1 to 98, which leaves exactly the last two of the budget for the joint send
    // below.
    for (int request = 1; request < kBudget - 1; ++request) {
        ASSERT_TRUE(peer.send(HttpPost(kHelloWorld)));
        ASSERT_EQ(peer.readHttpResponse(), Answer(true)) << "request " << request;
    }
    // Request 100 may already have been read along with request 99 when reply 99 goes out. It must
    // still be answered, and only its reply announces the close.
    ASSERT_TRUE(peer.send(HttpPost(kHelloWorld) + HttpPost(kHelloWorld)));
    EXPECT_EQ(peer.readHttpResponse(), Answer(true));
    EXPECT_EQ(peer.readHttpResponse(), Answer(false));
    EXPECT_TRUE(peer.peerClosed());
}

}  // namespace
}  // namespace vornix_test
