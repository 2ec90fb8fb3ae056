// Reading and writing of scalar elements (integers and enumerations): the
// element's first token, converted without the engine's range and
// emptiness checks.  Same threading rules as the serializers.
#ifndef VORNIX_SERVICE_ENCODING_SCALAR_TEXT_H
#define VORNIX_SERVICE_ENCODING_SCALAR_TEXT_H

#include <cstdint>

#include "service/encoding/serialize_support.h"

namespace vornix {
namespace service {

// Base-10 conversion of an optional sign and decimal digits.  Empty text
// gives 0; any other character makes the conversion fail (false).  Signed
// values beyond the 32-bit range give the nearest bound; unsigned ones give
// 4294967295, and a minus sign gives the two's complement.
bool ScalarToInt32(const char* text, std::int32_t* value);
bool ScalarToUint32(const char* text, std::uint32_t* value);

// Reads one scalar element: begin, type test (xsi:type must fit type or
// have a local name in alsoAccepted), first token, conversion (false:
// SOAP_TYPE), end tag.  The value is made in per-message memory when value
// is null; its id is entered under typeId.  An element with an "href" (SOAP
// 1.2 "ref") takes no text of its own: it is tied to the referenced value,
// which the engine copies into place when the message has been read, so the
// value may stand before or after the reference (see TieToReferencedValue).
template <typename T>
T* ReadScalar(struct soap* soap, const char* tag, T* value, int typeId, const char* type,
              const char* const* alsoAccepted, bool (*convert)(struct soap*, const char*, T*)) {
    const char* endName = nullptr;
    if (BeginElement(soap, tag, &endName)) return nullptr;
    if (!TypeFits(soap, type, alsoAccepted)) {
        soap->error = SOAP_TYPE;
        return nullptr;
    }
    value = static_cast<T*>(EnterValue(soap, value, typeId, sizeof(T)));
    if (!value) return nullptr;
    if (*soap->href == '#') {
        if (TieToReferencedValue(soap, value, typeId, sizeof(T))) return nullptr;
        if (soap->body && EndElement(soap, endName)) return nullptr;
        return value;
    }
    const char* text = nullptr;
    if (ReadScalarText(soap, &text)) return nullptr;
    if (!convert(soap, text, value)) {
        soap->error = SOAP_TYPE;
        return nullptr;
    }
    if (soap->body && EndElement(soap, endName)) return nullptr;
    return value;
}

// Writes one scalar element holding text.
int WriteScalar(struct soap* soap, const char* tag, int id, const void* value, int typeId,
                const char* text, const char* type);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_ENCODING_SCALAR_TEXT_H
