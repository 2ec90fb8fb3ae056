// The priority "ns:eKOVAPriority" and the unnamed enumeration "Enum-1" it
// is defined from.  Both have the same five texts; the "ns:" is part of
// each text and compared as plain characters, never resolved as a prefix.
// A text that is no symbol is taken as a signed decimal number, so any
// 32-bit value travels, not only the five named ones.
#include <cstdio>
#include <cstring>

#include "service/scalar_text.h"
#include "service/serializers.h"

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
    {0, "ns:eLow"}, {1, "ns:eMedium"}, {2, "ns:eHigh"}, {3, "ns:eMediumHigh"}, {4, "ns:eBarometer"}, {0, nullptr},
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
int WriteEnum(struct soap* soap, const char* tag, int id, const E* value, int typeId, const char* type) {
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
int FromText(struct soap* soap, const char* text, E* value) {
    if (!text) return SOAP_OK;
    return ConvertEnum(soap, text, value) ? SOAP_OK : (soap->error = SOAP_TYPE);
}

template <typename E>
E* ReadEnum(struct soap* soap, const char* tag, E* value, int typeId, const char* type) {
    return ReadScalar(soap, tag, value, typeId, type, kEnumTypeNames, ConvertEnum<E>);
}

}  // namespace

}  // namespace service
}  // namespace vornix

using vornix::service::Enum_1;
using vornix::service::FinishGet;
using vornix::service::FinishPut;

void soap_default_eKOVAPriority(struct soap*, eKOVAPriority* a) { vornix::service::SetEnumNumber(a, 0); }
const char* soap_eKOVAPriority2s(struct soap* soap, eKOVAPriority n) {
    // The number text lives in soap->tmpbuf until the next engine call.
    return vornix::service::EnumToText(static_cast<std::int32_t>(n), soap->tmpbuf, sizeof(soap->tmpbuf));
}
int soap_s2eKOVAPriority(struct soap* soap, const char* s, eKOVAPriority* a) {
    return vornix::service::FromText(soap, s, a);
}
int soap_out_eKOVAPriority(struct soap* soap, const char* tag, int id, const eKOVAPriority* a, const char* type) {
    return vornix::service::WriteEnum(soap, tag, id, a, vornix::service::kTypePriority, type);
}
int soap_put_eKOVAPriority(struct soap* soap, const eKOVAPriority* a, const char* tag, const char* type) {
    return FinishPut(soap, soap_out_eKOVAPriority(soap, tag ? tag : "ns:eKOVAPriority", -2, a, type));
}
eKOVAPriority* soap_in_eKOVAPriority(struct soap* soap, const char* tag, eKOVAPriority* a, const char* type) {
    return vornix::service::ReadEnum(soap, tag, a, vornix::service::kTypePriority, type);
}
eKOVAPriority* soap_get_eKOVAPriority(struct soap* soap, eKOVAPriority* a, const char* tag, const char* type) {
    return FinishGet(soap, soap_in_eKOVAPriority(soap, tag, a, type));
}

void soap_default_Enum_1(struct soap*, Enum_1* a) { vornix::service::SetEnumNumber(a, 0); }
const char* soap_Enum_12s(struct soap* soap, Enum_1 n) {
    // The number text lives in soap->tmpbuf until the next engine call.
    return vornix::service::EnumToText(static_cast<std::int32_t>(n), soap->tmpbuf, sizeof(soap->tmpbuf));
}
int soap_s2Enum_1(struct soap* soap, const char* s, Enum_1* a) { return vornix::service::FromText(soap, s, a); }
int soap_out_Enum_1(struct soap* soap, const char* tag, int id, const Enum_1* a, const char* type) {
    return vornix::service::WriteEnum(soap, tag, id, a, vornix::service::kTypeEnum1, type);
}
int soap_put_Enum_1(struct soap* soap, const Enum_1* a, const char* tag, const char* type) {
    return FinishPut(soap, soap_out_Enum_1(soap, tag ? tag : "Enum-1", -2, a, type));
}
Enum_1* soap_in_Enum_1(struct soap* soap, const char* tag, Enum_1* a, const char* type) {
    return vornix::service::ReadEnum(soap, tag, a, vornix::service::kTypeEnum1, type);
}
Enum_1* soap_get_Enum_1(struct soap* soap, Enum_1* a, const char* tag, const char* type) {
    return FinishGet(soap, soap_in_Enum_1(soap, tag, a, type));
}
