// Where the engine's memory comes from: each context's block cache, found
// through a plug-in of the context (the engine's own place for what a
// context carries besides its fields), behind the allocation hooks of
// runtime_allocator_hooks.h.
//
// A context with a cache keeps the small blocks the engine frees through it
// (block_cache.h) and makes new ones from them; one without a cache, or one
// whose cache has already been deleted while the engine finishes it, uses
// the C library.  A block may be freed through another context than the one
// it was made for (the engine does so when it copies and finishes
// contexts): it then goes to that context's cache.  A copy of a context
// (soap_copy) gets a cache of its own, filled from the pool that it shares
// with the context it was copied from (block_pool.h), and gives its blocks
// back to that pool when it is finished.
#ifndef VORNIX_SERVICE_MEMORY_RUNTIME_ALLOCATOR_H
#define VORNIX_SERVICE_MEMORY_RUNTIME_ALLOCATOR_H

#include "service/memory/block_cache.h"
#include "service/memory/block_pool.h"
#include "service/runtime.h"

namespace vornix {
namespace service {

// Gives soap a block cache of kBlockCacheBytes when it has none.  Returns
// SOAP_OK or SOAP_EOM.  Called by the thread that owns soap.
int InstallBlockCache(struct soap* soap);

// soap's block cache, or null when it has none (never installed, or
// deleted as the context is finished).  Called by the thread that owns
// soap.
BlockCache* BlockCacheOf(const struct soap* soap) noexcept;

// The pool soap's copies share with it, or null before its first copy.
// Called by the thread that owns soap.
BlockPool* BlockPoolOf(const struct soap* soap) noexcept;

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_MEMORY_RUNTIME_ALLOCATOR_H
