// The state that lives from load to unload, one set per loaded library and
// shared by all callers.  Everything is zero, empty or null at load.
//
// Sharing rules (no lock is taken anywhere):
//  - iniPath is written once at process attach, before any export runs, and
//    only read afterwards.
//  - callbacks and port are written by Init on a host thread and read by any
//    thread; each is an atomic read or written whole.
//  - stopFlag is written by Stop and by Listen, read by Listen.
//  - listeningContext, maxConnections, allowedPeers and workerTable belong
//    to Init and to the thread in Listen, which the host's calling contract
//    keeps apart.
//  - wakeUps is thread safe (Init sets where Stop calls, Stop records its
//    calls, Listen's thread looks them up).
//  - connectionDrain is raised by Listen when its loop ends, so that kept-
//    alive connections waiting for a further request close instead of
//    holding Listen's final wait, and lowered at Listen's start; Init hands
//    it to the listening context, whose copies all watch it.
//
// The trace settings are the trace's own (trace/trace_settings.h).
#ifndef VORNIX_HOST_LIBRARY_STATE_H
#define VORNIX_HOST_LIBRARY_STATE_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/allowed_peers.h"
#include "host/wake_up_registry.h"
#include "platform/platform.h"
#include "service/contract/callback_slots.h"
#include "service/server/server.h"
#include "vornix.h"

struct soap;

namespace vornix {

struct LibraryState {
    std::string iniPath;  // "Vornix.ini" beside the library
    CallbackSlots callbacks;
    std::atomic<std::int32_t> port{0};        // PORT of the latest Init
    std::int32_t maxConnections = 0;          // MAX_CONNEXION of the bound Init
    AllowedPeers allowedPeers;                // ALLOW_PEERS of the bound Init
    WakeUpRegistry wakeUps;                   // where Stop calls, and its calls
    struct soap* listeningContext = nullptr;  // bound by Init, released by Listen
    std::atomic<bool> stopFlag{false};
    std::vector<platform::Thread*> workerTable;  // started workers, in start order
    service::ConnectionDrain connectionDrain;    // raised while Listen drains
};

// The library's one state set.  Thread safe to call; see the sharing rules
// above for the fields.  Called only at the C boundary (exports.cpp and the
// load events, and tests that stand in for them); the code behind is handed
// the state it works on.
LibraryState& State();

}  // namespace vornix

#endif  // VORNIX_HOST_LIBRARY_STATE_H
