// The priority "ns:eKOVAPriority" and the unnamed enumeration "Enum-1" it
// is defined from.  Both have the same five texts; the "ns:" is part of
// each text and compared as plain characters, never resolved as a prefix.
// A text that is no symbol is taken as a signed decimal number, so any
// 32-bit value travels, not only the five named ones.
#include <cstdio>
#include <cstring>

#include "service/encoding/scalar_text.h"
#include "service/encoding/serializers.h"

namespace vornix {
namespace service {

namespace {

struct EnumRow {
    std::int32_t value;
    const char* text;
};

// Value order; the end row has a null text.  One table serves both
// enumerations: their symbols and values are the same.
const EnumRow kPriorityTexts[] = {
    {0, "ns:eLow"},        {1, "ns:eMedium"},    {2, "ns:eHigh"},
    {3, "ns:eMediumHigh"}, {4, "ns:eBarometer"}, {0, nullptr},
};

// "Enum-1" is accepted wherever the priority's type is tested.
const char* const kEnumTypeNames[] = {"Enum-1", nullptr};

// The wire text of value; a value without a row is written as its decimal
// number into buffer.
const char* EnumToText(std::int32_t value, char* buffer, std::size_t size) {
    for (const EnumRow* row = kPriorityTexts; row->text; ++row) {
        if (row->value == value) return row->text;
    }
    std::snprintf(buffer, size, "%d", static_cast<int>(value));
    return buffer;
}

template <typename E>
int WriteEnum(struct soap* soap, const char* tag, int id, const E* value, int typeId,
              const char* type) {
    char number[16];
    const char* text = EnumToText(EnumNumber(value), number, sizeof(number));
    return WriteScalar(soap, tag, id, value, typeId, text, type);
}

// Wire text to value: the first row whose text equals it whole, otherwise
// the signed decimal number.  False when it is neither.
bool EnumFromText(const char* text, std::int32_t* value) {
    for (const EnumRow* row = kPriorityTexts; row->text; ++row) {
        if (std::strcmp(row->text, text) == 0) {
            *value = row->value;
            return true;
        }
    }
    return ScalarToInt32(text, value);
}

template <typename E>
bool ConvertEnum(struct soap*, const char* text, E* value) {
    std::int32_t number = 0;
    if (!EnumFromText(text, &number)) return false;
    SetEnumNumber(value, number);
    return true;
}

template <typename E>
E* ReadEnum(struct soap* soap, const char* tag, E* value, int typeId, const char* type) {
    return ReadScalar(soap, tag, value, typeId, type, kEnumTypeNames, ConvertEnum<E>);
}

}  // namespace

}  // namespace service
}  // namespace vornix

using vornix::service::Enum_1;
// Defines the engine's write and read operations of the enumeration type
// Type, named Name.
#define VORNIX_DEFINE_ENUM_OPERATIONS(Name, Type)                                                 \
  int soap_out_##Name(struct soap* soap, const char* tag, int id, const Type* a,                  \
                      const char* type) {                                                         \
    return vornix::service::WriteEnum(soap, tag, id, a, vornix::service::TypeOf<Type>::kTypeId,   \
                                      type);                                                      \
  }                                                                                               \
  Type* soap_in_##Name(struct soap* soap, const char* tag, Type* a, const char* type) {           \
    return vornix::service::ReadEnum(soap, tag, a, vornix::service::TypeOf<Type>::kTypeId, type); \
  }

VORNIX_DEFINE_ENUM_OPERATIONS(eKOVAPriority, eKOVAPriority)
VORNIX_DEFINE_ENUM_OPERATIONS(Enum_1, vornix::service::Enum_1)
