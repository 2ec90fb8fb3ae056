// Init, GetPortNumber and Listen without a listening context, through the
// built library as a host loads it.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <sys/resource.h>
#  include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/host_under_test.h"
#include "tests/support/loaded_library.h"
#include "tests/support/loopback_client.h"
#include "tests/support/socket_compat.h"
#include "tests/support/traced_host.h"

namespace {

using vornix_test::FreePort;
using vornix_test::IniWithPort;
using vornix_test::ListenUntilStopped;
using vornix_test::LoadedLibrary;
using vornix_test::LoopbackConnection;
using vornix_test::TracedHost;

// The trace of one Init that read the given texts, up to its result line.
std::string InitTrace(const std::string& port, const std::string& result,
                      const std::string& maxConnections = "100", const std::string& backLog = "100",
                      const std::string& timeout = "10") {
    return "Init()\nReadConfigFile()\nPORT = " + port + " \nMAX_CONNEXION = " + maxConnections +
           " \nBACK_LOG = " + backLog + " \nTIMEOUT = " + timeout + " \n" + result;
}

// A TCP socket of the test's own; closed when the object goes.
class PlainSocket {
public:
    PlainSocket() : fd_(vornix_test::OpenTcpSocket()) {}
    explicit PlainSocket(vornix_test::NativeSocket fd) : fd_(fd) {}
    ~PlainSocket() { vornix_test::CloseSocket(fd_); }
    PlainSocket(const PlainSocket&) = delete;
    PlainSocket& operator=(const PlainSocket&) = delete;
    vornix_test::NativeSocket fd() const { return fd_; }
    bool valid() const { return fd_ != vornix_test::kNoSocket; }

    void reuseAddress() {
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    }
    // Binds to address:port; returns 0 or the error of the failure.
    int bind(std::uint32_t address, int port) {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(address);
        where.sin_port = htons(static_cast<uint16_t>(port));
        return ::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0
                   ? 0
                   : vornix_test::LastSocketError();
    }
    bool listen() { return ::listen(fd_, 4) == 0; }

private:
    vornix_test::NativeSocket fd_;
};

TEST(GetPortNumber, IsZeroBeforeTheFirstInit) {
    LoadedLibrary library(IniWithPort(FreePort()));
    EXPECT_EQ(library.GetPortNumber(), 0);
}

TEST(Listen, WithoutAListeningContextReturnsAtOnce) {
    LoadedLibrary library(std::string("[SOAP]\nPORT=abc\n"));
    EXPECT_EQ(library.Listen(), VORNIX_NO_ENVIRONMENT);
    EXPECT_EQ(library.Init(nullptr, nullptr, nullptr, nullptr), VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(library.Listen(), VORNIX_NO_ENVIRONMENT);
    EXPECT_EQ(library.Listen(), VORNIX_NO_ENVIRONMENT);
}

TEST(Init, BindsThePortAndTracesEachStep) {
    const int port = FreePort();
    TracedHost host(IniWithPort(port));
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_OK);
    EXPECT_EQ(host.trace(), InitTrace(std::to_string(port), "OK\n"));
    EXPECT_EQ(host.library().GetPortNumber(), port);
    LoopbackConnection connection(port);
    EXPECT_TRUE(connection.connected());
    connection.close();
    EXPECT_NE(ListenUntilStopped(host.library()), -1);
}

TEST(Init, ChecksTheSettingsBeforeLookingForAListeningContext) {
    const int port = FreePort();
    TracedHost host(IniWithPort(port));
    ASSERT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_OK);
    host.writeIni(IniWithPort(port, "MAX_CONNEXION=0\n"));
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr),
              VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(host.trace(), InitTrace(std::to_string(port), "OK\n") +
                                InitTrace(std::to_string(port), "WRONG_PARAMETER_VALUE\n", "0"));
    LoopbackConnection connection(port);  // the first context is untouched
    EXPECT_TRUE(connection.connected());
    connection.close();
    EXPECT_NE(ListenUntilStopped(host.library()), -1);
}

TEST(Init, SecondInitKeepsTheSocketAndTakesTheNewPort) {
    const int first = FreePort();
    int second = FreePort();
    while (second == first)
        second = FreePort();
    TracedHost host(IniWithPort(first));
    ASSERT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_OK);
    host.writeIni(IniWithPort(second));
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_ALREADY_INIT);
    EXPECT_EQ(host.library().GetPortNumber(), second);
    EXPECT_EQ(host.trace(), InitTrace(std::to_string(first), "OK\n") +
                                InitTrace(std::to_string(second), "ALREADY_INIT\n"));
    LoopbackConnection stillBound(first);
    EXPECT_TRUE(stillBound.connected());
    LoopbackConnection notBound(second);
    EXPECT_FALSE(notBound.connected());
    stillBound.close();
    // Stop wakes the port of the latest Init: put the bound one back.
    host.writeIni(IniWithPort(first));
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_ALREADY_INIT);
    EXPECT_NE(ListenUntilStopped(host.library()), -1);
}

// How another listener holds the port.
struct HolderCase {
    const char* name;
    std::uint32_t address;
    bool reuseAddress;
};

void PrintTo(const HolderCase& c, std::ostream* out) {
    *out << c.name;
}

class PortHeldByAnotherListener : public testing::TestWithParam<HolderCase> {};

TEST_P(PortHeldByAnotherListener, GivesBindImpossibleAndNoContext) {
    const int port = FreePort();
    PlainSocket holder;
    if (GetParam().reuseAddress) holder.reuseAddress();
    ASSERT_EQ(holder.bind(GetParam().address, port), 0);
    ASSERT_TRUE(holder.listen());

    TracedHost host(IniWithPort(port));
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_BIND_IMPOSSIBLE);
    EXPECT_EQ(host.trace(), InitTrace(std::to_string(port), "BIND_IMPOSSIBLE\n"));
    EXPECT_EQ(host.library().GetPortNumber(), port);
    EXPECT_EQ(host.library().Listen(), VORNIX_NO_ENVIRONMENT);
}

const HolderCase kHolders[] = {
    {"every_address", INADDR_ANY, false},
    {"loopback_only", INADDR_LOOPBACK, false},
    {"with_address_reuse", INADDR_ANY, true},
};

INSTANTIATE_TEST_SUITE_P(Init, PortHeldByAnotherListener, testing::ValuesIn(kHolders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Init, PortHeldByAnotherLoadedLibraryGivesBindImpossible) {
    const int port = FreePort();
    LoadedLibrary first(IniWithPort(port));
    LoadedLibrary second(IniWithPort(port));
    ASSERT_EQ(first.Init(nullptr, nullptr, nullptr, nullptr), VORNIX_OK);
    EXPECT_EQ(second.Init(nullptr, nullptr, nullptr, nullptr), VORNIX_BIND_IMPOSSIBLE);
    EXPECT_EQ(second.Listen(), VORNIX_NO_ENVIRONMENT);
    EXPECT_NE(ListenUntilStopped(first), -1);
}

TEST(Init, AfterBindImpossibleAFreedPortIsBoundAgain) {
    const int port = FreePort();
    LoadedLibrary library(IniWithPort(port));
    {
        PlainSocket holder;
        ASSERT_EQ(holder.bind(INADDR_ANY, port), 0);
        ASSERT_TRUE(holder.listen());
        ASSERT_EQ(library.Init(nullptr, nullptr, nullptr, nullptr), VORNIX_BIND_IMPOSSIBLE);
    }
    EXPECT_EQ(library.Init(nullptr, nullptr, nullptr, nullptr), VORNIX_OK);
    EXPECT_NE(ListenUntilStopped(library), -1);
}

// Leaves port with a connection in TIME_WAIT on the serving side, as an
// earlier listening context of the library leaves it: a listener with
// address reuse (as the library's) accepts a connection and closes it
// first, as the server does after "Connection: close".  True when a plain
// bind of the port then fails.
bool LeaveServerSideTimeWait(int port) {
    PlainSocket listener;
    listener.reuseAddress();
    if (listener.bind(INADDR_ANY, port) != 0 || !listener.listen()) return false;
    LoopbackConnection client(port);
    if (!client.connected()) return false;
    {
        PlainSocket accepted(accept(listener.fd(), nullptr, nullptr));
        if (!accepted.valid()) return false;
    }  // the server side closes first
    if (!client.peerClosed()) return false;
    client.close();
    PlainSocket probe;
    return probe.bind(INADDR_ANY, port) == vornix_test::kAddressInUse;
}

TEST(Init, BindsAPortWhoseClosedConnectionLingersInTimeWait) {
    const int port = FreePort();
#if defined(_WIN32)
    LeaveServerSideTimeWait(port);  // there even a plain bind passes TIME_WAIT
#else
    ASSERT_TRUE(LeaveServerSideTimeWait(port)) << "no TIME_WAIT to test against";
#endif
    TracedHost host(IniWithPort(port));
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_OK);
    LoopbackConnection connection(port);
    EXPECT_TRUE(connection.connected());
    connection.close();
    EXPECT_NE(ListenUntilStopped(host.library()), -1);
}

TEST(Init, PortBeyondTheTcpRangeIsNotBoundElsewhere) {
    const int port = FreePort();
    // 65536 + port would name port again if it were cut to 16 bits.
    TracedHost host(IniWithPort(65536 + port));
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_BIND_IMPOSSIBLE);
    EXPECT_EQ(host.library().GetPortNumber(), 65536 + port);
    LoopbackConnection connection(port);
    EXPECT_FALSE(connection.connected());
}

TEST(Init, HugeMaxConnectionsNeverBreaksTheLibrary) {
    const int port = FreePort();
    LoadedLibrary library(IniWithPort(port, "MAX_CONNEXION=2147483647\n"));
    const int32_t result = library.Init(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(result == VORNIX_OK || result == VORNIX_ALLOC_ERROR) << result;
    if (result == VORNIX_OK) {
        EXPECT_NE(ListenUntilStopped(library), -1);
    }
}

// A worker table whose room cannot be had gives 516 and leaves no bound
// context behind; one that fits gives 512.  The room is refused for real: a
// child process whose address space is capped a little above what it uses
// asks for 16 GiB of table.  (The sanitizers need far more address space
// than any cap leaves, and Windows has no fork.)
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
rlim_t AddressSpaceInUse() {
    rlim_t pages = 0;
    std::istringstream(vornix_test::ReadFile("/proc/self/statm")) >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// The child's part: 0 when every step went as expected, else the step.
int InitUnderAnAddressSpaceCap() {
    const int port = FreePort();
    TracedHost host(IniWithPort(port, "MAX_CONNEXION=2147483647\n"));
    const rlim_t capped = AddressSpaceInUse() + (rlim_t{1} << 30);
    const rlimit cap{capped, capped};
    if (setrlimit(RLIMIT_AS, &cap) != 0) return 10;
    if (host.library().Init(nullptr, nullptr, nullptr, nullptr) != VORNIX_ALLOC_ERROR) return 11;
    if (host.trace() !=
        InitTrace(std::to_string(port), "ALLOC_ERROR on soap_new()\n", "2147483647"))
        return 12;
    // Just inside: a table that fits, on the same port, which the failed
    // Init released.
    host.writeIni(IniWithPort(port, "MAX_CONNEXION=100000\n"));
    if (host.library().Init(nullptr, nullptr, nullptr, nullptr) != VORNIX_OK) return 13;
    return ListenUntilStopped(host.library()) == VORNIX_OK ? 0 : 14;
}

TEST(InitDeathTest, WorkerTableWithoutRoomGivesAllocError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(InitUnderAnAddressSpaceCap()), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
