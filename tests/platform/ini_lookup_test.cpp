// The portable INI reader on its own: the same text gives the same value
// whether it arrives whole or a byte at a time, on every platform (the POSIX
// backend reads its files through it; ReadProfileString's own cases are in
// platform_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ini_lookup.h"

namespace {

using vornix::platform::IniLookup;

// Both the reader's limit and the size of the buffer that takes the result, so the short values of
// the table come back uncut; the cut is tested apart, with a limit of 4.
constexpr std::size_t kBufferSize = 64;

// The value of section/key in text, fed in pieces of at most pieceSize
// bytes; "<none>" when the key is not found.
std::string Lookup(const std::string& text, const char* section, const char* key,
                   std::size_t pieceSize) {
    IniLookup lookup(section, key, kBufferSize);
    bool found = false;
    // The min keeps the last piece inside the text: the 7 bytes of "[S]\nK=v" in pieces of 2 go in
    // as 2, 2, 2 and 1.
    for (std::size_t at = 0; at < text.size() && !found; at += pieceSize)
        found = lookup.feed(text.data() + at, std::min(pieceSize, text.size() - at));
    // A value that ends with the text instead of a line end is complete only once the reader
    // learns that no more bytes come.
    if (!found) found = lookup.finish();
    if (!found) return "<none>";
    char buffer[kBufferSize];
    const std::size_t length = lookup.result(buffer, sizeof buffer);
    EXPECT_EQ(length, std::strlen(buffer));
    return buffer;
}

struct LookupCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    const char* expected;
};

// GoogleTest finds this through the argument's namespace and prints the name of a failed case
// instead of the struct's raw bytes.
void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.name;
}

class IniLookupCases : public testing::TestWithParam<LookupCase> {};

TEST_P(IniLookupCases, GiveTheSameValueWholeAndByteByByte) {
    const LookupCase& c = GetParam();
    // One feed takes the whole text. Pieces of 1 and 2 split the byte order mark too: in twos it
    // arrives as EF BB, then BF with the bracket.
    EXPECT_EQ(Lookup(c.text, c.section, c.key, c.text.size() + 1), c.expected);
    EXPECT_EQ(Lookup(c.text, c.section, c.key, 1), c.expected);
    EXPECT_EQ(Lookup(c.text, c.section, c.key, 2), c.expected);
}

// The NUL row passes its length, 10, because a string built from the bare literal would already
// end after "a".
const LookupCase kLookupCases[] = {
    {"plain", "[SOAP]\nPORT=8085\n", "SOAP", "PORT", "8085"},
    {"names_in_other_case_and_blanks", "  [ soap ] \n Port \t= 8085 \t\n", "SOAP", "PORT", "8085"},
    {"no_line_end_at_the_end", "[S]\nK=v", "S", "K", "v"},
    {"quotes_removed_once", "[S]\nK= \"\"a\"\" \n", "S", "K", "\"a\""},
    {"comment", "[S]\n;K=1\n", "S", "K", "<none>"},
    {"key_without_equals", "[S]\nK\n", "S", "K", "<none>"},
    {"later_section_of_same_name", "[S]\nA=1\n[T]\nK=2\n[s]\nK=3\n", "S", "K", "3"},
    {"section_without_bracket", "[S\nK=1\n", "S", "K", "1"},
    {"first_occurrence_wins", "[S]\nK=1\nK=2\n", "S", "K", "1"},
    {"nul_ends_the_value", std::string("[S]\nK=a\0b\n", 10), "S", "K", "a"},
    {"byte_order_mark_skipped", "\xEF\xBB\xBF[S]\nK=1\n", "S", "K", "1"},
    {"byte_order_mark_only_at_the_start", "[S]\n\xEF\xBB\xBFK=1\n", "S", "K", "<none>"},
    {"start_of_a_byte_order_mark_is_text", "\xEF\xBB[S]\nK=1\n", "S", "K", "<none>"},
    {"byte_order_mark_prefix_as_key", "[S]\n\xEF\xBB=1\n", "S", "\xEF\xBB", "1"},
    {"text_shorter_than_a_byte_order_mark", "\xEF", "S", "K", "<none>"},
    {"empty_text", "", "S", "K", "<none>"},
};

INSTANTIATE_TEST_SUITE_P(Platform, IniLookupCases, testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniLookup, ValueIsCutToTheBufferAndTheDefaultLosesTrailingBlanks) {
    IniLookup lookup("S", "K", 4);
    const std::string text = "[S]\nK=abcdef\n";
    // The line end in the text completes the value, so feed alone reports it and finish is not
    // needed.
    ASSERT_TRUE(lookup.feed(text.data(), text.size()));
    char buffer[4];
    // The limit of 4 includes the terminating NUL, which leaves room for "abc" out of "abcdef".
    EXPECT_EQ(lookup.result(buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(vornix::platform::CopyIniDefault("xy  \t", buffer, sizeof buffer), 2u);
    EXPECT_STREQ(buffer, "xy");
    EXPECT_EQ(vornix::platform::CopyIniDefault(nullptr, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
