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

#include <cstddef>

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

// One write of up to length bytes through the connection's TLS session,
// without waiting (the server's bounded send, reply_output.h): the bytes
// taken, or -1 with *full telling whether only a full socket buffer (or a
// record OpenSSL must read first) stopped it.  A write stopped so is tried
// again with the same bytes.  Called on the thread serving the connection.
long SendTlsWithoutWaiting(struct soap* soap, const char* bytes, std::size_t length, bool* full);

// Whether the connection holds bytes that a poll of its socket would not
// show: decrypted ones, or records OpenSSL read ahead.  Called on the thread serving the
// connection.
bool TlsBytesPending(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_TLS_CONNECTION_H
