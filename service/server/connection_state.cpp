#include "service/server/connection_state.h"

#include <new>

namespace vornix {
namespace service {

namespace {

// The plug-in's name; the engine finds plug-ins by it.
const char kPluginId[] = "vornix-connection";

void DeleteState(struct soap*, struct soap_plugin* plugin) {
    delete static_cast<ConnectionState*>(plugin->data);
    plugin->data = nullptr;
}

// Gives a new copy the settings of its origin and nothing of its requests.
int CopyState(struct soap* copy, struct soap_plugin* destination, struct soap_plugin* source) {
    const auto* origin = static_cast<const ConnectionState*>(source->data);
    auto* fresh = new (std::nothrow) ConnectionState(origin->input.settings());
    if (fresh == nullptr) return copy->error = SOAP_EOM;
    fresh->callbacks = origin->callbacks;
    fresh->sendStallLimit = origin->sendStallLimit;
    destination->data = fresh;
    return SOAP_OK;
}

int CreateState(struct soap* soap, struct soap_plugin* plugin, void*) {
    ConnectionInput::Settings inputSettings;
    inputSettings.receive = soap->frecv;
    auto* state = new (std::nothrow) ConnectionState(inputSettings);
    if (state == nullptr) return SOAP_EOM;
    plugin->id = kPluginId;
    plugin->data = state;
    plugin->fcopy = CopyState;
    plugin->fdelete = DeleteState;
    return SOAP_OK;
}

}  // namespace

int InstallConnectionState(struct soap* soap) {
    // A repeated call keeps the first state and the receive hook saved in it.
    if (ConnectionStateOf(soap) != nullptr) return SOAP_OK;
    return soap_register_plugin_arg(soap, CreateState, nullptr);
}

ConnectionState* ConnectionStateOf(struct soap* soap) {
    return static_cast<ConnectionState*>(soap_lookup_plugin(soap, kPluginId));
}

int FinishChunkedBody(struct soap* soap) {
    ConnectionState* state = ConnectionStateOf(soap);
    return state != nullptr ? state->input.FinishChunkedBody(soap) : SOAP_OK;
}

}  // namespace service
}  // namespace vornix
