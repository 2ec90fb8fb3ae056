// Failed requests: the fault each one gets (status line, code, string, the
// form of its version), that it closes the connection, and the status the
// serve loop ends with.  Also which Body elements reach an operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tests/support/loopback_client.h"
#include "tests/support/test_server.h"
#include "tests/support/wire_messages.h"

namespace vornix_test {
namespace {

// Drives a test server over loopback connections and compares whole HTTP replies with ones built
// by the wire message helpers. Each row of the first table sends one request that must fail, then
// checks the reply, the closing of the connection and the status the server recorded, in that
// order. A second table sends Body elements that must all reach the HelloWorld callback, whose
// fixed 7 shows up in the reply. The last test installs no callbacks and expects ordinary replies
// carrying a special return code. Callbacks are installed before the server is built, and that
// order has to stay.
std::int32_t Seven() {
    return 7;
}

// Starts with the quote that closes the method name, so it only makes sense appended to an opening
// quote and a name.
const char kNotImplemented[] = "' not implemented: method name or namespace not recognized";
const char kInternalError[] = "HTTP/1.1 500 Internal Server Error";
const char kBadRequest[] = "HTTP/1.1 400 Bad Request";

// Builds the expected fault string around the element name as the request wrote it, prefix
// included: "ns:Foo" gives "Method 'ns:Foo' not implemented: ...". An empty name gives "Method ''
// not implemented: ...", which is what the rows with an empty Body expect.
std::string NotImplemented(const std::string& name) {
    return "Method '" + name + kNotImplemented;
}

// Wraps the content directly in a SOAP 1.1 Envelope without adding a Body, so a row can write a
// self-closing Body or leave it out altogether. It binds the ns prefix, so elements such as
// ns:HelloWorld still resolve to urn:telecomm.
std::string Envelope11(const std::string& inside) {
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:ns=\"urn:telecomm\">" +
           inside + "</SOAP-ENV:Envelope>";
}

struct FaultCase {
    const char* name;
    // The complete bytes to send, HTTP header included. This lets a row send a GET or even a
    // status line where the other rows send a POST.
    std::string request;
    const char* statusLine;
    // The version passed to ExpectedFault. The HTTP part of the reply uses it too, unless
    // beforeEnvelope is set, in which case that part is expected in the 1.1 form.
    SoapVersion version;
    bool beforeEnvelope;  // raised before an Envelope was recognised
    // Describes the expected reply. Both MustUnderstand rows leave it false although their
    // requests contain a Header element, so choose it by the fault that comes back and not by the
    // request alone.
    bool withHeader;      // the request carried a Header
    // Keeps the SOAP-ENV prefix in both versions. Version 1.2 rows expect Sender where 1.1 rows
    // expect Client, but the Deflate row expects Client with a 1.2 envelope because it fails
    // before the envelope is recognised.
    std::string code;
    std::string text;
    // Usually a SOAP_ constant, but for a status line sent as a request it is the HTTP code
    // itself, 404 or 503.
    int status;  // what soap_serve returns
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it a failing row would be printed as a dump of the object's bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class WireFault : public ::testing::TestWithParam<FaultCase> {
protected:
    // Declared before server_, so it is constructed first and destroyed last: the callbacks are in
    // place for the whole life of the server. Only the HelloWorld slot is filled.
    ScopedCallbacks callbacks_{Seven, nullptr, nullptr, nullptr};
    TestServer server_;
};

// GoogleTest builds a new fixture for each row, so the server has seen just this one connection
// and its first result belongs to this request.
TEST_P(WireFault, AnsweredWithItsFaultAndClosed) {
    const FaultCase& c = GetParam();
    LoopbackConnection peer(server_.port());
    ASSERT_TRUE(peer.send(c.request));
    // A failure raised before the Envelope is recognised is answered in the 1.1 form, whatever the
    // request contained. The Deflate row shows it: its envelope is 1.2 and version is k12, yet the
    // HTTP part is compared as k11 with status 500.
    const SoapVersion written = c.beforeEnvelope ? SoapVersion::k11 : c.version;
    const std::string reply = peer.readHttpResponse();
    // Compares the entire reply, headers and body, so a change in any header or in the fault's
    // layout fails the row. The final false asks for the header of a reply that does not keep the
    // connection alive.
    EXPECT_EQ(reply,
              ExpectedHttp(c.statusLine, written,
                           ExpectedFault(c.version, c.code, c.text, c.beforeEnvelope, c.withHeader),
                           false));
    // SOAP 1.2 forbids the attribute on a Fault; its peers refuse the reply.
    if (written == SoapVersion::k12) {
        // Checked apart from the comparison above, which would still pass if the helper that
        // builds the expected fault wrote the attribute as well.
        EXPECT_EQ(reply.find("encodingStyle"), std::string::npos);
    }
    // The reply announcing a close is not enough; the socket itself must be closed too.
    EXPECT_TRUE(peer.peerClosed());
    // The result is recorded when serving ends, which can be after the peer sees the close. The
    // assertion also stops the test before front() could be called on an empty list.
    ASSERT_TRUE(server_.WaitForFinished(1));
    EXPECT_EQ(server_.results().front(), c.status);
}

const SoapVersion k11 = SoapVersion::k11;
const SoapVersion k12 = SoapVersion::k12;

// The same mistake differs by version: an unknown operation is 500 with Client in 1.1 but 400 with
// Sender in 1.2, while MustUnderstand is 500 with its own code in both. Row names become part of
// the test names, so they must be unique and use only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Table, WireFault,
    ::testing::Values(
        FaultCase{"UnknownOperation11", HttpPost(RequestEnvelope(k11, "<ns:Foo/>")), kInternalError,
                  k11, false, false, "SOAP-ENV:Client", NotImplemented("ns:Foo"), SOAP_NO_METHOD},
        FaultCase{"UnknownOperation12", HttpPost(RequestEnvelope(k12, "<ns:Foo/>")), kBadRequest,
                  k12, false, false, "SOAP-ENV:Sender", NotImplemented("ns:Foo"), SOAP_NO_METHOD},
        FaultCase{"UnknownOperationKeepsTheHeader12",
                  HttpPost(RequestEnvelope(k12, "<ns:Foo/>", "<SOAP-ENV:Header/>")), kBadRequest,
                  k12, false, true, "SOAP-ENV:Sender", NotImplemented("ns:Foo"), SOAP_NO_METHOD},
        FaultCase{
            "UnknownOperationKeepsTheHeader11",
            HttpPost(RequestEnvelope(k11, "<ns:Foo/>", "<SOAP-ENV:Header></SOAP-ENV:Header>")),
            kInternalError, k11, false, true, "SOAP-ENV:Client", NotImplemented("ns:Foo"),
            SOAP_NO_METHOD},
        FaultCase{"OperationNameIsCaseSensitive",
                  HttpPost(RequestEnvelope(k11, "<ns:helloWorld/>")), kInternalError, k11, false,
                  false, "SOAP-ENV:Client", NotImplemented("ns:helloWorld"), SOAP_NO_METHOD},
        FaultCase{"OperationInAnotherNamespace",
                  HttpPost(RequestEnvelope(k11, "<ns:HelloWorld xmlns:ns=\"urn:other\"/>")),
                  kInternalError, k11, false, false, "SOAP-ENV:Client",
                  NotImplemented("ns:HelloWorld"), SOAP_NO_METHOD},
        FaultCase{"EmptyBody", HttpPost(RequestEnvelope(k11, "")), kInternalError, k11, false,
                  false, "SOAP-ENV:Client", NotImplemented(""), SOAP_NO_METHOD},
        FaultCase{"SelfClosingBody", HttpPost(Envelope11("<SOAP-ENV:Body/>")), kInternalError, k11,
                  false, false, "SOAP-ENV:Client", NotImplemented(""), SOAP_NO_METHOD},
        FaultCase{"Get", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", kInternalError, k11, true,
                  false, "SOAP-ENV:Client", "HTTP GET method not implemented", SOAP_GET_METHOD},
        FaultCase{"NotXml", HttpPost("hello, server"), kInternalError, k11, true, false,
                  "SOAP-ENV:VersionMismatch", "SOAP version mismatch or invalid SOAP message",
                  SOAP_VERSIONMISMATCH},
        FaultCase{"OtherRootElement", HttpPost("<a:Foo xmlns:a=\"urn:x\"><b/></a:Foo>"),
                  kInternalError, k11, true, false, "SOAP-ENV:VersionMismatch",
                  "SOAP version mismatch or invalid SOAP message", SOAP_VERSIONMISMATCH},
        FaultCase{"EnvelopeInForeignNamespace",
                  HttpPost("<e:Envelope xmlns:e=\"urn:other\"><e:Body><ns:HelloWorld "
                           "xmlns:ns=\"urn:telecomm\"/></e:Body></e:Envelope>"),
                  kInternalError, k11, true, false, "SOAP-ENV:VersionMismatch",
                  "SOAP version mismatch or invalid SOAP message", SOAP_VERSIONMISMATCH},
        // Fits the envelope row's pattern but is neither SOAP version.
        FaultCase{
            "EnvelopeInUnknownSoapNamespace",
            HttpPost("<e:Envelope xmlns:e=\"http://www.w3.org/2002/12/soap-envelope\">"
                     "<e:Body><ns:HelloWorld xmlns:ns=\"urn:telecomm\"/></e:Body></e:Envelope>"),
            kInternalError, k11, true, false, "SOAP-ENV:VersionMismatch",
            "SOAP version mismatch or invalid SOAP message", SOAP_VERSIONMISMATCH},
        FaultCase{"Gzip",
                  HttpPost(RequestEnvelope(k11, "<ns:HelloWorld/>"), "Content-Encoding: gzip\r\n"),
                  kInternalError, k11, true, false, "SOAP-ENV:Client",
                  "Zlib not installed for required message (de)compression", SOAP_ZLIB_ERROR},
        FaultCase{
            "Deflate",
            HttpPost(RequestEnvelope(k12, "<ns:HelloWorld/>"), "Content-Encoding: deflate\r\n"),
            kInternalError, k12, true, false, "SOAP-ENV:Client",
            "Zlib not installed for required message (de)compression", SOAP_ZLIB_ERROR},
        FaultCase{"MissingBody11", HttpPost(Envelope11("<ns:HelloWorld/>")), kInternalError, k11,
                  false, false, "SOAP-ENV:Client",
                  "Validation constraint violation: tag name or namespace mismatch in element "
                  "<ns:HelloWorld>",
                  SOAP_TAG_MISMATCH},
        // A reply sent as a request (a client on the wrong port): the
        // engine's failure, coded by version, with no detail that would
        // echo the peer's body.
        FaultCase{"StatusLineAsRequest",
                  "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", kInternalError,
                  k11, true, false, "SOAP-ENV:Client", "HTTP Error", 404},
        FaultCase{"ServerErrorStatusLineWithMarkupAsRequest",
                  "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 8\r\n\r\n<a>&</b>",
                  kInternalError, k11, true, false, "SOAP-ENV:Client", "HTTP Error", 503},
        FaultCase{"MissingBody12",
                  HttpPost("<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
                           "xmlns:ns=\"urn:telecomm\"><ns:HelloWorld/></e:Envelope>"),
                  kBadRequest, k12, false, false, "SOAP-ENV:Sender",
                  "Validation constraint violation: tag name or namespace mismatch in element "
                  "<ns:HelloWorld>",
                  SOAP_TAG_MISMATCH},
        FaultCase{"DataTypeMismatch12",
                  HttpPost(RequestEnvelope(k12,
                                           "<ns:AddMessageKOVA><pMsg><ePriority>eHigh</ePriority>"
                                           "</pMsg></ns:AddMessageKOVA>")),
                  kBadRequest, k12, false, false, "SOAP-ENV:Sender",
                  "Validation constraint violation: data type mismatch  in element <ePriority>",
                  SOAP_TYPE},
        FaultCase{"MustUnderstand11",
                  HttpPost(RequestEnvelope(k11, "<ns:HelloWorld/>",
                                           "<SOAP-ENV:Header><a:Token xmlns:a=\"urn:a\" "
                                           "SOAP-ENV:mustUnderstand=\"1\"/></SOAP-ENV:Header>")),
                  kInternalError, k11, false, false, "SOAP-ENV:MustUnderstand",
                  "The data in element 'a:Token' must be understood but cannot be handled",
                  SOAP_MUSTUNDERSTAND},
        FaultCase{"MustUnderstand12",
                  HttpPost(RequestEnvelope(k12, "<ns:HelloWorld/>",
                                           "<SOAP-ENV:Header><a:Token xmlns:a=\"urn:a\" "
                                           "SOAP-ENV:mustUnderstand=\"true\"/></SOAP-ENV:Header>")),
                  kInternalError, k12, false, false, "SOAP-ENV:MustUnderstand",
                  "The data in element 'a:Token' must be understood but cannot be handled",
                  SOAP_MUSTUNDERSTAND}),
    [](const auto& info) { return std::string(info.param.name); });

// Body elements that do reach an operation, under any prefix.
struct ServedCase {
    const char* name;
    // Placed inside the Body of a 1.1 envelope that already binds ns. An element using another
    // prefix must declare it itself.
    std::string bodyContent;
};
void PrintTo(const ServedCase& c, std::ostream* out) {
    *out << c.name;
}

// Uses the same member order as WireFault, for the same reason.
class WireOperationMatch : public ::testing::TestWithParam<ServedCase> {
protected:
    ScopedCallbacks callbacks_{Seven, nullptr, nullptr, nullptr};
    TestServer server_;
};

TEST_P(WireOperationMatch, ServedAsTheLivenessCall) {
    LoopbackConnection peer(server_.port());
    ASSERT_TRUE(peer.send(HttpPost(RequestEnvelope(k11, GetParam().bodyContent))));
    // One expected reply serves all rows: HelloWorld returning 7 on a connection that stays open.
    // The prefix used in the request therefore must not show in the answer.
    EXPECT_EQ(peer.readHttpResponse(),
              ExpectedHttp("HTTP/1.1 200 OK", k11, ExpectedReply(k11, "HelloWorld", 7), true));
}

// The operation is matched by namespace URI and local name, not by prefix: m:HelloWorld bound to
// urn:telecomm is served, whereas the fault table's ns:HelloWorld rebound to urn:other is refused.
// An unknown child element does not prevent the call.
INSTANTIATE_TEST_SUITE_P(
    Table, WireOperationMatch,
    ::testing::Values(ServedCase{"UsualPrefix", "<ns:HelloWorld/>"},
                      ServedCase{"OtherPrefix", "<m:HelloWorld xmlns:m=\"urn:telecomm\"/>"},
                      ServedCase{"DefaultNamespace", "<HelloWorld xmlns=\"urn:telecomm\"/>"},
                      ServedCase{"WithContent",
                                 "<ns:HelloWorld><ignored>1</ignored></ns:HelloWorld>"}),
    [](const auto& info) { return std::string(info.param.name); });

// A null callback is not a fault: the operation is still recognised and answered with 200, with
// VORNIX_NO_CALLBACK as its return code.
TEST(WireMissingCallback, AnsweredNormallyWithNoCallbackResult) {
    ScopedCallbacks none{nullptr, nullptr, nullptr, nullptr};
    TestServer server;
    LoopbackConnection peer(server.port());
    struct Call {
        const char* operation;
        // Goes into the request's Body, while operation names the reply expected for it; the two
        // must refer to the same call.
        std::string element;
    };
    const Call calls[] = {
        {"HelloWorld", "<ns:HelloWorld/>"},
        {"AddMessageKOVA", "<ns:AddMessageKOVA/>"},
        {"RemoveMessageKOVA", "<ns:RemoveMessageKOVA><nMsgId>3</nMsgId></ns:RemoveMessageKOVA>"},
        {"RemoveAllMessagesKOVA", "<ns:RemoveAllMessagesKOVA/>"},
    };
    // The calls share one connection, so each reply must leave it open for the next one to be
    // served.
    for (const auto& call : calls) {
        ASSERT_TRUE(peer.send(HttpPost(RequestEnvelope(k12, call.element))));
        EXPECT_EQ(peer.readHttpResponse(),
                  ExpectedHttp("HTTP/1.1 200 OK", k12,
                               ExpectedReply(k12, call.operation, VORNIX_NO_CALLBACK), true))
            << call.operation;
    }
}

}  // namespace
}  // namespace vornix_test
