// UTF-16 text, the form wide text takes where wchar_t has 16 bits (Windows).
// A character above U+FFFF is a surrogate pair there; the 32-bit build holds
// it as one wchar_t.  These conversions let both builds read and write the
// same characters, and so the same bytes on the wire.
#ifndef VORNIX_SERVICE_UTF16_TEXT_H
#define VORNIX_SERVICE_UTF16_TEXT_H

#include <string>

namespace vornix {
namespace service {

// Written in place of a value that UTF-16 cannot hold (above U+10FFFF).
constexpr char16_t kUtf16Replacement = 0xFFFD;

// The code points of a NUL-terminated UTF-16 text: a high surrogate followed
// by a low one gives one code point above U+FFFF; every other unit, a lone
// surrogate included, stays as it is.  Thread safe.
std::u32string CodePointsOfUtf16(const char16_t* text);

// The UTF-16 form of a NUL-terminated text in the engine's UTF-8 (which
// spells every code point it reads, lone surrogates included, in the
// multi-byte forms up to six bytes): code points above U+FFFF become
// surrogate pairs, values above U+10FFFF kUtf16Replacement, and a byte that
// starts no complete sequence stands for itself.  Thread safe.
std::u16string Utf16OfUtf8(const char* text);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_UTF16_TEXT_H
