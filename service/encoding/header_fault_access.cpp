// The Header and Fault access that the engine calls by name.  The Fault
// record (and for SOAP 1.2 its Code record) is made in the context's
// per-message memory on first use; version 0 (no Envelope recognized yet)
// uses the SOAP 1.1 form.  The slot functions never return null: when
// per-message memory is exhausted they hand out the calling thread's
// fallback slots, which the engine may fill and read back (a context is
// used by one thread at a time, so a thread's slots belong to the context
// it is running).
#include <cstring>

#include "service/encoding/serialize_support.h"
#include "service/encoding/serializers.h"

namespace {

using vornix::service::kTypeFault;

// Where the engine's fault items go when no record could be made.
struct FallbackSlots {
    const char* code = nullptr;
    const char* subcode = nullptr;
    const char* string = nullptr;
    const char* detail = nullptr;
};

FallbackSlots& Fallback() {
    thread_local FallbackSlots slots;
    return slots;
}

template <typename T>
T* MakeRecord(struct soap* soap) {
    T* record = static_cast<T*>(soap_malloc(soap, sizeof(T)));
    if (record) std::memset(record, 0, sizeof(T));
    return record;
}

// Makes the Fault record, and for SOAP 1.2 its Code record, when missing.
// Null when per-message memory is exhausted.
SOAP_ENV__Fault* MakeFault(struct soap* soap) {
    if (!soap->fault) soap->fault = MakeRecord<SOAP_ENV__Fault>(soap);
    if (!soap->fault) return nullptr;
    if (soap->version == 2 && !soap->fault->SOAP_ENV__Code) {
        soap->fault->SOAP_ENV__Code = MakeRecord<SOAP_ENV__Code>(soap);
        if (!soap->fault->SOAP_ENV__Code) return nullptr;
    }
    return soap->fault;
}

// The slot of a char* field, as the engine's const char* slot.
const char** Slot(char** field) {
    return const_cast<const char**>(field);
}

// The Detail record of the message's version, made when missing.
SOAP_ENV__Detail* MakeDetail(struct soap* soap, SOAP_ENV__Fault* fault) {
    SOAP_ENV__Detail** detail = soap->version == 2 ? &fault->SOAP_ENV__Detail : &fault->detail;
    if (!*detail) *detail = MakeRecord<SOAP_ENV__Detail>(soap);
    return *detail;
}

}  // namespace

void soap_header(struct soap* soap) {
    if (!soap->header) soap->header = MakeRecord<SOAP_ENV__Header>(soap);
}

void soap_fault(struct soap* soap) {
    MakeFault(soap);
}

const char** soap_faultcode(struct soap* soap) {
    SOAP_ENV__Fault* fault = MakeFault(soap);
    if (!fault) return &Fallback().code;
    if (soap->version == 2) return Slot(&fault->SOAP_ENV__Code->SOAP_ENV__Value);
    return Slot(&fault->faultcode);
}

const char** soap_faultsubcode(struct soap* soap) {
    SOAP_ENV__Fault* fault = MakeFault(soap);
    if (!fault) return &Fallback().subcode;
    return Slot(&fault->hiddenSubcode);  // never written out
}

const char** soap_faultstring(struct soap* soap) {
    SOAP_ENV__Fault* fault = MakeFault(soap);
    if (!fault) return &Fallback().string;
    if (soap->version == 2) return Slot(&fault->SOAP_ENV__Reason);
    return Slot(&fault->faultstring);
}

const char** soap_faultdetail(struct soap* soap) {
    SOAP_ENV__Fault* fault = MakeFault(soap);
    SOAP_ENV__Detail* detail = fault ? MakeDetail(soap, fault) : nullptr;
    if (!detail) return &Fallback().detail;
    return Slot(&detail->__any);
}

const char* soap_fault_subcode(struct soap* soap) {
    return soap->fault ? soap->fault->hiddenSubcode : nullptr;
}

const char* soap_fault_string(struct soap* soap) {
    if (!soap->fault) return nullptr;
    return soap->version == 2 ? soap->fault->SOAP_ENV__Reason : soap->fault->faultstring;
}

const char* soap_fault_detail(struct soap* soap) {
    if (!soap->fault) return nullptr;
    const SOAP_ENV__Detail* detail =
        soap->version == 2 ? soap->fault->SOAP_ENV__Detail : soap->fault->detail;
    return detail ? detail->__any : nullptr;
}

void soap_serializeheader(struct soap* soap) {
    if (soap->header) soap_serialize_SOAP_ENV__Header(soap, soap->header);
}

int soap_putheader(struct soap* soap) {
    if (!soap->header || soap->version == 0) return SOAP_OK;
    soap->part = SOAP_IN_HEADER;
    if (soap_out_SOAP_ENV__Header(soap, "SOAP-ENV:Header", 0, soap->header, "")) return soap->error;
    soap->part = SOAP_END_HEADER;
    return SOAP_OK;
}

int soap_getheader(struct soap* soap) {
    soap->part = SOAP_IN_HEADER;
    const unsigned levelBefore = soap->level;
    soap->header = soap_in_SOAP_ENV__Header(soap, "SOAP-ENV:Header", nullptr, nullptr);
    soap->part = SOAP_END_HEADER;
    if (soap->header) return SOAP_OK;
    if (soap->error == SOAP_TAG_MISMATCH && soap->level != levelBefore) {
        // A tag mismatch inside the Header (an entry in the envelope
        // namespace).  The engine takes SOAP_TAG_MISMATCH from here as "no
        // Header" and clears it, so mark the offending element as
        // addressed elsewhere: the Body start that is read next then fails
        // on it with the same status and element name.
        soap->peeked = 1;
        soap->other = 1;
    }
    return soap->error ? soap->error : SOAP_TAG_MISMATCH;
}

void soap_serializefault(struct soap* soap) {
    if (soap->fault) soap_serialize_SOAP_ENV__Fault(soap, soap->fault);
}

int soap_putfault(struct soap* soap) {
    if (!soap->fault) return SOAP_OK;
    if (soap->version != 2)
        return soap_put_SOAP_ENV__Fault(soap, soap->fault, "SOAP-ENV:Fault", "");
    // SOAP 1.2 forbids "encodingStyle" on a Fault, and the engine would put
    // it on the first element a SOAP 1.2 put writes: the Fault is written
    // as if no encoding style were set.
    const char* const style = soap->encodingStyle;
    soap->encodingStyle = nullptr;
    const int status = soap_put_SOAP_ENV__Fault(soap, soap->fault, "SOAP-ENV:Fault", "");
    soap->encodingStyle = style;
    return status;
}

int soap_getfault(struct soap* soap) {
    soap->fault = soap_get_SOAP_ENV__Fault(soap, nullptr, "SOAP-ENV:Fault", nullptr);
    return soap->fault ? SOAP_OK : (soap->error ? soap->error : SOAP_TAG_MISMATCH);
}
