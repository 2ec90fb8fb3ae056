// The four operation handlers: each traces its entry, reads its callback
// slot once (from the callbacks its context was configured with, see
// ConfigureServerContext; none when soap is null) and puts the host's
// result (or VORNIX_NO_CALLBACK for an empty slot) into nReturnCode.  They always return SOAP_OK:
// whatever the host reports travels in a normal response.  Called on connection worker threads,
// several at once; they keep no state.
#ifndef VORNIX_SERVICE_OPERATIONS_HANDLERS_H
#define VORNIX_SERVICE_OPERATIONS_HANDLERS_H

#include <cstdint>

#include "service/contract/contract.h"

int ns__HelloWorld(struct soap*, std::int32_t& nReturnCode);
// pMsg is null when the request carried no "pMsg" or a nil one.
int ns__AddMessageKOVA(struct soap*, sKOVAMessage* pMsg, std::int32_t& nReturnCode);
int ns__RemoveMessageKOVA(struct soap*, std::uint32_t nMsgId, std::int32_t& nReturnCode);
int ns__RemoveAllMessagesKOVA(struct soap*, std::int32_t& nReturnCode);

#endif  // VORNIX_SERVICE_OPERATIONS_HANDLERS_H
