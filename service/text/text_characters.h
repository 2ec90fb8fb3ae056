// Reading character data one character at a time, as the engine's soap_get
// and soap_getutf8 do, but with numeric character references of any length:
// the engine reads at most six characters of a reference's name, so it
// reads "&#128512;" as U+1F600 followed by ";" and "&#0000065;" as U+0006
// followed by "5;".  Everything other than a numeric reference outside
// CDATA is left to the engine.
#ifndef VORNIX_SERVICE_TEXT_TEXT_CHARACTERS_H
#define VORNIX_SERVICE_TEXT_TEXT_CHARACTERS_H

#include "service/limits.h"
#include "service/runtime.h"
#include "service/text/unicode.h"

namespace vornix {
namespace service {

// What the readers return for markup (the engine keeps these values to
// itself): "<", "</", and raw ">", '"' and "'".
constexpr soap_wchar kElementStart = -2;
constexpr soap_wchar kEndTagStart = -3;
constexpr soap_wchar kRawGreater = -4;
constexpr soap_wchar kRawQuote = -5;
constexpr soap_wchar kRawApostrophe = -6;

// The engine's blanks (its soap_coblank): every byte from 0 to 32, which it
// passes over before and inside tags and before a message.
constexpr bool IsEngineBlank(unsigned char c) {
    return c <= 32;
}

// The top bit marks a character that came from an entity or character
// reference, so that "&lt;" is told apart from markup.
constexpr soap_wchar kReferenceBit = static_cast<soap_wchar>(0x80000000U);

// The next character of character data, with soap_get's contract: a byte,
// a markup value above, EOF, or a referenced character with kReferenceBit.
// A numeric reference is read whole here; a malformed one (a character other
// than a digit before ";", no digits, more than kMaxCharacterReferenceDigits,
// zero or a value above unicode::kMaxCodePoint) sets SOAP_SYNTAX_ERROR and returns
// EOF.  Not thread safe: call it from the thread that owns the context.
soap_wchar GetTextCharacter(struct soap* soap);

// GetTextCharacter with the engine's UTF-8 decoding (soap_getutf8's
// contract): a multi-byte sequence comes back as its code point.  Not thread
// safe: call it from the thread that owns the context.
soap_wchar GetTextCharacterUtf8(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_TEXT_TEXT_CHARACTERS_H
