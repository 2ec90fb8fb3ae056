// The fault response that ends a failed request.
#ifndef VORNIX_SERVICE_SERVER_FAULT_SENDER_H
#define VORNIX_SERVICE_SERVER_FAULT_SENDER_H

#include "service/runtime.h"

namespace vornix {
namespace service {

// Answers the failure in soap->error and closes the connection.  Statuses
// of SOAP_STOP and above (and SOAP_OK) only close.  Otherwise the fault code
// and string are filled (the engine's fseterror hook supplies the texts),
// and the fault is written like a reply unless the failure is an end of
// input on a context with a receive or send timeout, or the socket tests
// unusable (not writable, or readable with a failing peek).  A request that
// failed before its Envelope was recognised gets a SOAP 1.1 fault.  The
// encoding style stands on the Body in SOAP 1.1 and on the Fault in SOAP 1.2
// and before an Envelope.  Returns the failure's status, or the status of a
// write that failed.  Called on the thread serving the connection.
int SendServiceFault(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_FAULT_SENDER_H
