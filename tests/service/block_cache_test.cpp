// The engine's memory: the block cache of each context (reuse, size
// classes, its bound), the engine's hooks that reach it (through the right
// context, after the cache is gone, across copies and threads) and the pool
// that hands blocks from ended connections to new ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "platform/heap_block.h"
#include "service/encoding/serializers.h"
#include "service/engine/engine_context.h"
#include "service/engine/engine_defaults.h"
#include "service/limits.h"
#include "service/memory/block_cache.h"
#include "service/memory/block_pool.h"
#include "service/memory/runtime_allocator.h"
#include "service/runtime.h"
#include "tests/support/message_context.h"

namespace vornix {
namespace service {
namespace {

// A context as the library makes them: the engine's defaults, its cache.
EngineContextPtr ContextWithCache() {
    EngineContextPtr soap(soap_new());
    EXPECT_TRUE(soap);
    EXPECT_EQ(ApplyEngineDefaults(soap.get()), SOAP_OK);
    EXPECT_NE(BlockCacheOf(soap.get()), nullptr);
    return soap;
}

struct ReuseCase {
    std::size_t first;   // bytes asked for, then released
    std::size_t second;  // bytes asked for next
    bool reused;         // whether the second gets the first's block
};

class BlockReuse : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(BlockReuse, ABlockComesBackForSizesOfItsClass) {
    const ReuseCase c = GetParam();
    BlockCache cache(kBlockCacheBytes);
    void* first = cache.Allocate(c.first);
    ASSERT_NE(first, nullptr);
    cache.Release(first);
    void* second = cache.Allocate(c.second);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second == first, c.reused) << c.first << " then " << c.second;
    // Usable for every byte asked for.
    static_cast<char*>(second)[c.second - 1] = 'x';
    cache.Release(second);
}

INSTANTIATE_TEST_SUITE_P(SizeClasses, BlockReuse,
                         ::testing::Values(ReuseCase{1, 1, true}, ReuseCase{1, 32, true},
                                           ReuseCase{32, 1, true}, ReuseCase{32, 33, false},
                                           ReuseCase{33, 64, true}, ReuseCase{100, 120, true},
                                           ReuseCase{256, 257, false}, ReuseCase{512, 300, true},
                                           ReuseCase{512, 512, true},
                                           // Above the largest class: the C library's.
                                           ReuseCase{513, 513, false}));

TEST(BlockCache, KeepsUpToItsBoundAndFreesWhatIsBeyond) {
    const std::size_t largest = BlockClassBytes(kBlockClassCount - 1);
    BlockCache cache(kBlockCacheBytes);
    std::vector<void*> blocks;
    for (std::size_t kept = 0; kept <= kBlockCacheBytes; kept += largest) {
        blocks.push_back(AllocateHeapBlock(largest));
    }
    for (std::size_t index = 0; index + 1 < blocks.size(); ++index) {
        cache.Release(blocks[index]);
    }
    EXPECT_EQ(cache.keptBytes(), kBlockCacheBytes);  // just inside: every block kept
    cache.Release(blocks.back());
    EXPECT_EQ(cache.keptBytes(), kBlockCacheBytes);  // just over: freed
    // A smaller block no longer fits either.
    cache.Release(AllocateHeapBlock(1));
    EXPECT_EQ(cache.keptBytes(), kBlockCacheBytes);
    // Taking one makes room for one of its class.
    void* taken = cache.Allocate(largest);
    EXPECT_EQ(cache.keptBytes(), kBlockCacheBytes - largest);
    cache.Release(taken);
    EXPECT_EQ(cache.keptBytes(), kBlockCacheBytes);
}

TEST(BlockCache, KeepsBlocksMallocMadeAndFreesThoseTooLargeToKeep) {
    BlockCache cache(kBlockCacheBytes);
    cache.Release(std::malloc(100));  // a block of the C library: kept in its class
    EXPECT_EQ(cache.keptBytes(), 64u);
    cache.Release(std::malloc(4096));  // more than twice the largest class
    cache.Release(std::malloc(8));     // less than the smallest
    EXPECT_EQ(cache.keptBytes(), 64u);
}

TEST(BlockCache, HandsItsBlocksOverWhole) {
    BlockCache giver(kBlockCacheBytes);
    void* block = giver.Allocate(200);
    giver.Release(block);
    BlockCache taker(kBlockCacheBytes);
    taker.Adopt(giver.TakeAll());
    EXPECT_EQ(giver.keptBytes(), 0u);
    EXPECT_EQ(taker.keptBytes(), 256u);
    EXPECT_EQ(taker.Allocate(200), block);
    taker.Release(block);
    // A cache that holds blocks already frees what it is handed.
    BlockCache other(kBlockCacheBytes);
    other.Release(other.Allocate(10));
    taker.Adopt(other.TakeAll());
    EXPECT_EQ(taker.keptBytes(), 256u);
}

TEST(BlockCache, KeptBlocksStayReachableForTheLeakChecker) {
    // Kept until the process ends, as a listening context that is never
    // released keeps its pool: the leak checker (AddressSanitizer builds)
    // must find every kept block through the cache, not only the first of
    // each list.
    static BlockCache* const cache = new BlockCache(kBlockCacheBytes);
    std::vector<void*> blocks;
    for (int count = 0; count < 8; ++count)
        blocks.push_back(cache->Allocate(100));
    for (void* block : blocks)
        cache->Release(block);
    EXPECT_EQ(cache->keptBytes(), 8 * 128u);
}

TEST(BlockPool, HoldsUpToItsBoundInSetsAndHandsTheLastGivenFirst) {
    BlockPool pool;
    auto setOf = [](std::size_t size) {
        BlockCache cache(kBlockCacheBytes);
        cache.Release(cache.Allocate(size));
        return cache.TakeAll();
    };
    pool.Give(KeptBlocks{});  // an empty set is not kept
    EXPECT_EQ(pool.size(), 0u);
    for (std::size_t given = 0; given < kMaxPooledBlockSets - 1; ++given)
        pool.Give(setOf(32));
    pool.Give(setOf(512));
    EXPECT_EQ(pool.size(), kMaxPooledBlockSets);  // just inside
    pool.Give(setOf(32));
    EXPECT_EQ(pool.size(), kMaxPooledBlockSets);  // just over: freed
    KeptBlocks last = pool.Take();
    EXPECT_EQ(last.bytes, 512u);
    FreeKeptBlocks(last);
    EXPECT_EQ(pool.size(), kMaxPooledBlockSets - 1);
}

TEST(RuntimeAllocator, TheEngineHooksUseTheCacheOfTheContextAtHand) {
    EngineContextPtr first = ContextWithCache();
    EngineContextPtr second = ContextWithCache();
    BlockCache* firstCache = BlockCacheOf(first.get());
    BlockCache* secondCache = BlockCacheOf(second.get());
    void* block = SOAP_MALLOC(first.get(), 100);
    ASSERT_NE(block, nullptr);
    const std::size_t firstBefore = firstCache->keptBytes();
    const std::size_t secondBefore = secondCache->keptBytes();

    // Freed through the other context: kept by that one.
    SOAP_FREE(second.get(), block);
    EXPECT_EQ(firstCache->keptBytes(), firstBefore);
    EXPECT_EQ(secondCache->keptBytes(), secondBefore + 128);
    EXPECT_EQ(SOAP_MALLOC(second.get(), 128), block);
    EXPECT_EQ(secondCache->keptBytes(), secondBefore);
    SOAP_FREE(first.get(), block);
    EXPECT_EQ(firstCache->keptBytes(), firstBefore + 128);

    // No context, or one without a cache: the C library.
    void* loose = SOAP_MALLOC(nullptr, 100);
    ASSERT_NE(loose, nullptr);
    SOAP_FREE(nullptr, loose);
    EngineContextPtr plain(soap_new());
    EXPECT_EQ(BlockCacheOf(plain.get()), nullptr);
    SOAP_FREE(plain.get(), SOAP_MALLOC(first.get(), 100));  // taken from the first, freed
    EXPECT_EQ(firstCache->keptBytes(), firstBefore);
}

TEST(RuntimeAllocator, AMessageMakesItsStructuresFromTheCacheAndGivesThemBack) {
    vornix_test::MessageContext context;
    BlockCache* cache = BlockCacheOf(context.soap());
    ASSERT_NE(cache, nullptr);
    const std::string request = vornix_test::Soap11Request(
        "<ns:AddMessageKOVA><pMsg><nId>5</nId><ePriority>1</ePriority><pwcMsg>text</pwcMsg>"
        "<pcLink>link</pcLink></pMsg></ns:AddMessageKOVA>");
    const std::function<int(struct soap*)> read = [](struct soap* soap) {
        ns__AddMessageKOVA add{};
        return soap_get_ns__AddMessageKOVA(soap, &add, "ns:AddMessageKOVA", nullptr) ? SOAP_OK
                                                                                     : soap->error;
    };
    ASSERT_EQ(context.Read(request, read), SOAP_OK);
    soap_end(context.soap());
    const std::size_t afterFirst = cache->keptBytes();
    EXPECT_GT(afterFirst, 0u);
    ASSERT_EQ(context.Read(request, read), SOAP_OK);
    EXPECT_LT(cache->keptBytes(), afterFirst);  // taken from the cache while read
    soap_end(context.soap());
    EXPECT_EQ(cache->keptBytes(), afterFirst);  // and every one given back
}

TEST(RuntimeAllocator, AFinishedContextHasNoCacheAndFreesToTheCLibrary) {
    EngineContextPtr soap = ContextWithCache();
    SOAP_FREE(soap.get(), SOAP_MALLOC(soap.get(), 64));
    // soap_done deletes the cache before it frees the plug-in records, the
    // cache's own among them: they must go to the C library, not into the
    // deleted cache (AddressSanitizer reports it otherwise).
    soap_done(soap.get());
    EXPECT_EQ(BlockCacheOf(soap.get()), nullptr);
    SOAP_FREE(soap.get(), SOAP_MALLOC(soap.get(), 64));
}

TEST(RuntimeAllocator, InstallingTwiceKeepsTheOneCache) {
    EngineContextPtr soap = ContextWithCache();
    BlockCache* cache = BlockCacheOf(soap.get());
    EXPECT_EQ(InstallBlockCache(soap.get()), SOAP_OK);
    EXPECT_EQ(BlockCacheOf(soap.get()), cache);
}

TEST(RuntimeAllocator, CopiesTakeTheBlocksOfEndedCopiesFromTheirPool) {
    EngineContextPtr listening = ContextWithCache();
    EXPECT_EQ(BlockPoolOf(listening.get()), nullptr);  // until the first copy

    struct soap* first = soap_copy(listening.get());
    ASSERT_NE(first, nullptr);
    BlockPool* pool = BlockPoolOf(listening.get());
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(BlockPoolOf(first), pool);
    EXPECT_NE(BlockCacheOf(first), BlockCacheOf(listening.get()));
    void* block = SOAP_MALLOC(first, 300);
    SOAP_FREE(first, block);
    // The copy ends on a thread of its own, as a worker's does.
    std::thread worker([first] { ReleaseEngineContext(first); });
    worker.join();
    EXPECT_EQ(pool->size(), 1u);

    struct soap* second = soap_copy(listening.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool->size(), 0u);
    EXPECT_EQ(SOAP_MALLOC(second, 300), block);
    SOAP_FREE(second, block);
    ReleaseEngineContext(second);
    EXPECT_EQ(pool->size(), 1u);
}

#ifdef VORNIX_ADDRESS_SANITIZER
TEST(RuntimeAllocatorDeathTest, AUseOfAKeptBlockIsReported) {
    EngineContextPtr soap = ContextWithCache();
    auto* block = static_cast<volatile char*>(soap_malloc(soap.get(), 40));
    ASSERT_NE(block, nullptr);
    soap_end(soap.get());  // the message's memory goes back to the cache
    EXPECT_DEATH(block[0] = 'x', "use-after-poison");
}

TEST(RuntimeAllocatorDeathTest, AWriteOverAKeptBlocksLinkIsReportedAtItsNextUse) {
    BlockCache cache(kBlockCacheBytes);
    void* first = cache.Allocate(64);
    void* second = cache.Allocate(64);
    cache.Release(first);
    cache.Release(second);
    // The one word of a kept block left usable: the last of its class.
    auto* link = static_cast<volatile char*>(second) + 64 - sizeof(void*);
    link[0] = static_cast<char>(link[0] ^ 1);
    EXPECT_DEATH(cache.Allocate(64), "written after it was freed");
    link[0] = static_cast<char>(link[0] ^ 1);
}

TEST(RuntimeAllocatorDeathTest, AnOverrunOfTheSizeAskedForIsReported) {
    EngineContextPtr soap = ContextWithCache();
    auto* block = static_cast<volatile char*>(SOAP_MALLOC(soap.get(), 40));
    ASSERT_NE(block, nullptr);
    block[39] = 'x';
    EXPECT_DEATH(block[40] = 'x', "use-after-poison");
    SOAP_FREE(soap.get(), const_cast<char*>(block));
}
#endif

}  // namespace
}  // namespace service
}  // namespace vornix
