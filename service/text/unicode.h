// Facts of Unicode that the library and its tools share: the code point
// range, the arithmetic of UTF-16 surrogate pairs, and the code points of a
// text of 16- or 32-bit units.  Header only, so that the tools, which link
// only the exported functions, use the same code.
#ifndef VORNIX_SERVICE_TEXT_UNICODE_H
#define VORNIX_SERVICE_TEXT_UNICODE_H

#include <string>
#include <type_traits>

namespace vornix {
namespace unicode {

// Whether wchar_t holds UTF-16 (16 bits, Windows) rather than code points
// (32 bits, Linux): the one place the library and the tools tell the two
// apart.
constexpr bool kWideTextIsUtf16 = sizeof(wchar_t) == 2;

// Highest code point.
constexpr char32_t kMaxCodePoint = 0x10FFFF;
// First code point above the Basic Multilingual Plane, the first that
// UTF-16 writes as a surrogate pair.
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastLowSurrogate = 0xDFFF;

constexpr bool IsHighSurrogate(char32_t unit) {
    return unit >= kFirstHighSurrogate && unit < kFirstLowSurrogate;
}
constexpr bool IsLowSurrogate(char32_t unit) {
    return unit >= kFirstLowSurrogate && unit <= kLastLowSurrogate;
}
constexpr bool IsSurrogate(char32_t unit) {
    return unit >= kFirstHighSurrogate && unit <= kLastLowSurrogate;
}

// The code point of a high surrogate followed by a low one.
constexpr char32_t JoinSurrogates(char32_t high, char32_t low) {
    return kFirstSupplementary + ((high - kFirstHighSurrogate) << 10) + (low - kFirstLowSurrogate);
}

// The two halves of a code point from kFirstSupplementary to kMaxCodePoint.
constexpr char16_t HighSurrogateOf(char32_t codePoint) {
    return static_cast<char16_t>(kFirstHighSurrogate + ((codePoint - kFirstSupplementary) >> 10));
}
constexpr char16_t LowSurrogateOf(char32_t codePoint) {
    return static_cast<char16_t>(kFirstLowSurrogate + ((codePoint - kFirstSupplementary) & 0x3FF));
}

static_assert(JoinSurrogates(HighSurrogateOf(0x1F600), LowSurrogateOf(0x1F600)) == 0x1F600,
              "the halves join into the code point they came from");

// The code points of a NUL-terminated text of units.  Where a unit has 16
// bits (char16_t; wchar_t on Windows, which holds UTF-16 there) a high
// surrogate followed by a low one gives one code point above U+FFFF; every
// other unit, a lone surrogate included, stands for its own bits.  A 32-bit
// unit (wchar_t on Linux) is a code point.  Thread safe.
template <typename Unit>
std::u32string CodePointsOf(const Unit* text) {
    using Bits = std::make_unsigned_t<Unit>;  // no sign extension
    std::u32string codes;
    for (; *text; ++text) {
        const char32_t unit = static_cast<Bits>(text[0]);
        if constexpr (sizeof(Unit) == 2) {
            const char32_t next = static_cast<Bits>(text[1]);
            if (IsHighSurrogate(unit) && IsLowSurrogate(next)) {
                codes += JoinSurrogates(unit, next);
                ++text;
                continue;
            }
        }
        codes += unit;
    }
    return codes;
}

}  // namespace unicode
}  // namespace vornix

#endif  // VORNIX_SERVICE_TEXT_UNICODE_H
