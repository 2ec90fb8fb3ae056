// Code points in the wide form of the message text; the way back, from a
// wide text to its code points, is vornix::unicode::CodePointsOf
// (service/text/unicode.h).
// wchar_t holds code points where it has 32 bits (Linux) and UTF-16 where it
// has 16 (Windows): there a character above U+FFFF takes a surrogate pair,
// as the library reads such a character from a message.
#ifndef VORNIX_TOOLS_WIDE_TEXT_H
#define VORNIX_TOOLS_WIDE_TEXT_H

#include <string>

namespace vornix_tools {

// The wide form of codePoints: with 16-bit wchar_t each code point above
// U+FFFF becomes a surrogate pair.  Thread safe.
std::wstring WideOfCodePoints(const std::u32string& codePoints);

}  // namespace vornix_tools

#endif  // VORNIX_TOOLS_WIDE_TEXT_H
