#include "wide_text.h"

#include "service/text/unicode.h"

namespace vornix_tools {

namespace unicode = vornix::unicode;

std::wstring WideOfCodePoints(const std::u32string& codePoints) {
    std::wstring wide;
    for (const char32_t c : codePoints) {
        if (unicode::kWideTextIsUtf16 && c >= unicode::kFirstSupplementary) {
            wide += static_cast<wchar_t>(unicode::HighSurrogateOf(c));
            wide += static_cast<wchar_t>(unicode::LowSurrogateOf(c));
        } else {
            wide += static_cast<wchar_t>(c);
        }
    }
    return wide;
}

}  // namespace vornix_tools
