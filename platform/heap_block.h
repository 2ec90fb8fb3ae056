// What the C library's heap tells of one of its blocks, and the marks
// AddressSanitizer keeps on memory, for the engine's block cache
// (service/memory/block_cache.h).  Header only: the cache is linked with the
// engine's runtime, below the library's own layers.
//
// A cached block is a block of the C library's heap that has been given
// back but not yet freed.  In an AddressSanitizer build it is marked
// unusable for as long as it is kept, so that a use after its release is
// still reported; in any other build the marks cost nothing.
#ifndef VORNIX_PLATFORM_HEAP_BLOCK_H
#define VORNIX_PLATFORM_HEAP_BLOCK_H

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#  define VORNIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define VORNIX_ADDRESS_SANITIZER 1
#  endif
#endif
#ifdef VORNIX_ADDRESS_SANITIZER
#  include <sanitizer/asan_interface.h>
#endif

namespace vornix {
namespace platform {

// Bytes of block (a live block from malloc) the program may use: at least
// what was asked for, more when the heap rounded the request up.  Thread
// safe.
inline std::size_t HeapBlockSize(void* block) noexcept {
#if defined(_WIN32)
    return _msize(block);
#else
    return malloc_usable_size(block);
#endif
}

// Whether the build reports uses of memory marked unusable.
constexpr bool kHeapMarksChecked =
#ifdef VORNIX_ADDRESS_SANITIZER
    true;
#else
    false;
#endif

// The sanitizer's calls take the bytes as a pointer to const, which GCC
// reads as a read of them: marking a fresh block from malloc would warn that
// it is uninitialized.  The calls read only the sanitizer's own shadow.
#if defined(VORNIX_ADDRESS_SANITIZER) && defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Marks bytes of a live heap block unusable: AddressSanitizer reports any
// access to them until they are marked usable again.
inline void MarkHeapBytesUnusable(void* bytes, std::size_t count) noexcept {
#ifdef VORNIX_ADDRESS_SANITIZER
    __asan_poison_memory_region(bytes, count);
#else
    (void)bytes;
    (void)count;
#endif
}

// Marks bytes of a live heap block usable again.
inline void MarkHeapBytesUsable(void* bytes, std::size_t count) noexcept {
#ifdef VORNIX_ADDRESS_SANITIZER
    __asan_unpoison_memory_region(bytes, count);
#else
    (void)bytes;
    (void)count;
#endif
}

#if defined(VORNIX_ADDRESS_SANITIZER) && defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic pop
#endif

}  // namespace platform
}  // namespace vornix

#endif  // VORNIX_PLATFORM_HEAP_BLOCK_H
