// Every text the library writes to its trace.  They are observable output:
// hosts, their operators and the tests read them from the trace file and
// the debugger output, so they are fixed, character for character (the
// doubled blank, the spelling "environnment" and the blank after the line
// end of the two accept texts included).  Add a text here; never change
// one.  Each caller hands a text whole to WriteTrace (the settings formats
// to TraceFormatString).
#ifndef VORNIX_TRACE_TRACE_TEXTS_H
#define VORNIX_TRACE_TRACE_TEXTS_H

namespace vornix {
namespace trace_text {

// Exports
constexpr const char kInit[] = "Init()\n";
constexpr const char kListen[] = "Listen()\n";
constexpr const char kStop[] = "Stop()\n";

// Init results
constexpr const char kInitOk[] = "OK\n";
constexpr const char kInitWrongParameterValue[] = "WRONG_PARAMETER_VALUE\n";
constexpr const char kInitAlreadyInit[] = "ALREADY_INIT\n";
constexpr const char kInitBindImpossible[] = "BIND_IMPOSSIBLE\n";
constexpr const char kInitAllocError[] = "ALLOC_ERROR on soap_new()\n";

// Settings
constexpr const char kReadConfigFile[] = "ReadConfigFile()\n";
constexpr const char kPortFormat[] = "PORT = %s \n";
constexpr const char kMaxConnectionsFormat[] = "MAX_CONNEXION = %s \n";
constexpr const char kBackLogFormat[] = "BACK_LOG = %s \n";
constexpr const char kTimeoutFormat[] = "TIMEOUT = %s \n";
constexpr const char kBindAddressFormat[] = "BIND_ADDRESS = %s \n";
constexpr const char kAllowPeersFormat[] = "ALLOW_PEERS = %s \n";
// Why a setting failed: the key's line, then the reason and a line end.
constexpr const char kBindAddressLine[] = "BIND_ADDRESS : ";
constexpr const char kAllowPeersLine[] = "ALLOW_PEERS : ";
constexpr const char kCannotListenOn[] = "cannot listen on ";  // address " port " port ": " reason
// A [SOAP] value that fills the profile-string buffer: it may have been cut,
// so it is refused rather than read (%s: the key).
constexpr const char kValueTooLongFormat[] = "%s : value too long (4095 characters or more)\n";

// Listener
constexpr const char kListenNoEnvironment[] = "Vornix.dll->Listen : gSOAP environment NULL\n";
constexpr const char kAcceptFailed[] = "l_iNewConnectionSocket < 0\n ";
constexpr const char kAccepted[] = "l_iNewConnectionSocket >= 0\n ";
constexpr const char kListeningError[] = "Vornix.dll->Listen : LISTENING_ERROR \n";
constexpr const char kAcceptTimeout[] = "Vornix.dll->Listen : accept() timeout\n";
// accept failed for want of descriptors, buffers or memory (%s: the system's
// text): accepting pauses briefly and goes on.
constexpr const char kAcceptPausedFormat[] =
    "Vornix.dll->Listen : accept() failed (%s), pausing before the next accept\n";
constexpr const char kWorkerAdded[] = "Vornix.dll->Listen : new connection thread added\n";
constexpr const char kConnectionRefused[] = "Vornix.dll->Listen :  refusing new connection\n";
// An accepted peer that ALLOW_PEERS leaves out: kListenPrefix, then
// kPeerAddressUnknown, or kPeer, the address and one of the two endings.
constexpr const char kListenPrefix[] = "Vornix.dll->Listen : ";
constexpr const char kPeerAddressUnknown[] = "peer address unknown, connection closed\n";
constexpr const char kPeer[] = "peer ";
constexpr const char kPeerServedAsWakeUp[] =
    " not in ALLOW_PEERS, served as the wake-up call of Stop\n";
constexpr const char kPeerRefused[] = " not in ALLOW_PEERS, connection closed\n";
constexpr const char kServerStopped[] = "Vornix.dll->Listen : Server stopped\n";

// Workers
constexpr const char kProcessRequest[] = "ProcessRequest()\n";
constexpr const char kWorkerNoEnvironment[] =
    "Vornix.dll->Process request : NULL gSOAP environnment\n";
constexpr const char kRequestNotProcessed[] = "Vornix.dll->Request not processed\n";
constexpr const char kWorkerEnded[] = "Vornix.dll->Request processed : thread died\n";
// A reply the peer took no byte of for kSendStallLimit: the connection is cut.
constexpr const char kReplyNotTaken[] =
    "Vornix.dll->Process request : peer takes no reply, connection reset\n";
constexpr const char kCloseConnectionsThreadsHandles[] = "CloseConnectionsThreadsHandles()\n";
constexpr const char kThreadFinished[] = "Thread finished\n";
constexpr const char kThreadNotFinished[] = "Thread not finished\n";

// Operation handlers
constexpr const char kHelloWorldHandler[] = "Vornix => ns__HelloWorld()\n";
constexpr const char kAddMessageHandler[] = "Vornix => ns__AddMessageKOVA()\n";
constexpr const char kRemoveMessageHandler[] = "Vornix => ns__RemoveMessageKOVA()\n";
constexpr const char kRemoveAllMessagesHandler[] = "Vornix => ns__RemoveAllMessagesKOVA()\n";

}  // namespace trace_text
}  // namespace vornix

#endif  // VORNIX_TRACE_TRACE_TEXTS_H
