// Requests the loaded library refuses at once, before any host callback:
// an HTTP reply sent as a request, whatever its status; a request of one
// byte whose input then ends; an operation element whose start tag is not
// well-formed.  Each gets its fault promptly and the connection closes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/host_under_test.h"
#include "tests/support/loopback_client.h"
#include "tests/support/wire_messages.h"

namespace vornix_test {
namespace {

using std::chrono::milliseconds;

const char kInternalError[] = "HTTP/1.1 500 Internal Server Error";
const char kBadRequest[] = "HTTP/1.1 400 Bad Request";
// Far less than the request read limit (20 s) that a request waiting for a
// body would reach, and ample for a loaded machine to answer.
const milliseconds kAtOnce(3000);

std::atomic<int> callbacks{0};
std::int32_t Hello() {
    return ++callbacks;
}
std::int32_t AddMessage(sKOVAMessage*) {
    return ++callbacks;
}
std::int32_t RemoveMessage(std::uint32_t) {
    return ++callbacks;
}
std::int32_t RemoveAll() {
    return ++callbacks;
}

class RequestRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        callbacks = 0;
        ASSERT_EQ(host_.Init(Hello, AddMessage, RemoveMessage, RemoveAll), VORNIX_OK);
        listen_.emplace(host_.library);
    }
    void TearDown() override {
        host_.library.Stop();
        EXPECT_TRUE(listen_->returnedWithin(milliseconds(10000)));
    }

    HostUnderTest host_{16, 1};
    std::optional<ListenThread> listen_;
};

// Every class of status line gets the same fault at once, without waiting
// for a body that a reply need not have.
class StatusLineAsRequest : public RequestRefusal,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(StatusLineAsRequest, AnsweredAtOnceWithTheHttpErrorFault) {
    LoopbackConnection peer(host_.port);
    ASSERT_TRUE(peer.send(GetParam()));
    EXPECT_EQ(peer.readHttpResponse(kAtOnce),
              ExpectedHttp(kInternalError, SoapVersion::k11,
                           ExpectedFault(SoapVersion::k11, "SOAP-ENV:Client", "HTTP Error", true),
                           false));
    EXPECT_TRUE(peer.peerClosed(kAtOnce));
    EXPECT_EQ(callbacks.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryClass, StatusLineAsRequest,
    ::testing::Values("HTTP/1.1 101 Switching Protocols\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n",
                      "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n",
                      "HTTP/1.0 299 Other\r\n\r\n", "HTTP/1.1 302 Found\r\n\r\n",
                      "HTTP/1.1 400 Bad Request\r\n\r\n",
                      "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
                      "HTTP/1.1 500 Internal Server Error\r\n\r\n",
                      "HTTP/1.1 503 Service Unavailable\r\n\r\n", "HTTP/1.1 799 Beyond\r\n\r\n"),
    [](const auto& info) {
        const std::string line = info.param;
        return "Status" + line.substr(9, 3);
    });

// The request line ends with the input, unterminated: an end of input, as
// before; the uninitialised-read check (valgrind) sees no read of the line.
TEST_F(RequestRefusal, SingleByteThenTheEndOfInputIsAnEndOfInputFault) {
    LoopbackConnection peer(host_.port);
    ASSERT_TRUE(peer.send("x"));
    peer.shutdownSend();
    const HttpResponse fault = ParseHttpResponse(peer.readHttpResponse(kAtOnce));
    EXPECT_EQ(fault.statusLine, kInternalError);
    EXPECT_EQ(FaultCode(fault.body), "SOAP-ENV:Client");
    EXPECT_EQ(FaultString(fault.body).rfind("End of file or no input: ", 0), 0u) << fault.body;
    EXPECT_TRUE(peer.peerClosed(kAtOnce));
}

struct DuplicateCase {
    const char* operation;
    const char* content;
    SoapVersion version;
};
void PrintTo(const DuplicateCase& c, std::ostream* out) {
    *out << c.operation;
}

class DuplicateAttribute : public RequestRefusal,
                           public ::testing::WithParamInterface<DuplicateCase> {};

// The engine refuses a duplicate attribute on every element; on the
// operation element the refusal is the same, and no operation runs.
TEST_P(DuplicateAttribute, OnTheOperationElementIsNotWellFormedAndCallsNoOne) {
    const DuplicateCase& c = GetParam();
    const std::string element = std::string("ns:") + c.operation;
    LoopbackConnection peer(host_.port);
    ASSERT_TRUE(peer.send(HttpPost(RequestEnvelope(
        c.version, "<" + element + " a=\"1\" a=\"2\">" + c.content + "</" + element + ">"))));
    const bool v12 = c.version == SoapVersion::k12;
    EXPECT_EQ(peer.readHttpResponse(kAtOnce),
              ExpectedHttp(v12 ? kBadRequest : kInternalError, c.version,
                           ExpectedFault(c.version, v12 ? "SOAP-ENV:Sender" : "SOAP-ENV:Client",
                                         "Well-formedness constraint violation"),
                           false));
    EXPECT_TRUE(peer.peerClosed(kAtOnce));
    EXPECT_EQ(callbacks.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, DuplicateAttribute,
    ::testing::Values(DuplicateCase{"HelloWorld", "", SoapVersion::k11},
                      DuplicateCase{
                          "AddMessageKOVA",
                          "<pMsg><nId>5</nId><ePriority>eHigh</ePriority><pwcMsg>m</pwcMsg>"
                          "<pcLink>l</pcLink></pMsg>",
                          SoapVersion::k11},
                      DuplicateCase{"RemoveMessageKOVA", "<nMsgId>5</nMsgId>", SoapVersion::k12},
                      DuplicateCase{"RemoveAllMessagesKOVA", "", SoapVersion::k12}),
    [](const auto& info) { return std::string(info.param.operation); });

}  // namespace
}  // namespace vornix_test
