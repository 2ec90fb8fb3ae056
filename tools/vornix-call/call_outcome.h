// How one call of vornix-call ended, as an exit status and a message.
#ifndef VORNIX_CALL_CALL_OUTCOME_H
#define VORNIX_CALL_CALL_OUTCOME_H

#include <cstdint>
#include <string>

struct soap;

namespace vornix_call {

enum ExitStatus : int {
    kExitAnswered = 0,  // the operation's result was printed
    kExitFault = 1,     // the service answered with a SOAP fault
    kExitNoAnswer = 2,  // connecting, sending or receiving failed
    kExitUsage = 64     // wrong command line
};

struct CallOutcome {
    ExitStatus exitStatus = kExitAnswered;
    std::string message;  // for stderr; empty when the call succeeded
};

// True for the engine statuses that stand for a fault the service sent.
// Thread safe.
bool IsFaultStatus(int status);

// Judges the engine status of a call made on soap to endpoint.  For a fault
// the message is "fault <code>: <string>"; for a failure it says what went
// wrong.  Call on the thread that made the call, before the context is
// reused.
CallOutcome JudgeCall(const struct soap* soap, int status, const std::string& endpoint);

}  // namespace vornix_call

#endif  // VORNIX_CALL_CALL_OUTCOME_H
