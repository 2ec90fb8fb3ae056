// One content loop for 8-bit and wide text; they differ only in how a
// character is stored.
#include "service/text/text_content.h"

#include <cstring>
#include <new>
#include <string>

#include "service/text/text_characters.h"
#include "service/text/wide_text.h"

namespace vornix {
namespace service {

namespace {

// The characters of one content as they are read: on the stack while they
// fit, which the short texts of this contract do, so that reading one
// costs no heap allocation before its copy into the context's memory; on
// the heap beyond.
template <typename Char>
class ContentText {
public:
    ContentText& operator+=(Char c) {
        if (heap_.empty() && size_ < kStackCharacters) {
            stack_[size_++] = c;
        } else {
            if (heap_.empty()) heap_.assign(stack_, size_);
            heap_ += c;
        }
        return *this;
    }
    void append(const Char* characters, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            *this += characters[i];
    }
    const Char* data() const { return heap_.empty() ? stack_ : heap_.data(); }
    std::size_t size() const { return heap_.empty() ? size_ : heap_.size(); }

private:
    static constexpr std::size_t kStackCharacters = 256;
    Char stack_[kStackCharacters];
    std::size_t size_ = 0;
    std::basic_string<Char> heap_;
};

// Appends code in UTF-8, in the engine's forms up to six bytes (a raw
// sequence the engine decoded may name a value above U+10FFFF).
void AppendUtf8(ContentText<char>& text, unsigned long code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
        return;
    }
    // The leading byte's mark for each sequence length.
    static const unsigned char kLeadMark[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    int length = 2;
    while (length < 6 && code >= (1UL << (5 * length + 1)))
        ++length;
    char bytes[6];
    for (int i = length - 1; i > 0; --i) {
        bytes[i] = static_cast<char>(0x80 | (code & 0x3F));
        code >>= 6;
    }
    bytes[0] = static_cast<char>(kLeadMark[length] | code);
    text.append(bytes, static_cast<std::size_t>(length));
}

void AppendCharacter(struct soap* soap, ContentText<char>& text, unsigned long code) {
    if (soap->mode & SOAP_C_UTFSTRING)
        AppendUtf8(text, code);
    else
        text += static_cast<char>(code & 0xFF);
}

// Used where wchar_t holds code points; where it holds UTF-16 the content is
// read as UTF-8 and converted instead (ReadWideContent).
[[maybe_unused]] void AppendCharacter(struct soap*, ContentText<wchar_t>& text,
                                      unsigned long code) {
    text += static_cast<wchar_t>(code);
}

// Copies text into the context's memory, NUL-terminated.
template <typename Char>
Char* Keep(struct soap* soap, const ContentText<Char>& text) {
    auto* kept = static_cast<Char*>(soap_malloc(soap, (text.size() + 1) * sizeof(Char)));
    if (!kept) return nullptr;
    std::memcpy(kept, text.data(), text.size() * sizeof(Char));
    kept[text.size()] = Char(0);
    return kept;
}

template <typename Char>
Char* ReadContent(struct soap* soap) {
    const auto maxLength = static_cast<unsigned long>(soap->maxlength > 0 ? soap->maxlength : 0);
    ContentText<Char> text;
    unsigned long characters = 0;
    int depth = 0;  // elements opened inside the content and not yet closed
    soap_wchar c;
    try {
        for (;;) {
            c = GetTextCharacterUtf8(soap);
            if (c == EOF || (c == kEndTagStart && depth == 0)) break;
            switch (c) {
                case kEndTagStart:
                    --depth;
                    text += static_cast<Char>('<');
                    text += static_cast<Char>('/');
                    break;
                case kElementStart:
                    ++depth;
                    text += static_cast<Char>('<');
                    break;
                case kRawGreater:
                    text += static_cast<Char>('>');
                    break;
                case kRawQuote:
                    text += static_cast<Char>('"');
                    break;
                case kRawApostrophe:
                    text += static_cast<Char>('\'');
                    break;
                case '/':
                    // "<b/>" closes the element it opened.
                    if (depth > 0) {
                        const soap_wchar next = GetTextCharacterUtf8(soap);
                        if (next == kRawGreater) --depth;
                        soap_unget(soap, next);
                    }
                    text += static_cast<Char>('/');
                    break;
                default:
                    AppendCharacter(soap, text, static_cast<unsigned long>(c) & 0x7FFFFFFFUL);
            }
            if (maxLength > 0 && ++characters > maxLength) {
                soap->error = SOAP_LENGTH;
                return nullptr;
            }
        }
    } catch (const std::bad_alloc&) {
        soap->error = SOAP_EOM;
        return nullptr;
    }
    if (c == EOF && soap->error) return nullptr;  // a malformed reference or a failed receive
    soap_unget(soap, c);                          // the end tag is read by the end-element step
    return Keep(soap, text);
}

}  // namespace

char* ReadNarrowContent(struct soap* soap) {
    return ReadContent<char>(soap);
}
wchar_t* ReadWideContent(struct soap* soap) {
    if constexpr (!unicode::kWideTextIsUtf16) {
        return ReadContent<wchar_t>(soap);
    } else {
        // The content is read as UTF-8, which keeps every code point, and
        // turned into UTF-16, a character above U+FFFF into a surrogate
        // pair: the characters the 32-bit build reads.
        const soap_mode mode = soap->mode;
        soap->mode |= SOAP_C_UTFSTRING;
        const char* utf8 = ReadContent<char>(soap);
        soap->mode = mode;
        if (!utf8) return nullptr;
        std::u16string units;
        try {
            units = Utf16OfUtf8(utf8);
        } catch (const std::bad_alloc&) {
            soap->error = SOAP_EOM;
            return nullptr;
        }
        auto* wide = static_cast<wchar_t*>(soap_malloc(soap, (units.size() + 1) * sizeof(wchar_t)));
        if (!wide) return nullptr;
        for (std::size_t i = 0; i < units.size(); ++i)
            wide[i] = static_cast<wchar_t>(units[i]);
        wide[units.size()] = L'\0';
        return wide;
    }
}

}  // namespace service
}  // namespace vornix
