/*
 * Both functions pass their input one character at a time to AppendEscaped, which appends either
 * an escape or the UTF-8 form, between quotes they add themselves.
 */
#include "printable_text.h"

#include <cstdio>

#include "utf8.h"

namespace vornix_host {

namespace {

constexpr char32_t kLastC0Control = 0x1F;
constexpr char32_t kFirstC1Control = 0x7F;  // DEL, then the C1 controls
constexpr char32_t kLastC1Control = 0x9F;

void AppendEscaped(char32_t c, std::string& out) {
    switch (c) {
        case U'"':
            out += "\\\"";
            return;
        case U'\\':
            out += "\\\\";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (c <= kLastC0Control || (c >= kFirstC1Control && c <= kLastC1Control)) {
        // Six characters and the terminator fit, since c is at most 0x9F here.
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
        out += escape;
        return;
    }
    vornix_tools::AppendUtf8(c, out);
}

}  // namespace

std::string QuotedText(const std::u32string& codePoints) {
    std::string out = "\"";
    for (char32_t c : codePoints)
        AppendEscaped(c, out);
    return out + "\"";
}

std::string QuotedLatin1(const std::string& bytes) {
    std::string out = "\"";
    // Without the unsigned cast, byte 0xE9 would turn into 0xFFFFFFE9 where char is signed,
    // instead of U+00E9.
    for (char byte : bytes)
        AppendEscaped(static_cast<unsigned char>(byte), out);
    return out + "\"";
}

}  // namespace vornix_host
