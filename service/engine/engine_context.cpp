#include "service/engine/engine_context.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "service/runtime.h"

// CopyEngineContext mirrors the runtime's soap_copy_context for the
// settings this build compiles it with; a setting that adds state to copy
// would need its step here too.
#if defined(WITH_COOKIES) || defined(WITH_NTLM) || defined(WITH_GNUTLS) || defined(WITH_ZLIB) || \
    defined(WITH_SELF_PIPE) || defined(WITH_NOIDREF) || defined(SOAP_DEBUG) ||                   \
    defined(SOAP_MEM_DEBUG) || !defined(WITH_OPENSSL)
#  error "CopyEngineContext copies a context of other settings than the runtime's"
#endif

namespace vornix {

namespace {

// What soap_copy_context does after it has copied the context whole, step
// for step: no reading or writing state, a copy of the namespace table in
// use, no TLS session, empty id and pointer tables, and each plug-in copied
// through its fcopy (or shared when it has none).  Null when a plug-in
// could not be copied, copy then finished.
struct soap* FreshenCopy(struct soap* copy, const struct soap* origin) {
    copy->state = SOAP_COPY;
    copy->error = SOAP_OK;
    copy->bearer = nullptr;
    copy->userid = nullptr;
    copy->passwd = nullptr;
    copy->nlist = nullptr;
    copy->blist = nullptr;
    copy->clist = nullptr;
    copy->alist = nullptr;
    copy->attributes = nullptr;
    copy->labbuf = nullptr;
    copy->lablen = 0;
    copy->labidx = 0;
    copy->namespaces = origin->local_namespaces;
    copy->local_namespaces = nullptr;
    soap_set_local_namespaces(copy);
    copy->namespaces = origin->namespaces;
    copy->c_locale = nullptr;
    copy->bio = nullptr;
    copy->ssl = nullptr;
    copy->session = nullptr;
    copy->session_host[0] = '\0';
    copy->session_port = 443;
    std::fill(std::begin(copy->iht), std::end(copy->iht), nullptr);
    copy->pblk = nullptr;
    copy->pidx = 0;
    std::fill(std::begin(copy->pht), std::end(copy->pht), nullptr);
    copy->header = nullptr;
    copy->fault = nullptr;
    copy->action = nullptr;
    copy->cookies = nullptr;
    copy->plugins = nullptr;
    for (const struct soap_plugin* plugin = origin->plugins; plugin != nullptr;
         plugin = plugin->next) {
        auto* record = static_cast<struct soap_plugin*>(SOAP_MALLOC(copy, sizeof *plugin));
        if (record == nullptr) {
            soap_end(copy);
            soap_done(copy);
            return nullptr;
        }
        *record = *plugin;
        if (plugin->fcopy != nullptr &&
            (copy->error = plugin->fcopy(copy, record, const_cast<struct soap_plugin*>(plugin))) !=
                SOAP_OK) {
            SOAP_FREE(copy, record);
            soap_end(copy);
            soap_done(copy);
            return nullptr;
        }
        record->next = copy->plugins;
        copy->plugins = record;
    }
    return copy;
}

// The byte arrays of a context that the runtime uses as scratch space, in
// the order struct soap declares them (checked below), and how much of
// each holds something of origin's: of the I/O buffer the bytes buffered
// to read or to send, of the others the text they hold and its
// terminator.  The runtime writes the rest of each before it reads it
// (origin's rest is as uninitialized as a fresh context's).
struct ScratchArray {
    std::size_t offset;
    std::size_t size;
    std::size_t held;
};

std::size_t TextBytes(const char* text, std::size_t size) {
    const void* end = std::memchr(text, '\0', size);
    return end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) + 1
                          : size;
}

#define VORNIX_SCRATCH_TEXT(field)                      \
  ScratchArray {                                        \
    offsetof(struct soap, field), sizeof origin->field, \
        TextBytes(origin->field, sizeof origin->field)  \
  }

static_assert(offsetof(struct soap, session_host) < offsetof(struct soap, buf) &&
                  offsetof(struct soap, buf) < offsetof(struct soap, msgbuf) &&
                  offsetof(struct soap, msgbuf) < offsetof(struct soap, tmpbuf) &&
                  offsetof(struct soap, tmpbuf) < offsetof(struct soap, tag) &&
                  offsetof(struct soap, tag) < offsetof(struct soap, id) &&
                  offsetof(struct soap, id) < offsetof(struct soap, href) &&
                  offsetof(struct soap, href) < offsetof(struct soap, type) &&
                  offsetof(struct soap, type) < offsetof(struct soap, arrayType) &&
                  offsetof(struct soap, arrayType) < offsetof(struct soap, arraySize) &&
                  offsetof(struct soap, arraySize) < offsetof(struct soap, arrayOffset) &&
                  offsetof(struct soap, arrayOffset) < offsetof(struct soap, endpoint) &&
                  offsetof(struct soap, endpoint) < offsetof(struct soap, path) &&
                  offsetof(struct soap, path) < offsetof(struct soap, host),
              "the scratch arrays are listed in the order struct soap declares them");

// Copies origin into copy whole but for the free part of each scratch
// array: about a tenth of the context instead of all of it.
void CopyFields(struct soap* copy, const struct soap* origin) {
    const std::size_t buffered = std::min(
        sizeof origin->buf, std::max({origin->bufidx, origin->buflen, origin->chunkbuflen}));
    const ScratchArray arrays[] = {
        VORNIX_SCRATCH_TEXT(session_host),
        ScratchArray{offsetof(struct soap, buf), sizeof origin->buf, buffered},
        VORNIX_SCRATCH_TEXT(msgbuf),
        VORNIX_SCRATCH_TEXT(tmpbuf),
        VORNIX_SCRATCH_TEXT(tag),
        VORNIX_SCRATCH_TEXT(id),
        VORNIX_SCRATCH_TEXT(href),
        VORNIX_SCRATCH_TEXT(type),
        VORNIX_SCRATCH_TEXT(arrayType),
        VORNIX_SCRATCH_TEXT(arraySize),
        VORNIX_SCRATCH_TEXT(arrayOffset),
        VORNIX_SCRATCH_TEXT(endpoint),
        VORNIX_SCRATCH_TEXT(path),
        VORNIX_SCRATCH_TEXT(host),
    };
    const auto* from = reinterpret_cast<const char*>(origin);
    auto* to = reinterpret_cast<char*>(static_cast<void*>(copy));
    std::size_t at = 0;
    for (const ScratchArray& array : arrays) {
        std::memcpy(to + at, from + at, array.offset + array.held - at);
        at = array.offset + array.size;
    }
    std::memcpy(to + at, from + at, sizeof(struct soap) - at);
}

#undef VORNIX_SCRATCH_TEXT

}  // namespace

struct soap* CopyEngineContext(const struct soap* origin) noexcept {
    if (soap_check_state(origin)) return nullptr;
    // As soap_copy: a fresh context, finished, then made the copy.
    struct soap* copy = soap_new();
    if (copy == nullptr) return nullptr;
    soap_done(copy);
    CopyFields(copy, origin);
    if (FreshenCopy(copy, origin) != nullptr) return copy;
    soap_free(copy);
    return nullptr;
}

void ReleaseEngineContext(struct soap* context) noexcept {
    if (context == nullptr) return;
    soap_destroy(context);  // objects the engine manages
    soap_end(context);      // temporary data of the last message
    soap_done(context);     // finish: closes the socket, resets the hooks
    soap_free(context);     // the context's own memory
}

}  // namespace vornix
