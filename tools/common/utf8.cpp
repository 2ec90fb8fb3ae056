#include "utf8.h"

#include "service/text/unicode.h"

namespace vornix_tools {

namespace {

// Lead bytes and the smallest value each sequence length may carry (smaller
// values in a longer form are overlong and refused).
constexpr char32_t kMaxOneByte = 0x7F;
constexpr char32_t kMaxTwoBytes = 0x7FF;
constexpr char32_t kMaxThreeBytes = 0xFFFF;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

bool IsScalarValue(char32_t codePoint) {
    return codePoint <= vornix::unicode::kMaxCodePoint && !vornix::unicode::IsSurrogate(codePoint);
}

void AppendUtf8(char32_t codePoint, std::string& out) {
    // Replacing first means the branches below see only encodable values; U+FFFD itself takes the
    // three-byte form.
    if (!IsScalarValue(codePoint)) codePoint = kReplacementCharacter;
    if (codePoint <= kMaxOneByte) {
        out += static_cast<char>(codePoint);
    } else if (codePoint <= kMaxTwoBytes) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= kMaxThreeBytes) {
        // U+20AC, for example, becomes E2 82 AC: the top four bits give 2, the middle six 02 and
        // the low six 2C.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::optional<std::u32string> DecodeUtf8(const std::string& text) {
    std::u32string decoded;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t value;
        // The lowest value that needs this length; it is compared after the loop, when the whole
        // value is known.
        char32_t smallest;
        if (lead <= kMaxOneByte) {
            length = 1;
            value = lead;
            smallest = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
            smallest = kMaxOneByte + 1;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
            smallest = kMaxTwoBytes + 1;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
            smallest = kMaxThreeBytes + 1;
        } else {
            // The byte is a stray continuation byte (80 to BF) or F8 and above, neither of which
            // can start a sequence.
            return std::nullopt;
        }
        // i is below text.size() here, so the subtraction cannot wrap; the check keeps the loop
        // below inside the text.
        if (text.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (!IsContinuation(next)) return std::nullopt;
            value = (value << 6) | (next & 0x3F);
        }
        // C0 80 decodes to 0, below the two-byte minimum of 80, and is refused as overlong. ED A0
        // 80 has a proper length but gives the surrogate D800, which IsScalarValue refuses.
        if (value < smallest || !IsScalarValue(value)) return std::nullopt;
        decoded += value;
        i += length;
    }
    return decoded;
}

}  // namespace vornix_tools
