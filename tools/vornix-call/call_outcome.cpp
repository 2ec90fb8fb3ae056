/*
 * Turns the engine status of a finished call into an exit status and a message for the user.
 * JudgeCall sorts the status into success, a fault with details, or no usable answer, and the
 * helpers take the wording from the fault or error number that the context still holds. Nothing in
 * the context is changed.
 */
#include "call_outcome.h"

#include <cstring>

#include "service/contract/contract.h"

namespace vornix_call {

namespace {

// A fault's code and text, in the fields of the version it came in.
std::string FaultCode(const SOAP_ENV__Fault& fault) {
    if (fault.faultcode != nullptr) return fault.faultcode;
    // SOAP 1.2 nests the code one level deeper, so both pointers are checked before use.
    if (fault.SOAP_ENV__Code != nullptr && fault.SOAP_ENV__Code->SOAP_ENV__Value != nullptr) {
        return fault.SOAP_ENV__Code->SOAP_ENV__Value;
    }
    return "(no code)";
}

std::string FaultString(const SOAP_ENV__Fault& fault) {
    if (fault.faultstring != nullptr) return fault.faultstring;
    if (fault.SOAP_ENV__Reason != nullptr) return fault.SOAP_ENV__Reason;
    return "(no text)";
}

std::string FailureReason(const struct soap* soap, int status) {
    if (status == SOAP_TCP_ERROR) {
        // errnum holds the system's error number for the failed connect; at zero there is no cause
        // to add.
        return soap->errnum != 0 ? std::string("cannot connect: ") + std::strerror(soap->errnum)
                                 : std::string("cannot connect");
    }
    if (status == SOAP_EOF) return "the connection ended before the reply was complete";
    // The engine passes an HTTP status on as its own status, so this range is read as the server's
    // HTTP answer.
    if (status >= 100 && status < 600) {
        return "the server answered with HTTP status " + std::to_string(status);
    }
    std::string reason =
        "the reply could not be read (engine status " + std::to_string(status) + ")";
    // The engine can leave its own explanation in the fault structure even when the status is not
    // a fault status.
    if (soap->fault != nullptr && soap->fault->faultstring != nullptr) {
        reason += std::string(": ") + soap->fault->faultstring;
    }
    return reason;
}

}  // namespace

bool IsFaultStatus(int status) {
    return status == SOAP_CLI_FAULT || status == SOAP_SVR_FAULT || status == SOAP_MUSTUNDERSTAND ||
           status == SOAP_VERSIONMISMATCH || status == SOAP_FAULT;
}

CallOutcome JudgeCall(const struct soap* soap, int status, const std::string& endpoint) {
    CallOutcome outcome;
    if (status == SOAP_OK) return outcome;
    // Both conditions are needed: a fault status without a fault structure has no code or text to
    // show and is reported as no answer.
    if (IsFaultStatus(status) && soap->fault != nullptr) {
        outcome.exitStatus = kExitFault;
        outcome.message = "fault " + FaultCode(*soap->fault) + ": " + FaultString(*soap->fault);
        return outcome;
    }
    outcome.exitStatus = kExitNoAnswer;
    outcome.message = "no answer from " + endpoint + ": " + FailureReason(soap, status);
    return outcome;
}

}  // namespace vornix_call
