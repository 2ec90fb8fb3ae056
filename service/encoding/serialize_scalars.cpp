// 32-bit signed and unsigned integers and the byte.  Their text is the
// element's first token (see ReadScalarText) converted in base 10: values
// beyond the 32-bit range are clamped, a minus sign on an unsigned value
// gives its two's complement, and characters left over are a data type
// mismatch.
#include "service/encoding/scalar_text.h"

#include <charconv>
#include <cstddef>
#include <limits>

#include "service/encoding/serialize_support.h"
#include "service/encoding/serializers.h"

namespace vornix {
namespace service {

namespace {

// The cap must exceed 4294967295, so that clamping still sees an overflow, and stay well below
// 2^63 / 10, so that one more digit fits a signed 64-bit value.
constexpr std::uint64_t kMagnitudeCap = std::uint64_t{1} << 40;  // far beyond every 32-bit bound

// Parses an optional sign and decimal digits; false when the text holds
// anything else or no digit.  The magnitude saturates at kMagnitudeCap.
bool ParseDecimal(const char* text, bool* negative, std::uint64_t* magnitude) {
    *negative = false;
    *magnitude = 0;
    // The comparison uses the sign character itself and then steps past it: "-7" sets negative and
    // leaves "7", while "+7" leaves negative false.
    if (*text == '+' || *text == '-') *negative = *text++ == '-';
    // Refuses a lone sign. Both callers deal with empty text before they get here.
    if (!*text) return false;
    for (; *text; ++text) {
        // Digits are still checked after the magnitude has stopped growing, so a long number with
        // a trailing letter is refused, not clamped.
        if (*text < '0' || *text > '9') return false;
        // The test precedes the multiplication, so the result can pass the cap by one digit at
        // most and stays below 10 * 2^40, about 1.1e13. No number of digits can overflow it.
        if (*magnitude < kMagnitudeCap)
            *magnitude = *magnitude * 10 + static_cast<std::uint64_t>(*text - '0');
    }
    return true;
}

}  // namespace

// Empty text counts as 0 and succeeds. Malformed text returns false and leaves *value untouched,
// while an out-of-range number succeeds with the nearest bound: "-3000000000" gives -2147483648.
bool ScalarToInt32(const char* text, std::int32_t* value) {
    if (!*text) {
        *value = 0;
        return true;
    }
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!ParseDecimal(text, &negative, &magnitude)) return false;
    // Negating in 64 bits keeps the lowest value exact: magnitude 2147483648 becomes -2147483648,
    // although +2147483648 has no 32-bit signed form.
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (signedValue < std::numeric_limits<std::int32_t>::min())
        *value = std::numeric_limits<std::int32_t>::min();
    else if (signedValue > std::numeric_limits<std::int32_t>::max())
        *value = std::numeric_limits<std::int32_t>::max();
    else
        *value = static_cast<std::int32_t>(signedValue);
    return true;
}

// Same contract as ScalarToInt32 for empty and malformed text, but a minus sign wraps: "-5" gives
// 4294967291.
bool ScalarToUint32(const char* text, std::uint32_t* value) {
    if (!*text) {
        *value = 0;
        return true;
    }
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!ParseDecimal(text, &negative, &magnitude)) return false;
    // The magnitude is tested before the sign is applied, so "-4294967296" is clamped to
    // 4294967295 and does not wrap to 0. The subtraction below is unsigned, where wrapping is well
    // defined.
    if (magnitude > std::numeric_limits<std::uint32_t>::max())
        *value = std::numeric_limits<std::uint32_t>::max();
    else
        *value = negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(magnitude))
                          : static_cast<std::uint32_t>(magnitude);
    return true;
}

namespace {

// Local names of "xsi:type" that each integer family accepts besides the
// type name it is read with.
const char* const kSignedTypes[] = {"int", "short", "byte", nullptr};
// The null entry ends the list, since TypeFits walks such lists until it meets one. Signed type
// names are absent here, just as unsigned ones are absent above.
const char* const kUnsignedTypes[] = {"unsignedInt", "unsignedShort", "unsignedByte", nullptr};
const char* const kByteTypes[] = {"byte", nullptr};

// Unlike the 32-bit types, a byte out of range is refused, not clamped: "200" returns false. A
// huge number is first clamped to 2147483647 and then fails the same test. Empty text gives 0.
bool ToByte(struct soap*, const char* text, char* value) {
    std::int32_t wide = 0;
    if (!ScalarToInt32(text, &wide) || wide < -128 || wide > 127) return false;
    *value = static_cast<char>(wide);
    return true;
}

// Converts into a local first, so the caller's value changes only on success.
bool ToInt(struct soap*, const char* text, int* value) {
    std::int32_t v = 0;
    if (!ScalarToInt32(text, &v)) return false;
    *value = v;
    return true;
}

bool ToUnsigned(struct soap*, const char* text, unsigned int* value) {
    std::uint32_t v = 0;
    if (!ScalarToUint32(text, &v)) return false;
    *value = v;
    return true;
}

// The decimal text "%d" and "%u" write, without printf's machinery (a tenth
// of the instructions of writing a whole reply went there).  text has room
// for every value the callers pass.
template <std::size_t N, typename Integer>
void FormatDecimal(char (&text)[N], Integer value) {
    *std::to_chars(text, text + N - 1, value).ptr = '\0';
}

}  // namespace

// The value pointer serves only as identity: together with typeId it lets the engine decide on an
// id attribute. The content written is text, which the caller has already formatted.
int WriteScalar(struct soap* soap, const char* tag, int id, const void* value, int typeId,
                const char* text, const char* type) {
    // The calls run in document order and stop at the first failure, whose code is then in
    // soap->error.
    if (soap_element_begin_out(soap, tag, soap_embedded_id(soap, id, value, typeId), type) ||
        soap_send(soap, text) || soap_element_end_out(soap, tag))
        return soap->error;
    return SOAP_OK;
}

}  // namespace service
}  // namespace vornix

using vornix::service::FormatDecimal;
using vornix::service::WriteScalar;

int soap_out_int(struct soap* soap, const char* tag, int id, const int* a, const char* type) {
    char text[16];
    FormatDecimal(text, *a);
    return WriteScalar(soap, tag, id, a, vornix::service::kTypeInt, text, type);
}
int* soap_in_int(struct soap* soap, const char* tag, int* a, const char* type) {
    return vornix::service::ReadScalar(soap, tag, a, vornix::service::kTypeInt, type,
                                       vornix::service::kSignedTypes, vornix::service::ToInt);
}

int soap_out_byte(struct soap* soap, const char* tag, int id, const char* a, const char* type) {
    char text[8];
    FormatDecimal(text, static_cast<int>(static_cast<signed char>(*a)));
    return WriteScalar(soap, tag, id, a, vornix::service::kTypeByte, text, type);
}
char* soap_in_byte(struct soap* soap, const char* tag, char* a, const char* type) {
    return vornix::service::ReadScalar(soap, tag, a, vornix::service::kTypeByte, type,
                                       vornix::service::kByteTypes, vornix::service::ToByte);
}

int soap_out_unsignedInt(struct soap* soap, const char* tag, int id, const unsigned int* a,
                         const char* type) {
    char text[16];
    FormatDecimal(text, *a);
    return WriteScalar(soap, tag, id, a, vornix::service::kTypeUnsignedInt, text, type);
}
unsigned int* soap_in_unsignedInt(struct soap* soap, const char* tag, unsigned int* a,
                                  const char* type) {
    return vornix::service::ReadScalar(soap, tag, a, vornix::service::kTypeUnsignedInt, type,
                                       vornix::service::kUnsignedTypes,
                                       vornix::service::ToUnsigned);
}
