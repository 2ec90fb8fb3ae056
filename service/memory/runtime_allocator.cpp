#include "service/memory/runtime_allocator.h"

#include <memory>
#include <new>
#include <utility>

#include "service/limits.h"

namespace vornix {
namespace service {

namespace {

// The plug-in's name.  Found by its address: every copy of the plug-in's
// record points at this array.
const char kPluginId[] = "vornix-block-cache";

struct CacheRecord {
    explicit CacheRecord(std::shared_ptr<BlockPool> sharedPool) noexcept
        : pool(std::move(sharedPool)) {}
    BlockCache cache{kBlockCacheBytes};
    // Shared by a context and its copies; made with the first copy.
    std::shared_ptr<BlockPool> pool;
};

CacheRecord* RecordOf(const struct soap* soap) noexcept {
    if (soap == nullptr) return nullptr;
    for (const struct soap_plugin* plugin = soap->plugins; plugin != nullptr;
         plugin = plugin->next) {
        if (plugin->id == kPluginId) return static_cast<CacheRecord*>(plugin->data);
    }
    return nullptr;
}

// soap_done: the record goes first, so that the blocks the engine frees
// after this (the plug-in records among them) see no cache.  The cache's
// blocks go to the pool, when there is one.
void DeleteCache(struct soap*, struct soap_plugin* plugin) {
    auto* record = static_cast<CacheRecord*>(plugin->data);
    plugin->data = nullptr;
    if (record == nullptr) return;
    if (record->pool) record->pool->Give(record->cache.TakeAll());
    delete record;
}

// soap_copy, on the thread that owns the origin: a cache for the copy,
// filled with one set from the pool the two share.
int CopyCache(struct soap* copy, struct soap_plugin* destination, struct soap_plugin* source) {
    auto* origin = static_cast<CacheRecord*>(source->data);
    destination->data = nullptr;
    try {
        if (!origin->pool) origin->pool = std::make_shared<BlockPool>();
        auto* fresh = new CacheRecord(origin->pool);
        fresh->cache.Adopt(fresh->pool->Take());
        destination->data = fresh;
    } catch (const std::bad_alloc&) {
        return copy->error = SOAP_EOM;
    }
    return SOAP_OK;
}

int CreateCache(struct soap*, struct soap_plugin* plugin, void*) {
    auto* record = new (std::nothrow) CacheRecord(nullptr);
    if (record == nullptr) return SOAP_EOM;
    plugin->id = kPluginId;
    plugin->data = record;
    plugin->fcopy = CopyCache;
    plugin->fdelete = DeleteCache;
    return SOAP_OK;
}

}  // namespace

int InstallBlockCache(struct soap* soap) {
    if (RecordOf(soap) != nullptr) return SOAP_OK;
    return soap_register_plugin_arg(soap, CreateCache, nullptr);
}

BlockCache* BlockCacheOf(const struct soap* soap) noexcept {
    CacheRecord* record = RecordOf(soap);
    return record != nullptr ? &record->cache : nullptr;
}

BlockPool* BlockPoolOf(const struct soap* soap) noexcept {
    CacheRecord* record = RecordOf(soap);
    return record != nullptr ? record->pool.get() : nullptr;
}

void* AllocateRuntimeBlock(const struct soap* soap, std::size_t size) noexcept {
    BlockCache* cache = BlockCacheOf(soap);
    return cache != nullptr ? cache->Allocate(size) : AllocateHeapBlock(size);
}

void FreeRuntimeBlock(const struct soap* soap, void* block) noexcept {
    if (block == nullptr) return;
    BlockCache* cache = BlockCacheOf(soap);
    if (cache != nullptr) {
        cache->Release(block);
    } else {
        FreeHeapBlock(block);
    }
}

}  // namespace service
}  // namespace vornix
