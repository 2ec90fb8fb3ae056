// The kept blocks of ended connections, waiting for the next connections
// of the same listening context.
//
// A connection of one request would otherwise start with an empty cache
// and make every block of its request anew: when a connection's context
// ends, its cache's blocks go to the pool as one set, and the next copy of
// the listening context takes one set when it is made.  Shared by the
// listening context and its copies, which end on their own threads: every
// call is thread safe.
#ifndef VORNIX_SERVICE_MEMORY_BLOCK_POOL_H
#define VORNIX_SERVICE_MEMORY_BLOCK_POOL_H

#include <array>
#include <cstddef>
#include <mutex>

#include "service/limits.h"
#include "service/memory/block_cache.h"

namespace vornix {
namespace service {

class BlockPool {
public:
    BlockPool() = default;
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // The set given last, or an empty one when the pool holds none.
    KeptBlocks Take() noexcept;

    // Keeps blocks as one set while the pool holds fewer than
    // kMaxPooledBlockSets; frees them otherwise.  An empty set is dropped.
    void Give(KeptBlocks blocks) noexcept;

    // How many sets the pool holds.
    std::size_t size() const noexcept;

private:
    mutable std::mutex mutex_;
    std::array<KeptBlocks, kMaxPooledBlockSets> sets_;
    std::size_t count_ = 0;
};

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_MEMORY_BLOCK_POOL_H
