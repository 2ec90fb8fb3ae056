// The calling side of the contract: one call per operation, which writes
// the request, sends it to endpoint, reads the reply or the fault and stores
// nReturnCode in result.  endpoint null means the default endpoint
// (http://localhost:8085); an endpoint without "http:" sends a bare
// envelope.  action null writes no SOAPAction.  Returns an engine status;
// a fault's code and string stay in the context.  result is left untouched
// when connecting or sending fails.
//
// A context serves one call at a time; calls on different contexts may run
// on different threads at once.
#ifndef VORNIX_SERVICE_CLIENT_CLIENT_CALLS_H
#define VORNIX_SERVICE_CLIENT_CLIENT_CALLS_H

#include <cstdint>

#include "service/contract/contract.h"
#include "service/limits.h"

namespace vornix {
namespace service {

// Prepares a context made with soap_new for calls: no SIGPIPE, the client's
// header lines, "https://" endpoints verified against the system's CAs
// (client_tls.h), replies of at most kMaxMessageBytes (a longer one fails the
// call; the body of one announcing a longer Content-Length is not read).  Call once, before the
// first call on the context.
void ConfigureClientContext(struct soap* soap);

}  // namespace service
}  // namespace vornix

int soap_call_ns__HelloWorld(struct soap*, const char* endpoint, const char* action,
                             std::int32_t& result);
int soap_call_ns__AddMessageKOVA(struct soap*, const char* endpoint, const char* action,
                                 sKOVAMessage* pMsg, std::int32_t& result);
int soap_call_ns__RemoveMessageKOVA(struct soap*, const char* endpoint, const char* action,
                                    std::uint32_t nMsgId, std::int32_t& result);
int soap_call_ns__RemoveAllMessagesKOVA(struct soap*, const char* endpoint, const char* action,
                                        std::int32_t& result);

#endif  // VORNIX_SERVICE_CLIENT_CLIENT_CALLS_H
