#include "service/memory/block_cache.h"

#include <cstdint>
#include <cstdio>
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

// Where a kept block keeps the link to the next one of its class: in its
// class's last word, the one word left usable while the rest is marked
// unusable, since a leak checker follows no pointer held in unusable
// memory and would take every kept block but the first of a list for
// leaked.  The word before it holds the link's complement in builds that
// check the marks, so that a write through a stale pointer that hits the
// link itself is reported when the block is handed out again.
char* LinkWord(void* block, int sizeClass) noexcept {
    return static_cast<char*>(block) + BlockClassBytes(sizeClass) - sizeof(void*);
}

void* NextOf(void* block, int sizeClass) noexcept {
    const char* link = LinkWord(block, sizeClass);
    void* next;
    std::memcpy(&next, link, sizeof next);
    if (platform::kHeapMarksChecked) {
        char* check = LinkWord(block, sizeClass) - sizeof(std::uintptr_t);
        platform::MarkHeapBytesUsable(check, sizeof(std::uintptr_t));
        std::uintptr_t complement;
        std::memcpy(&complement, check, sizeof complement);
        if (complement != ~reinterpret_cast<std::uintptr_t>(next)) {
            std::fputs("vornix: a kept heap block was written after it was freed\n", stderr);
            std::abort();
        }
    }
    return next;
}

void Link(void* block, int sizeClass, void* next, std::size_t usable) noexcept {
    char* link = LinkWord(block, sizeClass);
    platform::MarkHeapBytesUsable(block, usable);
    std::memcpy(link, &next, sizeof next);
    if (platform::kHeapMarksChecked) {
        const std::uintptr_t complement = ~reinterpret_cast<std::uintptr_t>(next);
        std::memcpy(link - sizeof complement, &complement, sizeof complement);
    }
    platform::MarkHeapBytesUnusable(block,
                                    static_cast<std::size_t>(link - static_cast<char*>(block)));
    const std::size_t classBytes = BlockClassBytes(sizeClass);
    if (usable > classBytes) {
        platform::MarkHeapBytesUnusable(static_cast<char*>(block) + classBytes,
                                        usable - classBytes);
    }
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
    for (int sizeClass = 0; sizeClass < kBlockClassCount; ++sizeClass) {
        void*& head = blocks.heads[sizeClass];
        while (head != nullptr) {
            void* next = NextOf(head, sizeClass);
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
    kept_.heads[sizeClass] = NextOf(block, sizeClass);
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
    Link(block, sizeClass, kept_.heads[sizeClass], usable);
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
