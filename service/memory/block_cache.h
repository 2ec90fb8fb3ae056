// The small heap blocks one engine context has given back, kept for its
// next messages instead of going back to the C library.
//
// The engine makes and frees the same few dozen small structures for every
// message (attributes, namespace entries, the label buffer, decoded
// values); with a cache per context a kept-alive connection makes them
// once.  Blocks come in a few size classes, each twice the one below; a
// block is kept in the largest class it holds, up to a bound in bytes per
// cache, and anything larger or beyond the bound goes back to the C
// library.  Every block is a block of the C library's heap as malloc made
// it (no header of the cache's own), so a block may be kept by any cache,
// or freed with free(), whatever made it.  Used by the thread that owns the
// cache's context.
#ifndef VORNIX_SERVICE_MEMORY_BLOCK_CACHE_H
#define VORNIX_SERVICE_MEMORY_BLOCK_CACHE_H

#include <cstddef>

namespace vornix {
namespace service {

// The size classes: kSmallestBlockClass bytes, and each next one twice the
// one before.  The engine's per-message structures of this contract's
// messages take between 24 and 472 bytes.
constexpr std::size_t kSmallestBlockClass = 32;
constexpr int kBlockClassCount = 5;  // 32 to 512 bytes
constexpr std::size_t BlockClassBytes(int sizeClass) {
    return kSmallestBlockClass << sizeClass;
}

// Kept blocks, one list per size class (linked through each block's last
// word of its class), and the sum of their classes' sizes.  Moved whole
// between a cache and a pool.
struct KeptBlocks {
    void* heads[kBlockClassCount] = {};
    std::size_t bytes = 0;
};

// Frees every block of blocks to the C library and leaves it empty.
void FreeKeptBlocks(KeptBlocks& blocks) noexcept;

// A block for size bytes from the C library, with no cache: a small size
// is rounded up to its class, so that a cache can keep the block later.
// Null when the heap has none (as malloc).
void* AllocateHeapBlock(std::size_t size) noexcept;

// Frees block (null does nothing) to the C library.
void FreeHeapBlock(void* block) noexcept;

class BlockCache {
public:
    // A cache keeping at most boundBytes (in class sizes) of blocks.
    explicit BlockCache(std::size_t boundBytes) noexcept : boundBytes_(boundBytes) {}
    ~BlockCache() { FreeKeptBlocks(kept_); }
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // A block of at least size bytes: a kept one of size's class when
    // there is one, otherwise AllocateHeapBlock's.
    void* Allocate(std::size_t size) noexcept;

    // Keeps block (from the C library's heap) in its class when it has one
    // and the cache stays within its bound; frees it otherwise.  Null does
    // nothing.
    void Release(void* block) noexcept;

    // Hands every kept block over and leaves the cache empty.
    KeptBlocks TakeAll() noexcept;

    // Keeps blocks, which a cache with the same bound gave up, in this
    // empty cache (a cache that is not empty frees them instead).
    void Adopt(KeptBlocks blocks) noexcept;

    std::size_t keptBytes() const noexcept { return kept_.bytes; }

private:
    std::size_t boundBytes_;
    KeptBlocks kept_;
};

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_MEMORY_BLOCK_CACHE_H
