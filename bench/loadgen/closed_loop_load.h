// Closed-loop load on 127.0.0.1: a fixed number of connections, each with
// exactly one request in flight; the next request goes out as soon as the
// previous response is complete.  Every response is checked for status 200
// and the expected result code.
#ifndef VORNIX_BENCH_LOADGEN_CLOSED_LOOP_LOAD_H
#define VORNIX_BENCH_LOADGEN_CLOSED_LOOP_LOAD_H

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "bench/common/soap_requests.h"
#include "bench/loadgen/latency_summary.h"

namespace vornix_bench {

struct LoadOptions {
    int port = 0;
    int connections = 1;
    // true: requests follow each other on kept-alive connections (a new
    // connection only when the server closes one); false: one request per
    // connection, its latency counted from before the connect.
    bool keepAlive = true;
    Operation operation = Operation::kAddMessage;
    double warmupSeconds = 0.5;  // load runs but is not measured
    double seconds = 3.0;        // measured time after the warm-up
    int threads = 1;             // epoll threads driving the connections
    int expectedCode = 1;        // nReturnCode every reply must carry
    long serverPid = 0;          // when set, the server's CPU time is sampled
};

struct LoadResult {
    std::uint64_t requests = 0;    // good responses completed in the measured time
    double seconds = 0;            // length of the measured time
    LatencySummary latency;        // of those responses
    LatencySummary secondRequest;  // of the second request of each connection
    std::uint64_t over40Ms = 0;    // responses that took 40 ms or more
    std::uint64_t reconnects = 0;  // connections opened after the first set
    double serverCpuSeconds = -1;  // server's user + system time in the measured time, -1 unknown
    std::uint64_t errors = 0;      // checks failed, in the whole run
    std::map<std::string, std::uint64_t> errorKinds;  // error text -> count
};

// The CPU time (user plus system, all its threads) that process pid spends
// between start and end, in seconds: sleeps until start, reads it, sleeps
// until end, reads it again.  -1 when pid is 0 or it cannot be read.
double ServerCpuSecondsBetween(long pid, std::chrono::steady_clock::time_point start,
                               std::chrono::steady_clock::time_point end);

// Runs the load and blocks until it is over (warm-up plus measured time).
// Call from one thread at a time.
LoadResult RunClosedLoopLoad(const LoadOptions& options);

}  // namespace vornix_bench

#endif  // VORNIX_BENCH_LOADGEN_CLOSED_LOOP_LOAD_H
