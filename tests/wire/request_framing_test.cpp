// Where one request ends and the next begins on a kept-alive connection,
// through the loaded library.  The body is read as XML to the end of the
// Envelope, as peers rely on; what a longer Content-Length declares beyond
// it belongs to the same request and is never served as another one (no
// request can be smuggled inside another's body, and a trailing comment does
// not break the connection).  A short, missing or zero length reads as
// before; two differing lengths are a fault; a length beside a chunked body
// leaves the chunks in charge and closes the connection after the reply.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/host_under_test.h"
#include "tests/support/loopback_client.h"
#include "tests/support/wire_messages.h"

namespace vornix_test {
namespace {

using std::chrono::milliseconds;

std::mutex servedMutex;
std::vector<std::uint32_t> served;  // the ids the host was called with, in order

std::int32_t RemoveMessage(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(servedMutex);
    served.push_back(id);
    return static_cast<std::int32_t>(id);
}

std::vector<std::uint32_t> Served() {
    std::lock_guard<std::mutex> lock(servedMutex);
    return served;
}

std::string Envelope(std::uint32_t id) {
    return RequestEnvelope(SoapVersion::k11, "<ns:RemoveMessageKOVA><nMsgId>" + std::to_string(id) +
                                                 "</nMsgId></ns:RemoveMessageKOVA>");
}

// A POST whose body is body, with the given Content-Length lines in place
// of the usual one.
std::string PostWithLengths(const std::string& body, const std::string& lengthLines) {
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n" +
           lengthLines + "\r\n" + body;
}

std::string Length(std::size_t value) {
    return "Content-Length: " + std::to_string(value) + "\r\n";
}

// The envelope of id followed by extra, all within the declared length.
std::string WithinDeclaredLength(std::uint32_t id, const std::string& extra) {
    const std::string body = Envelope(id) + extra;
    return PostWithLengths(body, Length(body.size()));
}

std::string Chunked(const std::string& body, const std::string& lengthLines) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n" + lengthLines +
           "\r\n" + size + "\r\n" + body + "\r\n0\r\n\r\n";
}

struct FramingCase {
    const char* name;
    std::string bytes;                  // sent at once
    std::vector<std::uint32_t> served;  // the callbacks they make, in order
    bool closes;                        // the connection closes after the replies
};
void PrintTo(const FramingCase& c, std::ostream* out) {
    *out << c.name;
}

class RequestFraming : public ::testing::TestWithParam<FramingCase> {
protected:
    void SetUp() override {
        served.clear();
        ASSERT_EQ(host_.Init(nullptr, nullptr, RemoveMessage, nullptr), VORNIX_OK);
        listen_.emplace(host_.library);
    }
    void TearDown() override {
        host_.library.Stop();
        EXPECT_TRUE(listen_->returnedWithin(milliseconds(10000)));
    }

    HostUnderTest host_{8, 1};
    std::optional<ListenThread> listen_;
};

// Each request served gets its reply, in order; then either the connection
// closes, or it is still kept alive for the next request (id 9).
TEST_P(RequestFraming, ServesEachRequestOnceAndOnlyWhatWasFramedAsOne) {
    const FramingCase& c = GetParam();
    LoopbackConnection peer(host_.port);
    ASSERT_TRUE(peer.send(c.bytes));
    for (const std::uint32_t id : c.served) {
        const HttpResponse reply = ParseHttpResponse(peer.readHttpResponse());
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(ElementText(reply.body, "nReturnCode"), std::to_string(id));
    }
    if (c.closes) {
        EXPECT_EQ(peer.readUntilClose(milliseconds(5000)), "");
        EXPECT_EQ(Served(), c.served);
        return;
    }
    ASSERT_TRUE(peer.send(HttpPost(Envelope(9))));
    EXPECT_EQ(ElementText(ParseHttpResponse(peer.readHttpResponse()).body, "nReturnCode"), "9");
    std::vector<std::uint32_t> expected = c.served;
    expected.push_back(9);
    EXPECT_EQ(Served(), expected);
}

const std::string kSecond = HttpPost(Envelope(2));

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestFraming,
    ::testing::Values(
        // A request hidden in another's declared body is never served.
        FramingCase{"RequestInsideTheDeclaredBody", WithinDeclaredLength(1, kSecond), {1}, false},
        // What else a longer length covers after the Envelope is dropped.
        FramingCase{"CommentInsideTheDeclaredBodyThenAPost",
                    WithinDeclaredLength(1, "<!---->") + kSecond,
                    {1, 2},
                    false},
        FramingCase{"ElementInsideTheDeclaredBody", WithinDeclaredLength(1, "<junk/>"), {1}, false},
        FramingCase{"DigitsInsideTheDeclaredBody", WithinDeclaredLength(1, "12345"), {1}, false},
        // Lengths that end at or before the Envelope's end read as before.
        FramingCase{"ExactLength", HttpPost(Envelope(1)) + kSecond, {1, 2}, false},
        FramingCase{
            "ShortLength", PostWithLengths(Envelope(1), Length(10)) + kSecond, {1, 2}, false},
        FramingCase{"ZeroLength", PostWithLengths(Envelope(1), Length(0)) + kSecond, {1, 2}, false},
        FramingCase{"NoLength", PostWithLengths(Envelope(1), "") + kSecond, {1, 2}, false},
        FramingCase{
            "EqualLengthsRepeated",
            PostWithLengths(Envelope(1), Length(Envelope(1).size()) + Length(Envelope(1).size())) +
                kSecond,
            {1, 2},
            false},
        // The chunks frame the body; the length beside them makes the
        // request suspect, so the connection ends after its reply.
        FramingCase{
            "LengthBesideAChunkedBody", Chunked(Envelope(1), Length(5)) + kSecond, {1}, true},
        FramingCase{"ChunkedBodyAlone", Chunked(Envelope(1), "") + kSecond, {1, 2}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RequestFraming, DifferingLengthsAreAFaultAndCloseTheConnection) {
    LoopbackConnection peer(host_.port);
    const std::string body = Envelope(1);
    ASSERT_TRUE(peer.send(PostWithLengths(body, Length(body.size()) + Length(7)) + kSecond));
    EXPECT_EQ(peer.readHttpResponse(),
              ExpectedHttp("HTTP/1.1 500 Internal Server Error", SoapVersion::k11,
                           ExpectedFault(SoapVersion::k11, "SOAP-ENV:Client",
                                         "Conflicting Content-Length values", true),
                           false));
    EXPECT_TRUE(peer.peerClosed());
    EXPECT_TRUE(Served().empty());
}

}  // namespace
}  // namespace vornix_test
