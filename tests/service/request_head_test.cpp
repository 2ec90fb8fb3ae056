// The server's reading of a request's header lines where it does not hand
// them to the engine's parser: what it keeps must be what the engine's
// parser would have kept.
#include <gtest/gtest.h>
#include <stdsoap2.h>

#include <string>

#include "service/engine/engine_context.h"
#include "service/engine/engine_defaults.h"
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
