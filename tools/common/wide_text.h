// The message text's wide characters as Unicode code points and back.
// wchar_t holds code points where it has 32 bits (Linux) and UTF-16 where it
// has 16 (Windows): there a character above U+FFFF takes a surrogate pair,
// as the library reads such a character from a message.
#ifndef VORNIX_TOOLS_WIDE_TEXT_H
#define VORNIX_TOOLS_WIDE_TEXT_H

#include <string>

namespace vornix_tools {

// The code points of a NUL-terminated wide text.  With 16-bit wchar_t a
// high surrogate followed by a low one gives one code point; every other
// unit, a lone surrogate included, stays as it is.  Thread safe.
std::u32string CodePointsOfWide(const wchar_t* text);

// The wide form of codePoints: with 16-bit wchar_t each code point above
// U+FFFF becomes a surrogate pair.  Thread safe.
std::wstring WideOfCodePoints(const std::u32string& codePoints);

}  // namespace vornix_tools

#endif  // VORNIX_TOOLS_WIDE_TEXT_H
