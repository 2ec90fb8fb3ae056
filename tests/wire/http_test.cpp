// The HTTP side of serving: header lines and their order, methods, bodies
// sent with 100-continue, chunked or with a misleading length, SOAPAction,
// and DIME framing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "service/server/server.h"
#include "tests/support/loopback_client.h"
#include "tests/support/test_server.h"
#include "tests/support/wire_messages.h"

namespace vornix_test {
namespace {

std::int32_t Seven() {
    return 7;
}
std::int32_t Removed(std::uint32_t id) {
    return static_cast<std::int32_t>(id) + 1000;
}

const std::string kHelloWorld11 = RequestEnvelope(SoapVersion::k11, "<ns:HelloWorld/>");
const std::string kHelloWorld12 = RequestEnvelope(SoapVersion::k12, "<ns:HelloWorld/>");
const std::string kAnswer11 = ExpectedHttp("HTTP/1.1 200 OK", SoapVersion::k11,
                                           ExpectedReply(SoapVersion::k11, "HelloWorld", 7), true);
const std::string kAnswer12 = ExpectedHttp("HTTP/1.1 200 OK", SoapVersion::k12,
                                           ExpectedReply(SoapVersion::k12, "HelloWorld", 7), true);

class WireHttp : public ::testing::Test {
protected:
    // Sends bytes on a fresh connection and reads one reply.
    std::string Exchange(const std::string& bytes) {
        LoopbackConnection peer(server_.port());
        EXPECT_TRUE(peer.send(bytes));
        return peer.readHttpResponse();
    }

    ScopedCallbacks callbacks_{Seven, nullptr, Removed, nullptr};
    TestServer server_;
};

// Requests that differ from a plain POST in one header detail and must get
// exactly the plain reply.
struct ServedCase {
    const char* name;
    std::string request;
    std::string answer;
};
void PrintTo(const ServedCase& c, std::ostream* out) {
    *out << c.name;
}

class WireHttpServed : public WireHttp, public ::testing::WithParamInterface<ServedCase> {};

TEST_P(WireHttpServed, ReplyIsExactlyThePlainOne) {
    EXPECT_EQ(Exchange(GetParam().request), GetParam().answer);
}

std::string WithMethod(const std::string& method) {
    return method + HttpPost(kHelloWorld11).substr(4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WireHttpServed,
    ::testing::Values(
        ServedCase{"Soap11", HttpPost(kHelloWorld11), kAnswer11},
        ServedCase{"Soap12", HttpPost(kHelloWorld12), kAnswer12},
        ServedCase{"PutServedAsPost", WithMethod("PUT"), kAnswer11},
        ServedCase{"PatchServedAsPost", WithMethod("PATCH"), kAnswer11},
        ServedCase{"DeleteServedAsPost", WithMethod("DELETE"), kAnswer11},
        ServedCase{"HeadServedAsPost", WithMethod("HEAD"), kAnswer11},
        ServedCase{"OptionsServedAsPost", WithMethod("OPTIONS"), kAnswer11},
        ServedCase{"UnknownMethodServedAsPost", WithMethod("FETCH"), kAnswer11},
        // SOAPAction plays no part, and never reaches the Content-Type.
        ServedCase{
            "SoapActionNamingAnotherOperation",
            HttpPost(kHelloWorld11, "SOAPAction: \"urn:telecomm#RemoveAllMessagesKOVA\"\r\n"),
            kAnswer11},
        ServedCase{"Soap12ActionKeptOutOfContentType",
                   "POST / HTTP/1.1\r\nContent-Type: application/soap+xml; charset=utf-8; "
                   "action=\"urn:x\"\r\nSOAPAction: \"urn:y\"\r\nContent-Length: " +
                       std::to_string(kHelloWorld12.size()) + "\r\n\r\n" + kHelloWorld12,
                   kAnswer12},
        // Content-Length never ends the reading.
        ServedCase{"ZeroContentLength",
                   "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n" + kHelloWorld11, kAnswer11},
        ServedCase{"ShortContentLength",
                   "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n" + kHelloWorld11, kAnswer11},
        // No CORS or other extra lines for browsers' headers.
        ServedCase{"OriginHeader", HttpPost(kHelloWorld11, "Origin: http://example.org\r\n"),
                   kAnswer11},
        ServedCase{"HeaderLineWithoutColonIgnored", HttpPost(kHelloWorld11, "Nonsense\r\n"),
                   kAnswer11},
        ServedCase{"OtherTransferEncodingIgnored",
                   HttpPost(kHelloWorld11, "Transfer-Encoding: identity\r\n"), kAnswer11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WireHttp, ReplyHeaderLinesComeInTheirOrder) {
    const HttpResponse reply = ParseHttpResponse(Exchange(HttpPost(kHelloWorld11)));
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.header,
              "Server: gSOAP/2.7\r\nContent-Type: text/xml; charset=utf-8\r\n"
              "Content-Length: " +
                  std::to_string(reply.body.size()) + "\r\nConnection: keep-alive\r\n");
}

std::string Chunked(const std::string& body, std::size_t pieces) {
    std::string out;
    const std::size_t step = body.size() / pieces + 1;
    for (std::size_t at = 0; at < body.size(); at += step) {
        const std::string piece = body.substr(at, step);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        out += std::string(size) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

const std::string kChunkedHead = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST_F(WireHttp, ChunkedRequestsGetCountedReplies) {
    LoopbackConnection peer(server_.port());
    const std::string request = kChunkedHead + Chunked(kHelloWorld11, 5);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(peer.send(request));
        EXPECT_EQ(peer.readHttpResponse(), kAnswer11) << "request " << i + 1;
    }
}

TEST_F(WireHttp, RequestsPipelinedAfterAChunkedOneAreAnswered) {
    LoopbackConnection peer(server_.port());
    const std::string chunked = kChunkedHead + Chunked(kHelloWorld11, 3);
    const std::string withExtension = kChunkedHead + "10;name=value\r\n" +
                                      kHelloWorld11.substr(0, 16) + "\r\n" +
                                      Chunked(kHelloWorld11.substr(16), 2);
    ASSERT_TRUE(peer.send(chunked + chunked + withExtension + HttpPost(kHelloWorld11)));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(peer.readHttpResponse(), kAnswer11) << "reply " << i + 1;
}

TEST_F(WireHttp, ChunkedRequestInOneByteSegmentsIsServed) {
    LoopbackConnection peer(server_.port());
    for (char byte : kChunkedHead + Chunked(kHelloWorld11, 4)) {
        ASSERT_TRUE(peer.send(std::string(1, byte)));
    }
    EXPECT_EQ(peer.readHttpResponse(), kAnswer11);
}

// Trailer fields after the last chunk, which the service reads up to the
// empty line that ends them and drops; the request that follows them on the
// same connection is served, and the connection stays open.
struct TrailerCase {
    const char* name;
    std::string trailer;  // field lines, without the empty line that ends them
    bool sentApart;       // the chunks, each trailer line and the rest go in writes of their own,
                          // a moment apart, so that the trailer arrives after the chunks were read
};
void PrintTo(const TrailerCase& c, std::ostream* out) {
    *out << c.name;
}

class WireChunkedTrailer : public WireHttp, public ::testing::WithParamInterface<TrailerCase> {};

// The chunked liveness request up to and including its last chunk's size
// line, where its trailer begins.
std::string ChunkedUpToTrailer() {
    const std::string request = kChunkedHead + Chunked(kHelloWorld11, 3);
    return request.substr(0, request.size() - 2);
}

TEST_P(WireChunkedTrailer, IsReadAndTheNextRequestIsServed) {
    const TrailerCase& c = GetParam();
    LoopbackConnection peer(server_.port());
    const std::string next = "\r\n" + HttpPost(kHelloWorld12);
    if (c.sentApart) {
        ASSERT_TRUE(peer.send(ChunkedUpToTrailer()));
        for (std::size_t at = 0; at < c.trailer.size();) {
            const std::size_t end = c.trailer.find('\n', at) + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_TRUE(peer.send(c.trailer.substr(at, end - at)));
            at = end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(peer.send(next));
    } else {
        ASSERT_TRUE(peer.send(ChunkedUpToTrailer() + c.trailer + next));
    }
    EXPECT_EQ(peer.readHttpResponse(), kAnswer11);
    EXPECT_EQ(peer.readHttpResponse(), kAnswer12);
    ASSERT_TRUE(peer.send(HttpPost(kHelloWorld11)));
    EXPECT_EQ(peer.readHttpResponse(), kAnswer11);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WireChunkedTrailer,
    ::testing::Values(
        TrailerCase{"NoField", "", false}, TrailerCase{"OneField", "X-Checksum: 1\r\n", false},
        TrailerCase{"SeveralFields",
                    "X-Checksum: 1\r\nX-Note: a b c\r\nExpires: Thu, 01 Dec 1994 16:00:00 GMT\r\n",
                    false},
        TrailerCase{"SeveralFieldsSentApart", "X-Checksum: 1\r\nX-Note: a b c\r\nX-T: 0\r\n",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// A trailer of field lines adding up to size bytes, the empty line that
// would end it not included.
std::string TrailerFields(std::size_t size) {
    std::string fields;
    while (fields.size() < size) {
        const std::size_t line = std::min<std::size_t>(100, size - fields.size());
        fields += line < 9 ? std::string(line, ' ') : "X-T: " + std::string(line - 7, 'x') + "\r\n";
    }
    return fields;
}

TEST_F(WireHttp, TrailerAtItsLimitIsRead) {
    LoopbackConnection peer(server_.port());
    const std::string fields = TrailerFields(vornix::service::kMaxTrailerBytes - 2);
    ASSERT_TRUE(peer.send(ChunkedUpToTrailer() + fields + "\r\n" + HttpPost(kHelloWorld12)));
    EXPECT_EQ(peer.readHttpResponse(), kAnswer11);
    EXPECT_EQ(peer.readHttpResponse(), kAnswer12);
}

TEST_F(WireHttp, TrailerThatNeverEndsGetsAFaultAtItsLimit) {
    LoopbackConnection peer(server_.port());
    // One byte over the limit, and no empty line to come.
    ASSERT_TRUE(
        peer.send(ChunkedUpToTrailer() + TrailerFields(vornix::service::kMaxTrailerBytes + 1)));
    EXPECT_EQ(
        peer.readHttpResponse(),
        ExpectedHttp("HTTP/1.1 500 Internal Server Error", SoapVersion::k11,
                     ExpectedFault(SoapVersion::k11, "SOAP-ENV:Client", "Header line too long"),
                     false));
    EXPECT_TRUE(peer.peerClosed());
}

// Malformed chunk sizes: the request is refused with a fault that closes the
// connection, or, where the runtime reads past the fault harmlessly (a size
// larger than the body: the envelope's end tag ends the reading, as with
// Content-Length; bytes before the next size are skipped), the envelope is
// answered exactly.  The peer then half-closes, so every case ends.
struct MalformedChunkCase {
    const char* name;
    std::string body;         // after the chunked request header
    const char* faultString;  // the start of the fault string; null: answered
    const char* faultCode;
};
void PrintTo(const MalformedChunkCase& c, std::ostream* out) {
    *out << c.name;
}

const char kNoEnvelope[] = "SOAP version mismatch or invalid SOAP message";
const char kEndOfInput[] = "End of file or no input: ";

const MalformedChunkCase kMalformedChunkCases[] = {
    {"SizeNotHex", "zz\r\n" + kHelloWorld11 + "\r\n0\r\n\r\n", kNoEnvelope,
     "SOAP-ENV:VersionMismatch"},
    {"SizeLineEmpty", "\r\n" + kHelloWorld11 + "\r\n0\r\n\r\n", kNoEnvelope,
     "SOAP-ENV:VersionMismatch"},
    {"SizeBeyondAnyLength", "FFFFFFFFFFFFFFFFFFFFFFFF\r\n" + kHelloWorld11 + "\r\n0\r\n\r\n",
     kNoEnvelope, "SOAP-ENV:VersionMismatch"},
    // "-" is skipped and 5 taken: the chunk misses the envelope's start.
    {"SizeNegative", "-5\r\n" + kHelloWorld11 + "\r\n0\r\n\r\n", kEndOfInput, "SOAP-ENV:Client"},
    {"SizeLargerThanTheBody", "ffff\r\n" + kHelloWorld11 + "\r\n0\r\n\r\n", nullptr, nullptr},
    {"BlankAfterTheSize",
     "10 \r\n" + kHelloWorld11.substr(0, 16) + "\r\n" + Chunked(kHelloWorld11.substr(16), 2),
     nullptr, nullptr},
    {"BytesBeforeTheNextSize",
     "5\r\n" + kHelloWorld11.substr(0, 5) + "XX" + Chunked(kHelloWorld11.substr(5), 2), nullptr,
     nullptr},
};

class WireMalformedChunk : public WireHttp,
                           public ::testing::WithParamInterface<MalformedChunkCase> {};

TEST_P(WireMalformedChunk, IsRefusedOrAnsweredAndTheConnectionEnds) {
    const MalformedChunkCase& c = GetParam();
    LoopbackConnection peer(server_.port());
    ASSERT_TRUE(peer.send(kChunkedHead + c.body));
    peer.shutdownSend();
    if (c.faultString == nullptr) {
        EXPECT_EQ(peer.readHttpResponse(), kAnswer11);
        // What follows is the end of input of a kept-alive connection.
        const HttpResponse after = ParseHttpResponse(peer.readUntilClose());
        EXPECT_EQ(FaultString(after.body).rfind(kEndOfInput, 0), 0u) << after.body;
    } else {
        const HttpResponse fault = ParseHttpResponse(peer.readUntilClose());
        EXPECT_EQ(fault.statusLine, "HTTP/1.1 500 Internal Server Error");
        EXPECT_EQ(HeaderValue(fault, "Connection"), "close");
        EXPECT_EQ(FaultCode(fault.body), c.faultCode);
        EXPECT_EQ(FaultString(fault.body).rfind(c.faultString, 0), 0u) << FaultString(fault.body);
    }
    ASSERT_TRUE(server_.WaitForFinished(1));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WireMalformedChunk, ::testing::ValuesIn(kMalformedChunkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "Expect: 100-continue" gets its interim line before the body is sent,
// whatever else the request is.
struct ContinueCase {
    const char* name;
    std::string before;  // requests sent and answered first on the connection
    std::string head;    // the request header that asks to continue
    std::string body;
    std::string answer;
    bool closes;
};
void PrintTo(const ContinueCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kContinueLine = "HTTP/1.1 100 Continue\r\n\r\n";
const std::string kLengthOfHello =
    "Content-Length: " + std::to_string(kHelloWorld11.size()) + "\r\n";

const ContinueCase kContinueCases[] = {
    {"ContentLengthBody", "",
     "POST / HTTP/1.1\r\nExpect: 100-continue\r\n" + kLengthOfHello + "\r\n", kHelloWorld11,
     kAnswer11, false},
    {"ChunkedBody", "",
     "POST / HTTP/1.1\r\nExpect: 100-continue\r\nTransfer-Encoding: chunked\r\n\r\n",
     Chunked(kHelloWorld11, 3), kAnswer11, false},
    {"Http10", "", "POST / HTTP/1.0\r\nExpect: 100-continue\r\n" + kLengthOfHello + "\r\n",
     kHelloWorld11,
     ExpectedHttp("HTTP/1.1 200 OK", SoapVersion::k11,
                  ExpectedReply(SoapVersion::k11, "HelloWorld", 7), false),
     true},
    {"LaterRequestOfAKeptAliveConnection", HttpPost(kHelloWorld11) + HttpPost(kHelloWorld11),
     "POST / HTTP/1.1\r\nExpect: 100-continue\r\n" + kLengthOfHello + "\r\n", kHelloWorld11,
     kAnswer11, false},
};

class WireContinue : public WireHttp, public ::testing::WithParamInterface<ContinueCase> {};

TEST_P(WireContinue, InterimLineComesBeforeTheBodyIsSent) {
    const ContinueCase& c = GetParam();
    LoopbackConnection peer(server_.port());
    if (!c.before.empty()) {
        ASSERT_TRUE(peer.send(c.before));
        for (std::size_t at = 0; (at = c.before.find("POST ", at)) != std::string::npos; ++at) {
            ASSERT_EQ(peer.readHttpResponse(), kAnswer11);
        }
    }
    ASSERT_TRUE(peer.send(c.head));
    EXPECT_EQ(peer.readBytes(kContinueLine.size()), kContinueLine);
    ASSERT_TRUE(peer.send(c.body));
    EXPECT_EQ(peer.readHttpResponse(), c.answer);
    if (c.closes) {
        EXPECT_TRUE(peer.peerClosed());
    }
}

INSTANTIATE_TEST_SUITE_P(Expect, WireContinue, ::testing::ValuesIn(kContinueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One DIME record: flags, type format, the lengths, then the padded parts.
std::string DimeRecord(unsigned char flags, const std::string& id, const std::string& type,
                       const std::string& data) {
    auto padded = [](std::string s) { return s.append((4 - s.size() % 4) % 4, '\0'); };
    auto be16 = [](std::size_t n) { return std::string{char(n >> 8), char(n & 0xFF)}; };
    const std::size_t n = data.size();
    return std::string{char(0x08 | flags), char(0x20)} + be16(0) + be16(id.size()) +
           be16(type.size()) + std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} +
           padded(id) + padded(type) + padded(data);
}

const std::string kEnvelopeType = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr unsigned char kFirst = 0x04, kLast = 0x02;

TEST_F(WireHttp, DimeRequestsAreAnsweredInDimeFraming) {
    LoopbackConnection peer(server_.port());
    const std::string call = RequestEnvelope(SoapVersion::k11,
                                             "<ns:RemoveMessageKOVA><nMsgId>5</nMsgId>"
                                             "</ns:RemoveMessageKOVA>");
    const std::string message = DimeRecord(kFirst, "", kEnvelopeType, call) +
                                DimeRecord(kLast, "cid:a", "text/plain", "attachment");
    ASSERT_TRUE(peer.send("POST / HTTP/1.1\r\nContent-Type: application/dime\r\nContent-Length: " +
                          std::to_string(message.size()) + "\r\n\r\n" + message));
    const std::string record =
        DimeRecord(kFirst | kLast, "cid:id0", kEnvelopeType,
                   ExpectedReply(SoapVersion::k11, "RemoveMessageKOVA", 1005));
    EXPECT_EQ(peer.readHttpResponse(),
              ExpectedHead("HTTP/1.1 200 OK", "application/dime", record.size(), true) + record);

    // The framing belongs to that one exchange.
    ASSERT_TRUE(peer.send(HttpPost(kHelloWorld11)));
    EXPECT_EQ(peer.readHttpResponse(), kAnswer11);
}

TEST_F(WireHttp, FaultForADimeRequestIsInDimeFraming) {
    LoopbackConnection peer(server_.port());
    const std::string message = DimeRecord(kFirst | kLast, "", kEnvelopeType,
                                           RequestEnvelope(SoapVersion::k11, "<ns:Foo/>"));
    ASSERT_TRUE(peer.send("POST / HTTP/1.1\r\nContent-Type: application/dime\r\nContent-Length: " +
                          std::to_string(message.size()) + "\r\n\r\n" + message));
    const std::string record = DimeRecord(
        kFirst | kLast, "cid:id0", kEnvelopeType,
        ExpectedFault(SoapVersion::k11, "SOAP-ENV:Client",
                      "Method 'ns:Foo' not implemented: method name or namespace not recognized"));
    EXPECT_EQ(peer.readHttpResponse(), ExpectedHead("HTTP/1.1 500 Internal Server Error",
                                                    "application/dime", record.size(), false) +
                                           record);
    EXPECT_TRUE(peer.peerClosed());
}

}  // namespace
}  // namespace vornix_test
