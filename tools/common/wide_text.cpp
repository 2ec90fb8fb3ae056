/*
 * Converts wide text to code points and back, with the size of wchar_t choosing the path at
 * compile time. With 16 bits, surrogate pairs are joined on the way in and split on the way out;
 * with any other size each unit is copied as one code point.
 */
#include "wide_text.h"

namespace vornix_tools {

namespace {

constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;
constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kLowSurrogateLast = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;

bool IsHighSurrogate(char32_t unit) {
    return unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst;
}
bool IsLowSurrogate(char32_t unit) {
    return unit >= kLowSurrogateFirst && unit <= kLowSurrogateLast;
}

// A wide character's bits, without sign extension.
char32_t UnitOf(wchar_t c) {
    return kWideIsUtf16 ? static_cast<char32_t>(static_cast<char16_t>(c))
                        : static_cast<char32_t>(c);
}

}  // namespace

std::u32string CodePointsOfWide(const wchar_t* text) {
    std::u32string codePoints;
    for (; *text != L'\0'; ++text) {
        const char32_t unit = UnitOf(*text);
        // Reading text[1] stays in bounds: the current unit is not the terminator, so the next one
        // is at worst the terminator, which is no low surrogate.
        if (kWideIsUtf16 && IsHighSurrogate(unit) && IsLowSurrogate(UnitOf(text[1]))) {
            // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, all in hexadecimal.
            codePoints += kFirstSupplementary + ((unit - kHighSurrogateFirst) << 10) +
                          (UnitOf(text[1]) - kLowSurrogateFirst);
            ++text;
        } else {
            codePoints += unit;
        }
    }
    return codePoints;
}

std::wstring WideOfCodePoints(const std::u32string& codePoints) {
    std::wstring wide;
    for (const char32_t c : codePoints) {
        if (kWideIsUtf16 && c >= kFirstSupplementary) {
            // The reverse of the joining above: 1F600 leaves the offset F600, whose upper bits 3D
            // and lower ten bits 200 give D83D DE00.
            const char32_t offset = c - kFirstSupplementary;
            wide += static_cast<wchar_t>(kHighSurrogateFirst + (offset >> 10));
            wide += static_cast<wchar_t>(kLowSurrogateFirst + (offset & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(c);
        }
    }
    return wide;
}

}  // namespace vornix_tools
