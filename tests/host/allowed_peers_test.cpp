// ALLOW_PEERS read as a list of ranges, the peers it lets through, and the
// decision at accept with Stop's wake-up call in progress.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "host/allowed_peers.h"
#include "host/peer_admission.h"
#include "host/wake_up_registry.h"
#include "host/wake_up_client.h"
#include "platform/ip_address.h"
#include "platform/network.h"
#include "tests/support/socket_compat.h"

namespace {

using vornix::AllowedPeers;
using vornix::kMaxAllowedPeerEntries;
using vornix::kMaxAllowedPeerEntryLength;
using vornix::platform::IpAddress;
using vornix::platform::IpEndpoint;

IpAddress Address(const std::string& text) {
    IpAddress address;
    EXPECT_TRUE(vornix::platform::ParseIpAddress(text, &address)) << text;
    return address;
}

struct ListCase {
    const char* list;
    const char* problem;  // null: the list reads
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << '"' << c.list << '"';
}

class AllowPeersTexts : public testing::TestWithParam<ListCase> {};

TEST_P(AllowPeersTexts, ReadOrNameTheBadEntry) {
    AllowedPeers peers;
    std::string problem;
    const bool read = peers.Parse(GetParam().list, &problem);
    if (GetParam().problem == nullptr) {
        EXPECT_TRUE(read) << problem;
    } else {
        EXPECT_FALSE(read);
        EXPECT_EQ(problem, GetParam().problem);
    }
}

const ListCase kListCases[] = {
    {"127.0.0.0/8, 10.1.2.0/24, ::1", nullptr},
    {"10.0.0.1", nullptr},
    {" \t10.0.0.1 \t,\t::1 ", nullptr},
    {"0.0.0.0/0", nullptr},
    {"::/0", nullptr},
    {"10.1.2.0/32, 10.1.2.3/32, 2001:db8::/32, ::1/128", nullptr},
    {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255/128", nullptr},  // the longest entry
    {",", "entry 1 is empty"},
    {"10.0.0.1,", "entry 2 is empty"},
    {"10.0.0.1, ,::1", "entry 2 is empty"},
    {"10.0.0.300", "entry 1 '10.0.0.300' is not an IPv4 or IPv6 address or range"},
    {"::1, localhost", "entry 2 'localhost' is not an IPv4 or IPv6 address or range"},
    {"*", "entry 1 '*' is not an IPv4 or IPv6 address or range"},
    {"10.0.0.1 10.0.0.2", "entry 1 '10.0.0.1 10.0.0.2' is not an IPv4 or IPv6 address or range"},
    {"10.0.0.1;10.0.0.2", "entry 1 '10.0.0.1;10.0.0.2' is not an IPv4 or IPv6 address or range"},
    {"/8", "entry 1 '/8' is not an IPv4 or IPv6 address or range"},
    {"10.0.0.0/33", "entry 1 '10.0.0.0/33' has a prefix length that is not a number from 0 to 32"},
    {"::/129", "entry 1 '::/129' has a prefix length that is not a number from 0 to 128"},
    {"10.0.0.0/", "entry 1 '10.0.0.0/' has a prefix length that is not a number from 0 to 32"},
    {"10.0.0.0/08", "entry 1 '10.0.0.0/08' has a prefix length that is not a number from 0 to 32"},
    {"10.0.0.0/+8", "entry 1 '10.0.0.0/+8' has a prefix length that is not a number from 0 to 32"},
    {"10.0.0.0/8/8",
     "entry 1 '10.0.0.0/8/8' has a prefix length that is not a number from 0 to 32"},
    {"10.0.0.0/ 8", "entry 1 '10.0.0.0/ 8' has a prefix length that is not a number from 0 to 32"},
    {"10.1.2.3/24", "entry 1 '10.1.2.3/24' has address bits set after its prefix length"},
    {"2001:db8::1/64", "entry 1 '2001:db8::1/64' has address bits set after its prefix length"},
    {"::ffff:10.0.0.1",
     "entry 1 '::ffff:10.0.0.1' is an IPv4-mapped IPv6 address; write the IPv4 address"},
};

INSTANTIATE_TEST_SUITE_P(AllowedPeers, AllowPeersTexts, testing::ValuesIn(kListCases));

TEST(AllowedPeers, EmptyOrBlankListAllowsEveryone) {
    for (const char* text : {"", " ", "\t \t"}) {
        AllowedPeers peers;
        std::string problem;
        ASSERT_TRUE(peers.Parse(text, &problem));
        EXPECT_TRUE(peers.AllowsEveryone());
        EXPECT_TRUE(peers.Allows(Address("203.0.113.9")));
    }
}

TEST(AllowedPeers, NumberOfEntriesIsBounded) {
    std::string list;
    for (std::size_t i = 1; i <= kMaxAllowedPeerEntries; ++i) {
        list += (i > 1 ? "," : "") + std::string("10.0.0.") + std::to_string(i);
    }
    AllowedPeers peers;
    std::string problem;
    ASSERT_TRUE(peers.Parse(list, &problem)) << problem;
    EXPECT_TRUE(peers.Allows(Address("10.0.0." + std::to_string(kMaxAllowedPeerEntries))));
    const std::string over = std::to_string(kMaxAllowedPeerEntries + 1);
    EXPECT_FALSE(peers.Parse(list + ",10.0.0." + over, &problem));
    EXPECT_EQ(problem, "entry " + over + " '10.0.0." + over + "' is beyond the limit of " +
                           std::to_string(kMaxAllowedPeerEntries) + " entries");
    // A failed list leaves the one read before.
    EXPECT_TRUE(peers.Allows(Address("10.0.0.1")));
    EXPECT_FALSE(peers.Allows(Address("10.0.0.200")));
}

TEST(AllowedPeers, EntryLengthIsBounded) {
    AllowedPeers peers;
    std::string problem;
    // At the limit an entry is read as an address (this one is none); one
    // character over, it is refused for its length before any reading.
    const std::string atLimit(kMaxAllowedPeerEntryLength, '1');
    EXPECT_FALSE(peers.Parse(atLimit, &problem));
    EXPECT_EQ(problem, "entry 1 '" + atLimit + "' is not an IPv4 or IPv6 address or range");
    const std::string over(kMaxAllowedPeerEntryLength + 1, '1');
    EXPECT_FALSE(peers.Parse("::1, " + over, &problem));
    EXPECT_EQ(problem, "entry 2 is longer than " + std::to_string(kMaxAllowedPeerEntryLength) +
                           " characters");
    // Blanks around an entry do not count.
    const std::string longest = "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255/128";
    ASSERT_EQ(longest.size(), kMaxAllowedPeerEntryLength);
    EXPECT_TRUE(peers.Parse("   " + longest + "   ", &problem)) << problem;
}

struct PeerCase {
    const char* list;
    const char* peer;
    bool allowed;
};

void PrintTo(const PeerCase& c, std::ostream* out) {
    *out << c.peer << " in " << c.list;
}

class AllowPeersMatches : public testing::TestWithParam<PeerCase> {};

TEST_P(AllowPeersMatches, PeerIsInARangeOrNot) {
    AllowedPeers peers;
    std::string problem;
    ASSERT_TRUE(peers.Parse(GetParam().list, &problem)) << problem;
    EXPECT_EQ(peers.Allows(Address(GetParam().peer)), GetParam().allowed);
}

const PeerCase kPeerCases[] = {
    {"127.0.0.0/8", "127.0.0.1", true},
    {"127.0.0.0/8", "127.255.255.255", true},
    {"127.0.0.0/8", "128.0.0.0", false},
    {"127.0.0.0/8", "126.255.255.255", false},
    {"10.1.2.0/24", "10.1.2.77", true},
    {"10.1.2.0/24", "10.1.3.0", false},
    {"10.1.2.0/23", "10.1.3.255", true},  // a prefix inside a byte
    {"10.1.2.0/23", "10.1.4.0", false},
    {"10.1.2.128/25", "10.1.2.127", false},
    {"10.1.2.128/25", "10.1.2.128", true},
    {"127.0.0.1", "127.0.0.1", true},
    {"127.0.0.1", "127.0.0.2", false},
    {"0.0.0.0/0", "203.0.113.9", true},
    {"0.0.0.0/0", "::1", false},  // IPv4 ranges hold IPv4 peers only
    {"::1", "::1", true},
    {"::1", "::2", false},
    {"::1", "127.0.0.1", false},
    {"2001:db8::/32", "2001:db8:ffff::1", true},
    {"2001:db8::/32", "2001:db9::", false},
    {"::/0", "fe80::1", true},
    {"::/0", "10.0.0.1", false},
    // An IPv4 peer on a dual-stack socket is matched as IPv4.
    {"127.0.0.1", "::ffff:127.0.0.1", true},
    {"127.0.0.1", "::ffff:127.0.0.2", false},
    {"::/0", "::ffff:127.0.0.1", false},
    {"10.0.0.1, 127.0.0.2, ::1", "127.0.0.2", true},
};

INSTANTIATE_TEST_SUITE_P(AllowedPeers, AllowPeersMatches, testing::ValuesIn(kPeerCases));

// The decision at accept: the list first, then the wake-up calls in
// progress, matched by source address and port together.
TEST(PeerAdmission, WakeUpCallIsKnownByItsExactSourceOnly) {
    using vornix::Admission;
    using vornix::DecideAdmission;
    AllowedPeers peers;
    std::string problem;
    ASSERT_TRUE(peers.Parse("10.0.0.0/8", &problem));
    vornix::WakeUpRegistry wakeUps;
    const IpEndpoint wakeUp{Address("127.0.0.1"), 40001};
    const IpEndpoint samePortOtherAddress{Address("127.0.0.2"), 40001};
    const IpEndpoint sameAddressOtherPort{Address("127.0.0.1"), 40002};
    const IpEndpoint listed{Address("10.9.9.9"), 40001};

    EXPECT_EQ(DecideAdmission(peers, wakeUps, wakeUp), Admission::kRefused);  // no Stop yet
    wakeUps.Record(wakeUp);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, wakeUp), Admission::kWakeUp);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, samePortOtherAddress), Admission::kRefused);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, sameAddressOtherPort), Admission::kRefused);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, listed), Admission::kAllowed);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, std::nullopt), Admission::kRefused);
    wakeUps.Record(wakeUp);  // two Stop calls from the same source cannot be; two records can
    wakeUps.Forget(wakeUp);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, wakeUp), Admission::kWakeUp);
    wakeUps.Forget(wakeUp);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, wakeUp), Admission::kRefused);  // Stop ended

    AllowedPeers everyone;
    EXPECT_EQ(DecideAdmission(everyone, wakeUps, std::nullopt), Admission::kAllowed);
}

TEST(WakeUpRegistry, CallsTheListeningAddressOrTheLoopbackOfAWildcard) {
    vornix::WakeUpRegistry wakeUps;
    EXPECT_EQ(vornix::platform::FormatIpAddress(wakeUps.Target()), "127.0.0.1");
    const struct {
        const char* listening;
        const char* called;
    } cases[] = {{"0.0.0.0", "127.0.0.1"},   {"::", "::1"},
                 {"127.0.0.1", "127.0.0.1"}, {"127.0.0.2", "127.0.0.2"},
                 {"10.1.2.3", "10.1.2.3"},   {"::1", "::1"},
                 {"fd00::2", "fd00::2"}};
    for (const auto& c : cases) {
        wakeUps.SetListeningAddress(Address(c.listening));
        EXPECT_EQ(vornix::platform::FormatIpAddress(wakeUps.Target()), c.called) << c.listening;
    }
}

}  // namespace

namespace {

using vornix::platform::IpEndpoint;

// The wake-up client's record lives exactly as long as its call: the peer
// the server sees is recorded while the call is open, and forgotten once the
// client is gone, so that no later connection from that port gets past the
// list.
TEST(WakeUpClient, RecordsItsSourceForTheLengthOfItsCallOnly) {
    int port = 0;
    const vornix_test::NativeSocket listener = vornix_test::ListenOnLoopback(4, &port);
    ASSERT_NE(listener, vornix_test::kNoSocket);
    vornix::WakeUpRegistry wakeUps;
    std::atomic<bool> called{false};
    std::thread caller([&] {
        vornix::WakeUpClient client(&wakeUps);
        ASSERT_TRUE(
            client.Configure("127.0.0.1:" + std::to_string(port), vornix::kWakeUpConnectTimeout));
        client.CallHelloWorld();
        called = true;
    });
    const vornix_test::NativeSocket accepted = vornix_test::AcceptWithin(listener, 5000);
    ASSERT_NE(accepted, vornix_test::kNoSocket);
    IpEndpoint peer;
    ASSERT_TRUE(vornix::platform::PeerEndpointOf(accepted, &peer));
    EXPECT_EQ(vornix::platform::FormatIpAddress(peer.address), "127.0.0.1");
    EXPECT_TRUE(wakeUps.IsWakeUp(peer));
    EXPECT_FALSE(
        wakeUps.IsWakeUp(IpEndpoint{peer.address, static_cast<std::uint16_t>(peer.port + 1)}));
    vornix_test::CloseSocket(accepted);  // the call ends without an answer
    caller.join();
    EXPECT_TRUE(called.load());
    EXPECT_FALSE(wakeUps.IsWakeUp(peer));
    vornix_test::CloseSocket(listener);
}

}  // namespace
