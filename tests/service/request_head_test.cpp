// The server's reading of a request's header lines where it does not hand
// them to the engine's parser: what it keeps must be what the engine's
// parser would have kept.
#include <gtest/gtest.h>
#include <stdsoap2.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "service/engine/engine_context.h"
#include "service/engine/engine_defaults.h"
#include "service/server/connection_state.h"
#include "service/server/http_request_rules.h"
#include "tests/support/test_server.h"

namespace {

std::string TextOrNull(const char* text) {
    return text != nullptr ? std::string("\"") + text + "\"" : "null";
}

// What a Content-Type line leaves in a context.
std::string ContentTypeState(const struct soap* soap) {
    return "content " + TextOrNull(soap->http_content) + ", action " + TextOrNull(soap->action) +
           ", boundary " + TextOrNull(soap->mime.boundary) + ", start " +
           TextOrNull(soap->mime.start) + ", input mode " + std::to_string(soap->imode);
}

class ContentTypeLine : public ::testing::TestWithParam<const char*> {};

TEST_P(ContentTypeLine, LeavesWhatTheEnginesParserLeaves) {
    vornix::EngineContextPtr engine(soap_new());
    vornix::EngineContextPtr server = vornix_test::ContextWithTestCallbacks();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(
        vornix::service::EngineParsers().parseHeaderLine(engine.get(), "Content-Type", GetParam()),
        SOAP_OK);
    ASSERT_EQ(vornix::service::ParseRequestHeaderLine(server.get(), "Content-Type", GetParam()),
              SOAP_OK);
    EXPECT_EQ(ContentTypeState(server.get()), ContentTypeState(engine.get()));
}

// The values the server keeps itself, and some it must leave to the engine.
INSTANTIATE_TEST_SUITE_P(
    Values, ContentTypeLine,
    ::testing::Values("text/xml; charset=utf-8", "text/xml; charset=UTF-8",
                      "text/xml;charset=utf-8", "text/xml;charset=UTF-8", "text/xml",
                      "application/soap+xml; charset=utf-8", "application/soap+xml",
                      "application/soap+xml; charset=utf-8; action=\"urn:telecomm#HelloWorld\"",
                      "application/dime", "TEXT/XML; CHARSET=UTF-8",
                      "multipart/related; type=\"application/xop+xml\"; boundary=\"b\"; "
                      "start=\"<root>\""));

}  // namespace

namespace {

using vornix::service::ConnectionStateOf;

std::string Quoted(const char* text) {
    return TextOrNull(text);
}

// Everything an HTTP header line may leave in a context for the engine.
std::string EngineFields(const struct soap* soap, soap_mode imodeBefore) {
    return "length " + std::to_string(soap->length) + ", body " + std::to_string(soap->body) +
           ", keep-alive " + std::to_string(soap->keep_alive) + ", content " +
           Quoted(soap->http_content) + ", action " + Quoted(soap->action) + ", endpoint " +
           Quoted(soap->endpoint) + ", input mode changes " +
           std::to_string(soap->imode ^ imodeBefore) + ", boundary " + Quoted(soap->mime.boundary) +
           ", start " + Quoted(soap->mime.start) + ", user " + Quoted(soap->userid) +
           ", password " + Quoted(soap->passwd) + ", bearer " + Quoted(soap->bearer) + ", realm " +
           Quoted(soap->authrealm) + ", from " + Quoted(soap->proxy_from) + ", origin " +
           Quoted(soap->origin) + ", cors " + Quoted(soap->cors_origin) + " " +
           Quoted(soap->cors_method) + " " + Quoted(soap->cors_header);
}

struct HeaderLine {
    const char* key;
    const char* value;
};

void ExpectSameFields(struct soap* engine, struct soap* server, const HeaderLine& line) {
    const soap_mode engineMode = engine->imode;
    const soap_mode serverMode = server->imode;
    const int engineStatus =
        vornix::service::EngineParsers().parseHeaderLine(engine, line.key, line.value);
    const int serverStatus = vornix::service::ParseRequestHeaderLine(server, line.key, line.value);
    EXPECT_EQ(serverStatus, engineStatus);
    EXPECT_EQ(server->error, engine->error);
    EXPECT_EQ(EngineFields(server, serverMode), EngineFields(engine, engineMode));
}

class HeaderLineFields : public ::testing::TestWithParam<HeaderLine> {};

// The server answers the header names peers commonly send itself; every
// line must leave what the engine's parser leaves, on a plain connection
// and on a TLS one.
TEST_P(HeaderLineFields, AreWhatTheEnginesParserLeaves) {
    for (const soap_mode tls : {soap_mode{0}, soap_mode{SOAP_ENC_SSL}}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        vornix::EngineContextPtr engine(soap_new());
        vornix::EngineContextPtr server = vornix_test::ContextWithTestCallbacks();
        ASSERT_NE(engine, nullptr);
        engine->cors_allow = server->cors_allow;  // the server sets its own
        for (struct soap* soap : {engine.get(), server.get()}) {
            soap->keep_alive = 1;
            soap->body = 1;
            soap->imode |= tls;
        }
        ExpectSameFields(engine.get(), server.get(), GetParam());
    }
}

const std::string kLongHost(SOAP_TAGLEN, 'h');

INSTANTIATE_TEST_SUITE_P(
    Lines, HeaderLineFields,
    ::testing::Values(
        HeaderLine{"Host", "127.0.0.1:8080"}, HeaderLine{"host", kLongHost.c_str()},
        HeaderLine{"HOST", ""}, HeaderLine{"Hos", "a"}, HeaderLine{"H", "a"}, HeaderLine{"", "a"},
        HeaderLine{"Content-Length", "412"}, HeaderLine{"content-length", "0"},
        HeaderLine{"CONTENT-LENGTH", " 12abc"}, HeaderLine{"Content-Length", "-1"},
        HeaderLine{"Content-Length", ""}, HeaderLine{"Content-Length", "18446744073709551616"},
        HeaderLine{"Content_Length", "5"}, HeaderLine{"Content-Lengths", "5"},
        HeaderLine{"Content-Lengt", "5"}, HeaderLine{"SOAPAction", ""},
        HeaderLine{"SOAPAction", "\""}, HeaderLine{"soapaction", "\"urn:telecomm#HelloWorld"},
        HeaderLine{"SOAPACTION", "urn:telecomm#HelloWorld\""},
        HeaderLine{"SOAPAction", "urn:telecomm#HelloWorld"}, HeaderLine{"SOAPAction\"x", "a"},
        HeaderLine{"Connection", "close"}, HeaderLine{"connection", "CLOSE"},
        HeaderLine{"Connection", "keep-alive"}, HeaderLine{"Connection", "close, TE"},
        HeaderLine{"Connection", "closed"}, HeaderLine{"Connection", "clos"},
        HeaderLine{"Connection", "close\"x"}, HeaderLine{"Connection", ""},
        HeaderLine{"Connection\"", "close"}, HeaderLine{"Connectio\xC9", "close"},
        HeaderLine{"Content-Type", "text/xml; charset=utf-8"},
        HeaderLine{"content-type", "application/dime"},
        HeaderLine{"Content-Type", "text/xml; action=\"urn:a\""},
        HeaderLine{"User-Agent", "vornix-bench"}, HeaderLine{"user-agent", ""},
        HeaderLine{"USER-AGENT", "x"}, HeaderLine{"User_Agent", "x"},
        HeaderLine{"Accept", "text/xml"}, HeaderLine{"accept-encoding", "gzip, deflate"},
        HeaderLine{"Accept-Language", "en"}, HeaderLine{"Cache-Control", "no-cache"},
        HeaderLine{"Pragma", "no-cache"}, HeaderLine{"Transfer-Encoding", "chunked"},
        HeaderLine{"Content-Encoding", "gzip"}, HeaderLine{"Authorization", "Basic dXNlcjpwYXNz"},
        HeaderLine{"Authorization", "Bearer token"}, HeaderLine{"Origin", "http://a"},
        HeaderLine{"X-Forwarded-For", "10.0.0.1"}, HeaderLine{"Location", "http://b/"},
        HeaderLine{"Access-Control-Request-Method", "POST"}, HeaderLine{"X-Other", "1"}));

// One request head read by the server's head parser (fparse) from where the
// engine leaves it when it calls the parser: the first character read and
// held back, firstRead bytes received in all.  The rest of the input
// arrives a byte at a time.
class HeadInput {
public:
    HeadInput(std::string input, std::size_t firstRead) : input_(std::move(input)) {
        soap_ = vornix_test::ContextWithTestCallbacks();
        soap_->user = this;
        soap_->frecv = Receive;
        soap_->fsend = Send;
        firstRead = std::min({firstRead, input_.size(), sizeof soap_->buf});
        std::memcpy(soap_->buf, input_.data(), firstRead);
        soap_->buflen = firstRead;
        soap_->bufidx = 1;
        soap_->ahead = static_cast<unsigned char>(input_[0]);
        soap_->count = firstRead;
        position_ = firstRead;
        soap_->keep_alive = -1;  // as the serve loop starts every request
    }

    // What the parser returned and left: the engine's fields, the server's
    // notes, the input consumed and the output written.
    std::string Parse() {
        struct soap* soap = soap_.get();
        const soap_mode imodeBefore = soap->imode;
        const soap_mode omodeBefore = soap->omode;
        const int result = soap->fparse(soap);
        const vornix::service::ConnectionState* state = ConnectionStateOf(soap);
        const long long unread =
            soap->bufidx < soap->buflen ? static_cast<long long>(soap->buflen - soap->bufidx) : 0;
        const long long consumed =
            static_cast<long long>(soap->count) - unread - (soap->ahead != 0 ? 1 : 0);
        // An end of input inside the request line leaves it unterminated.
        const std::string requestLine = result == SOAP_EOF ? "cut" : Quoted(soap->msgbuf);
        return "result " + std::to_string(result) + ", status " + std::to_string(soap->status) +
               ", request line " + requestLine + ", path " + Quoted(soap->path) +
               ", output mode changes " + std::to_string(soap->omode ^ omodeBefore) + ", form " +
               std::to_string(soap->fform != nullptr) + ", " + EngineFields(soap, imodeBefore) +
               ", close " + std::to_string(state->sawConnectionClose) + ", keep " +
               std::to_string(state->sawConnectionKeepAlive) + ", lengths " +
               std::to_string(state->sawContentLength) + " " +
               std::to_string(state->declaredLength) + " " +
               std::to_string(state->conflictingLengths) + ", body end " +
               (state->declaredBodyEnd ? std::to_string(*state->declaredBodyEnd) : "none") +
               ", consumed " + std::to_string(consumed) + ", wrote [" + output_ + "]";
    }

private:
    static size_t Receive(struct soap* soap, char* buffer, size_t size) {
        auto* self = static_cast<HeadInput*>(soap->user);
        if (self->position_ >= self->input_.size() || size == 0) return 0;
        *buffer = self->input_[self->position_++];
        return 1;
    }
    static int Send(struct soap* soap, const char* bytes, size_t length) {
        static_cast<HeadInput*>(soap->user)->output_.append(bytes, length);
        return SOAP_OK;
    }

    std::string input_;
    std::size_t position_ = 0;
    std::string output_;
    vornix::EngineContextPtr soap_;
};

struct HeadCase {
    const char* name;
    std::string head;
    // What follows the head.  (The server keeps what arrived after a chunked
    // head aside, out of the count this test compares: nothing follows one.)
    std::string body = "<SOAP-ENV:Envelope/>";
};

std::string UsualHead(const std::string& extraLines) {
    return "POST /service HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUser-Agent: peer\r\n"
           "Content-Type: text/xml; charset=utf-8\r\nContent-Length: 20\r\n" +
           extraLines + "SOAPAction: \"\"\r\n\r\n";
}

class RequestHead : public ::testing::TestWithParam<HeadCase> {};

// A head that has arrived whole is read from the buffer; the same head
// arriving a byte at a time goes through the engine's parser.  Both must
// end alike, field by field, whatever the head holds.
TEST_P(RequestHead, ReadWholeIsReadAsTheEngineReadsIt) {
    const std::string input = GetParam().head + GetParam().body;
    const std::string whole = HeadInput(input, input.size()).Parse();
    EXPECT_EQ(whole, HeadInput(input, 1).Parse());
    // A head cut off at any point before its end goes to the engine too.
    for (std::size_t firstRead : {GetParam().head.size() - 1, GetParam().head.size() / 2}) {
        SCOPED_TRACE("first read of " + std::to_string(firstRead));
        EXPECT_EQ(HeadInput(input, firstRead).Parse(), HeadInput(input, 1).Parse());
    }
}

const std::string kLongest(SOAP_HDRLEN - 2 - std::strlen("X-Long: "), 'v');

INSTANTIATE_TEST_SUITE_P(
    Heads, RequestHead,
    ::testing::Values(
        HeadCase{"Usual", UsualHead("")},
        HeadCase{"KeptAliveAndClosing",
                 UsualHead("Connection: keep-alive\r\nconnection: Close\r\n")},
        HeadCase{"Http10", "POST / HTTP/1.0\r\nContent-Length: 20\r\n\r\n"},
        HeadCase{"Http10RefusedForItsLengths",
                 "POST / HTTP/1.0\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n"},
        HeadCase{"Http10KeptAlive",
                 "POST / HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: 20\r\n\r\n"},
        HeadCase{"OtherVersion", "POST / HTTP/2.0\r\nContent-Length: 20\r\n\r\n"},
        HeadCase{"NoVersion", "POST /\r\nContent-Length: 20\r\n\r\n"},
        HeadCase{"NoPath", "POST HTTP/1.1\r\n\r\n"},
        HeadCase{"AbsoluteTarget", "POST http://h:1/x?y HTTP/1.1\r\nHost: h:1\r\n\r\n"},
        HeadCase{"RelativeTarget", "POST x/y HTTP/1.1\r\nHost: h\r\n\r\n"},
        HeadCase{"BlanksAroundTarget", "POST /x \t HTTP/1.1\r\n\r\n"},
        HeadCase{"TwoSpacesAfterMethod", "POST  /x HTTP/1.1\r\n\r\n"},
        // A status of 100 makes the engine read the head that follows.
        HeadCase{"StatusAfterMethod",
                 "POST 100 HTTP/1.1\r\n\r\nPOST / HTTP/1.1\r\nContent-Length: 20\r\n\r\n"},
        HeadCase{"StatusAfterMethodThenTheEnd", "POST 100 HTTP/1.1\r\nContent-Length: 20\r\n\r\n"},
        HeadCase{"SignAfterMethod", "POST -5 HTTP/1.1\r\n\r\n"},
        HeadCase{"StatusLine", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n"},
        HeadCase{"OtherMethod", "PUT / HTTP/1.1\r\nContent-Length: 20\r\n\r\n"},
        HeadCase{"Get", "GET /?wsdl HTTP/1.1\r\nHost: h\r\n\r\n"},
        HeadCase{"LowerCaseMethod", "post / HTTP/1.1\r\n\r\n"},
        HeadCase{"LineFeedsOnly", "POST / HTTP/1.1\nHost: h\nContent-Length: 20\n\n"},
        HeadCase{"MixedLineEnds", "POST / HTTP/1.1\r\nHost: h\nContent-Length: 20\r\n\n"},
        HeadCase{"CarriageReturnAlone", "POST / HTTP/1.1\r\nHost: h\rX: y\r\n\r\n"},
        HeadCase{"FoldedLine", UsualHead("Host: a\r\n b\r\n")},
        HeadCase{"FoldedWithTab", UsualHead("Content-Type: text/xml;\r\n\tcharset=utf-8\r\n")},
        HeadCase{"LineWithoutColon", UsualHead("no colon here\r\n")},
        HeadCase{"EmptyNameAndValue", UsualHead(":\r\nX-Empty:\r\nX-Blank:   \t\r\n")},
        HeadCase{"QuotedValues", UsualHead("X-Q: \"a\"\r\nX-Q2: \"\r\nX-Q3: \"\"\r\n")},
        HeadCase{"SoapActionForms",
                 UsualHead("SOAPAction: \"urn:a\r\nSOAPAction: urn:b\"\r\nSOAPAction: \"\r\n")},
        HeadCase{"TwoEqualLengths", UsualHead("Content-Length: 20\r\n")},
        HeadCase{"TwoLengths", UsualHead("Content-Length: 7\r\n")},
        HeadCase{"ZeroLength", "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"},
        HeadCase{"Chunked", UsualHead("Transfer-Encoding: chunked\r\n"), ""},
        HeadCase{"Compressed", UsualHead("Content-Encoding: gzip\r\n")},
        HeadCase{"Continue", UsualHead("Expect: 100-continue\r\n")},
        HeadCase{"Credentials", UsualHead("Authorization: Basic dXNlcjpwYXNz\r\n")},
        HeadCase{"Dime", "POST / HTTP/1.1\r\nContent-Type: application/dime\r\n\r\n"},
        HeadCase{"ManyLines", UsualHead([] {
                     std::string lines;
                     for (int i = 0; i < 60; ++i)
                         lines += "X-Line: " + std::to_string(i) + "\r\n";
                     return lines + "Host: last\r\n";
                 }())},
        HeadCase{"HostTooLong", UsualHead("Host: " + std::string(SOAP_TAGLEN, 'h') + "\r\n")},
        HeadCase{"HighBytes", UsualHead("X-High: \xC3\xA9t\xE9 \xFF\r\n\xE9: x\r\n")},
        HeadCase{"HighByteAroundValue", UsualHead("X-High: \xA0v\xA0\r\n")},
        HeadCase{"ControlCharacters", UsualHead("X-Ctl: a\x01"
                                                "b\x7F\r\n")},
        HeadCase{"NulInLine", UsualHead(std::string("X-Nul: a\0b\r\nHo\0st: x\r\n", 22))},
        HeadCase{"NulStartingALine", UsualHead(std::string("\0X-Nul: a\r\n", 12))},
        HeadCase{"NulInRequestLine", std::string("POST /a\0b HTTP/1.1\r\n\r\n", 22)},
        HeadCase{"LongestLine", UsualHead("X-Long: " + kLongest + "\r\n")},
        HeadCase{"LineTooLong", UsualHead("X-Long: " + kLongest + "v\r\n")},
        HeadCase{"LineFarTooLong", UsualHead("X-Long: " + kLongest + "vvvv\r\n")},
        HeadCase{"LongestLineEndingInLineFeed", UsualHead("X-Long: " + kLongest + "v\n")},
        HeadCase{"LongestRequestLine",
                 "POST /" + std::string(SOAP_TMPLEN - 17, 'p') + " HTTP/1.1\r\n\r\n"},
        HeadCase{"RequestLineTooLong",
                 "POST /" + std::string(SOAP_TMPLEN - 16, 'p') + " HTTP/1.1\r\n\r\n"},
        HeadCase{"PathLongerThanKept",
                 "POST /" + std::string(SOAP_TAGLEN + 10, 'p') + " HTTP/1.1\r\n\r\n"}),
    [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

}  // namespace
