// A host process at a low descriptor limit: vornix-host started with
// RLIMIT_NOFILE 64 and MAX_CONNEXION 300, so that accept runs out of
// descriptors long before the worker table is full.  Listen must not end:
// it pauses accepting, without spinning, and serves again once clients
// leave.  The host's CPU time during the exhaustion is reported.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_under_test.h"
#include "tests/support/loaded_library.h"
#include "tests/support/loopback_client.h"
#include "tests/support/scratch_directory.h"

namespace vornix_test {
namespace {

using std::chrono::milliseconds;

constexpr rlim_t kDescriptorLimit = 64;
constexpr int kWaitingClients = 100;
const milliseconds kExhaustionWindow(2000);

// User and system CPU time of process pid so far, in clock ticks.
long CpuTicksOf(pid_t pid) {
    std::istringstream stat(ReadFile("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    long ticks = 0;
    for (int index = 1; stat >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::atol(field.c_str());  // utime, stime
    }
    return ticks;
}

class LimitedHost {
public:
    LimitedHost() : port_(FreePort()) {
        library_ = scratch_.file("libvornix.so.1");
        std::filesystem::copy_file(VORNIX_LIBRARY_PATH, library_);
        scratch_.write("Vornix.ini", "[SOAP]\nPORT=" + std::to_string(port_) +
                                         "\nMAX_CONNEXION=300\nBACK_LOG=200\nTIMEOUT=1\n"
                                         "[DEBUG]\nDEBUG_MODE=DBWIN\n");
        // The trace goes to standard error, a descriptor the host holds from
        // its start: a trace file could not be opened while none are free.
        const std::string tracePath = scratch_.file("trace.txt");
        pid_ = fork();
        if (pid_ == 0) {
            const rlimit limit{kDescriptorLimit, kDescriptorLimit};
            const int quiet = open("/dev/null", O_WRONLY);
            const int trace = open(tracePath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (quiet < 0 || trace < 0 || dup2(quiet, 1) < 0 || dup2(trace, 2) < 0 ||
                setrlimit(RLIMIT_NOFILE, &limit) != 0)
                _exit(120);
            execl(VORNIX_HOST_PROGRAM, VORNIX_HOST_PROGRAM, "--library", library_.c_str(),
                  static_cast<char*>(nullptr));
            _exit(121);
        }
    }
    ~LimitedHost() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool serves() const {
        LoopbackConnection client(port_, milliseconds(1000));
        if (!client.connected()) return false;
        client.send(HttpPost(OperationRequest("HelloWorld"), "Connection: close\r\n"));
        return ParseHttpResponse(client.readHttpResponse(milliseconds(3000))).statusLine ==
               "HTTP/1.1 200 OK";
    }
    // SIGTERM makes vornix-host call Stop; its exit status is 0 when Listen
    // returned 512.  -1 when it did not end in time.
    int stop() {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            std::this_thread::sleep_for(milliseconds(50));
        }
        return -1;
    }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string trace() const { return ReadTextFile(scratch_.file("trace.txt")); }

private:
    ScratchDirectory scratch_;
    int port_;
    std::string library_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

TEST(DescriptorLimit, HostOutOfDescriptorsPausesAcceptingAndServesOnceTheyAreFree) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Their runtimes need descriptors of their own (UBSan opens a pipe to
    // test memory before it reports it): at the limit they report faults
    // that are not there and end the host.
    GTEST_SKIP() << "a sanitized host cannot run out of descriptors meaningfully";
#endif
    LimitedHost host;
    ASSERT_GT(host.pid(), 0);
    ASSERT_TRUE(WaitUntil([&host] { return host.serves(); }, milliseconds(10000)));

    // Clients that connect and wait: far more than the host has descriptors.
    std::vector<std::unique_ptr<LoopbackConnection>> waiting;
    for (int i = 0; i < kWaitingClients; ++i) {
        waiting.push_back(std::make_unique<LoopbackConnection>(host.port()));
        ASSERT_TRUE(waiting.back()->connected()) << "client " << i;
    }
    ASSERT_TRUE(WaitUntil(
        [&host] {
            return host.trace().find("pausing before the next accept") != std::string::npos;
        },
        milliseconds(10000)))
        << "accept never ran out of descriptors";

    const long before = CpuTicksOf(host.pid());
    std::this_thread::sleep_for(kExhaustionWindow);
    const long ticks = CpuTicksOf(host.pid()) - before;
    const double cpuSeconds =
        static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("host CPU time during %lld ms of descriptor exhaustion: %.2f s\n",
                static_cast<long long>(kExhaustionWindow.count()), cpuSeconds);
    RecordProperty("exhaustion_cpu_ms", static_cast<int>(cpuSeconds * 1000));

    // The clients leave; the host serves again, Listen never having ended.
    waiting.clear();
    EXPECT_TRUE(WaitUntil([&host] { return host.serves(); }, milliseconds(15000)));
    const std::string trace = host.trace();
    EXPECT_EQ(trace.find("LISTENING_ERROR"), std::string::npos);
    EXPECT_NE(trace.find("accept() failed (Too many open files), pausing before the next accept"),
              std::string::npos);
    EXPECT_EQ(host.stop(), 0) << trace.substr(trace.size() > 2000 ? trace.size() - 2000 : 0);
}

}  // namespace
}  // namespace vornix_test
