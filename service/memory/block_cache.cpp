#include "service/memory/block_cache.h"

#include <cstdlib>
#include <cstring>

#include "platform/heap_block.h"

namespace vornix {
namespace service {

namespace {

constexpr int kNoClass = -1;

// The smallest class that holds size bytes, or kNoClass above the largest.
int ClassForRequest(std::size_t size) noexcept {
    for (int sizeClass = 0; sizeClass < kBlockClassCount; ++sizeClass) {
        if (size <= BlockClassBytes(sizeClass)) return sizeClass;
    }
    return kNoClass;
}

// The largest class a block of usable bytes holds, or kNoClass when it is
// smaller than the smallest or large enough to be worth twice the largest
// (kept, it would waste more than it holds).
int ClassForBlock(std::size_t usable) noexcept {
    if (usable < kSmallestBlockClass || usable >= 2 * BlockClassBytes(kBlockClassCount - 1)) {
        return kNoClass;
    }
    int sizeClass = kBlockClassCount - 1;
    while (BlockClassBytes(sizeClass) > usable) {
        --sizeClass;
    }
    return sizeClass;
}

// The link to the next kept block, in a kept block's first bytes (which
// are marked unusable with the rest of it while it is kept).
void* NextOf(void* block) noexcept {
    platform::MarkHeapBytesUsable(block, sizeof(void*));
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void Link(void* block, void* next, std::size_t usable) noexcept {
    platform::MarkHeapBytesUsable(block, sizeof(void*));
    std::memcpy(block, &next, sizeof next);
    platform::MarkHeapBytesUnusable(block, usable);
}

// Handing out a block for size bytes: the bytes beyond them stay unusable,
// so that an overrun of the size asked for is still reported.
void* HandOut(void* block, std::size_t size, std::size_t classBytes) noexcept {
    platform::MarkHeapBytesUsable(block, size);
    if (size < classBytes) {
        platform::MarkHeapBytesUnusable(static_cast<char*>(block) + size, classBytes - size);
    }
    return block;
}

}  // namespace

void FreeKeptBlocks(KeptBlocks& blocks) noexcept {
    for (void*& head : blocks.heads) {
        while (head != nullptr) {
            void* next = NextOf(head);
            FreeHeapBlock(head);
            head = next;
        }
    }
    blocks.bytes = 0;
}

void* AllocateHeapBlock(std::size_t size) noexcept {
    const int sizeClass = ClassForRequest(size);
    if (sizeClass == kNoClass) return std::malloc(size);
    void* block = std::malloc(BlockClassBytes(sizeClass));
    return block != nullptr ? HandOut(block, size, BlockClassBytes(sizeClass)) : nullptr;
}

void FreeHeapBlock(void* block) noexcept {
    if (block == nullptr) return;
    if (platform::kHeapMarksChecked) {
        platform::MarkHeapBytesUsable(block, platform::HeapBlockSize(block));
    }
    std::free(block);
}

void* BlockCache::Allocate(std::size_t size) noexcept {
    const int sizeClass = ClassForRequest(size);
    if (sizeClass == kNoClass || kept_.heads[sizeClass] == nullptr) return AllocateHeapBlock(size);
    void* block = kept_.heads[sizeClass];
    kept_.heads[sizeClass] = NextOf(block);
    kept_.bytes -= BlockClassBytes(sizeClass);
    return HandOut(block, size, BlockClassBytes(sizeClass));
}

void BlockCache::Release(void* block) noexcept {
    if (block == nullptr) return;
    const std::size_t usable = platform::HeapBlockSize(block);
    const int sizeClass = ClassForBlock(usable);
    if (sizeClass == kNoClass || kept_.bytes + BlockClassBytes(sizeClass) > boundBytes_) {
        FreeHeapBlock(block);
        return;
    }
    Link(block, kept_.heads[sizeClass], usable);
    kept_.heads[sizeClass] = block;
    kept_.bytes += BlockClassBytes(sizeClass);
}

KeptBlocks BlockCache::TakeAll() noexcept {
    KeptBlocks taken = kept_;
    kept_ = KeptBlocks{};
    return taken;
}

void BlockCache::Adopt(KeptBlocks blocks) noexcept {
    if (kept_.bytes != 0 || blocks.bytes > boundBytes_) {
        FreeKeptBlocks(blocks);
        return;
    }
    kept_ = blocks;
}

}  // namespace service
}  // namespace vornix
