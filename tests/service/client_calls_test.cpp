// The calling side against canned loopback servers: what a call writes on
// the wire and how it reads replies, HTTP errors and faults.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sockets.h"
#include "service/client/client_calls.h"
#include "service/encoding/serializers.h"
#include "service/engine/engine_context.h"
#include "tests/support/canned_server.h"
#include "tests/support/host_under_test.h"
#include "tests/support/loaded_library.h"
#include "tests/support/socket_compat.h"

namespace {

using vornix_test::CannedServer;
using vornix_test::HttpReply;

// Makes the client calls and checks both the bytes they send and what they make of the reply. A
// CannedServer usually plays the service: the helpers build its reply from the inside out, result
// or fault, then envelope, then HTTP header, and the test reads back the recorded request. The
// ClientCall fixture holds one engine context per test, and several tests reuse it for call after
// call, so state left by one call meets the next. One test swaps the TCP connection for a socket
// pair, and the last one calls the real library in its listening state.
constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr char kSoap11Open[] =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:ns=\"urn:telecomm\">"
    "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
constexpr char kSoap11Close[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
// SOAP 1.2 does not allow encodingStyle on the Body, so unlike the 1.1 opening this one leaves it
// out, and the reply that needs it carries it on its own element.
constexpr char kSoap12Open[] =
    "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:enc=\"http://www.w3.org/2003/05/soap-encoding\" xmlns:ns=\"urn:telecomm\">"
    "<env:Body>";
constexpr char kSoap12Close[] = "</env:Body></env:Envelope>";

std::string Soap11(const std::string& body) {
    // The conversion to std::string comes first because two character arrays cannot be joined with
    // a plus sign.
    return std::string(kXmlDeclaration) + kSoap11Open + body + kSoap11Close;
}

std::string Soap12(const std::string& body) {
    return std::string(kXmlDeclaration) + kSoap12Open + body + kSoap12Close;
}

// Takes the element name without its prefix and adds "ns:" to both tags, so "HelloWorldResponse"
// and 7 give a reply whose nReturnCode is 7.
std::string Soap11Response(const std::string& element, int value) {
    return Soap11("<ns:" + element + "><nReturnCode>" + std::to_string(value) +
                  "</nReturnCode></ns:" + element + ">");
}

// The code goes in as written, prefix included, and that prefix must be one the envelope declares:
// SOAP-ENV here, env in the SOAP 1.2 counterpart.
std::string Soap11Fault(const std::string& code) {
    return Soap11("<SOAP-ENV:Fault><faultcode>" + code +
                  "</faultcode><faultstring>refused here</faultstring></SOAP-ENV:Fault>");
}

std::string Soap12Fault(const std::string& code) {
    return Soap12("<env:Fault><env:Code><env:Value>" + code +
                  "</env:Value></env:Code><env:Reason><env:Text xml:lang=\"en\">refused here"
                  "</env:Text></env:Reason></env:Fault>");
}

std::string Ok(const std::string& envelope,
               const std::string& contentType = "text/xml; charset=utf-8") {
    return HttpReply("HTTP/1.1 200 OK", envelope, contentType);
}

// The four added bytes keep the blank line with the header. BodyOf cuts at the same place, so the
// two parts joined give the whole request again.
std::string HeaderOf(const std::string& request) {
    return request.substr(0, request.find("\r\n\r\n") + 4);
}

std::string BodyOf(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}

// A client context as a host program would make one.
class ClientCall : public ::testing::Test {
protected:
    void SetUp() override {
        context_.reset(soap_new());
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with a null context.
        ASSERT_NE(context_, nullptr);
        vornix::service::ConfigureClientContext(context_.get());
        // Timeouts in seconds, so that a peer that stays silent makes the test fail instead of
        // hanging.
        context_->connect_timeout = 5;
        context_->recv_timeout = 5;
        context_->send_timeout = 5;
    }
    struct soap* soap() {
        return context_.get();
    }
    std::string faultCode() { return Text(*soap_faultcode(soap())); }
    std::string faultString() { return Text(*soap_faultstring(soap())); }
    std::string faultDetail() { return Text(*soap_faultdetail(soap())); }

    // Fault fields may be unset, and a std::string must not be built from null; "(null)" also
    // keeps an unset field apart from an empty one.
    static std::string Text(const char* text) { return text ? text : "(null)"; }

    vornix::EngineContextPtr context_;
};

TEST_F(ClientCall, WritesTheHttpRequestHeaderAndABareEnvelopeBody) {
    struct Case {
        const char* action;
        // The whole header line with its line end, or empty when no action is given, so it can be
        // pasted straight into the expected header.
        std::string soapActionLine;
    };
    for (const Case& c : {Case{nullptr, ""}, Case{"urn:telecomm#HelloWorld",
                                                  "SOAPAction: \"urn:telecomm#HelloWorld\"\r\n"}}) {
        SCOPED_TRACE(c.action ? c.action : "no action");
        // A new server for each case, holding one reply for the one call made to it.
        CannedServer server({Ok(Soap11Response("HelloWorldResponse", 7))});
        std::int32_t result = -1;
        EXPECT_EQ(
            soap_call_ns__HelloWorld(soap(), server.endpoint("svc").c_str(), c.action, result),
            SOAP_OK);
        EXPECT_EQ(result, 7);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const std::string body = BodyOf(requests[0]);
        // Compares the whole header, so the order of the lines matters and an added line fails the
        // test. Content-Length is worked out from the body that actually arrived.
        EXPECT_EQ(HeaderOf(requests[0]),
                  "POST /svc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                      "\r\nUser-Agent: gSOAP/2.7\r\nContent-Type: text/xml; charset=utf-8\r\n"
                      "Content-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n" + c.soapActionLine +
                      "\r\n");
        // Searching backwards from position 0 can only match at the very start, so this is a
        // starts-with test that does not scan the rest.
        EXPECT_EQ(body.rfind(std::string(kXmlDeclaration) + "<SOAP-ENV:Envelope", 0), 0u) << body;
        const std::string end = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
        // Without this check a body shorter than the ending would make the unsigned subtraction
        // below wrap.
        ASSERT_GE(body.size(), end.size());
        EXPECT_EQ(body.substr(body.size() - end.size()), end);
        EXPECT_NE(body.find("<ns:HelloWorld"), std::string::npos) << body;
    }
}

TEST_F(ClientCall, EndpointWithoutSchemeSendsTheEnvelopeWithoutHttpHeader) {
    // Only the request goes without a header. The reply still has one, and the call must accept
    // it.
    CannedServer server({Ok(Soap11Response("HelloWorldResponse", 5))});
    std::int32_t result = 0;
    const std::string endpoint = "127.0.0.1:" + std::to_string(server.port());
    // With no HTTP header there is nowhere to put the action, so its value has no effect on what
    // is sent.
    EXPECT_EQ(soap_call_ns__HelloWorld(soap(), endpoint.c_str(), "ignored", result), SOAP_OK);
    EXPECT_EQ(result, 5);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind(std::string(kXmlDeclaration) + "<SOAP-ENV:Envelope", 0), 0u)
        << requests[0];
    EXPECT_EQ(requests[0].find("HTTP/1.1"), std::string::npos);
    const std::string end = "</SOAP-ENV:Envelope>";
    EXPECT_EQ(requests[0].substr(requests[0].size() - end.size()), end);
}

// Each operation writes its own request element and reads its own reply.
TEST_F(ClientCall, EachOperationWritesItsRequestAndReadsItsReply) {
    // Modifiable arrays rather than literals, because the message fields point to non-const
    // characters.
    wchar_t text[] = L"hello";
    char link[] = "http://link";
    sKOVAMessage message{17, eHigh, text, link};
    struct Case {
        const char* request;
        const char* response;
        // The operations take different arguments, so each lambda supplies its own and leaves one
        // common shape for the loop: context, endpoint and result.
        std::function<int(struct soap*, const char*, std::int32_t&)> call;
    };
    const std::vector<Case> cases = {
        {"ns:HelloWorld", "HelloWorldResponse",
         [](struct soap* s, const char* e, std::int32_t& r) {
             return soap_call_ns__HelloWorld(s, e, nullptr, r);
         }},
        {"ns:AddMessageKOVA", "AddMessageKOVAResponse",
         [&message](struct soap* s, const char* e, std::int32_t& r) {
             return soap_call_ns__AddMessageKOVA(s, e, nullptr, &message, r);
         }},
        {"ns:RemoveMessageKOVA", "RemoveMessageKOVAResponse",
         [](struct soap* s, const char* e, std::int32_t& r) {
             // An id above 2147483647, the largest signed 32-bit value, so it fits only as an
             // unsigned number.
             return soap_call_ns__RemoveMessageKOVA(s, e, nullptr, 4000000000u, r);
         }},
        {"ns:RemoveAllMessagesKOVA", "RemoveAllMessagesKOVAResponse",
         [](struct soap* s, const char* e, std::int32_t& r) {
             return soap_call_ns__RemoveAllMessagesKOVA(s, e, nullptr, r);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // A negative value shows that the sign of the result survives the reading.
        CannedServer server({Ok(Soap11Response(c.response, -12))});
        std::int32_t result = 0;
        EXPECT_EQ(c.call(soap(), server.endpoint().c_str(), result), SOAP_OK);
        EXPECT_EQ(result, -12);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        // The closing bracket is left out of the search so that attributes on the element would
        // not matter.
        EXPECT_NE(requests[0].find(std::string("<") + c.request), std::string::npos) << requests[0];
    }
}

TEST_F(ClientCall, ReadsSoap11AndSoap12Replies) {
    struct Case {
        const char* name;
        std::string reply;
    };
    // Each reply carries 2147483647, the top of the 32-bit range. The SOAP 1.2 reply also has an
    // rpc:result element before the value, which the reader has to pass over. The bare reply has
    // no HTTP header at all, and in the last case the interim 100 response must be skipped to
    // reach the real one.
    const std::vector<Case> cases = {
        {"SOAP 1.1", Ok(Soap11Response("HelloWorldResponse", 2147483647))},
        {"SOAP 1.2",
         Ok(Soap12("<ns:HelloWorldResponse "
                   "env:encodingStyle=\"http://www.w3.org/2003/05/soap-encoding\">"
                   "<rpc:result "
                   "xmlns:rpc=\"http://www.w3.org/2003/05/soap-rpc\">nReturnCode</rpc:result>"
                   "<nReturnCode>2147483647</nReturnCode></ns:HelloWorldResponse>"),
            "application/soap+xml; charset=utf-8")},
        {"bare reply", Soap11Response("HelloWorldResponse", 2147483647)},
        {"after 100 Continue",
         "HTTP/1.1 100 Continue\r\n\r\n" + Ok(Soap11Response("HelloWorldResponse", 2147483647))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedServer server({c.reply});
        std::int32_t result = 0;
        EXPECT_EQ(soap_call_ns__HelloWorld(soap(), server.endpoint().c_str(), nullptr, result),
                  SOAP_OK);
        EXPECT_EQ(result, 2147483647);
    }
}

TEST_F(ClientCall, WritesSoap11AgainAfterReadingASoap12Reply) {
    // The two replies answer two calls in turn. Reading the first switches the context to SOAP
    // 1.2, and the second request shows that a new call goes back to 1.1 in both the envelope
    // namespace and the content type.
    CannedServer server(
        {Ok(Soap12("<ns:HelloWorldResponse><nReturnCode>1</nReturnCode></ns:HelloWorldResponse>"),
            "application/soap+xml; charset=utf-8"),
         Ok(Soap11Response("HelloWorldResponse", 2))});
    std::int32_t result = 0;
    ASSERT_EQ(soap_call_ns__HelloWorld(soap(), server.endpoint().c_str(), nullptr, result),
              SOAP_OK);
    ASSERT_EQ(soap_call_ns__HelloWorld(soap(), server.endpoint().c_str(), nullptr, result),
              SOAP_OK);
    EXPECT_EQ(result, 2);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""),
              std::string::npos)
        << requests[1];
    EXPECT_NE(requests[1].find("Content-Type: text/xml; charset=utf-8\r\n"), std::string::npos);
}

TEST_F(ClientCall, HttpErrorStatusIsTheCallStatusWithTheStatusLineAsDetail) {
    CannedServer server(
        {HttpReply("HTTP/1.1 404 Not Found", "<html>nothing here</html>", "text/html")});
    // Starts at a value no reply holds, so the 0 expected below must have been written by the call
    // itself.
    std::int32_t result = 99;
    // The HTTP number itself comes back as the status, and the HTML body is not reported as an XML
    // error.
    EXPECT_EQ(soap_call_ns__HelloWorld(soap(), server.endpoint().c_str(), nullptr, result), 404);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(faultCode(), "SOAP-ENV:Server");
    EXPECT_EQ(faultString(), "HTTP error");
    EXPECT_EQ(faultDetail(), "HTTP/1.1 404 Not Found");
}

TEST_F(ClientCall, FaultCodeSelectsTheCallStatus) {
    struct Case {
        std::string code;
        bool soap12;
        int status;
    };
    // A code outside the known four falls back to SOAP_FAULT. That includes DataEncodingUnknown,
    // which SOAP 1.2 defines but which has no status of its own here.
    const std::vector<Case> cases = {
        {"SOAP-ENV:Server", false, SOAP_SVR_FAULT},
        {"SOAP-ENV:Client", false, SOAP_CLI_FAULT},
        {"SOAP-ENV:MustUnderstand", false, SOAP_MUSTUNDERSTAND},
        {"SOAP-ENV:VersionMismatch", false, SOAP_VERSIONMISMATCH},
        {"SOAP-ENV:Whatever", false, SOAP_FAULT},
        {"env:Receiver", true, SOAP_SVR_FAULT},
        {"env:Sender", true, SOAP_CLI_FAULT},
        {"env:MustUnderstand", true, SOAP_MUSTUNDERSTAND},
        {"env:VersionMismatch", true, SOAP_VERSIONMISMATCH},
        {"env:DataEncodingUnknown", true, SOAP_FAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Neither 400 nor 500 comes back as the call status: when the body holds a fault, the
        // fault decides. The cases share one context, so each call must also replace the fault
        // left by the one before.
        const std::string status =
            c.soap12 ? "HTTP/1.1 400 Bad Request" : "HTTP/1.1 500 Internal Server Error";
        CannedServer server({HttpReply(
            status, c.soap12 ? Soap12Fault(c.code) : Soap11Fault(c.code),
            c.soap12 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8")});
        std::int32_t result = 99;
        EXPECT_EQ(soap_call_ns__HelloWorld(soap(), server.endpoint().c_str(), nullptr, result),
                  c.status);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(faultString(), "refused here");
    }
}

TEST_F(ClientCall, BodyElementThatIsNeitherTheReplyNorAFaultIsATagMismatch) {
    // The envelope is valid and arrives with status 200, so only the name of the body element can
    // cause the error.
    CannedServer server({Ok(Soap11("<ns:Other><nReturnCode>3</nReturnCode></ns:Other>"))});
    std::int32_t result = 99;
    EXPECT_EQ(soap_call_ns__HelloWorld(soap(), server.endpoint().c_str(), nullptr, result),
              SOAP_TAG_MISMATCH);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(faultCode(), "SOAP-ENV:Client");
    EXPECT_EQ(
        faultString(),
        "Validation constraint violation: tag name or namespace mismatch in element <ns:Other>");
}

TEST_F(ClientCall, NothingListeningLeavesTheResultUntouched) {
    const std::string endpoint =
        "http://127.0.0.1:" + std::to_string(vornix_test::FreePort()) + "/";
    // The connection fails before the call gets as far as setting the result to 0, so the caller's
    // value survives. Once a request has been sent, a failed call leaves 0, as the neighbouring
    // tests show.
    std::int32_t result = 1234;
    EXPECT_EQ(soap_call_ns__HelloWorld(soap(), endpoint.c_str(), nullptr, result), SOAP_TCP_ERROR);
    EXPECT_EQ(result, 1234);
}

TEST_F(ClientCall, PeerClosingWithoutReplyEndsTheCallWithResultZero) {
    // An empty reply means that the connection closes without a byte being sent back.
    CannedServer server({""});
    std::int32_t result = 1234;
    const int status = soap_call_ns__HelloWorld(soap(), server.endpoint().c_str(), nullptr, result);
    // Which of the two appears depends on whether the close is seen as an orderly end or as a
    // broken connection, so both are accepted.
    EXPECT_TRUE(status == SOAP_EOF || status == SOAP_TCP_ERROR) << status;
    EXPECT_EQ(result, 0);
}

// A connection that is one end of a socket pair, put in place of the TCP
// connection so that endpoints on any host and port can be tried without
// binding them.  The reply is written in advance; the request is read back
// after the call.
struct PairedConnection {
    // The engine gets ends[0] and the test keeps ends[1], to write the reply and read the request.
    vornix::platform::SocketHandle ends[2] = {vornix::platform::kNoSocketHandle,
                                              vornix::platform::kNoSocketHandle};
    std::string host;
    int port = 0;

    // Stands in for the engine's own connect step. The hook is a plain function with no object of
    // its own, so it finds the connection through soap->user, and it records the host and port the
    // engine took from the endpoint.
    static SOAP_SOCKET Open(struct soap* soap, const char*, const char* host, int port) {
        auto* self = static_cast<PairedConnection*>(soap->user);
        self->host = host;
        self->port = port;
        // The engine must see success here, so an error left from earlier is cleared before the
        // socket is handed over.
        soap->error = SOAP_OK;
        return self->ends[0];
    }
};

TEST_F(ClientCall, HostLineAndRequestLineFollowTheEndpoint) {
    struct Case {
        const char* endpoint;
        std::string host;
        int port;
        std::string requestLine;
        std::string hostLine;
    };
    // A null endpoint selects the built-in default, localhost on port 8085. Port 80 is left out of
    // the Host line even when the endpoint spells it, while 8080 is kept. An endpoint without a
    // path asks for "/".
    const std::vector<Case> cases = {
        {nullptr, "localhost", 8085, "POST / HTTP/1.1\r\n", "Host: localhost:8085\r\n"},
        {"http://example.test/path", "example.test", 80, "POST /path HTTP/1.1\r\n",
         "Host: example.test\r\n"},
        {"http://example.test:80", "example.test", 80, "POST / HTTP/1.1\r\n",
         "Host: example.test\r\n"},
        {"http://example.test:8080/a/b", "example.test", 8080, "POST /a/b HTTP/1.1\r\n",
         "Host: example.test:8080\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint ? c.endpoint : "default endpoint");
        PairedConnection connection;
        ASSERT_TRUE(vornix::platform::MakeSocketPair(connection.ends, true));
        const std::string reply = Ok(Soap11Response("HelloWorldResponse", 9));
        // The reply is written before the call, so one thread can play both sides. It must fit in
        // the socket's buffer, since nobody reads until the call runs.
        ASSERT_EQ(vornix_test::SendSome(connection.ends[1], reply.data(), reply.size()),
                  static_cast<long>(reply.size()));
        // Both must be set before the call: the hook casts user to a PairedConnection, and each
        // pass of the loop has a new one.
        soap()->user = &connection;
        soap()->fopen = PairedConnection::Open;
        std::int32_t result = 0;
        EXPECT_EQ(soap_call_ns__HelloWorld(soap(), c.endpoint, nullptr, result), SOAP_OK);
        EXPECT_EQ(result, 9);
        EXPECT_EQ(connection.host, c.host);
        EXPECT_EQ(connection.port, c.port);
        // The request waits in the test's end of the pair, so it can still be read after the call
        // has finished.
        const std::string request = vornix_test::ReadOneRequest(connection.ends[1], 2000);
        EXPECT_EQ(request.rfind(c.requestLine, 0), 0u) << request;
        // Finding the joined text at position 0 also fixes the order: request line, Host, then
        // User-Agent, with nothing between them.
        EXPECT_EQ(request.find(c.requestLine + c.hostLine + "User-Agent: gSOAP/2.7\r\n"), 0u)
            << request;
        // Only the test's own end is closed here, because ends[0] was handed to the engine.
        vornix::platform::CloseSocketHandle(connection.ends[1]);
    }
}

}  // namespace

namespace {

// The four calls against the service itself, loaded as a host loads it.
std::int32_t AnswerHello() {
    return 11;
}
// Checks the fields inside the callback and answers with the message's own id, so one number tells
// the client that the whole message arrived. Any difference gives -1.
std::int32_t AnswerAdd(sKOVAMessage* message) {
    const bool intact = message != nullptr && message->ePriority == eMediumHigh &&
                        std::wstring(message->pwcMsg) == L"caf\u00e9 \u20ac" &&
                        std::string(message->pcLink) == "http://link/?a=1&b=<2>";
    return intact ? static_cast<std::int32_t>(message->nId) : -1;
}
std::int32_t AnswerRemove(std::uint32_t id) {
    // The remainder fits the signed result whatever the id: 4000000042 gives 42, so the answer
    // shows that the large unsigned id arrived intact.
    return static_cast<std::int32_t>(id % 1000);
}
std::int32_t AnswerRemoveAll() {
    return -7;
}

TEST_F(ClientCall, EachOperationAgainstTheRunningService) {
    vornix_test::HostUnderTest host;
    // The library gets its callbacks here, before the thread below starts to listen.
    ASSERT_EQ(host.Init(AnswerHello, AnswerAdd, AnswerRemove, AnswerRemoveAll), VORNIX_OK);
    vornix_test::ListenThread listen(host.library);
    // Runs the calls once over HTTP and once with bare envelopes, since an endpoint without a
    // scheme sends no HTTP header. The same service must answer both.
    for (const std::string& endpoint : {"http://127.0.0.1:" + std::to_string(host.port) + "/",
                                        "127.0.0.1:" + std::to_string(host.port)}) {
        SCOPED_TRACE(endpoint);
        const char* e = endpoint.c_str();
        std::int32_t result = 0;
        EXPECT_EQ(soap_call_ns__HelloWorld(soap(), e, nullptr, result), SOAP_OK);
        EXPECT_EQ(result, 11);

        // Characters outside ASCII here, and an ampersand and angle brackets in the link, must
        // survive being encoded by the client and decoded by the service.
        wchar_t text[] = L"caf\u00e9 \u20ac";
        char link[] = "http://link/?a=1&b=<2>";
        sKOVAMessage message{123456, eMediumHigh, text, link};
        EXPECT_EQ(soap_call_ns__AddMessageKOVA(soap(), e, "urn:telecomm#AddMessageKOVA", &message,
                                               result),
                  SOAP_OK);
        EXPECT_EQ(result, 123456);

        EXPECT_EQ(soap_call_ns__RemoveMessageKOVA(soap(), e, nullptr, 4000000042u, result),
                  SOAP_OK);
        EXPECT_EQ(result, 42);

        EXPECT_EQ(soap_call_ns__RemoveAllMessagesKOVA(soap(), e, nullptr, result), SOAP_OK);
        EXPECT_EQ(result, -7);
    }
    // Stop has to make the blocking listen call return; the wait of five seconds turns a listener
    // that never ends into a failure.
    host.library.Stop();
    ASSERT_TRUE(listen.returnedWithin(std::chrono::milliseconds(5000)));
}

}  // namespace
