// The engine's header as the library includes it: <stdsoap2.h>, with the
// check that the including file is compiled with the runtime's own settings.
// Those settings size arrays inside struct soap; a file compiled without
// them would disagree with the runtime about its layout.  Every file of the
// library that needs the engine includes this header, never <stdsoap2.h>
// itself (scripts/check-includes.py holds it so).
#ifndef VORNIX_SERVICE_RUNTIME_H
#define VORNIX_SERVICE_RUNTIME_H

#include <stdsoap2.h>

#ifndef VORNIX_GSOAP_SETTINGS
#  error "compile with the runtime's settings: link the target vornix_gsoap_runtime"
#endif

#endif  // VORNIX_SERVICE_RUNTIME_H
