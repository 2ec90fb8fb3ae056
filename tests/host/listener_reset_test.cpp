// Peers that reset their connection before the server has accepted it: on
// Windows the accept then fails (WSAECONNRESET), which must end only that
// connection, never the server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "tests/support/loopback_client.h"
#include "tests/support/host_under_test.h"

namespace {

using std::chrono::milliseconds;
using vornix_test::HostUnderTest;
using vornix_test::ListenThread;
using vornix_test::LoopbackConnection;

// Enough resets in a row that some arrive before their accept.
constexpr int kResettingPeers = 20;
constexpr milliseconds kBound{10000};

std::int32_t Seven() {
    return 7;
}

TEST(ListenerReset, ConnectionsResetBeforeTheirAcceptLeaveTheServerServing) {
    HostUnderTest host;
    ASSERT_EQ(host.Init(Seven, nullptr, nullptr, nullptr), VORNIX_OK);
    ListenThread listen(host.library);
    for (int peer = 0; peer < kResettingPeers; ++peer) {
        LoopbackConnection connection(host.port);
        ASSERT_TRUE(connection.connected()) << "peer " << peer << "\n" << host.trace();
        connection.reset();
    }
    EXPECT_EQ(vornix_test::ReturnCodeOf(host.call("HelloWorld")), "7");
    EXPECT_FALSE(listen.returnedWithin(milliseconds(0)));
    EXPECT_EQ(host.trace().find("LISTENING_ERROR"), std::string::npos);
    host.library.Stop();
    ASSERT_TRUE(listen.returnedWithin(kBound));
    EXPECT_EQ(listen.result(), VORNIX_OK);
}

}  // namespace
