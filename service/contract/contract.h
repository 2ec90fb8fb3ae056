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

#include "service/runtime.h"
#include "vornix.h"

namespace vornix {
namespace service {

// Every type that travels on its own, one row each, in the order of their
// identifiers.  The row is the whole of a type for the code that works by
// identifier: TypeId below, TypeOf (the identifier and type name of a C++
// type), and the generic element reader, writer and marker
// (service/encoding/serialize_generic.cpp) are all made from it.  Its kind
// says how the generic operations hand the value over:
//
//   VALUE(Name, id, type name, family, C++ type)    a value of the type,
//       read and written with soap_in_<family> and soap_out_<family>;
//       nothing in it to mark
//   RECORD(Name, id, type name, family, C++ type)   the same, marked with
//       soap_serialize_<family>
//   TEXT(Name, id, type name, family, character)    a NUL-terminated text;
//       the family's operations take its slot (character*)
//
// kType<Name> is the identifier.  The values follow the contract's table so
// that traces and tests read the same numbers; only distinctness matters.
// Where two rows share a type name, the generic reader takes an element of
// that name as the first of them (an "xsd:string" as the 8-bit string).
// A new type is a row here and its family of serializers (serializers.h).
#define VORNIX_TYPES(VALUE, RECORD, TEXT)                                                          \
  VALUE(Int, 1, "xsd:int", int, int)                                                               \
  VALUE(Byte, 2, "xsd:byte", byte, char)                                                           \
  TEXT(String, 3, "xsd:string", string, char)                                                      \
  TEXT(QName, 5, "QName", _QName, char)                                                            \
  RECORD(HelloWorldResponse, 8, "ns:HelloWorldResponse", ns__HelloWorldResponse,                   \
         ns__HelloWorldResponse)                                                                   \
  RECORD(HelloWorld, 9, "ns:HelloWorld", ns__HelloWorld, ns__HelloWorld)                           \
  VALUE(Enum1, 10, "Enum-1", Enum_1, vornix::service::Enum_1)                                      \
  VALUE(Priority, 11, "ns:eKOVAPriority", eKOVAPriority, eKOVAPriority)                            \
  RECORD(Message, 12, "ns:sKOVAMessage", sKOVAMessage, sKOVAMessage)                               \
  VALUE(UnsignedInt, 13, "xsd:unsignedInt", unsignedInt, unsigned int)                             \
  TEXT(WideString, 15, "xsd:string", wstring, wchar_t)                                             \
  RECORD(MessagePointer, 16, "ns:sKOVAMessage", PointerTosKOVAMessage, sKOVAMessage*)              \
  RECORD(AddMessageResponse, 18, "ns:AddMessageKOVAResponse", ns__AddMessageKOVAResponse,          \
         ns__AddMessageKOVAResponse)                                                               \
  RECORD(AddMessage, 19, "ns:AddMessageKOVA", ns__AddMessageKOVA, ns__AddMessageKOVA)              \
  RECORD(RemoveMessageResponse, 21, "ns:RemoveMessageKOVAResponse", ns__RemoveMessageKOVAResponse, \
         ns__RemoveMessageKOVAResponse)                                                            \
  RECORD(RemoveMessage, 22, "ns:RemoveMessageKOVA", ns__RemoveMessageKOVA, ns__RemoveMessageKOVA)  \
  RECORD(RemoveAllResponse, 24, "ns:RemoveAllMessagesKOVAResponse",                                \
         ns__RemoveAllMessagesKOVAResponse, ns__RemoveAllMessagesKOVAResponse)                     \
  RECORD(RemoveAll, 25, "ns:RemoveAllMessagesKOVA", ns__RemoveAllMessagesKOVA,                     \
         ns__RemoveAllMessagesKOVA)

// Type identifiers: one per row above, then the Header and Fault records,
// which the generic operations do not handle.
enum TypeId : int {
#define VORNIX_TYPE_ID(Name, id, ...) kType##Name = id,
    VORNIX_TYPES(VORNIX_TYPE_ID, VORNIX_TYPE_ID, VORNIX_TYPE_ID)
#undef VORNIX_TYPE_ID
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

namespace vornix {
namespace service {

// The identifier and type name of the C++ type of a VALUE or RECORD row of
// VORNIX_TYPES (a text's character type is shared, so texts have none):
// TypeOf<sKOVAMessage>::kTypeId is kTypeMessage, its kName
// "ns:sKOVAMessage".
template <typename T>
struct TypeOf;

#define VORNIX_TYPE_OF(Name, id, typeName, family, ...) \
  template <>                                           \
  struct TypeOf<__VA_ARGS__> {                          \
    static constexpr int kTypeId = kType##Name;         \
    static constexpr const char* kName = typeName;      \
  };
#define VORNIX_NO_TYPE_OF(...)
VORNIX_TYPES(VORNIX_TYPE_OF, VORNIX_TYPE_OF, VORNIX_NO_TYPE_OF)
#undef VORNIX_TYPE_OF
#undef VORNIX_NO_TYPE_OF

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_CONTRACT_CONTRACT_H
