// What every engine context of the library carries, serving or calling,
// and the one way the library ends a message.
#ifndef VORNIX_SERVICE_ENGINE_ENGINE_DEFAULTS_H
#define VORNIX_SERVICE_ENGINE_ENGINE_DEFAULTS_H

#include "service/runtime.h"

namespace vornix {
namespace service {

// Sets on a fresh context: no SIGPIPE on writes to a reset connection, the
// XML declaration without the engine's trailing line end (peers count it in
// Content-Length), never a fall-back to the process's standard input and
// output, socket send and receive buffers of kSocketBufferBytes, the
// contract's namespace table and the contract's fault texts.
// Returns SOAP_OK or SOAP_EOM.  Call on the thread that owns the context.
int ApplyEngineDefaults(struct soap* soap);

// The engine's own parsers of an HTTP message head and of one header line,
// the same functions for every context.  The server's and the client's
// hooks (fparse, fparsehdr) add their rules and hand the rest to these.
struct EngineHttpParsers {
    int (*parseHead)(struct soap*) = nullptr;
    int (*parseHeaderLine)(struct soap*, const char*, const char*) = nullptr;
};

// The parsers, read once from a context with the engine's defaults; both
// null when that context could not be made (out of memory at the first
// call).  Thread safe.
const EngineHttpParsers& EngineParsers();

// The engine's own call that sends on a context's socket, the same function
// for every context (fsend of a fresh context); null when the context to
// read it from could not be made.  Thread safe.
using EngineSendCall = int (*)(struct soap*, const char*, size_t);
EngineSendCall EngineSocketSend();

// The engine's own writer of one HTTP header line (fposthdr of a fresh
// context: "key: value" and a line end, a line feed in either dropped; the
// line end alone when key is null); null when the context to read it from
// could not be made.  Thread safe.
using EngineHeaderLineCall = int (*)(struct soap*, const char*, const char*);
EngineHeaderLineCall EngineHeaderLineWriter();

// Writes the Envelope end tag and nothing after it (the engine's own writer
// adds a line end).  Nothing at SOAP version 0, where no Envelope was begun.
// Returns an engine status.  Call on the thread that owns the context.
int EndEnvelope(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_ENGINE_ENGINE_DEFAULTS_H
