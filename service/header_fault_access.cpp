// Placeholder Header and Fault access so that the library links; replaced by
// the real implementation.
#include "service/serializers.h"

namespace {
// A single pointer for the whole process, null at the start: the four accessors below return its
// address, so a value stored through one of them is read back through the others, whichever
// context is passed.
const char* g_scratch = nullptr;  // TODO(service): per-context fault record
}

void soap_header(struct soap*) {}
void soap_fault(struct soap*) {}
const char** soap_faultcode(struct soap*) { return &g_scratch; }
const char** soap_faultsubcode(struct soap*) { return &g_scratch; }
const char** soap_faultstring(struct soap*) { return &g_scratch; }
const char** soap_faultdetail(struct soap*) { return &g_scratch; }
const char* soap_fault_subcode(struct soap*) { return nullptr; }
const char* soap_fault_string(struct soap*) { return nullptr; }
const char* soap_fault_detail(struct soap*) { return nullptr; }
void soap_serializefault(struct soap*) {}
void soap_serializeheader(struct soap*) {}
// Reports a mismatch without reading anything, so the next element remains for the caller to
// handle.
int soap_getheader(struct soap* soap) { return soap->error = SOAP_TAG_MISMATCH; }
// Reports success although nothing is written.
int soap_putheader(struct soap*) { return SOAP_OK; }
int soap_getfault(struct soap* soap) { return soap->error = SOAP_TAG_MISMATCH; }
int soap_putfault(struct soap*) { return SOAP_OK; }
