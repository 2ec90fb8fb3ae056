// Percentiles of a set of latencies.  Not thread safe: each thread fills
// its own samples, which are merged once at the end.
#ifndef VORNIX_BENCH_LOADGEN_LATENCY_SUMMARY_H
#define VORNIX_BENCH_LOADGEN_LATENCY_SUMMARY_H

#include <cstdint>
#include <vector>

namespace vornix_bench {

struct LatencySummary {
    std::uint64_t count = 0;
    double p50Us = 0;
    double p99Us = 0;
    double p999Us = 0;
    double maxUs = 0;
};

// Sorts samples (nanoseconds) in place and reads the nearest-rank
// percentiles; all zero when there are none.
LatencySummary Summarize(std::vector<std::uint64_t>* samples);

}  // namespace vornix_bench

#endif  // VORNIX_BENCH_LOADGEN_LATENCY_SUMMARY_H
