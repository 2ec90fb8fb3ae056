// HTTPS for the client calls.  A context prepared by ConfigureClientContext
// calls "https://" endpoints with the system's CAs and the TLS floor of
// service/engine/tls.h, verifying the server's certificate and its name
// (the endpoint's host: a DNS name or an IP address of the certificate);
// UseClientTls gives it other CAs and a client certificate instead.
#ifndef VORNIX_SERVICE_CLIENT_CLIENT_TLS_H
#define VORNIX_SERVICE_CLIENT_CLIENT_TLS_H

#include "service/engine/tls.h"

struct soap;

namespace vornix {
namespace service {

// The engine's TLS set-up hook of a client context (its fsslauth): the
// context of MakeClientTlsContext with the system's CAs and no client
// certificate.  Returns SOAP_OK or SOAP_SSL_ERROR with the reason as the
// fault string.  Called by the engine on the thread making the call.
int UseDefaultClientTls(struct soap* soap);

// Makes the context's "https://" calls verify the server against
// files.authorities (the system's CAs when empty) and present
// files.certificate and files.key when given.  False, with *problem set,
// when a file cannot be used; the context is unchanged then.  Call before
// the first call on the context, on the thread that owns it.
bool UseClientTls(struct soap* soap, const TlsFiles& files, TlsProblem* problem);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_CLIENT_CLIENT_TLS_H
