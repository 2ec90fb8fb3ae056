// vornix-call: calls one operation of a Vornix service from the command
// line and prints the integer it answers (see command_line.h for usage).
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "call_outcome.h"
#include "command_line.h"
#include "service/client/client_calls.h"
#include "service/client/client_tls.h"
#include "service/engine/engine_context.h"

namespace {

// Makes the one call that the command names and returns the engine status; the service's answer
// goes to result. The endpoint pointer refers into command, which must stay unchanged during the
// call.
int Call(struct soap* soap, const vornix_call::Command& command, std::int32_t& result) {
    const char* endpoint = command.endpoint.c_str();
    switch (command.operation) {
        case vornix_call::Operation::kHelloWorld:
            return soap_call_ns__HelloWorld(soap, endpoint, nullptr, result);
        case vornix_call::Operation::kAddMessage: {
            // The message fields take pointers to writable characters while command is const, so
            // local copies are used. They live until the call returns, and an option that was not
            // given travels as an empty string, not as null.
            std::wstring text = command.text;
            std::string link = command.link;
            sKOVAMessage message{};
            message.nId = command.id;
            message.ePriority = static_cast<eKOVAPriority>(command.priority);  // any number
            message.pwcMsg = text.data();
            message.pcLink = link.data();
            return soap_call_ns__AddMessageKOVA(soap, endpoint, nullptr, &message, result);
        }
        case vornix_call::Operation::kRemoveMessage:
            return soap_call_ns__RemoveMessageKOVA(soap, endpoint, nullptr, command.id, result);
        case vornix_call::Operation::kRemoveAllMessages:
            return soap_call_ns__RemoveAllMessagesKOVA(soap, endpoint, nullptr, result);
    }
    // Reached only when operation holds a value outside the enumeration.
    return SOAP_FAULT;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // The engine's TLS layer writes with write(2): a server that has gone
    // must end the call with an error, not end this program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const vornix_call::ParseResult parsed = vornix_call::ParseCommandLine(arguments);
    if (parsed.help) {
        std::fputs(vornix_call::UsageText().c_str(), stdout);
        return vornix_call::kExitAnswered;
    }
    if (!parsed.ok) {
        std::fprintf(stderr, "vornix-call: %s\n\n%s", parsed.error.c_str(),
                     vornix_call::UsageText().c_str());
        return vornix_call::kExitUsage;
    }
    const vornix_call::Command& command = parsed.command;

    vornix::EngineContextPtr soap(soap_new());
    if (!soap) {
        std::fputs("vornix-call: out of memory\n", stderr);
        return vornix_call::kExitNoAnswer;
    }
    vornix::service::ConfigureClientContext(soap.get());
    soap->connect_timeout = command.timeoutSeconds;
    soap->send_timeout = command.timeoutSeconds;
    soap->recv_timeout = command.timeoutSeconds;
    if (!command.caFile.empty() || !command.certificateFile.empty() || !command.keyFile.empty()) {
        const vornix::service::TlsFiles files{{"--cert", command.certificateFile},
                                              {"--key", command.keyFile},
                                              {"--ca-file", command.caFile}};
        vornix::service::TlsProblem problem;
        if (!vornix::service::UseClientTls(soap.get(), files, &problem)) {
            std::fprintf(stderr, "vornix-call: %s: %s\n", problem.setting, problem.reason.c_str());
            return vornix_call::kExitUsage;
        }
    }

    std::int32_t result = 0;
    const int status = Call(soap.get(), command, result);
    const vornix_call::CallOutcome outcome =
        vornix_call::JudgeCall(soap.get(), status, command.endpoint);
    if (outcome.exitStatus != vornix_call::kExitAnswered) {
        std::fprintf(stderr, "vornix-call: %s\n", outcome.message.c_str());
        return outcome.exitStatus;
    }
    std::printf("%d\n", static_cast<int>(result));
    return vornix_call::kExitAnswered;
}
