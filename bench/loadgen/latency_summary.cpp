/*
 * Sorts the samples once, then reads each figure by its position in that order and converts it
 * from nanoseconds to microseconds.
 */
#include "bench/loadgen/latency_summary.h"

#include <algorithm>
#include <cmath>

namespace vornix_bench {

namespace {

double PercentileUs(const std::vector<std::uint64_t>& sorted, double fraction) {
    // With 5 samples, 0.50 gives ceil(2.5) = rank 3, the element at index 2.
    auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    // Ranks count from 1. The caller must rule out an empty vector, as Summarize does, since the
    // bounds would otherwise cross.
    rank = std::clamp<std::size_t>(rank, 1, sorted.size());
    return static_cast<double>(sorted[rank - 1]) / 1000.0;
}

}  // namespace

LatencySummary Summarize(std::vector<std::uint64_t>* samples) {
    LatencySummary summary;
    if (samples->empty()) return summary;
    std::sort(samples->begin(), samples->end());
    summary.count = samples->size();
    summary.p50Us = PercentileUs(*samples, 0.50);
    summary.p99Us = PercentileUs(*samples, 0.99);
    summary.p999Us = PercentileUs(*samples, 0.999);
    summary.maxUs = static_cast<double>(samples->back()) / 1000.0;
    return summary;
}

}  // namespace vornix_bench
