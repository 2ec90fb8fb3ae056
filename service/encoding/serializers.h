// Reading and writing the contract's values on top of the engine's XML
// primitives, in the engine's family of operations:
//
//   soap_default_T(soap, a)              set every field to its default
//   soap_serialize_T(soap, a)            mark: register references reachable
//                                        from a for multi-reference detection
//   soap_out_T(soap, tag, id, a, type)   write one element; type is written as
//                                        xsi:type unless empty
//   soap_put_T(soap, a, tag, type)       write a as the top-level element,
//                                        then the pending independent values
//   soap_in_T(soap, tag, a, type)        read one element into a (made in
//                                        per-message memory when a is null);
//                                        type, unless empty, is tested against
//                                        xsi:type.  Returns null on failure,
//                                        with soap->error set
//   soap_get_T(soap, a, tag, type)       read, then the independent values
//
// Each type has the operations something calls: every type its write and
// read (the generic reader and writer reach them by type identifier, from
// VORNIX_TYPES in contract.h), the types with references inside them their
// mark, the records their default (the reader sets a new record with it),
// and the records that are a message's top-level element (the operation
// records, which the skeletons and the client calls use, and the Fault)
// their put and get.
//
// A failed read leaves in the context what the fault texts are built from
// (service/engine/fault_texts.h: soap->tag, soap->type, soap->id).
//
// All of them return or set an engine status (SOAP_OK on success) and keep
// their state in the engine context, so they are safe to use on different
// contexts from different threads, and never on one context from two.
#ifndef VORNIX_SERVICE_ENCODING_SERIALIZERS_H
#define VORNIX_SERVICE_ENCODING_SERIALIZERS_H

#include <cstdint>

#include "service/contract/contract.h"
#include "service/contract/operations.h"

// 32-bit signed integer, "xsd:int".
int soap_out_int(struct soap*, const char* tag, int id, const int* a, const char* type);
int* soap_in_int(struct soap*, const char* tag, int* a, const char* type);

// 8-bit signed integer, "xsd:byte".
int soap_out_byte(struct soap*, const char* tag, int id, const char* a, const char* type);
char* soap_in_byte(struct soap*, const char* tag, char* a, const char* type);

// 32-bit unsigned integer, "xsd:unsignedInt".
int soap_out_unsignedInt(struct soap*, const char* tag, int id, const unsigned int* a,
                         const char* type);
unsigned int* soap_in_unsignedInt(struct soap*, const char* tag, unsigned int* a, const char* type);

// The priority, "ns:eKOVAPriority", and the unnamed enumeration "Enum-1".
int soap_out_eKOVAPriority(struct soap*, const char* tag, int id, const eKOVAPriority* a,
                           const char* type);
eKOVAPriority* soap_in_eKOVAPriority(struct soap*, const char* tag, eKOVAPriority* a,
                                     const char* type);

int soap_out_Enum_1(struct soap*, const char* tag, int id, const vornix::service::Enum_1* a,
                    const char* type);
vornix::service::Enum_1* soap_in_Enum_1(struct soap*, const char* tag, vornix::service::Enum_1* a,
                                        const char* type);

// 8-bit string, "xsd:string".  Null is written as an omitted element.
void soap_serialize_string(struct soap*, char* const*);
int soap_out_string(struct soap*, const char* tag, int id, char* const* a, const char* type);
char** soap_in_string(struct soap*, const char* tag, char** a, const char* type);

// Wide-character string, "xsd:string".
void soap_serialize_wstring(struct soap*, wchar_t* const*);
int soap_out_wstring(struct soap*, const char* tag, int id, wchar_t* const* a, const char* type);
wchar_t** soap_in_wstring(struct soap*, const char* tag, wchar_t** a, const char* type);

// Qualified name held as an 8-bit string, "QName".
void soap_serialize__QName(struct soap*, char* const*);
int soap_out__QName(struct soap*, const char* tag, int id, char* const* a, const char* type);
char** soap_in__QName(struct soap*, const char* tag, char** a, const char* type);

// The message, "ns:sKOVAMessage", and a reference to one.
void soap_default_sKOVAMessage(struct soap*, sKOVAMessage*);
void soap_serialize_sKOVAMessage(struct soap*, const sKOVAMessage*);
int soap_out_sKOVAMessage(struct soap*, const char* tag, int id, const sKOVAMessage* a,
                          const char* type);
sKOVAMessage* soap_in_sKOVAMessage(struct soap*, const char* tag, sKOVAMessage* a,
                                   const char* type);

void soap_serialize_PointerTosKOVAMessage(struct soap*, sKOVAMessage* const*);
int soap_out_PointerTosKOVAMessage(struct soap*, const char* tag, int id, sKOVAMessage* const* a,
                                   const char* type);
sKOVAMessage** soap_in_PointerTosKOVAMessage(struct soap*, const char* tag, sKOVAMessage** a,
                                             const char* type);

// Records: the operations' requests and responses, and the Header and
// Fault records.  The response writers put the SOAP 1.2 result marker
// before "nReturnCode".  Only the records that are a message's top-level
// element (the operation records, the Fault) have put and get.
#define VORNIX_DECLARE_RECORD(T)                                                                \
  void soap_default_##T(struct soap*, struct T*);                                               \
  void soap_serialize_##T(struct soap*, const struct T*);                                       \
  int soap_out_##T(struct soap*, const char* tag, int id, const struct T* a, const char* type); \
  struct T* soap_in_##T(struct soap*, const char* tag, struct T* a, const char* type);
#define VORNIX_DECLARE_MESSAGE(T)                                                       \
  int soap_put_##T(struct soap*, const struct T* a, const char* tag, const char* type); \
  struct T* soap_get_##T(struct soap*, struct T* a, const char* tag, const char* type);

#define VORNIX_DECLARE_OPERATION_RECORDS(name) \
  VORNIX_DECLARE_RECORD(ns__##name)            \
  VORNIX_DECLARE_MESSAGE(ns__##name)           \
  VORNIX_DECLARE_RECORD(ns__##name##Response)  \
  VORNIX_DECLARE_MESSAGE(ns__##name##Response)
VORNIX_OPERATIONS(VORNIX_DECLARE_OPERATION_RECORDS)
#undef VORNIX_DECLARE_OPERATION_RECORDS
VORNIX_DECLARE_RECORD(SOAP_ENV__Header)
VORNIX_DECLARE_RECORD(SOAP_ENV__Code)
VORNIX_DECLARE_RECORD(SOAP_ENV__Detail)
VORNIX_DECLARE_RECORD(SOAP_ENV__Fault)
VORNIX_DECLARE_MESSAGE(SOAP_ENV__Fault)
#undef VORNIX_DECLARE_RECORD
#undef VORNIX_DECLARE_MESSAGE

// References to the Code and Detail records of a Fault.
#define VORNIX_DECLARE_REFERENCE(T)                                                    \
  void soap_serialize_PointerTo##T(struct soap*, struct T* const*);                    \
  int soap_out_PointerTo##T(struct soap*, const char* tag, int id, struct T* const* a, \
                            const char* type);                                         \
  struct T** soap_in_PointerTo##T(struct soap*, const char* tag, struct T** a, const char* type);

VORNIX_DECLARE_REFERENCE(SOAP_ENV__Code)
VORNIX_DECLARE_REFERENCE(SOAP_ENV__Detail)
#undef VORNIX_DECLARE_REFERENCE

// Generic element reader, writer and marker, by type identifier.
// soap_getelement reads the next element as whatever type it turns out to be
// and reports that type's identifier in *type (tag is ignored).
extern "C" {
void* soap_getelement(struct soap*, const char* tag, int* type);
int soap_putelement(struct soap*, const void* a, const char* tag, int id, int type);
void soap_markelement(struct soap*, const void* a, int type);
}

// Independent (multi-reference) values around the top-level element.
int soap_getindependent(struct soap*);
int soap_putindependent(struct soap*);

// Skips DIME attachments that follow a request or reply.
int soap_getattachments(struct soap*);

// The engine's Header and Fault access (soap_getheader, soap_putheader,
// soap_serializeheader, soap_getfault, soap_putfault, soap_serializefault,
// soap_faultcode, soap_faultstring, soap_faultdetail, soap_faultsubcode,
// soap_fault_subcode, soap_fault_string, soap_fault_detail) is declared by
// stdsoap2.h and defined in service/encoding/header_fault_access.cpp.

#endif  // VORNIX_SERVICE_ENCODING_SERIALIZERS_H
