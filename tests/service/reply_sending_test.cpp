// How the server hands its replies to the connection: each one as a single
// send holding the whole HTTP message, its Content-Length that of the
// Envelope, on every request of a kept-alive connection, whatever the
// length of the reply before it.
#include <gtest/gtest.h>
#include <stdsoap2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "service/engine/engine_context.h"
#include "service/server/server.h"
#include "tests/support/test_server.h"
#include "tests/support/wire_messages.h"

namespace {

using vornix_test::ExpectedHttp;
using vornix_test::ExpectedReply;
using vornix_test::HttpPost;
using vornix_test::RequestEnvelope;
using vornix_test::SoapVersion;

std::int32_t Seven() {
    return 7;
}
std::int32_t Echo(std::uint32_t id) {
    return static_cast<std::int32_t>(id);
}

// One connection served from memory: the server reads its requests from a
// string through the engine's receive hook and every call of the send hook
// is kept as a piece of its own.
class MemoryConnection {
public:
    explicit MemoryConnection(std::string input) : input_(std::move(input)) {}

    // Serves the connection to its end; returns the sends in order.
    std::vector<std::string> Serve() {
        vornix::EngineContextPtr listening(soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE));
        if (listening == nullptr) return {};
        listening->user = this;
        // Set before the server's own hooks, which read through it.
        listening->frecv = Receive;
        listening->fsend = Send;
        if (vornix::service::ConfigureServerContext(listening.get(),
                                                    &vornix_test::TestCallbacks()) != SOAP_OK) {
            return {};
        }
        vornix::EngineContextPtr connection(vornix::CopyEngineContext(listening.get()));
        if (connection != nullptr) soap_serve(connection.get());
        return sends_;
    }

private:
    static size_t Receive(struct soap* soap, char* buffer, size_t size) {
        auto* self = static_cast<MemoryConnection*>(soap->user);
        const std::size_t n = std::min(size, self->input_.size() - self->offset_);
        std::memcpy(buffer, self->input_.data() + self->offset_, n);
        self->offset_ += n;
        return n;
    }
    static int Send(struct soap* soap, const char* bytes, size_t size) {
        static_cast<MemoryConnection*>(soap->user)->sends_.emplace_back(bytes, size);
        return SOAP_OK;
    }

    std::string input_;
    std::size_t offset_ = 0;
    std::vector<std::string> sends_;
};

TEST(ReplySending, EachReplyOfAKeptAliveConnectionIsOneSendOfTheWholeMessage) {
    vornix_test::ScopedCallbacks callbacks{Seven, nullptr, Echo, nullptr};
    const std::string hello11 = RequestEnvelope(SoapVersion::k11, "<ns:HelloWorld/>");
    const std::string remove12 = RequestEnvelope(
        SoapVersion::k12, "<ns:RemoveMessageKOVA><nMsgId>123456</nMsgId></ns:RemoveMessageKOVA>");
    // A longer reply in SOAP 1.2 between two shorter SOAP 1.1 ones, the last
    // closing the connection: nothing of one reply may remain in the next.
    MemoryConnection connection(HttpPost(hello11) + HttpPost(remove12) +
                                HttpPost(hello11, "Connection: close\r\n"));
    const std::vector<std::string> expected = {
        ExpectedHttp("HTTP/1.1 200 OK", SoapVersion::k11,
                     ExpectedReply(SoapVersion::k11, "HelloWorld", 7), true),
        ExpectedHttp("HTTP/1.1 200 OK", SoapVersion::k12,
                     ExpectedReply(SoapVersion::k12, "RemoveMessageKOVA", 123456), true),
        ExpectedHttp("HTTP/1.1 200 OK", SoapVersion::k11,
                     ExpectedReply(SoapVersion::k11, "HelloWorld", 7), false),
    };
    EXPECT_EQ(connection.Serve(), expected);
}

}  // namespace
