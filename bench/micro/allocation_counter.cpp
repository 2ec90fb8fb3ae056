/*
 * Defines the allocator entry points in the executable itself, so that calls from shared libraries
 * resolve to them as well. Each one adds to two process-wide counters and passes the request on to
 * glibc.
 */
#include "bench/micro/allocation_counter.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
}

namespace {

// Constant initialization makes the counters usable by allocations that happen before main.
std::atomic<std::uint64_t> g_calls{0};
std::atomic<std::uint64_t> g_bytes{0};

void Count(std::size_t bytes) {
    g_calls.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

}  // namespace

// Replacements of the C allocator entry points; free stays glibc's own.
extern "C" void* malloc(std::size_t size) {
    Count(size);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    Count(count * size);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, std::size_t size) {
    // Adds the full new size, not the growth: going from 100 to 150 bytes adds 150.
    Count(size);
    return __libc_realloc(pointer, size);
}

namespace vornix_bench {

AllocationCount AllocationsSoFar() {
    return AllocationCount{g_calls.load(std::memory_order_relaxed),
                           g_bytes.load(std::memory_order_relaxed)};
}

}  // namespace vornix_bench
