// Serving the contract on one connection.
//
//   ConfigureServerContext  installs, once on the listening context, the
//                           HTTP and fault hooks and the per-connection state
//                           that every connection copy inherits (response
//                           header lines, keep-alive rules, fault texts, no
//                           SIGPIPE, the idle limit, the drain).
//   soap_serve              (declared by stdsoap2.h) serves the requests of
//                           one accepted connection until it is no longer
//                           kept alive, a request fails, or the connection
//                           idles past its limit or is drained (closed
//                           quietly, result SOAP_OK).  Returns SOAP_OK or
//                           the status of the failure that ended it, after
//                           its fault was sent or skipped.
//
// soap_serve calls soap_serve_request (declared by stdsoap2.h), the request
// switch of service/operations/request_switch.cpp, for each request's Body.
// Both run on the connection's worker thread, with the connection copy.  A
// context is used by one thread at a time; different connection copies may
// be served on different threads at once.
#ifndef VORNIX_SERVICE_SERVER_SERVER_H
#define VORNIX_SERVICE_SERVER_SERVER_H

#include <chrono>

#include "service/contract/callback_slots.h"
#include "service/contract/contract.h"
#include "service/limits.h"
#include "service/server/connection_drain.h"

namespace vornix {
namespace service {

// Called on the listening context right after it is created and before it
// is bound (and before any copy is made).  callbacks are what the handlers
// of every connection copy call (null: none, each operation answers
// VORNIX_NO_CALLBACK); drain, when not null, lets the server end waiting
// connections.  Both must outlive the context and all its copies.  Returns
// SOAP_OK, or an engine status when the per-connection state could not be
// installed.  Calling it again on the same context only replaces the
// callbacks and the drain.  Called by the thread that owns the context.
int ConfigureServerContext(struct soap* soap, const CallbackSlots* callbacks,
                           ConnectionDrain* drain = nullptr);

// The callbacks the context was configured with; null when there are none
// or the context was never configured (soap may be null).  Called on the
// thread serving the connection.
const CallbackSlots* ConnectionCallbacks(struct soap* soap);

// Replaces kIdleRequestLimit on a configured context; copies made afterwards
// inherit the value.  Meant for tests and tuning.  Called by the thread that
// owns the context.
void SetIdleRequestLimit(struct soap* soap, std::chrono::milliseconds limit);

// Replaces kRequestReadLimit, the time a request may take to arrive before
// its per-byte allowance, on a configured context; copies made afterwards
// inherit the value.  Meant for tests and tuning.  Called by the thread that
// owns the context.
void SetRequestReadLimit(struct soap* soap, std::chrono::milliseconds limit);

// Replaces kSendStallLimit on a configured context; copies made afterwards
// inherit the value.  Meant for tests and tuning.  Called by the thread that
// owns the context.
void SetSendStallLimit(struct soap* soap, std::chrono::milliseconds limit);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_SERVER_H
