// The server's TLS as the [SOAP] keys TLS_CERTIFICATE_FILE, TLS_KEY_FILE
// and TLS_CLIENT_CA_FILE ask for it: the server's OpenSSL context, and the
// context of Stop's wake-up call to it.
//
// With TLS_CLIENT_CA_FILE every peer must present a certificate that chains
// to one of its CAs.  Stop's own call has none of them: Init makes a fresh
// key pair and a self-signed certificate for it in memory, the server
// trusts that one certificate besides the CAs, and the wake-up call
// presents it.  The key never leaves the process, and a new one is made by
// every Init that binds.
#ifndef VORNIX_HOST_TLS_SETTINGS_H
#define VORNIX_HOST_TLS_SETTINGS_H

#include <string>

#include "host/config_file.h"
#include "service/engine/tls.h"

namespace vornix {

struct ServerTls {
    service::TlsContextPtr server;     // null: the server speaks plain TCP
    service::SharedTlsContext wakeUp;  // what Stop connects with; null without TLS
};

// Checks the three keys (the certificate and the key both or neither; the
// client CAs only with them) and makes the contexts.  All empty: *tls stays
// empty and the server speaks plain HTTP.  False, with the trace line that
// says why ("TLS_KEY_FILE : ..." without its line end) in *problem, when a
// key cannot be used.  Called by Init on a host thread.  Throws
// std::bad_alloc when out of memory.
bool PrepareServerTls(const SoapSettings& settings, ServerTls* tls, std::string* problem);

}  // namespace vornix

#endif  // VORNIX_HOST_TLS_SETTINGS_H
