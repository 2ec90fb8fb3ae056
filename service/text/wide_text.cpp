/*
 * Decodes a byte text in one forward pass: the first byte gives a sequence's length, the bytes
 * after it are checked before they are used, and the value is appended as one or two 16-bit units.
 */
#include "service/text/wide_text.h"

#include "service/text/unicode.h"

namespace vornix {
namespace service {

namespace {

// The longest sequence the engine writes (for values up to 31 bits).
constexpr int kLongestSequence = 6;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The number of bytes a sequence with this first byte has, 1 for a byte
// that starts none.
int SequenceLength(unsigned char first) {
    if (first < 0xC0) return 1;
    if (first < 0xE0) return 2;
    if (first < 0xF0) return 3;
    if (first < 0xF8) return 4;
    if (first < 0xFC) return 5;
    if (first < 0xFE) return 6;
    return 1;
}

void AppendUtf16(char32_t codePoint, std::u16string& out) {
    // Surrogate values pass here as single units, so halves spelled separately (ED A0 BD, ED B8
    // 80) end up side by side as D83D DE00.
    if (codePoint < unicode::kFirstSupplementary) {
        out += static_cast<char16_t>(codePoint);
    } else if (codePoint <= unicode::kMaxCodePoint) {
        out += unicode::HighSurrogateOf(codePoint);
        out += unicode::LowSurrogateOf(codePoint);
    } else {
        out += kUtf16Replacement;
    }
}

}  // namespace

std::u16string Utf16OfUtf8(const char* text) {
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    while (*bytes) {
        const int length = SequenceLength(bytes[0]);
        bool complete = length > 1;
        // Stops at the first mismatch; the final NUL is one, so a truncated sequence is never read
        // past the end.
        for (int i = 1; complete && i < length; ++i)
            complete = IsContinuation(bytes[i]);
        if (!complete) {
            // Only one byte is consumed, so the rest are tried afresh: E2 82 41 gives 00E2 0082
            // 0041.
            out += static_cast<char16_t>(bytes[0]);
            ++bytes;
            continue;
        }
        static_assert(kLongestSequence == 6, "first-byte masks below");
        static const unsigned char kFirstByteBits[kLongestSequence + 1] = {0,    0x7F, 0x1F, 0x0F,
                                                                           0x07, 0x03, 0x01};
        // F0 9F 98 80 has length 4, mask 0x07, and yields 0x1F600.
        char32_t codePoint = bytes[0] & kFirstByteBits[length];
        for (int i = 1; i < length; ++i)
            codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
        AppendUtf16(codePoint, out);
        bytes += length;
    }
    return out;
}

}  // namespace service
}  // namespace vornix
