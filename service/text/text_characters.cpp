// Numeric character references read whole; everything else is the engine's.
#include "service/text/text_characters.h"

namespace vornix {
namespace service {

namespace {

// The value of c as a digit of base, or -1 when it is none.
int DigitValue(soap_wchar c, int base) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (base == 16 && c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (base == 16 && c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Whether soap_get and soap_getutf8 return this byte as itself when it comes
// from the buffer outside CDATA: ASCII other than the five they translate.
bool IsPlainTextByte(unsigned char c) {
    return c < 0x80 && c != '<' && c != '>' && c != '&' && c != '"' && c != '\'';
}

// Takes the character just peeked and peeks at the one after it.  Every
// character is peeked once: after a receive has failed (the request's byte
// limit, say), a second look would read on.
soap_wchar TakeAndPeek(struct soap* soap) {
    soap_get1(soap);
    return soap_get0(soap);
}

// Reads the rest of a numeric reference after "&#": digits up to ";".  Only
// digits and the ";" are taken from the input, so a malformed reference
// leaves the character that ended it unread.
soap_wchar ReadNumericReference(struct soap* soap) {
    soap_wchar next = soap_get0(soap);
    int base = 10;
    if (next == 'x' || next == 'X') {
        base = 16;
        next = TakeAndPeek(soap);
    }
    constexpr long kMaxCodePoint = unicode::kMaxCodePoint;
    long value = 0;
    int digits = 0;
    for (int digit = DigitValue(next, base); digit >= 0 && digits <= kMaxCharacterReferenceDigits;
         digit = DigitValue(next, base)) {
        ++digits;
        // Saturating keeps the value from overflowing; any saturated value is too high.
        value = value > kMaxCodePoint ? value : value * base + digit;
        next = TakeAndPeek(soap);
    }
    if (next != ';' || digits == 0 || digits > kMaxCharacterReferenceDigits || value == 0 ||
        value > kMaxCodePoint) {
        soap->error = SOAP_SYNTAX_ERROR;
        return EOF;
    }
    soap_get1(soap);  // the ';'
    return static_cast<soap_wchar>(value) | kReferenceBit;
}

// The next character of character data: a numeric reference read here,
// everything else by readPlain (soap_get or soap_getutf8), which owns CDATA
// sections, characters put back and named entities.
soap_wchar ReadCharacter(struct soap* soap, soap_wchar (*readPlain)(struct soap*)) {
    if (soap->cdata || soap->ahead) return readPlain(soap);
    // An ASCII byte in the buffer that is not markup or a reference is
    // itself to both readers: taken here without them.
    if (soap->bufidx < soap->buflen) {
        const unsigned char c = static_cast<unsigned char>(soap->buf[soap->bufidx]);
        if (IsPlainTextByte(c)) {
            ++soap->bufidx;
            return c;
        }
    }
    const soap_wchar next = soap_get0(soap);
    if (next == EOF) return EOF;
    if (next != '&') return readPlain(soap);
    const soap_wchar afterAmpersand = TakeAndPeek(soap);
    if (afterAmpersand == EOF) return EOF;
    if (afterAmpersand == '#') {
        soap_get1(soap);
        return ReadNumericReference(soap);
    }
    // A named entity: with the '&' put back, soap_get reads the name itself
    // (soap_getutf8 passes an entity's value through undecoded).
    soap_unget(soap, '&');
    return readPlain(soap);
}

}  // namespace

soap_wchar GetTextCharacter(struct soap* soap) {
    return ReadCharacter(soap, soap_get);
}

// A reference's value is never decoded further (soap_getutf8 passes values
// with the top bit set through), so only raw bytes take the UTF-8 decoding.
soap_wchar GetTextCharacterUtf8(struct soap* soap) {
    return ReadCharacter(soap, soap_getutf8);
}

}  // namespace service
}  // namespace vornix
