// Character references in text content: "&#128512;", "&#x1F600;" and
// "&#0000065;" are one character each however many digits they spell, in the
// wide and the 8-bit texts and in numbers; named entities, CDATA and markup
// inside content read as before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "service/client/client_calls.h"
#include "service/encoding/serializers.h"
#include "service/engine/engine_context.h"
#include "service/text/text_characters.h"
#include "service/text/unicode.h"
#include "tests/support/loopback_client.h"
#include "tests/support/message_context.h"
#include "tests/support/test_server.h"
#include "tests/support/wire_messages.h"

namespace {

using vornix::service::kMaxCharacterReferenceDigits;
using vornix_test::MessageContext;

// "(null)" keeps a missing text apart from an empty one: a pcLink that starts with U+1F600 must
// read as "", not as "(null)".
struct MessageRead {
    int status;
    std::wstring wide;   // the pwcMsg text, "(null)" when none
    std::string narrow;  // the pcLink text, "(null)" when none
};

// Reads an AddMessageKOVA request whose pwcMsg and pcLink both hold
// content; maxLength, when above zero, is the engine's limit on characters.
MessageRead ReadMessage(const std::string& content, int maxLength = 0) {
    MessageContext context;
    context.soap()->maxlength = maxLength;
    ns__AddMessageKOVA add{};
    const int status = context.Read(
        vornix_test::Soap11Request(
            "<ns:AddMessageKOVA><pMsg><nId>5</nId><ePriority>1</ePriority><pwcMsg>" + content +
            "</pwcMsg><pcLink>" + content + "</pcLink></pMsg></ns:AddMessageKOVA>"),
        [&](struct soap* soap) {
            // The generated reader returns null when it fails and leaves the reason in
            // soap->error, which becomes the status of the read.
            return soap_get_ns__AddMessageKOVA(soap, &add, "ns:AddMessageKOVA", nullptr)
                       ? SOAP_OK
                       : soap->error;
        });
    MessageRead read{status, L"(null)", "(null)"};
    // The texts are copied out before the return, since the members point into memory of the
    // context, which ends with this function. After a failed read they stay "(null)", whatever was
    // filled in before the error.
    if (status == SOAP_OK && add.pMsg && add.pMsg->pwcMsg) read.wide = add.pMsg->pwcMsg;
    if (status == SOAP_OK && add.pMsg && add.pMsg->pcLink) read.narrow = add.pMsg->pcLink;
    return read;
}

// The characters of a wide text: one wchar_t each where wchar_t has 32
// bits, surrogate pairs joined where it has 16.
std::u32string CodePoints(const std::wstring& text) {
    return vornix::unicode::CodePointsOf(text.c_str());
}

struct TextCase {
    const char* name;
    std::string content;
    std::u32string wide;  // the characters pwcMsg holds
    std::string narrow;   // pcLink: the low 8 bits of each character, so it ends at U+1F600 (0x00)
};

class TextReferences : public testing::TestWithParam<TextCase> {};

TEST_P(TextReferences, ReadAsTheCharactersTheySpell) {
    const TextCase& c = GetParam();
    // One read checks both members, because ReadMessage puts the same content into the wide and
    // the 8-bit text.
    const MessageRead read = ReadMessage(c.content);
    ASSERT_EQ(read.status, SOAP_OK);
    EXPECT_EQ(CodePoints(read.wide), c.wide);
    EXPECT_EQ(read.narrow, c.narrow);
}

// Zeros, two fewer than the digit limit: followed by "65" they make a reference of exactly the
// limit, and one more "0" in the malformed table goes just over it.
const std::string kSixteenDigits(kMaxCharacterReferenceDigits - 2, '0');

// The narrow column follows from the low 8 bits: U+20AC gives AC and U+10FFFF gives FF, while
// U+1F600 gives 00 and ends the text, so "a&#128512;b" leaves only "a". A less-than sign spelled
// as a reference must stay text and not open an element.
INSTANTIATE_TEST_SUITE_P(
    CharacterReferences, TextReferences,
    testing::Values(
        TextCase{"decimal_beyond_the_basic_plane", "a&#128512;b", U"a\U0001F600b", "a"},
        TextCase{"hexadecimal_beyond_the_basic_plane", "&#x1F600;&#X1f600;",
                 U"\U0001F600\U0001F600", ""},
        TextCase{"leading_zeros", "&#0000065;", U"A", "A"},
        TextCase{"leading_zeros_to_the_limit", "&#" + kSixteenDigits + "65;", U"A", "A"},
        TextCase{"a_less_than_sign_is_text", "&#0000060;b&#x3C;", U"<b<", "<b<"},
        TextCase{"short_decimal", "&#65;&#x42;", U"AB", "AB"},
        TextCase{"highest_code_point", "&#1114111;", U"\U0010FFFF", "\xFF"},
        TextCase{"predefined_entities", "&amp;&lt;&gt;&quot;&apos;", U"&<>\"'", "&<>\"'"},
        // The engine's entity table answers "&eacute;" with its capital.
        TextCase{"html_entity_as_the_engine_reads_it", "&eacute;", U"\u00C9", "\xC9"},
        TextCase{"raw_utf8_around_a_reference", "\xC3\xA9&#8364;\xF0\x9F\x98\x80",
                 U"\u00E9\u20AC\U0001F600", "\xE9\xAC"},
        TextCase{"references_in_cdata_are_literal", "<![CDATA[&#128512;&amp;]]>x",
                 U"&#128512;&amp;x", "&#128512;&amp;x"},
        TextCase{"markup_in_cdata_is_text", "<![CDATA[a<b>&lt;</b>]]>c", U"a<b>&lt;</b>c",
                 "a<b>&lt;</b>c"},
        TextCase{"markup_inside_content_is_text", "a<b c=\"1\">&#128512;</b><d/>e",
                 U"a<b c=\"1\">\U0001F600</b><d/>e", "a<b c=\"1\">"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CharacterReferences, AReferenceCountsAsOneCharacterAgainstTheLengthLimit) {
    // The nine characters of the reference count as one and "<b/>" as four, which makes exactly 5;
    // the "c" added below is the sixth and fails. Where wchar_t has 16 bits the emoji fills two
    // units but still counts once.
    const MessageRead within = ReadMessage("&#128512;<b/>", 5);
    EXPECT_EQ(within.status, SOAP_OK);
    EXPECT_EQ(CodePoints(within.wide), U"\U0001F600<b/>");
    EXPECT_EQ(ReadMessage("&#128512;<b/>c", 5).status, SOAP_LENGTH);
}

TEST(CharacterReferences, EightBitTextInUtf8ModeKeepsEveryCharacter) {
    MessageContext context;
    char* text = nullptr;
    const int status =
        context.Read(vornix_test::Soap11Request(
                         "<t>a&#xE9;&#x20AC;&#128512;&#1114111;\xFD\xBF\xBF\xBF\xBF\xBF</t>"),
                     [&](struct soap* soap) {
                         // The flag is set here, just before the text is read, because the engine
                         // sets mode afresh from imode when it begins to receive.
                         soap->mode |= SOAP_C_UTFSTRING;
                         return soap_in_string(soap, "t", &text, nullptr) ? SOAP_OK : soap->error;
                     });
    ASSERT_EQ(status, SOAP_OK);
    // Must stop the test on null, as a std::string cannot be built from a null pointer. In this
    // mode the emoji is stored as four nonzero bytes, so the text does not end there as it does
    // with the low 8 bits.
    ASSERT_NE(text, nullptr);
    // The forms up to six bytes, as the engine writes what it decodes.
    EXPECT_EQ(std::string(text),
              "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xFD\xBF\xBF\xBF\xBF\xBF");
}

struct MalformedCase {
    const char* name;
    std::string content;
};

class MalformedReferences : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedReferences, AreRejectedAsNotWellFormed) {
    // The content stands in both members, so the status alone does not tell which of the two
    // readers refused it.
    EXPECT_EQ(ReadMessage(GetParam().content).status, SOAP_SYNTAX_ERROR);
}

// 1114112 is 0x110000, one past the highest code point that the table above accepts. A bare
// "&#123" is followed by the closing tag, so its digits run into "<" with no semicolon. "&#0;" is
// well spelled, but XML allows no such character.
INSTANTIATE_TEST_SUITE_P(
    CharacterReferences, MalformedReferences,
    testing::Values(MalformedCase{"letter_among_the_digits", "&#12x;"},
                    MalformedCase{"unterminated", "&#123"},
                    MalformedCase{"unterminated_before_text", "&#123 and more"},
                    MalformedCase{"no_digits", "&#;"},
                    MalformedCase{"no_hexadecimal_digits", "&#x;"},
                    MalformedCase{"digits_over_the_limit", "&#0" + kSixteenDigits + "65;"},
                    MalformedCase{"beyond_the_last_code_point", "&#1114112;"},
                    MalformedCase{"far_beyond", "&#x7FFFFFFFFFFF;"}, MalformedCase{"zero", "&#0;"}),
    [](const auto& info) { return std::string(info.param.name); });

// nMsgId is compared only when the status is SOAP_OK; the 0 of the malformed row is not checked.
struct NumberCase {
    const char* name;
    std::string content;
    int status;
    std::uint32_t nMsgId;
};

class NumberReferences : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberReferences, ReadThroughTheSameReader) {
    const NumberCase& c = GetParam();
    MessageContext context;
    ns__RemoveMessageKOVA remove{};
    const int status = context.Read(
        vornix_test::Soap11Request("<ns:RemoveMessageKOVA><nMsgId>" + c.content +
                                   "</nMsgId></ns:RemoveMessageKOVA>"),
        [&](struct soap* soap) {
            return soap_get_ns__RemoveMessageKOVA(soap, &remove, "ns:RemoveMessageKOVA", nullptr)
                       ? SOAP_OK
                       : soap->error;
        });
    EXPECT_EQ(status, c.status);
    if (c.status == SOAP_OK) {
        EXPECT_EQ(remove.nMsgId, c.nMsgId);
    }
}

// The references spell the digits, not the number: 52, or hexadecimal 34, is the character "4" and
// 50 is "2", which together read as 42. In the malformed row the plain "4" in front does not
// rescue the value.
INSTANTIATE_TEST_SUITE_P(CharacterReferences, NumberReferences,
                         testing::Values(NumberCase{"decimal_digits", "&#52;&#50;", SOAP_OK, 42},
                                         NumberCase{"long_spelled_digits", "&#x0000034;&#0000050;",
                                                    SOAP_OK, 42},
                                         NumberCase{"malformed", "4&#50x;", SOAP_SYNTAX_ERROR, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the host's AddMessage callback received, for the wire test.
std::wstring receivedText;
// Runs on a connection thread of the server and copies the text, since the message lives only
// during the call. The 1 it returns is what the client must get back as its result.
std::int32_t RecordText(sKOVAMessage* message) {
    receivedText = message && message->pwcMsg ? message->pwcMsg : L"(null)";
    return 1;
}

TEST(CharacterReferences, AnEmojiSentByTheLibraryReachesTheHostWhole) {
    // Declared before the server and so destroyed after it: the callbacks outlast the server that
    // calls them.
    vornix_test::ScopedCallbacks callbacks{nullptr, RecordText, nullptr, nullptr};
    vornix_test::TestServer server;
    vornix::EngineContextPtr client(soap_new());
    ASSERT_NE(client, nullptr);
    vornix::service::ConfigureClientContext(client.get());
    // In seconds, so that a server that does not answer fails the test instead of hanging it.
    client->connect_timeout = client->recv_timeout = client->send_timeout = 5;
    // D83D DE00 is the surrogate pair of U+1F600. Both arms are compiled whatever the size of
    // wchar_t, so the casts are needed: without them 0x1F600 would be a narrowing error where it
    // has 16 bits.
    std::wstring text =
        sizeof(wchar_t) == 2
            ? std::wstring{L'x', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), L'y'}
            : std::wstring{L'x', static_cast<wchar_t>(0x1F600), L'y'};
    char link[] = "link";
    // The message holds pointers to writable characters, hence the address of the wstring's first
    // character and the array for the link instead of literals. Both must outlive the call.
    sKOVAMessage message{9, eMediumHigh, &text[0], link};
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    std::int32_t result = 0;
    ASSERT_EQ(
        soap_call_ns__AddMessageKOVA(client.get(), endpoint.c_str(), nullptr, &message, result),
        SOAP_OK);
    // The 1 shows that the answer came from RecordText. The callback has returned by the time the
    // response arrives, so receivedText is complete when it is read below.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(CodePoints(receivedText), U"x\U0001F600y");
}

TEST(CharacterReferences, AMalformedReferenceOnTheWireGetsAClientFault) {
    vornix_test::ScopedCallbacks callbacks{nullptr, RecordText, nullptr, nullptr};
    vornix_test::TestServer server;
    vornix_test::LoopbackConnection peer(server.port());
    // The envelope is written by hand because the generated client would escape the ampersand, and
    // the server would then read "&#12x;" as plain text.
    const std::string request = vornix_test::RequestEnvelope(
        vornix_test::SoapVersion::k11,
        "<ns:AddMessageKOVA><pMsg><nId>5</nId><ePriority>1</ePriority><pwcMsg>&#12x;</pwcMsg>"
        "<pcLink>link</pcLink></pMsg></ns:AddMessageKOVA>");
    ASSERT_TRUE(peer.send(vornix_test::HttpPost(request)));
    const vornix_test::HttpResponse fault = vornix_test::ParseHttpResponse(peer.readHttpResponse());
    // SOAP 1.1 over HTTP sends faults with status 500 even when the sender is to blame; the blame
    // shows only in the fault code, Client.
    EXPECT_EQ(fault.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(vornix_test::FaultCode(fault.body), "SOAP-ENV:Client");
    EXPECT_EQ(vornix_test::FaultString(fault.body), "Well-formedness constraint violation");
}

}  // namespace
