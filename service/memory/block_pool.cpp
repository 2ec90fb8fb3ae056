#include "service/memory/block_pool.h"

namespace vornix {
namespace service {

BlockPool::~BlockPool() {
    for (std::size_t index = 0; index < count_; ++index) {
        FreeKeptBlocks(sets_[index]);
    }
}

KeptBlocks BlockPool::Take() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) return KeptBlocks{};
    return sets_[--count_];
}

void BlockPool::Give(KeptBlocks blocks) noexcept {
    if (blocks.bytes == 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ < sets_.size()) {
            sets_[count_++] = blocks;
            return;
        }
    }
    FreeKeptBlocks(blocks);
}

std::size_t BlockPool::size() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

}  // namespace service
}  // namespace vornix
