// The engine's allocation hooks.  The engine's header includes this file
// before anything else (SOAPDEFS_H, cmake/GsoapRuntime.cmake), so the
// runtime and every file that includes the engine's header make and free
// the engine's memory through the block cache of the context at hand
// (runtime_allocator.h) rather than through malloc and free themselves.
// Included by nothing else.
#ifndef VORNIX_SERVICE_MEMORY_RUNTIME_ALLOCATOR_HOOKS_H
#define VORNIX_SERVICE_MEMORY_RUNTIME_ALLOCATOR_HOOKS_H

#include <cstddef>

struct soap;

namespace vornix {
namespace service {

// A block of at least size bytes for soap (null when the heap has none):
// from soap's block cache when it has one, from the C library otherwise.
// soap may be null.  Called by the thread that owns soap.
void* AllocateRuntimeBlock(const struct soap* soap, std::size_t size) noexcept;

// Gives block (null does nothing) back: to soap's block cache when it has
// one, to the C library otherwise.  The block may have been made for any
// context, or by malloc.  Called by the thread that owns soap.
void FreeRuntimeBlock(const struct soap* soap, void* block) noexcept;

}  // namespace service
}  // namespace vornix

#define SOAP_MALLOC(soap, size) ::vornix::service::AllocateRuntimeBlock((soap), (size))
#define SOAP_FREE(soap, ptr) \
  ::vornix::service::FreeRuntimeBlock((soap), const_cast<void*>(static_cast<const void*>(ptr)))

#endif  // VORNIX_SERVICE_MEMORY_RUNTIME_ALLOCATOR_HOOKS_H
