// vornix_loadgen: closed-loop SOAP load on 127.0.0.1, or a set of idle
// kept-alive connections held open.  Bounded in time; prints one "result"
// or "idle" line of key=value pairs that scripts/bench.sh reads.
//
//   vornix_loadgen --port P [--mode keepalive|oneshot|idle] [--connections N]
//                  [--op add|hello] [--seconds S] [--warmup S] [--threads T]
//                  [--expect CODE] [--label TEXT] [--server-pid PID]
//                  idle mode: [--hold S] [--rss-pid PID]
//                  over TLS (keepalive and oneshot): --tls-ca CA_FILE [--tls-resume 1]
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "bench/loadgen/closed_loop_load.h"
#include "bench/loadgen/idle_connections.h"
#include "bench/loadgen/tls_load.h"

namespace {

using vornix_bench::LoadOptions;

constexpr double kMaxSeconds = 60.0;  // no run lasts longer than this
constexpr int kMaxConnections = 4096;
constexpr int kIdleSettleMs = 500;  // time the server gets before its memory is read
constexpr int kIdlePollMs = 5;

struct Arguments {
    std::map<std::string, std::string> values;

    // The fallback applies only when the key was not given at all.
    std::string text(const std::string& key, const std::string& fallback) const {
        auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    double number(const std::string& key, double fallback) const {
        auto it = values.find(key);
        // atof yields 0 for text that is not a number, so such a value reads as 0 and not as the
        // fallback.
        return it == values.end() ? fallback : std::atof(it->second.c_str());
    }
};

// Takes the arguments as pairs: "--port 8085" is stored as "port" with "8085". A key without the
// leading dashes or without a value fails the whole parse. A repeated key keeps its last value,
// and unknown keys are stored without complaint.
bool ParseArguments(int argc, char** argv, Arguments* arguments) {
    for (int i = 1; i < argc; i += 2) {
        const std::string key = argv[i];
        if (key.rfind("--", 0) != 0 || i + 1 >= argc) return false;
        arguments->values[key.substr(2)] = argv[i + 1];
    }
    return true;
}

// Counts the CPUs in this process's affinity mask, not those of the machine, so a pinned run gets
// a matching default for its threads. Falls back to 1 when the mask cannot be read.
int CpusAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

// "VmRSS" or "Threads" of a process, as the number /proc shows.
long ProcStatusValue(long pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon keeps a field from matching a longer name that starts the same way. atol skips
        // the blanks and stops at the unit, so "VmRSS:   1234 kB" gives 1234. A process that is
        // gone or a field that is absent ends in -1.
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

int RunLoad(const Arguments& arguments, const LoadOptions& options, const std::string& label) {
    const std::string caFile = arguments.text("tls-ca", "");
    vornix_bench::TlsLoadResult tls;
    if (!caFile.empty()) {
        tls = vornix_bench::RunTlsLoad(options, caFile, arguments.number("tls-resume", 0) != 0);
    } else {
        tls.load = vornix_bench::RunClosedLoopLoad(options);
    }
    const vornix_bench::LoadResult& r = tls.load;
    for (const auto& [what, count] : r.errorKinds) {
        std::fprintf(stderr, "error count=%llu what=%s\n", static_cast<unsigned long long>(count),
                     what.c_str());
    }
    std::printf(
        "result label=%s mode=%s op=%s connections=%d seconds=%.2f requests=%llu rps=%.1f "
        "p50_us=%.1f p99_us=%.1f p999_us=%.1f max_us=%.1f second_p99_us=%.1f "
        "second_max_us=%.1f over40ms=%llu reconnects=%llu errors=%llu server_cpu_us_per_req=%.1f "
        "handshakes=%llu resumed=%llu\n",
        label.c_str(), arguments.text("mode", "keepalive").c_str(),
        arguments.text("op", "add").c_str(), options.connections, r.seconds,
        static_cast<unsigned long long>(r.requests), static_cast<double>(r.requests) / r.seconds,
        r.latency.p50Us, r.latency.p99Us, r.latency.p999Us, r.latency.maxUs, r.secondRequest.p99Us,
        r.secondRequest.maxUs, static_cast<unsigned long long>(r.over40Ms),
        static_cast<unsigned long long>(r.reconnects), static_cast<unsigned long long>(r.errors),
        r.serverCpuSeconds >= 0 && r.requests > 0
            ? r.serverCpuSeconds * 1e6 / static_cast<double>(r.requests)
            : -1.0,
        static_cast<unsigned long long>(tls.handshakes),
        static_cast<unsigned long long>(tls.resumed));
    return 0;
}

// Measures the server's memory, opens the connections, announces "ready", lets the server settle,
// measures again, and then waits until the hold time ends or the server has closed the
// connections.
int RunIdle(const Arguments& arguments, const LoadOptions& options, const std::string& label) {
    const long pid = static_cast<long>(arguments.number("rss-pid", 0));
    const double hold = std::min(arguments.number("hold", 5.0), kMaxSeconds);
    // Read before any connection is opened, so that it serves as the baseline for rss_kb. It stays
    // -1 without a pid.
    const long rssBefore = pid > 0 ? ProcStatusValue(pid, "VmRSS") : -1;
    vornix_bench::IdleConnections idle;
    std::string errors;
    const int good = idle.open(options.port, options.connections, options.operation,
                               options.expectedCode, &errors);
    if (!errors.empty()) std::fprintf(stderr, "error what=%s\n", errors.c_str());
    std::printf("ready label=%s connections=%d good=%d\n", label.c_str(), options.connections,
                good);
    // Output to a pipe is buffered in full, so without the flush a script waiting for "ready"
    // would not see it until later.
    std::fflush(stdout);
    using Clock = std::chrono::steady_clock;
    // Taken before the settling sleep, so the hold time includes it: with the default of 5 s about
    // 4.5 s of polling remain, and a hold under 0.5 s skips the loop.
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSettleMs));
    if (pid > 0) {
        std::printf(
            "idle label=%s connections=%d good=%d rss_before_kb=%ld rss_kb=%ld threads=%ld\n",
            label.c_str(), options.connections, good, rssBefore, ProcStatusValue(pid, "VmRSS"),
            ProcStatusValue(pid, "Threads"));
        std::fflush(stdout);
    }
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(hold));
    while (Clock::now() < end) {
        // Without the test for good > 0, a run in which no connection worked would satisfy 0 >= 0
        // and report a close at once.
        if (good > 0 && idle.closedByServer() >= good) {
            std::printf("closed label=%s by_server=%d\n", label.c_str(), good);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePollMs));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    LoadOptions options;
    if (!ParseArguments(argc, argv, &arguments) || arguments.number("port", 0) <= 0 ||
        !vornix_bench::ParseOperation(arguments.text("op", "add"), &options.operation)) {
        std::fprintf(stderr,
                     "usage: %s --port P [--mode keepalive|oneshot|idle] [--connections N] "
                     "[--op add|hello] [--seconds S] [--warmup S] [--threads T] [--expect CODE] "
                     "[--label TEXT] [--server-pid PID] [--hold S] [--rss-pid PID] "
                     "[--tls-ca CA_FILE [--tls-resume 1]]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = arguments.text("mode", "keepalive");
    options.port = static_cast<int>(arguments.number("port", 0));
    options.connections =
        std::clamp(static_cast<int>(arguments.number("connections", 1)), 1, kMaxConnections);
    options.keepAlive = mode != "oneshot";
    options.seconds = std::clamp(arguments.number("seconds", 3.0), 0.1, kMaxSeconds);
    options.warmupSeconds = std::clamp(arguments.number("warmup", 0.5), 0.0, kMaxSeconds);
    options.threads = static_cast<int>(arguments.number("threads", CpusAvailable()));
    options.expectedCode = static_cast<int>(arguments.number("expect", 1));
    options.serverPid = static_cast<long>(arguments.number("server-pid", 0));
    const std::string label = arguments.text("label", "-");
    if (mode == "idle") return RunIdle(arguments, options, label);
    if (mode != "keepalive" && mode != "oneshot") {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    return RunLoad(arguments, options, label);
}
