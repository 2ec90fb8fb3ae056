// The reference server's four operations: each answers a constant, as a
// host callback that does nothing would.  Thread safe.
#include "soapH.h"

namespace {
constexpr int kResult = 1;
}  // namespace

int ns__HelloWorld(struct soap*, int& nReturnCode) {
    nReturnCode = kResult;
    return SOAP_OK;
}

int ns__AddMessageKOVA(struct soap*, struct ns__sKOVAMessage*, int& nReturnCode) {
    nReturnCode = kResult;
    return SOAP_OK;
}

int ns__RemoveMessageKOVA(struct soap*, unsigned int, int& nReturnCode) {
    nReturnCode = kResult;
    return SOAP_OK;
}

int ns__RemoveAllMessagesKOVA(struct soap*, int& nReturnCode) {
    nReturnCode = kResult;
    return SOAP_OK;
}
