// ALLOW_PEERS, in two parts: the list, the decision at accept and the
// wake-up call's record in this process; then the list through the built
// library as a host loads it, with test peers from chosen loopback
// addresses (their sockets bound to 127.0.0.2 or 127.0.0.1 before they
// connect): a refused peer gets no byte and reaches no callback; a
// malformed list gives 513; Stop's own wake-up call is served even when the
// list leaves out its address, and no other peer is.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "host/allowed_peers.h"
#include "host/peer_admission.h"
#include "host/wake_up_client.h"
#include "host/wake_up_registry.h"
#include "platform/ip_address.h"
#include "platform/network.h"
#include "tests/support/host_under_test.h"
#include "tests/support/loaded_library.h"
#include "tests/support/loopback_client.h"
#include "tests/support/peer_access.h"
#include "tests/support/socket_compat.h"

namespace {

// --- In this process ---------------------------------------------------------
namespace in_process {

using vornix::AllowedPeers;
using vornix::kMaxAllowedPeerEntries;
using vornix::kMaxAllowedPeerEntryLength;
using vornix::platform::IpAddress;
using vornix::platform::IpEndpoint;

// Reads an address the test itself spells. It uses EXPECT and not ASSERT because ASSERT can only
// return from a void function; a misspelt address therefore fails the test but lets it run on.
IpAddress Address(const std::string& text) {
    IpAddress address;
    EXPECT_TRUE(vornix::platform::ParseIpAddress(text, &address)) << text;
    return address;
}

// One ALLOW_PEERS text and the outcome of parsing it.
struct ListCase {
    const char* list;
    const char* problem;  // null: the list reads
};

// The quotes make leading and trailing blanks visible in failure messages.
void PrintTo(const ListCase& c, std::ostream* out) {
    *out << '"' << c.list << '"';
}

class AllowPeersTexts : public testing::TestWithParam<ListCase> {};

// A text that reads must give true; a text that does not must give false and exactly the expected
// message, with the entry's number and spelling in it.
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

// Blank text is a successful read that restricts nobody, unlike ",", which holds an empty entry
// and fails.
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
    // The entry that is too long comes second, to show that its number is still reported; the
    // message gives the limit and does not repeat the entry.
    EXPECT_FALSE(peers.Parse("::1, " + over, &problem));
    EXPECT_EQ(problem, "entry 2 is longer than " + std::to_string(kMaxAllowedPeerEntryLength) +
                           " characters");
    // Blanks around an entry do not count.
    const std::string longest = "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255/128";
    // Ties the limit to the longest spelling an entry can have: six groups of "ffff:" are 30
    // characters, the dotted part 15 and "/128" 4, which makes 49. The six blanks added below
    // would push it over if they were counted.
    ASSERT_EQ(longest.size(), kMaxAllowedPeerEntryLength);
    EXPECT_TRUE(peers.Parse("   " + longest + "   ", &problem)) << problem;
}

// A list that reads, a peer, and whether the list lets that peer in.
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
    // Stops here on a list that does not read: peers would then still be empty and allow everyone,
    // so the result below would say nothing about the range.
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
    // The next two endpoints each differ from this one in a single part, address or port, so a
    // match on either part alone would show up as a wrong admission.
    const IpEndpoint wakeUp{Address("127.0.0.1"), 40001};
    const IpEndpoint samePortOtherAddress{Address("127.0.0.2"), 40001};
    const IpEndpoint sameAddressOtherPort{Address("127.0.0.1"), 40002};
    const IpEndpoint listed{Address("10.9.9.9"), 40001};

    EXPECT_EQ(DecideAdmission(peers, wakeUps, wakeUp), Admission::kRefused);  // no Stop yet
    wakeUps.Record(wakeUp);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, wakeUp), Admission::kWakeUp);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, samePortOtherAddress), Admission::kRefused);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, sameAddressOtherPort), Admission::kRefused);
    // A listed peer is reported as allowed and not as a wake-up call, although it has the same
    // port as the recorded source.
    EXPECT_EQ(DecideAdmission(peers, wakeUps, listed), Admission::kAllowed);
    // No endpoint stands for a peer whose address is not known. With a list in force it cannot be
    // matched, so it is refused.
    EXPECT_EQ(DecideAdmission(peers, wakeUps, std::nullopt), Admission::kRefused);
    wakeUps.Record(wakeUp);  // two Stop calls from the same source cannot be; two records can
    // Forget takes away one record, not every record of that source: of the two made, one is left
    // and the call is still admitted. The second Forget removes the last.
    wakeUps.Forget(wakeUp);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, wakeUp), Admission::kWakeUp);
    wakeUps.Forget(wakeUp);
    EXPECT_EQ(DecideAdmission(peers, wakeUps, wakeUp), Admission::kRefused);  // Stop ended

    // Never parsed, so it restricts nobody, and even a peer without a known address is let in.
    AllowedPeers everyone;
    EXPECT_EQ(DecideAdmission(everyone, wakeUps, std::nullopt), Admission::kAllowed);
}

TEST(WakeUpRegistry, CallsTheListeningAddressOrTheLoopbackOfAWildcard) {
    vornix::WakeUpRegistry wakeUps;
    // Before a listening address is set, the target is the IPv4 loopback.
    EXPECT_EQ(vornix::platform::FormatIpAddress(wakeUps.Target()), "127.0.0.1");
    const struct {
        const char* listening;
        const char* called;
    } cases[] = {{"0.0.0.0", "127.0.0.1"},   {"::", "::1"},
                 {"127.0.0.1", "127.0.0.1"}, {"127.0.0.2", "127.0.0.2"},
                 {"10.1.2.3", "10.1.2.3"},   {"::1", "::1"},
                 {"fd00::2", "fd00::2"}};
    for (const auto& c : cases) {
        // The same registry serves all the cases, so each call must replace the address set before
        // it.
        wakeUps.SetListeningAddress(Address(c.listening));
        EXPECT_EQ(vornix::platform::FormatIpAddress(wakeUps.Target()), c.called) << c.listening;
    }
}

}  // namespace in_process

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

// --- Through the loaded library ----------------------------------------------
namespace through_the_library {

using std::chrono::milliseconds;
using vornix_test::CountOf;
using vornix_test::HasIPv6Loopback;
using vornix_test::HttpPost;
using vornix_test::kPromptStop;
using vornix_test::ListenThread;
using vornix_test::LoopbackConnection;
using vornix_test::OperationRequest;
using vornix_test::PeerAccessHost;
using vornix_test::ReturnCodeOf;
using vornix_test::Route;

const Route kFrom127001{"127.0.0.1", "127.0.0.1"};
const Route kFrom127002{"127.0.0.1", "127.0.0.2"};

constexpr const char* kRefused127002 =
    "Vornix.dll->Listen : peer 127.0.0.2 not in ALLOW_PEERS, connection closed\n";
constexpr const char* kWakeUpLetThrough =
    "Vornix.dll->Listen : peer 127.0.0.1 not in ALLOW_PEERS, served as the wake-up call of Stop\n";

// Stops a Listen that is waiting in its accept and checks that it ended
// well inside its 30-second accept timeout.
void StopPromptly(PeerAccessHost& host, ListenThread& listen) {
    ASSERT_TRUE(listen.waitingForConnectionWithin(kPromptStop));
    host.library().Stop();
    ASSERT_TRUE(listen.returnedWithin(kPromptStop));
    EXPECT_EQ(listen.result(), VORNIX_OK);
}

TEST(AllowPeers, PeerOutsideTheListGetsNoByteAndNoCallbackOneInsideIsServed) {
    PeerAccessHost host("ALLOW_PEERS=127.0.0.1\n");
    ASSERT_EQ(host.init(), VORNIX_OK);
    EXPECT_EQ(host.trace(), host.initTrace("ALLOW_PEERS = 127.0.0.1 \n", "OK\n"));
    ListenThread listen(host.library());

    LoopbackConnection refused(kFrom127002, host.port());
    ASSERT_TRUE(refused.connected());  // the system accepts it into the backlog
    refused.send(HttpPost(OperationRequest("HelloWorld")));
    EXPECT_EQ(refused.readUntilClose(), "");
    EXPECT_TRUE(refused.peerClosed(milliseconds(0)));
    EXPECT_EQ(host.helloCalls(), 0);

    EXPECT_EQ(ReturnCodeOf(host.callAlong(kFrom127001)), "1000");
    EXPECT_EQ(host.helloCalls(), 1);

    const std::string trace = host.trace();
    EXPECT_EQ(CountOf(trace, kRefused127002), 1u) << trace;
    // The refused connection got no worker: one for the served call only
    // (its first line comes before its reply; Listen's own may come later).
    EXPECT_EQ(CountOf(trace, "ProcessRequest()\n"), 1u) << trace;
    const std::size_t refusal = trace.find(kRefused127002);
    ASSERT_NE(refusal, std::string::npos);
    // It is decided right after the accept, before anything else is traced.
    const std::string accepted = "l_iNewConnectionSocket >= 0\n ";
    EXPECT_EQ(trace.rfind(accepted, refusal) + accepted.size(), refusal) << trace;

    StopPromptly(host, listen);
    EXPECT_EQ(host.helloCalls(), 2);
}

struct ListCase {
    const char* list;
    bool serves127001;
    bool serves127002;
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.list;
}

class AllowPeersLists : public testing::TestWithParam<ListCase> {};

// Whatever the list, Stop ends Listen promptly: its wake-up call comes from
// 127.0.0.1 and is served when the list leaves that address out too.
TEST_P(AllowPeersLists, ServeThePeersInTheListAndStopPromptly) {
    const ListCase& c = GetParam();
    PeerAccessHost host("ALLOW_PEERS=" + std::string(c.list) + "\n");
    ASSERT_EQ(host.init(), VORNIX_OK) << host.trace();
    ListenThread listen(host.library());
    EXPECT_EQ(ReturnCodeOf(host.callAlong(kFrom127001)), c.serves127001 ? "1000" : "");
    EXPECT_EQ(ReturnCodeOf(host.callAlong(kFrom127002)), c.serves127002 ? "1000" : "");
    const int served = (c.serves127001 ? 1 : 0) + (c.serves127002 ? 1 : 0);
    EXPECT_EQ(host.helloCalls(), served);

    StopPromptly(host, listen);
    EXPECT_EQ(host.helloCalls(), served + 1);  // the wake-up call
    EXPECT_EQ(CountOf(host.trace(), kWakeUpLetThrough), c.serves127001 ? 0u : 1u) << host.trace();
}

const ListCase kListCases[] = {
    {"127.0.0.0/8", true, true},    {"127.0.0.1", true, false},
    {"127.0.0.2", false, true},     {"10.0.0.0/8, 127.0.0.2/32", false, true},
    {"::1", false, false},          {"0.0.0.0/0", true, true},
    {"192.0.2.0/24", false, false},
};

INSTANTIATE_TEST_SUITE_P(AllowPeers, AllowPeersLists, testing::ValuesIn(kListCases));

struct MalformedCase {
    const char* list;
    const char* problem;
};

void PrintTo(const MalformedCase& c, std::ostream* out) {
    *out << c.list;
}

class MalformedAllowPeers : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedAllowPeers, GivesWrongParameterValueNamingTheEntry) {
    PeerAccessHost host("ALLOW_PEERS=" + std::string(GetParam().list) + "\n");
    EXPECT_EQ(host.init(), VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(host.trace(), host.initTrace("ALLOW_PEERS = " + std::string(GetParam().list) + " \n",
                                           "ALLOW_PEERS : " + std::string(GetParam().problem) +
                                               "\nWRONG_PARAMETER_VALUE\n"));
    EXPECT_TRUE(vornix_test::HasNoListeningContext(host.library()));  // nothing listens for anyone
    LoopbackConnection none(host.port(), milliseconds(500));
    EXPECT_FALSE(none.connected());
}

const MalformedCase kMalformedCases[] = {
    {"127.0.0.1,,::1", "entry 2 is empty"},
    {"127.0.0.1, 10.0.0.256/8", "entry 2 '10.0.0.256/8' is not an IPv4 or IPv6 address or range"},
    {"all", "entry 1 'all' is not an IPv4 or IPv6 address or range"},
    {"10.1.2.3/24", "entry 1 '10.1.2.3/24' has address bits set after its prefix length"},
    {"::1/200", "entry 1 '::1/200' has a prefix length that is not a number from 0 to 128"},
};

INSTANTIATE_TEST_SUITE_P(AllowPeers, MalformedAllowPeers, testing::ValuesIn(kMalformedCases));

// A list too long for the settings buffer is never cut and used: cut at
// 4095 characters, "96.0.0.0/32" would read as "96.0.0.0/3", which admits
// 127.0.0.1 though no entry of the whole list does.  Just inside the buffer
// the same list is read whole and refuses 127.0.0.1.
TEST(AllowPeers, ListThatFillsTheSettingsBufferIsRefused) {
    const std::string head = "192.0.2.7,";
    const std::string tail = "96.0.0.0/32";
    const std::size_t over = 4095 - head.size() - tail.size() + 1;  // cut to "96.0.0.0/3"
    PeerAccessHost tooLong("ALLOW_PEERS=" + head + std::string(over, ' ') + tail + "\n");
    EXPECT_EQ(tooLong.init(), VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(tooLong.trace(),
              tooLong.initTrace("ALLOW_PEERS : value too long (4095 characters or more)\n",
                                "WRONG_PARAMETER_VALUE\n"));
    EXPECT_TRUE(vornix_test::HasNoListeningContext(tooLong.library()));

    const std::string inside = head + std::string(4094 - head.size() - tail.size(), ' ') + tail;
    PeerAccessHost whole("ALLOW_PEERS=" + inside + "\n");
    ASSERT_EQ(whole.init(), VORNIX_OK) << whole.trace();
    ListenThread listen(whole.library());
    EXPECT_EQ(ReturnCodeOf(whole.callAlong(kFrom127001)), "");
    StopPromptly(whole, listen);
}

// Like the other settings, the list is checked before the test for an
// existing listening context, which a bad list leaves untouched.
TEST(AllowPeers, MalformedListWhileBoundGivesWrongParameterValueAndKeepsTheServer) {
    PeerAccessHost host("ALLOW_PEERS=127.0.0.1\n");
    ASSERT_EQ(host.init(), VORNIX_OK);
    host.rewrite("ALLOW_PEERS=127.0.0.1,\n");
    EXPECT_EQ(host.init(), VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(host.trace(),
              host.initTrace("ALLOW_PEERS = 127.0.0.1 \n", "OK\n") +
                  host.initTrace("ALLOW_PEERS = 127.0.0.1, \n",
                                 "ALLOW_PEERS : entry 2 is empty\nWRONG_PARAMETER_VALUE\n"));
    ListenThread listen(host.library());
    EXPECT_EQ(ReturnCodeOf(host.callAlong(kFrom127001)), "1000");
    EXPECT_EQ(ReturnCodeOf(host.callAlong(kFrom127002)), "");  // the first list still holds
    StopPromptly(host, listen);
}

// A Stop issued while the server is bound and no Listen runs leaves its
// wake-up call waiting in the backlog; a peer from the same address, outside
// the list, waits there too.  The next Listen serves the wake-up call and
// refuses the other peer: a Stop under way lets no one else in.
TEST(AllowPeers, WhileAStopIsUnderWayAnotherPeerFromTheSameAddressIsRefused) {
    PeerAccessHost host("BIND_ADDRESS=127.0.0.1\nALLOW_PEERS=127.0.0.2\n");
    ASSERT_EQ(host.init(), VORNIX_OK);
    LoopbackConnection other(kFrom127001, host.port());
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(other.send(HttpPost(OperationRequest("HelloWorld"))));
    std::thread stop([&] { host.library().Stop(); });
    // Stop waits up to a second for its answer: let its call reach the
    // backlog, then start serving.
    std::this_thread::sleep_for(milliseconds(200));
    {
        ListenThread listen(host.library());
        EXPECT_EQ(other.readUntilClose(), "");
        EXPECT_TRUE(vornix_test::WaitUntil([&] { return host.helloCalls() == 1; }));
        EXPECT_EQ(host.helloCalls(), 1);
        stop.join();
    }
    const std::string trace = host.trace();
    EXPECT_EQ(CountOf(trace,
                      "Vornix.dll->Listen : peer 127.0.0.1 not in ALLOW_PEERS, connection "
                      "closed\n"),
              1u)
        << trace;
    EXPECT_GE(CountOf(trace, kWakeUpLetThrough), 1u) << trace;
}

// On a dual-stack listener IPv4 peers show as ::ffff:a.b.c.d; the list
// matches them as the IPv4 addresses they are.
TEST(AllowPeers, DualStackListenerMatchesIPv4PeersAsIPv4) {
    if (!HasIPv6Loopback()) {
        GTEST_SKIP() << "this machine has no IPv6 loopback address (::1) to bind";
    }
    PeerAccessHost host("BIND_ADDRESS=::\nALLOW_PEERS=127.0.0.1\n");
    ASSERT_EQ(host.init(), VORNIX_OK) << host.trace();
    ListenThread listen(host.library());
    EXPECT_EQ(ReturnCodeOf(host.callAlong(kFrom127001)), "1000");
    EXPECT_EQ(ReturnCodeOf(host.callAlong(kFrom127002)), "");
    EXPECT_EQ(ReturnCodeOf(host.callAlong(Route{"::1", "::1"})), "");
    EXPECT_EQ(host.helloCalls(), 1);
    const std::string trace = host.trace();
    EXPECT_EQ(CountOf(trace, kRefused127002), 1u) << trace;
    EXPECT_EQ(CountOf(trace,
                      "Vornix.dll->Listen : peer ::1 not in ALLOW_PEERS, connection "
                      "closed\n"),
              1u)
        << trace;
    StopPromptly(host, listen);  // the wake-up call comes from ::1
    EXPECT_EQ(host.helloCalls(), 2);
    EXPECT_EQ(CountOf(host.trace(),
                      "Vornix.dll->Listen : peer ::1 not in ALLOW_PEERS, served as the wake-up "
                      "call of Stop\n"),
              1u);
}

}  // namespace through_the_library

}  // namespace
