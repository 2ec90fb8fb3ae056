// TLS on the server's connections: the listening context carries the
// OpenSSL context, each connection copy runs its handshake on its worker
// thread before its first request, and a connection with TLS receives and
// closes through it.
//
// A TLS connection's socket stays non-blocking from the handshake on: the
// request's receives wait for it within the request read limit, so that a
// peer that stops in the middle of a record is cut like any slow peer.
#ifndef VORNIX_SERVICE_SERVER_TLS_CONNECTION_H
#define VORNIX_SERVICE_SERVER_TLS_CONNECTION_H

#include "service/engine/tls.h"

struct soap;

namespace vornix {
namespace service {

// Gives a configured listening context (ConfigureServerContext) its TLS
// context, which the listening context owns from then on and releases with
// itself; its copies share it.  Call before the first copy is made, on the
// thread that owns the context.
void ConfigureServerTls(struct soap* soap, TlsContextPtr context);

// Runs the handshake of a connection copy whose server speaks TLS, within
// the request read limit (and the drain's grace for a fresh connection once
// the server stops).  True when the connection may be served: its server
// speaks no TLS, or the handshake is done.  False when it failed: the
// failure is traced with the peer's address and the connection closed.
// Called on the worker thread, before the first request.
bool StartTlsSession(struct soap* soap);

// Whether the connection holds decrypted bytes that a poll of its socket
// would not show.  Called on the thread serving the connection.
bool TlsBytesPending(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_TLS_CONNECTION_H
