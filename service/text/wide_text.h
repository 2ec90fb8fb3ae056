// Wide text as the library holds it.  wchar_t holds code points where it has
// 32 bits (Linux) and UTF-16 where it has 16 (Windows): there a character
// above U+FFFF is a surrogate pair, where the 32-bit build holds it as one
// wchar_t.  These conversions let both builds read and write the same
// characters, and so the same bytes on the wire.  Which of the two forms
// wchar_t takes is unicode::kWideTextIsUtf16, and the code points of a wide
// text of either form unicode::CodePointsOf (unicode.h).
#ifndef VORNIX_SERVICE_TEXT_WIDE_TEXT_H
#define VORNIX_SERVICE_TEXT_WIDE_TEXT_H

#include <string>

#include "service/text/unicode.h"

namespace vornix {
namespace service {

// Written in place of a value that UTF-16 cannot hold (above U+10FFFF).
constexpr char16_t kUtf16Replacement = 0xFFFD;

// The UTF-16 form of a NUL-terminated text in the engine's UTF-8 (which
// spells every code point it reads, lone surrogates included, in the
// multi-byte forms up to six bytes): code points above U+FFFF become
// surrogate pairs, values above U+10FFFF kUtf16Replacement, and a byte that
// starts no complete sequence stands for itself.  Thread safe.
std::u16string Utf16OfUtf8(const char* text);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_TEXT_WIDE_TEXT_H
