// Counts the heap allocations of the whole benchmark process: malloc,
// calloc and realloc are replaced in the benchmark binary (operator new
// goes through malloc), so the engine, the library and the standard library
// are all counted.  Thread safe; meaningful only while one thread works.
#ifndef VORNIX_BENCH_MICRO_ALLOCATION_COUNTER_H
#define VORNIX_BENCH_MICRO_ALLOCATION_COUNTER_H

#include <cstdint>

namespace vornix_bench {

struct AllocationCount {
    std::uint64_t calls = 0;  // allocating calls
    std::uint64_t bytes = 0;  // bytes asked for
};

// Allocations since the process started.
AllocationCount AllocationsSoFar();

}  // namespace vornix_bench

#endif  // VORNIX_BENCH_MICRO_ALLOCATION_COUNTER_H
