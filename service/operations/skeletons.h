// The operation skeletons, one per operation of VORNIX_OPERATIONS, run by
// the request switch (soap_serve_request, request_switch.cpp) once the
// Body's start tag has been read: each reads its request element and the
// rest of the message, calls its handler, sends the reply and closes the
// connection unless it is kept alive.  Return SOAP_OK or the status of the
// first step that failed.  Called on the thread serving the connection.
#ifndef VORNIX_SERVICE_OPERATIONS_SKELETONS_H
#define VORNIX_SERVICE_OPERATIONS_SKELETONS_H

#include "service/contract/operations.h"
#include "service/runtime.h"

#define VORNIX_DECLARE_SKELETON(name) int soap_serve_ns__##name(struct soap*);
VORNIX_OPERATIONS(VORNIX_DECLARE_SKELETON)
#undef VORNIX_DECLARE_SKELETON

#endif  // VORNIX_SERVICE_OPERATIONS_SKELETONS_H
