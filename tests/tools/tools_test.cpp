// The pieces of vornix-host and vornix-call that can be checked without a
// running service: text conversion, priority names, the command line, the
// message board and the default settings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "service/text/unicode.h"
#include "command_line.h"
#include "default_settings.h"
#include "host_results.h"
#include "host_service.h"
#include "message_board.h"
#include "printable_text.h"
#include "priority_names.h"
#include "tests/support/scratch_directory.h"
#include "utf8.h"
#include "wide_text.h"

namespace {

using vornix_tools::DecodeUtf8;

// One row of the decoding table. codePoints is compared only for valid rows; malformed ones leave
// it empty.
struct DecodeCase {
    std::string bytes;
    bool valid;
    std::u32string codePoints;
};

TEST(Utf8, DecodesValidAndRefusesMalformedText) {
    // The valid rows sit on the first and last code point of each encoded length. For example, c3
    // a9 gives (0x03 << 6) | 0x29 = 0xE9, and f4 90 80 80 would give 0x110000, one past the
    // Unicode limit. The malformed rows each break a different rule, so a decoder that skips one
    // check fails on a row of its own.
    const std::vector<DecodeCase> cases = {
        {"", true, U""},
        {"a\x7f", true, U"a\x7f"},
        {"\xc2\x80\xdf\xbf", true, U"\x80\x7ff"},            // two-byte bounds
        {"\xe0\xa0\x80\xef\xbf\xbf", true, U"\x800\xffff"},  // three-byte bounds
        {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", true, U"\x10000\x10ffff"},
        {"\xc3\xa9\xe2\x82\xac", true, U"é€"},
        {"\xc0\x80", false, U""},              // overlong NUL
        {"\xe0\x9f\xbf", false, U""},          // overlong U+07FF
        {"\xed\xa0\x80", false, U""},          // surrogate U+D800
        {"\xf4\x90\x80\x80", false, U""},      // U+110000, just over the top
        {"\xe2\x82", false, U""},              // truncated
        {"\x80", false, U""},                  // lone continuation byte
        {"\xf8\x88\x80\x80\x80", false, U""},  // five-byte form
        {"\xc3\x28", false, U""},              // continuation missing
    };
    for (const DecodeCase& c : cases) {
        const auto decoded = DecodeUtf8(c.bytes);
        EXPECT_EQ(decoded.has_value(), c.valid) << c.bytes;
        // A wrong verdict has already failed above; this guard keeps an empty optional from being
        // dereferenced and the loop going on to the other rows.
        if (decoded && c.valid) {
            EXPECT_EQ(*decoded, c.codePoints);
        }
    }
}

TEST(Utf8, EncodesEveryScalarValueBackToItsBytes) {
    // These values lie on both sides of each change in encoded length (0x7f/0x80, 0x7ff/0x800,
    // 0xffff/0x10000) and on both sides of the surrogate gap, 0xd7ff and 0xe000.
    for (char32_t c : {U'\x00', U'\x7f', U'\x80', U'\x7ff', U'\x800', U'\xd7ff', U'\xe000',
                       U'\xffff', U'\x10000', U'\x10ffff'}) {
        // AppendUtf8 adds to what the string holds, so each value starts with an empty one.
        std::string bytes;
        vornix_tools::AppendUtf8(c, bytes);
        const auto back = DecodeUtf8(bytes);
        ASSERT_TRUE(back.has_value()) << static_cast<unsigned>(c);
        // Built with a count of 1 so that U+0000 is a real character in the expected string; a
        // literal would end at it.
        EXPECT_EQ(*back, std::u32string(1, c));
    }
    // Surrogates and numbers above 0x10FFFF have no UTF-8 form. The encoder writes U+FFFD (ef bf
    // bd) in their place, so its output stays decodable.
    for (char32_t c : {U'\xd800', U'\xdfff', static_cast<char32_t>(0x110000),
                       static_cast<char32_t>(0xFFFFFFFF)}) {
        std::string bytes;
        vornix_tools::AppendUtf8(c, bytes);
        EXPECT_EQ(bytes, "\xef\xbf\xbd") << static_cast<unsigned>(c);
    }
}

TEST(PriorityNames, ParsesNamesPrefixedNamesAndThirtyTwoBitNumbers) {
    // The rows fix the accepted grammar: a case-sensitive name, optionally after exactly "ns:", or
    // a signed decimal number without spaces or prefix. Numbers must fit 32 bits, so 2147483647
    // passes and 2147483648 does not. The lowest value is written as -2147483647 - 1 because the
    // literal 2147483648 does not fit an int.
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
        {"eLow", 0},
        {"eMedium", 1},
        {"eHigh", 2},
        {"eMediumHigh", 3},
        {"eBarometer", 4},
        {"ns:eHigh", 2},
        {"7", 7},
        {"-1", -1},
        {"+4", 4},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"ehigh", std::nullopt},
        {"ns:EHIGH", std::nullopt},
        {"tns:eHigh", std::nullopt},
        {"ns:", std::nullopt},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"ns:7", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(vornix_tools::ParsePriority(text), expected) << text;
    }
    EXPECT_EQ(vornix_tools::PriorityName(3), "eMediumHigh");
    // A number without a name is printed as digits, which ParsePriority accepts again.
    EXPECT_EQ(vornix_tools::PriorityName(5), "5");
    EXPECT_EQ(vornix_tools::PriorityName(-1), "-1");
}

// Takes the vector by value so that tests can pass a braced list of arguments directly.
vornix_call::ParseResult Parse(std::vector<std::string> arguments) {
    return vornix_call::ParseCommandLine(arguments);
}

TEST(CommandLine, LimitsAreTakenJustInsideAndRefusedJustOver) {
    // Exactly the permitted length; one more character below must be refused.
    const std::string longest(vornix_call::kMaxEndpointLength, 'h');
    EXPECT_TRUE(Parse({"--endpoint", longest, "hello"}).ok);
    EXPECT_FALSE(Parse({"--endpoint", longest + "h", "hello"}).ok);
    EXPECT_TRUE(Parse({"--timeout", std::to_string(vornix_call::kMaxTimeoutSeconds), "hello"}).ok);
    EXPECT_FALSE(
        Parse({"--timeout", std::to_string(vornix_call::kMaxTimeoutSeconds + 1), "hello"}).ok);
    // 4294967295 is 2^32 - 1, the largest id an unsigned 32-bit field holds. The next value must
    // be refused, not wrapped to 0.
    EXPECT_EQ(Parse({"remove", "4294967295"}).command.id, 4294967295u);
    EXPECT_FALSE(Parse({"remove", "4294967296"}).ok);
    EXPECT_FALSE(Parse({"remove", "-1"}).ok);
    // The link carries 8 bits: U+00FF is the last character it takes.
    EXPECT_EQ(Parse({"add", "--id", "1", "--link", "\xc3\xbf"}).command.link, "\xff");
    // c4 80 is U+0100, the first character that does not fit in one byte.
    EXPECT_FALSE(Parse({"add", "--id", "1", "--link", "\xc4\x80"}).ok);
}

TEST(CommandLine, AddTakesItsOptionsInAnyOrderWithDefaults) {
    // The endpoint stands before the word add and the other options after it, with the id in the
    // middle, so neither position nor order may matter.
    const auto parsed = Parse({"--endpoint", "127.0.0.1:9", "add", "--text", "\xe2\x82\xac", "--id",
                               "9", "--priority", "ns:eBarometer"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.command.operation, vornix_call::Operation::kAddMessage);
    EXPECT_EQ(parsed.command.endpoint, "127.0.0.1:9");
    EXPECT_EQ(parsed.command.id, 9u);
    EXPECT_EQ(parsed.command.priority, 4);
    EXPECT_EQ(parsed.command.text, std::wstring(1, L'\x20ac'));
    EXPECT_EQ(parsed.command.link, "");

    // An id of 0 must count as given, not as missing; the omitted options take their defaults.
    const auto minimal = Parse({"add", "--id", "0"});
    ASSERT_TRUE(minimal.ok);
    EXPECT_EQ(minimal.command.endpoint, vornix_call::kDefaultEndpoint);
    EXPECT_EQ(minimal.command.timeoutSeconds, vornix_call::kDefaultTimeoutSeconds);
    EXPECT_EQ(minimal.command.priority, 0);
}

TEST(PrintableText, StaysOnOneLineAndShowsLatin1AsUtf8) {
    EXPECT_EQ(vornix_host::QuotedText(U"a\"b\\c\nd\te\x01\x7f\x85\xe9\x20ac"),
              "\"a\\\"b\\\\c\\nd\\te\\u0001\\u007F\\u0085\xc3\xa9\xe2\x82\xac\"");
    // A lone surrogate cannot be encoded, so the replacement character appears between the quotes.
    EXPECT_EQ(vornix_host::QuotedText(std::u32string(1, static_cast<char32_t>(0xD800))),
              "\"\xef\xbf\xbd\"");
    // Each byte is a code point of its own here: e9 is printed as U+00E9, while 80 is a control
    // character and gets escaped. The & and < stay as they are, since this is not XML escaping.
    EXPECT_EQ(vornix_host::QuotedLatin1("&<\xe9\x80\xff"), "\"&<\xc3\xa9\\u0080\xc3\xbf\"");
}

// Builds a message that merely points at text and link, so both must outlive its use. Either may
// be null, and priority may be a number that has no name.
sKOVAMessage Message(std::uint32_t id, std::int32_t priority, const wchar_t* text,
                     const char* link) {
    sKOVAMessage message{};
    message.nId = id;
    message.ePriority = static_cast<eKOVAPriority>(priority);
    message.pwcMsg = const_cast<wchar_t*>(text);
    message.pcLink = const_cast<char*>(link);
    return message;
}

TEST(MessageBoard, StoresCopiesReplacesByIdAndRemoves) {
    vornix_host::MessageBoard board;
    wchar_t text[] = L"caf\xe9";
    char link[] = "a&b";
    sKOVAMessage message = Message(17, 9, text, link);
    // add returns whether it replaced a message: false here for a new id, true below when 17 is
    // added again.
    EXPECT_FALSE(board.add(vornix_host::CopyMessage(message)));
    // Overwriting both buffers after the add proves that CopyMessage took the characters and not
    // the pointers.
    text[0] = L'X';  // the library frees its texts after the callback
    link[0] = 'X';
    vornix_host::StoredMessage stored;
    ASSERT_TRUE(board.find(17, stored));
    EXPECT_EQ(stored.text, U"caf\xe9");
    EXPECT_EQ(stored.link, "a&b");
    EXPECT_EQ(stored.priority, 9);

    // Null text is stored as empty text, and the same id replaces the old entry, so the size stays
    // 1.
    EXPECT_TRUE(board.add(vornix_host::CopyMessage(Message(17, 0, nullptr, nullptr))));
    ASSERT_TRUE(board.find(17, stored));
    EXPECT_EQ(stored.text, U"");
    EXPECT_EQ(board.size(), 1u);

    EXPECT_EQ(board.remove(18), vornix_host::kResultNotFound);
    EXPECT_EQ(board.remove(17), vornix_host::kResultOk);
    EXPECT_EQ(board.remove(17), vornix_host::kResultNotFound);
    board.add(vornix_host::CopyMessage(Message(1, 0, nullptr, nullptr)));
    board.add(vornix_host::CopyMessage(Message(2, 0, nullptr, nullptr)));
    // removeAll returns how many messages it dropped, here ids 1 and 2.
    EXPECT_EQ(board.removeAll(), 2u);
    EXPECT_EQ(board.size(), 0u);
}

TEST(HostService, ServesConcurrentCallersThroughTheCallbacks) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    vornix_host::OperationLog log(sink);
    vornix_host::HostService service(log);
    // The host callbacks carry no pointer to a service, so ServeWith names the one they work on.
    // It must be set before the threads call them.
    vornix_host::ServeWith(&service);
    constexpr int kThreads = 8;
    constexpr int kMessagesPerThread = 50;
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([t] {
            for (int i = 0; i < kMessagesPerThread; ++i) {
                // These buffers end with each round, so the board has to hold copies.
                wchar_t text[] = L"m";
                char link[] = "l";
                // Ids never collide, since each thread has a block of 1000 and uses 50 of it:
                // thread 3 adds 3000 to 3049. A message lost to a race therefore shows in the
                // board's size.
                sKOVAMessage message =
                    Message(static_cast<std::uint32_t>(t * 1000 + i), 1, text, link);
                EXPECT_EQ(vornix_host::HostAddMessage(&message), vornix_host::kResultOk);
            }
            EXPECT_EQ(vornix_host::HostHelloWorld(), vornix_host::kResultOk);
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    // With the callers joined, the board must hold 8 * 50 = 400 messages.
    EXPECT_EQ(service.board().size(), static_cast<std::size_t>(kThreads * kMessagesPerThread));
    EXPECT_EQ(vornix_host::HostAddMessage(nullptr), vornix_host::kResultNoMessage);
    // Id 0 exists because thread 0 added it in its first round; the second removal finds it gone.
    EXPECT_EQ(vornix_host::HostRemoveMessage(0), vornix_host::kResultOk);
    EXPECT_EQ(vornix_host::HostRemoveMessage(0), vornix_host::kResultNotFound);
    EXPECT_EQ(vornix_host::HostRemoveAllMessages(), vornix_host::kResultOk);
    // Detaches the service before it is destroyed. The call after it must report a host failure,
    // and it adds no line to the log counted below.
    vornix_host::ServeWith(nullptr);
    EXPECT_EQ(vornix_host::HostHelloWorld(), vornix_host::kResultHostFailure);

    // One whole line per operation, none mixed with another.
    std::rewind(sink);
    std::string content;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, sink)) > 0)
        content.append(buffer, n);
    std::fclose(sink);
    std::istringstream lines(content);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_NE(line.find(" -> "), std::string::npos) << line;
    }
    // 400 adds, 8 greetings and the 4 direct calls made before detaching give 412 lines. The
    // refused null message and the failed removal are logged too.
    EXPECT_EQ(count, kThreads * kMessagesPerThread + kThreads + 4);
}

TEST(HostResults, ExitStatusNamesTheLibraryStatus) {
    // The expected statuses are plain numbers, so a change in the mapping fails here instead of
    // moving both sides together.
    EXPECT_EQ(vornix_host::ExitStatusForLibraryStatus(VORNIX_OK), 0);
    EXPECT_EQ(vornix_host::ExitStatusForLibraryStatus(VORNIX_WRONG_PARAMETER_VALUE), 13);
    EXPECT_EQ(vornix_host::ExitStatusForLibraryStatus(VORNIX_BIND_IMPOSSIBLE), 15);
    EXPECT_EQ(vornix_host::ExitStatusForLibraryStatus(VORNIX_NO_ENVIRONMENT), 18);
    EXPECT_STREQ(vornix_host::LibraryStatusName(VORNIX_LISTENING_ERROR), "LISTENING_ERROR");
}

// Gives each test a directory of its own. googletest calls TearDown even when an assertion in the
// test body failed, so the directory is removed then as well.
class SettingsDirectory : public ::testing::Test {
protected:
    void SetUp() override { directory_ = vornix_test::MakeTemporaryDirectory("vornix-tools-"); }
    void TearDown() override { std::filesystem::remove_all(directory_); }
    // Returns the whole settings file, or an empty string when it cannot be opened.
    std::string read() const {
        std::ifstream in(directory_ + "/Vornix.ini");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string directory_;
};

TEST_F(SettingsDirectory, WritesTheDefaultOnlyWhenNoFileIsThere) {
    EXPECT_EQ(vornix_host::EnsureSettingsFile(directory_), vornix_host::SettingsOutcome::kWritten);
    EXPECT_EQ(read(), vornix_host::kDefaultSettings);
    // The default server listens everywhere and serves everyone.
    EXPECT_EQ(read().find("BIND_ADDRESS"), std::string::npos);
    EXPECT_EQ(read().find("ALLOW_PEERS"), std::string::npos);
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // EnsureSettingsFile looks at it.
    std::ofstream(directory_ + "/Vornix.ini") << "[SOAP]\nPORT=1\n";
    EXPECT_EQ(vornix_host::EnsureSettingsFile(directory_), vornix_host::SettingsOutcome::kPresent);
    EXPECT_EQ(read(), "[SOAP]\nPORT=1\n");
    // A directory that does not exist is reported as a failure, distinct from a file already
    // present.
    EXPECT_EQ(vornix_host::EnsureSettingsFile(directory_ + "/missing"),
              vornix_host::SettingsOutcome::kFailed);
}

// The platform's wide text and code points: a character above U+FFFF is
// one wchar_t on Linux and a surrogate pair on Windows; both give it back.
TEST(WideText, CodePointsSurviveTheWideFormOfEitherWidth) {
    const std::u32string codePoints = {U'a', 0xE9, 0x20AC, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    const std::wstring wide = vornix_tools::WideOfCodePoints(codePoints);
    // Three of the seven code points lie above U+FFFF. With a 16-bit wchar_t they take two units
    // each, 4 + 3 * 2 = 10; with a 32-bit one there are 7.
    EXPECT_EQ(wide.size(), sizeof(wchar_t) == 2 ? 10u : 7u);
    EXPECT_EQ(vornix::unicode::CodePointsOf(wide.c_str()), codePoints);
    // A lone surrogate stays as it is.
    const std::wstring lone = {static_cast<wchar_t>(0xD800), L'b'};
    // 'b' is no low surrogate, so 0xD800 must not be joined with it, nor may either be dropped.
    EXPECT_EQ(vornix::unicode::CodePointsOf(lone.c_str()), (std::u32string{0xD800, U'b'}));
}

}  // namespace
