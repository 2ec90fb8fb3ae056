// A reply may announce at most kMaxMessageBytes: the engine would set that
// much aside for an error reply's body before reading a byte of it.  Up to
// the limit the body is read as announced, so the call waits for it; over
// the limit the body is not taken at all, and the call ends with the HTTP
// error as soon as the header is in.  (The corpus replay checks the other
// half: fuzz/corpus/client_response/regress-error-reply-claims-4-gib must
// leave nothing of the announced size in the call's context.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "service/client/client_calls.h"
#include "service/engine/engine_context.h"
#include "tests/support/canned_server.h"
#include "tests/support/socket_compat.h"

namespace {

using std::chrono::milliseconds;
using vornix_test::NativeSocket;

// An error reply whose header announces length bytes and whose body is short.
std::string ErrorReplyAnnouncing(std::uint64_t length) {
    return "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(length) + "\r\nConnection: close\r\n\r\nshort";
}

struct HeldReplyOutcome {
    int status = 0;
    bool callerLeftFirst = false;  // the caller closed before the server let go
};

// Serves reply on one connection and then keeps it open, without sending
// more, until the caller closes it or hold has passed.
HeldReplyOutcome CallAgainstHeldReply(const std::string& reply, milliseconds hold) {
    int port = 0;
    const NativeSocket listener = vornix_test::ListenOnLoopback(4, &port);
    if (listener == vornix_test::kNoSocket) throw std::runtime_error("no listening socket");
    std::atomic<bool> callerLeftFirst{false};
    std::thread server([&] {
        const NativeSocket fd = vornix_test::AcceptWithin(listener, 5000);
        if (fd == vornix_test::kNoSocket) return;
        vornix_test::ReadOneRequest(fd, 5000);
        vornix_test::SendSome(fd, reply.data(), reply.size());
        char byte;
        callerLeftFirst = vornix_test::WaitReadable(fd, static_cast<int>(hold.count())) > 0 &&
                          vornix_test::ReceiveSome(fd, &byte, 1) <= 0;
        vornix_test::CloseSocket(fd);
    });
    vornix::EngineContextPtr soap(soap_new());
    vornix::service::ConfigureClientContext(soap.get());
    soap->recv_timeout = 60;  // longer than any hold: only the server ends a read
    std::int32_t result = 0;
    HeldReplyOutcome outcome;
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/";
    outcome.status = soap_call_ns__HelloWorld(soap.get(), endpoint.c_str(), nullptr, result);
    soap_closesock(soap.get());
    server.join();
    vornix_test::CloseSocket(listener);
    outcome.callerLeftFirst = callerLeftFirst.load();
    return outcome;
}

TEST(ClientReplyLimit, AnnouncedLengthAtTheLimitIsReadAsTheErrorItIs) {
    // The call waits for the announced body until the server ends it.
    const HeldReplyOutcome outcome = CallAgainstHeldReply(
        ErrorReplyAnnouncing(vornix::service::kMaxMessageBytes), milliseconds(300));
    EXPECT_EQ(outcome.status, 502);
    EXPECT_FALSE(outcome.callerLeftFirst) << "the announced body was not read";
}

TEST(ClientReplyLimit, AnnouncedLengthOverTheLimitFailsWithoutReadingTheBody) {
    // A body that never ends: only a caller that does not read it returns
    // before the server lets go.
    const HeldReplyOutcome outcome = CallAgainstHeldReply(
        ErrorReplyAnnouncing(vornix::service::kMaxMessageBytes + 1), milliseconds(20000));
    EXPECT_EQ(outcome.status, 502);
    EXPECT_TRUE(outcome.callerLeftFirst) << "the call waited for a body over the limit";
}

}  // namespace
