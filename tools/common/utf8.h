// UTF-8 encoding and decoding of Unicode code points, as the tools need
// them: the host prints the message texts it receives as UTF-8, the command
// line client turns its UTF-8 arguments into code points.
#ifndef VORNIX_TOOLS_UTF8_H
#define VORNIX_TOOLS_UTF8_H

#include <optional>
#include <string>

namespace vornix_tools {

// Written in place of a value that is no Unicode scalar value.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// True for U+0000..U+10FFFF outside the surrogate range U+D800..U+DFFF.
// Thread safe.
bool IsScalarValue(char32_t codePoint);

// Appends the UTF-8 form of codePoint to out; a value that is no scalar
// value is written as U+FFFD.  Thread safe.
void AppendUtf8(char32_t codePoint, std::string& out);

// Decodes a whole UTF-8 text.  Returns nothing when the text is not valid
// UTF-8: a bad or truncated sequence, an overlong form, a surrogate or a
// value above U+10FFFF.  Thread safe.
std::optional<std::u32string> DecodeUtf8(const std::string& text);

}  // namespace vornix_tools

#endif  // VORNIX_TOOLS_UTF8_H
