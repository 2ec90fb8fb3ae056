// Ownership of one engine context (a gSOAP `struct soap`), and the copy of
// the listening context made for each connection.
//
// Every context, the listening context as well as a connection copy or a
// client context, is released completely and always in the same order:
// managed data destroyed, temporary data freed, the context finished (which
// closes its socket), its memory freed.  Finishing a connection copy leaves
// the listening socket open; finishing the listening context closes it.
#ifndef VORNIX_SERVICE_ENGINE_ENGINE_CONTEXT_H
#define VORNIX_SERVICE_ENGINE_ENGINE_CONTEXT_H

#include <memory>

struct soap;

namespace vornix {

// A copy of origin for one accepted connection, the same as soap_copy
// makes (origin's settings, hooks and socket; no state of its messages; each
// plug-in copied through its fcopy), but for the free parts of the
// runtime's scratch arrays, which are most of a context's size: of the I/O
// buffer only the bytes origin holds (buffered to read or to send) are
// copied, of the text arrays (the HTTP and tag buffers, the endpoint, path
// and host) their texts.  The runtime writes the rest before it reads it.
// Null when it could not be made.  Called by the thread that owns origin
// (the plug-ins' fcopy run on it).
struct soap* CopyEngineContext(const struct soap* origin) noexcept;

// Releases context in the order above; null does nothing.  Call it from the
// one thread that uses the context; distinct contexts may be released on
// different threads at once.
void ReleaseEngineContext(struct soap* context) noexcept;

// Deleter that makes std::unique_ptr release a context as above.
struct EngineContextDeleter {
    void operator()(struct soap* context) const noexcept { ReleaseEngineContext(context); }
};

// An owned engine context: released completely when it goes out of scope.
using EngineContextPtr = std::unique_ptr<struct soap, EngineContextDeleter>;

}  // namespace vornix

#endif  // VORNIX_SERVICE_ENGINE_ENGINE_CONTEXT_H
