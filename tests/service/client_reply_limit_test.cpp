// A reply may announce at most kMaxReplyBytes: the engine would set that much
// aside for an error reply's body before reading a byte of it.  Either way
// the call reports the HTTP error; over the limit the body is not taken
// (fuzz/corpus/client_response/regress-error-reply-claims-4-gib checks, under
// the fuzzer's memory limit, that nothing of the announced size is set aside).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/engine_context.h"
#include "service/client/client_calls.h"
#include "tests/support/canned_server.h"

namespace {

// An error reply whose header announces length bytes and whose body is short.
std::string ErrorReplyAnnouncing(std::uint64_t length) {
    return "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(length) + "\r\nConnection: close\r\n\r\nshort";
}

int CallAgainst(const std::string& reply) {
    vornix_test::CannedServer server({reply});
    vornix::EngineContextPtr soap(soap_new());
    vornix::service::ConfigureClientContext(soap.get());
    soap->recv_timeout = 5;
    std::int32_t result = 0;
    return soap_call_ns__HelloWorld(soap.get(), server.endpoint().c_str(), nullptr, result);
}

TEST(ClientReplyLimit, AnnouncedLengthAtTheLimitIsReadAsTheErrorItIs) {
    EXPECT_EQ(CallAgainst(ErrorReplyAnnouncing(vornix::service::kMaxReplyBytes)), 502);
}

TEST(ClientReplyLimit, AnnouncedLengthOverTheLimitStillFailsTheCall) {
    EXPECT_EQ(CallAgainst(ErrorReplyAnnouncing(vornix::service::kMaxReplyBytes + 1)), 502);
}

}  // namespace
