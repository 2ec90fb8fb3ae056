#include "service/engine/engine_defaults.h"

#include "platform/sockets.h"
#include "service/engine/engine_context.h"
#include "service/engine/fault_texts.h"
#include "service/limits.h"

namespace vornix {
namespace service {

namespace {
const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
}  // namespace

int ApplyEngineDefaults(struct soap* soap) {
    // A write to a connection the peer has reset must fail, not raise
    // SIGPIPE in the host's process (Windows raises none).
    soap->socket_flags = platform::SendNoSignalFlags();
    soap->prolog = kXmlDeclaration;
    soap->recvfd = -1;
    soap->sendfd = -1;
    soap->sndbuf = kSocketBufferBytes;
    soap->rcvbuf = kSocketBufferBytes;
    // Faults met while serving or calling carry the contract's texts.
    soap->fseterror = SetFaultTexts;
    // Named here rather than left to the engine's default, so that the table
    // is used whatever the program that links the library provides.
    if (soap_set_namespaces(soap, namespaces) != SOAP_OK) return soap->error = SOAP_EOM;
    return SOAP_OK;
}

namespace {

// The engine's own calls of a fresh context, read once.
struct EngineCalls {
    EngineHttpParsers parsers;
    EngineSendCall send = nullptr;
    EngineHeaderLineCall writeHeaderLine = nullptr;
};

const EngineCalls& FreshContextCalls() {
    static const EngineCalls calls = [] {
        EngineCalls original;
        EngineContextPtr defaults(soap_new());
        if (defaults) {
            original.parsers.parseHead = defaults->fparse;
            original.parsers.parseHeaderLine = defaults->fparsehdr;
            original.send = defaults->fsend;
            original.writeHeaderLine = defaults->fposthdr;
        }
        return original;
    }();
    return calls;
}

}  // namespace

const EngineHttpParsers& EngineParsers() {
    return FreshContextCalls().parsers;
}

EngineSendCall EngineSocketSend() {
    return FreshContextCalls().send;
}

EngineHeaderLineCall EngineHeaderLineWriter() {
    return FreshContextCalls().writeHeaderLine;
}

int EndEnvelope(struct soap* soap) {
    if (soap->version == 0) return SOAP_OK;
    if (soap_element_end_out(soap, "SOAP-ENV:Envelope") != SOAP_OK) return soap->error;
    soap->part = SOAP_END_ENVELOPE;
    return SOAP_OK;
}

}  // namespace service
}  // namespace vornix
