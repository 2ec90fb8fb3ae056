// Wide text on both builds: wchar_t has 32 bits on Linux and 16 on Windows,
// where a character above U+FFFF is a UTF-16 surrogate pair.  Whatever the
// width, a message carries the same characters: read into the platform's
// form and written back as the same bytes.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "service/encoding/serializers.h"
#include "service/text/unicode.h"
#include "service/text/wide_text.h"
#include "tests/support/message_context.h"

namespace {

using vornix::service::kUtf16Replacement;
using vornix::service::Utf16OfUtf8;
using vornix_test::MessageContext;

// The platform's wide form of code points: one wchar_t each on 32 bits,
// surrogate pairs above U+FFFF on 16.
std::wstring Wide(const std::u32string& codePoints) {
    std::wstring wide;
    for (const char32_t c : codePoints) {
        // Where wchar_t has 32 bits this branch is never taken and each code point stays one
        // element.
        if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
            // For U+1F600 the offset is 0xF600. Its upper bits, 0x3D, give 0xD83D and its lower
            // ten, 0x200, give 0xDE00.
            wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            // A lone surrogate in the input also passes through here unchanged, which the tests
            // with half a pair rely on.
            wide += static_cast<wchar_t>(c);
        }
    }
    return wide;
}

struct Utf8Case {
    // The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* utf8;
    std::u16string utf16;
};

class Utf16OfUtf8Cases : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf16OfUtf8Cases, GiveTheUnitsOfEachCodePoint) {
    EXPECT_EQ(Utf16OfUtf8(GetParam().utf8), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(
    WideText, Utf16OfUtf8Cases,
    testing::Values(Utf8Case{"empty", "", u""}, Utf8Case{"ascii", "a<b", u"a<b"},
                    Utf8Case{"two_bytes", "\xC3\xA9", u"\u00E9"},
                    Utf8Case{"three_bytes", "\xE2\x82\xAC", u"\u20AC"},
                    Utf8Case{"last_of_the_basic_plane", "\xEF\xBF\xBF", u"\uFFFF"},
                    Utf8Case{"first_beyond", "\xF0\x90\x80\x80", {0xD800, 0xDC00}},
                    Utf8Case{"emoji", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
                    Utf8Case{"last_code_point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
                    Utf8Case{"beyond_unicode", "\xF4\x90\x80\x80", {kUtf16Replacement}},
                    Utf8Case{"six_byte_form", "\xFD\xBF\xBF\xBF\xBF\xBF", {kUtf16Replacement}},
                    Utf8Case{"lone_surrogate_as_the_engine_spells_it", "\xED\xA0\x80", {0xD800}},
                    Utf8Case{"cut_sequence_bytes_stand_for_themselves",
                             "\xF0\x9F"
                             "a",
                             {0xF0, 0x9F, u'a'}},
                    Utf8Case{"lone_continuation_byte", "\x80", {0x80}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WideText, CodePointsOfUtf16JoinOnlyWholePairs) {
    using vornix::unicode::CodePointsOf;
    const char16_t pair[] = {0xD83D, 0xDE00, u'x', 0};
    EXPECT_EQ(CodePointsOf(pair), (std::u32string{0x1F600, U'x'}));
    const char16_t loneHighAtEnd[] = {u'a', 0xD83D, 0};
    EXPECT_EQ(CodePointsOf(loneHighAtEnd), (std::u32string{U'a', 0xD83D}));
    const char16_t lowFirst[] = {0xDE00, 0xD83D, u'b', 0};
    EXPECT_EQ(CodePointsOf(lowFirst), (std::u32string{0xDE00, 0xD83D, U'b'}));
    const char16_t twoHighs[] = {0xD83D, 0xD83D, 0xDE00, 0};
    EXPECT_EQ(CodePointsOf(twoHighs), (std::u32string{0xD83D, 0x1F600}));
}

// Reads <t>content</t> from a request's Body as a wide string.
std::wstring ReadWide(const std::string& content) {
    MessageContext context;
    wchar_t* text = nullptr;
    const int status =
        context.Read(vornix_test::Soap11Request("<t>" + content + "</t>"), [&](struct soap* soap) {
            return soap_in_wstring(soap, "t", &text, nullptr) ? SOAP_OK : soap->error;
        });
    // This function returns a value, so a fatal assertion would not compile here. The check
    // records the failure and goes on.
    EXPECT_EQ(status, SOAP_OK);
    // The text is copied because the context ends with this function. A null pointer becomes a
    // visible marker, as building a wstring from null is undefined.
    return text != nullptr ? std::wstring(text) : std::wstring(L"(null)");
}

TEST(WideText, CharactersBeyondTheBasicPlaneReadWholeHoweverSpelled) {
    EXPECT_EQ(ReadWide("\xF0\x9F\x98\x80"), Wide(U"\U0001F600"));
    EXPECT_EQ(ReadWide("&#98304;"), Wide(U"\U00018000"));
    // Plain bytes, decimal and hexadecimal references are mixed in one text. 65535 is the last
    // code that fits one 16-bit unit and 65536 the first that needs two.
    EXPECT_EQ(ReadWide("a&#66;\xC3\xA9&#x20AC;&#65535;&#65536;"),
              Wide(U"aB\u00E9\u20AC\uFFFF\U00010000"));
    EXPECT_EQ(ReadWide("&lt;&amp;&gt;"), Wide(U"<&>"));
}

TEST(WideText, LoneSurrogatesReadAsTheirOwnCode) {
    EXPECT_EQ(ReadWide("x&#xD800;y"), Wide(std::u32string{U'x', 0xD800, U'y'}));
}

// Writes text as the wide string element <t>.
std::string WriteWide(const std::wstring& text) {
    MessageContext context;
    wchar_t* value = const_cast<wchar_t*>(text.c_str());
    EXPECT_EQ(context.Write([&](struct soap* soap) { soap_serialize_wstring(soap, &value); },
                            [&](struct soap* soap) {
                                return soap_out_wstring(soap, "t", -1, &value, nullptr);
                            }),
              SOAP_OK);
    const std::string& written = context.written();
    const std::size_t begin = written.find("<t>");
    const std::size_t end = written.find("</t>");
    // If the element is missing, the whole message is returned, so the failing comparison shows
    // what was written. The 3 is the length of <t>.
    return begin == std::string::npos || end == std::string::npos
               ? written
               : written.substr(begin + 3, end - begin - 3);
}

TEST(WideText, ACharacterBeyondTheBasicPlaneIsWrittenAsOneReference) {
    // 0x1F600 is 128512 and 0x10FFFF is 1114111. With 16-bit wchar_t the writer must join each
    // pair first, or it would write two references per character.
    EXPECT_EQ(WriteWide(Wide(U"a\U0001F600b\U0010FFFF")), "a&#128512;b&#1114111;");
    // Half a pair has nothing to join: it is written as its own code.
    EXPECT_EQ(WriteWide(Wide(std::u32string{0xD83D, U'z'})), "&#55357;z");
}

}  // namespace
