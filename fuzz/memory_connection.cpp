#include "fuzz/memory_connection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <stdsoap2.h>

#include "platform/sockets.h"

namespace vornix_fuzz {

namespace {

const char kPluginId[] = "vornix-fuzz-memory-connection";

// The plugin only points at the connection; the connection is owned by the
// fuzz target, so there is nothing to free and a copy shares the pointer.
int CopyPlugin(struct soap*, struct soap_plugin* copy, struct soap_plugin* original) {
    *copy = *original;
    return SOAP_OK;
}

void DeletePlugin(struct soap*, struct soap_plugin*) {}

int CreatePlugin(struct soap*, struct soap_plugin* plugin, void* connection) {
    plugin->id = kPluginId;
    plugin->data = connection;
    plugin->fcopy = CopyPlugin;
    plugin->fdelete = DeletePlugin;
    return SOAP_OK;
}

void Register(struct soap* soap, MemoryConnection* connection) {
    if (soap_register_plugin_arg(soap, CreatePlugin, connection) != SOAP_OK) std::abort();
}

}  // namespace

MemoryConnection::MemoryConnection(const std::uint8_t* input, std::size_t size,
                                   std::size_t readSize)
    : input_(input), size_(size), readSize_(std::max<std::size_t>(readSize, 1)) {}

MemoryConnection::~MemoryConnection() {
    vornix::platform::CloseSocketHandle(peer_);
}

MemoryConnection* MemoryConnection::Of(struct soap* soap) {
    auto* connection = static_cast<MemoryConnection*>(soap_lookup_plugin(soap, kPluginId));
    if (connection == nullptr) std::abort();
    return connection;
}

void MemoryConnection::InstallHooks(struct soap* soap) {
    soap->frecv = Receive;
    soap->fsend = Send;
    soap->fpoll = Poll;
}

void MemoryConnection::AttachServer(struct soap* soap) {
    Register(soap, this);
    vornix::platform::SocketHandle ends[2];
    if (peer_ != vornix::platform::kNoSocketHandle || !vornix::platform::MakeSocketPair(ends, true))
        std::abort();
    const char unread = 0;
    if (vornix::platform::SendOnSocket(ends[1], &unread, 1) != 1) std::abort();
    peer_ = ends[1];
    soap->socket = ends[0];
}

void MemoryConnection::AttachClient(struct soap* soap) {
    Register(soap, this);
    soap->fconnect = Connect;
}

std::size_t MemoryConnection::Receive(struct soap* soap, char* buffer, std::size_t length) {
    MemoryConnection* self = Of(soap);
    std::size_t take = std::min({length, self->readSize_, self->unread()});
    if (take > 0) std::memcpy(buffer, self->input_ + self->position_, take);
    self->position_ += take;
    return take;
}

int MemoryConnection::Send(struct soap* soap, const char* bytes, std::size_t length) {
    Of(soap)->output_.append(bytes, length);
    return SOAP_OK;
}

// The memory connection is always writable and never reset.
int MemoryConnection::Poll(struct soap*) {
    return SOAP_OK;
}

// Connecting succeeds at once; the reply is the input.
int MemoryConnection::Connect(struct soap*, const char*, const char*, int) {
    return SOAP_OK;
}

std::size_t ReadSizeFor(std::size_t inputSize) {
    // Whole buffers, single bytes, and two odd sizes that split tokens.
    static const std::size_t kReadSizes[] = {SOAP_BUFLEN, 1, 7, 700};
    return kReadSizes[inputSize % (sizeof kReadSizes / sizeof kReadSizes[0])];
}

}  // namespace vornix_fuzz
