// Serving the contract on one connection.
//
//   ConfigureServerContext  installs, once on the listening context, the
//                           HTTP and fault hooks that every connection copy
//                           inherits (response header lines, keep-alive
//                           rules, fault texts, no SIGPIPE).
//   soap_serve              (declared by stdsoap2.h) serves the requests of
//                           one accepted connection until it is no longer
//                           kept alive or a request fails.
//   soap_serve_request      (declared by stdsoap2.h) runs the skeleton named
//                           by the Body's first element.
//
// A context is used by one thread at a time; different connection copies
// may be served on different threads at once.
#ifndef VORNIX_SERVICE_SERVER_H
#define VORNIX_SERVICE_SERVER_H

#include "service/contract.h"

namespace vornix {
namespace service {

// Called on the listening context right after it is created and before it
// is bound.  Returns SOAP_OK, or an engine status when a hook could not be
// installed.
int ConfigureServerContext(struct soap* soap);

}  // namespace service
}  // namespace vornix

int soap_serve_ns__HelloWorld(struct soap*);
int soap_serve_ns__AddMessageKOVA(struct soap*);
int soap_serve_ns__RemoveMessageKOVA(struct soap*);
int soap_serve_ns__RemoveAllMessagesKOVA(struct soap*);

#endif  // VORNIX_SERVICE_SERVER_H
