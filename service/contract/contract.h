// The service contract of namespace "urn:telecomm": the records that travel
// in requests and replies, the Header and Fault records the engine reads and
// writes, and the type identifiers that key the engine's id/ref table and
// the generic element reader, writer and marker.
//
// Every record made while reading lives in the engine context's per-message
// memory and is released with it; nothing here owns heap memory.
#ifndef VORNIX_SERVICE_CONTRACT_CONTRACT_H
#define VORNIX_SERVICE_CONTRACT_CONTRACT_H

#include <cstdint>
#include <cstring>

#include <stdsoap2.h>

#include "vornix.h"

// The runtime's compile-time settings size arrays inside struct soap; a file
// compiled without them would disagree with the runtime about its layout.
#ifndef VORNIX_GSOAP_SETTINGS
#  error "compile with the runtime's settings: link the target vornix_gsoap_runtime"
#endif

namespace vornix {
namespace service {

// Type identifiers.  Only distinctness matters; the values follow the
// contract's table so that traces and tests read the same numbers.
enum TypeId : int {
    kTypeInt = 1,                     // "xsd:int"
    kTypeByte = 2,                    // "xsd:byte"
    kTypeString = 3,                  // "xsd:string", 8-bit
    kTypeQName = 5,                   // "QName"
    kTypeHelloWorldResponse = 8,      // "ns:HelloWorldResponse"
    kTypeHelloWorld = 9,              // "ns:HelloWorld"
    kTypeEnum1 = 10,                  // "Enum-1"
    kTypePriority = 11,               // "ns:eKOVAPriority"
    kTypeMessage = 12,                // "ns:sKOVAMessage"
    kTypeUnsignedInt = 13,            // "xsd:unsignedInt"
    kTypeWideString = 15,             // "xsd:string", wide
    kTypeMessagePointer = 16,         // "ns:sKOVAMessage"
    kTypeAddMessageResponse = 18,     // "ns:AddMessageKOVAResponse"
    kTypeAddMessage = 19,             // "ns:AddMessageKOVA"
    kTypeRemoveMessageResponse = 21,  // "ns:RemoveMessageKOVAResponse"
    kTypeRemoveMessage = 22,          // "ns:RemoveMessageKOVA"
    kTypeRemoveAllResponse = 24,      // "ns:RemoveAllMessagesKOVAResponse"
    kTypeRemoveAll = 25,              // "ns:RemoveAllMessagesKOVA"
    kTypeHeader = 28,
    kTypeCode = 29,
    kTypeDetail = 30,
    kTypeFault = 31,
    kTypeDetailPointer = 32,
    kTypeCodePointer = 33,
};

// The unnamed enumeration "Enum-1": same symbols and values as the priority.
enum Enum_1 : std::int32_t {
    Enum_1_eLow = 0,
    Enum_1_eMedium,
    Enum_1_eHigh,
    Enum_1_eMediumHigh,
    Enum_1_eBarometer
};

// The number an enumeration slot holds.  A priority may carry any 32-bit
// number, but the C++ value range of eKOVAPriority and Enum_1 is only that
// of their named values, so slots are read and written as 32-bit integers
// and never loaded as the enumeration itself.  Thread safe.
template <typename E>
std::int32_t EnumNumber(const E* slot) {
    static_assert(sizeof(E) == sizeof(std::int32_t), "enumerations travel as 32 bits");
    std::int32_t number;
    std::memcpy(&number, slot, sizeof(number));
    return number;
}

template <typename E>
void SetEnumNumber(E* slot, std::int32_t number) {
    static_assert(sizeof(E) == sizeof(std::int32_t), "enumerations travel as 32 bits");
    std::memcpy(slot, &number, sizeof(number));
}

}  // namespace service
}  // namespace vornix

static_assert(sizeof(eKOVAPriority) == 4, "the priority travels as 32 bits");

// Operation records.  The names are the engine's naming scheme for the
// contract's operations; request records hold the parameters, response
// records the 32-bit result.
struct ns__HelloWorld {};
struct ns__HelloWorldResponse {
    std::int32_t nReturnCode;
};
struct ns__AddMessageKOVA {
    sKOVAMessage* pMsg;
};
struct ns__AddMessageKOVAResponse {
    std::int32_t nReturnCode;
};
struct ns__RemoveMessageKOVA {
    std::uint32_t nMsgId;
};
struct ns__RemoveMessageKOVAResponse {
    std::int32_t nReturnCode;
};
struct ns__RemoveAllMessagesKOVA {};
struct ns__RemoveAllMessagesKOVAResponse {
    std::int32_t nReturnCode;
};

// The Header and Fault records.  The engine declares pointers to these struct
// tags (soap->header, soap->fault), so the names are fixed.
struct SOAP_ENV__Header {};

struct SOAP_ENV__Code {
    char* SOAP_ENV__Value;  // qualified name
    char* SOAP_ENV__Node;
    char* SOAP_ENV__Role;
};

struct SOAP_ENV__Detail {
    int __type;   // type identifier of fault, 0 when none
    void* fault;  // value of that type, or null
    char* __any;  // literal XML text written unchanged, or null
};

struct SOAP_ENV__Fault {
    char* faultcode;                            // SOAP 1.1, qualified name
    char* faultstring;                          // SOAP 1.1
    char* faultactor;                           // SOAP 1.1
    struct SOAP_ENV__Detail* detail;            // SOAP 1.1
    struct SOAP_ENV__Code* SOAP_ENV__Code;      // SOAP 1.2
    char* SOAP_ENV__Reason;                     // SOAP 1.2
    struct SOAP_ENV__Detail* SOAP_ENV__Detail;  // SOAP 1.2
    // Slot the engine may write a SOAP 1.2 subcode into; never serialized.
    char* hiddenSubcode;
};

#endif  // VORNIX_SERVICE_CONTRACT_CONTRACT_H
