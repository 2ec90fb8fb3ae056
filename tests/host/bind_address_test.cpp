// BIND_ADDRESS through the built library as a host loads it: where the
// server can be reached, what an address that does not read or cannot be
// bound gives, and that Stop still ends Listen promptly.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/loaded_library.h"
#include "tests/support/loopback_client.h"
#include "tests/support/peer_access.h"
#include "tests/support/socket_compat.h"
#include "tests/support/host_under_test.h"

namespace {

using vornix_test::HasIPv6Loopback;
using vornix_test::kPromptStop;
using vornix_test::ListenThread;
using vornix_test::PeerAccessHost;
using vornix_test::ReturnCodeOf;
using vornix_test::Route;

// One row of the reachability table. A null bindAddress leaves the key out of the settings file,
// while "" writes the key with an empty value; both rows expect the same reach.
struct ReachCase {
    const char* name;
    const char* bindAddress;  // the BIND_ADDRESS line's value; null: no line
    bool needsIPv6;
    bool on127001;  // reachable at 127.0.0.1
    bool on127002;
    bool onIPv6Loopback;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of its raw bytes.
void PrintTo(const ReachCase& c, std::ostream* out) {
    *out << c.name;
}

class BindAddressReach : public testing::TestWithParam<ReachCase> {};

// Each address is tried with a HelloWorld call, then Stop must end Listen
// well inside its 30-second accept timeout, after serving its wake-up call.
TEST_P(BindAddressReach, ServesWhereItListensAndStopsPromptly) {
    const ReachCase& c = GetParam();
    if (c.needsIPv6 && !HasIPv6Loopback()) {
        GTEST_SKIP() << "this machine has no IPv6 loopback address (::1) to bind";
    }
    const std::string line =
        c.bindAddress != nullptr ? "BIND_ADDRESS=" + std::string(c.bindAddress) + "\n" : "";
    PeerAccessHost host(line);
    ASSERT_EQ(host.init(), VORNIX_OK) << host.trace();
    // Only a non-empty value is traced: "::1" gives "BIND_ADDRESS = ::1 " and a newline, null and
    // "" give nothing. The null check must stay first, because the second test reads the first
    // character.
    const std::string traced = c.bindAddress != nullptr && c.bindAddress[0] != '\0'
                                   ? "BIND_ADDRESS = " + std::string(c.bindAddress) + " \n"
                                   : "";
    EXPECT_EQ(host.trace(), host.initTrace(traced, "OK\n"));
    ListenThread listen(host.library());

    // Counts the calls that should succeed, not the replies that came, so the check against
    // helloCalls also catches a callback run for a destination that should be unreachable.
    int served = 0;
    const struct {
        const char* destination;
        bool expected;
    } tries[] = {{"127.0.0.1", c.on127001}, {"127.0.0.2", c.on127002}, {"::1", c.onIPv6Loopback}};
    for (const auto& attempt : tries) {
        // Rows that expect an answer at ::1 have already been skipped on such a machine, so
        // dropping this try leaves the count right for the IPv4 rows.
        if (std::string(attempt.destination) == "::1" && !HasIPv6Loopback()) continue;
        SCOPED_TRACE(attempt.destination);
        const std::string reply = host.callAlong(Route{attempt.destination, ""});
        EXPECT_EQ(ReturnCodeOf(reply), attempt.expected ? "1000" : "") << reply;
        if (attempt.expected) ++served;
    }
    EXPECT_EQ(host.helloCalls(), served);

    // Stop is called only once Listen is waiting again, so the time limit below measures the stop
    // and not the end of the last request.
    ASSERT_TRUE(listen.waitingForConnectionWithin(kPromptStop));
    host.library().Stop();
    ASSERT_TRUE(listen.returnedWithin(kPromptStop));
    EXPECT_EQ(listen.result(), VORNIX_OK);
    EXPECT_EQ(host.helloCalls(), served + 1);  // the wake-up call
}

const ReachCase kReachCases[] = {
    {"NoKey", nullptr, false, true, true, false},
    {"EmptyKey", "", false, true, true, false},
    {"EveryIPv4Address", "0.0.0.0", false, true, true, false},
    {"IPv4Loopback", "127.0.0.1", false, true, false, false},
    {"AnotherLoopbackAddress", "127.0.0.2", false, false, true, false},
    {"IPv6Loopback", "::1", true, false, false, true},
    {"EveryAddressOfBothFamilies", "::", true, true, true, true},
};

// The row names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(BindAddress, BindAddressReach, testing::ValuesIn(kReachCases),
                         [](const testing::TestParamInfo<ReachCase>& info) {
                             return std::string(info.param.name);
                         });

struct BadAddressCase {
    const char* text;
    const char* why;
};

void PrintTo(const BadAddressCase& c, std::ostream* out) {
    *out << c.text;
}

class BadBindAddress : public testing::TestWithParam<BadAddressCase> {};

// The trace must hold the value as read, then the quoted value with its reason, then the result:
// 'localhost' is not an IPv4 or IPv6 address, followed by BIND_IMPOSSIBLE.
TEST_P(BadBindAddress, GivesBindImpossibleWithItsReason) {
    PeerAccessHost host("BIND_ADDRESS=" + std::string(GetParam().text) + "\n");
    EXPECT_EQ(host.init(), VORNIX_BIND_IMPOSSIBLE);
    EXPECT_EQ(host.trace(), host.initTrace("BIND_ADDRESS = " + std::string(GetParam().text) + " \n",
                                           "BIND_ADDRESS : '" + std::string(GetParam().text) +
                                               "' " + GetParam().why + "\nBIND_IMPOSSIBLE\n"));
    // The configured port is still reported although Init failed.
    EXPECT_EQ(host.library().GetPortNumber(), host.port());
    EXPECT_TRUE(vornix_test::HasNoListeningContext(host.library()));  // no listening context
}

constexpr const char* kNotAnAddress = "is not an IPv4 or IPv6 address";

// Most rows are near misses of a valid address: a port, brackets, a prefix length, an octet above
// 255, leading zeros, a zone. The mapped address has its own reason.
const BadAddressCase kBadAddressCases[] = {
    {"localhost", kNotAnAddress},  // never looked up
    {"127.0.0.1:8080", kNotAnAddress},
    {"[::1]", kNotAnAddress},
    {"127.0.0.0/8", kNotAnAddress},
    {"1.2.3.256", kNotAnAddress},
    {"127.000.0.1", kNotAnAddress},
    {"::1%lo", kNotAnAddress},
    {"*", kNotAnAddress},
    {"::ffff:127.0.0.1", "is an IPv4-mapped IPv6 address; write the IPv4 address"},
};

// No name generator here: texts such as "[::1]" are not valid in test names, so the cases are
// numbered and PrintTo shows the text.
INSTANTIATE_TEST_SUITE_P(BindAddress, BadBindAddress, testing::ValuesIn(kBadAddressCases));

// An address of no interface of this machine (TEST-NET-3, RFC 5737) reads,
// but cannot be bound; binding it sends nothing anywhere.
TEST(BindAddress, AddressOfNoLocalInterfaceGivesBindImpossibleWithTheSystemsReason) {
    PeerAccessHost host("BIND_ADDRESS=203.0.113.1\n");
    EXPECT_EQ(host.init(), VORNIX_BIND_IMPOSSIBLE);
    const std::string expectedStart = host.initTrace(
        "BIND_ADDRESS = 203.0.113.1 \n",
        "BIND_ADDRESS : cannot listen on 203.0.113.1 port " + std::to_string(host.port()) + ": ");
    const std::string end = "\nBIND_IMPOSSIBLE\n";
    const std::string trace = host.trace();
    // Strictly greater means the reason is not empty, and it keeps the size subtractions below
    // from wrapping around.
    ASSERT_GT(trace.size(), expectedStart.size() + end.size()) << trace;
    ASSERT_EQ(trace.compare(0, expectedStart.size(), expectedStart), 0) << trace;
    ASSERT_EQ(trace.compare(trace.size() - end.size(), end.size(), end), 0) << trace;
    // The system's reason ("Cannot assign requested address"), on one line.
    const std::string reason =
        trace.substr(expectedStart.size(), trace.size() - expectedStart.size() - end.size());
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    EXPECT_TRUE(vornix_test::HasNoListeningContext(host.library()));
}

TEST(BindAddress, PortAboveTheTcpRangeIsTheReasonGiven) {
    vornix_test::TracedHost host("[SOAP]\nPORT=70000\nBIND_ADDRESS=127.0.0.1\n");
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_BIND_IMPOSSIBLE);
    // 70000 passes as a setting and fails only at the bind, hence BIND_IMPOSSIBLE and not a wrong
    // parameter value.
    EXPECT_NE(host.trace().find("BIND_ADDRESS : cannot listen on 127.0.0.1 port 70000: the port "
                                "is above 65535\nBIND_IMPOSSIBLE\n"),
              std::string::npos)
        << host.trace();
}

// Without the key a failed bind keeps today's single line.
TEST(BindAddress, FailedBindWithoutTheKeyTracesOnlyBindImpossible) {
    vornix_test::TracedHost host("[SOAP]\nPORT=70000\n");
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_BIND_IMPOSSIBLE);
    // The whole trace is compared, so an added reason line would fail here.
    EXPECT_EQ(host.trace(),
              "Init()\nReadConfigFile()\nPORT = 70000 \nMAX_CONNEXION = 100 \nBACK_LOG = 100 "
              "\nTIMEOUT = 10 \nBIND_IMPOSSIBLE\n");
}

}  // namespace
