// The fault code and fault string of each engine status, as the service's
// peers see them.  Installed as the engine's fseterror hook on every
// context, serving or calling, by ApplyEngineDefaults (engine_defaults.h);
// connection copies inherit it from the listening context.
//
// What the texts are built from, left in the context by the readers:
//   soap->tag    the element peeked last (as it stood, prefix included)
//   soap->type   its "xsi:type" text, empty when it has none
//   soap->id     the id of a duplicate, incompatible or missing reference
//                ("#" and the id)
//   soap->errnum the last socket error, for end of input
#ifndef VORNIX_SERVICE_ENGINE_FAULT_TEXTS_H
#define VORNIX_SERVICE_ENGINE_FAULT_TEXTS_H

#include "service/runtime.h"
#include "service/limits.h"

namespace vornix {
namespace service {

// The engine's fseterror hook, the one place fault codes are chosen: sets
// *code to the status's own code, or to "SOAP-ENV:Sender" in SOAP 1.2 and
// "SOAP-ENV:Client" otherwise, whatever the engine stored there before (its
// own errors carry words such as "detected" or "SOAP-ENV:Server", which are
// no code of this service), and *string when it is still empty.
// Formatted texts live in soap->msgbuf.  Statuses without a text of their
// own keep the engine's text (its last resort is "Error %d").  Called by the
// engine on the thread that owns the context.
void SetFaultTexts(struct soap* soap, const char** code, const char** string);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_ENGINE_FAULT_TEXTS_H
