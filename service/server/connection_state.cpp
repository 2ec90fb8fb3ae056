#include "service/server/connection_state.h"

#include <new>

namespace vornix {
namespace service {

namespace {

// The plug-in's name; the engine finds plug-ins by it.
const char kPluginId[] = "vornix-connection";

void DeleteState(struct soap*, struct soap_plugin* plugin) {
    auto* state = static_cast<ConnectionState*>(plugin->data);
    if (state != nullptr && state->receiverEntered) state->drain->Leave(&state->receiver);
    delete state;
    plugin->data = nullptr;
}

// Gives a new copy the settings of its origin and nothing of its requests.
int CopyState(struct soap* copy, struct soap_plugin* destination, struct soap_plugin* source) {
    const auto* origin = static_cast<const ConnectionState*>(source->data);
    auto* fresh = new (std::nothrow) ConnectionState;
    if (fresh == nullptr) return copy->error = SOAP_EOM;
    fresh->originalReceive = origin->originalReceive;
    fresh->idleLimit = origin->idleLimit;
    fresh->callbacks = origin->callbacks;
    fresh->requestReadLimit = origin->requestReadLimit;
    fresh->drain = origin->drain;
    fresh->sendStallLimit = origin->sendStallLimit;
    destination->data = fresh;
    return SOAP_OK;
}

int CreateState(struct soap* soap, struct soap_plugin* plugin, void*) {
    auto* state = new (std::nothrow) ConnectionState;
    if (state == nullptr) return SOAP_EOM;
    state->originalReceive = soap->frecv;
    plugin->id = kPluginId;
    plugin->data = state;
    plugin->fcopy = CopyState;
    plugin->fdelete = DeleteState;
    return SOAP_OK;
}

}  // namespace

int InstallConnectionState(struct soap* soap) {
    if (ConnectionStateOf(soap) != nullptr) return SOAP_OK;
    return soap_register_plugin_arg(soap, CreateState, nullptr);
}

ConnectionState* ConnectionStateOf(struct soap* soap) {
    return static_cast<ConnectionState*>(soap_lookup_plugin(soap, kPluginId));
}

}  // namespace service
}  // namespace vornix
