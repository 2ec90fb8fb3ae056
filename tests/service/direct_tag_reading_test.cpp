// The direct readers of simple start and end tags against the engine's own
// peek and end-tag reader: the same message is walked element by element in
// two contexts, one trying the direct readers first (as the serve loop and
// the serializers do), one leaving every tag to the engine, and after every
// step the two must hold the same reading state (element, attributes,
// namespace bindings, version, buffer position, status).  The table holds
// the requests peers send and the forms the direct readers must leave to
// the engine.  The direct reading of plain text characters is compared with
// the engine's readers byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/reading_walk.h"
#include "service/text/text_characters.h"
#include "tests/support/message_context.h"

namespace {

using vornix_test::MessageContext;

// Both envelope namespaces are bound to the same prefix, SOAP-ENV, in the table below, so a
// message's SOAP version shows in the URI and not in the tag names.
const char kEnv11[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kEnv12[] = "http://www.w3.org/2003/05/soap-envelope";

// Reads input in two contexts, with and without the direct readers, and
// expects the same walk; at least minimumDirectReads tags read directly.
void ExpectSameWalk(const std::string& input, std::size_t readSize, int minimumDirectReads) {
    // Each walk gets its own context because reading changes it: buffer position, bindings and
    // status all move with every tag.
    MessageContext direct;
    MessageContext engine;
    // The read size has to be set before reading begins and be equal on both sides. The buffer
    // position is part of the compared state, so different receive sizes would make the walks
    // differ for a reason that has nothing to do with the tag readers.
    direct.SetReadSize(readSize);
    engine.SetReadSize(readSize);
    // The start of reading is already part of the comparison: both contexts must report the same
    // status. A failed ASSERT_EQ leaves this function but not the caller's loop, so the remaining
    // cases still run.
    const int begun = direct.BeginReading(input);
    ASSERT_EQ(begun, engine.BeginReading(input));
    // Two starts that fail alike count as agreement. The return comes before the minimum is
    // checked, so for such an input the case's number of direct reads has no effect.
    if (begun != SOAP_OK) return;
    // The order of the arguments matters: the context that tries the direct readers comes first,
    // the one that leaves every tag to the engine second.
    const vornix_fuzz::WalkOutcome outcome =
        vornix_fuzz::WalkBothWays(direct.soap(), engine.soap());
    EXPECT_TRUE(outcome.same) << outcome.difference;
    // Without this bound the test could pass while proving nothing: if the direct readers declined
    // every tag, both contexts would use the engine and agree trivially.
    EXPECT_GE(outcome.directReads, minimumDirectReads);
}

// The end tag is fixed, so start must be a complete start tag named SOAP-ENV:Envelope for the
// message to be well formed. Cases with another prefix or no prefix write out their own end tag.
// The text in inside is joined in unescaped, which lets a case place malformed tags there.
std::string Envelope(const std::string& start, const std::string& inside) {
    return start + inside + "</SOAP-ENV:Envelope>";
}

// The prefix ns is used here but not bound, so the enclosing envelope must declare it. The text
// has six start tags: ns:AddMessageKOVA, pMsg, nId, ePriority, pwcMsg and pcLink. The character
// reference stands in element text, not in a tag, so it does not keep a tag from being read
// directly.
const std::string kAdd =
    "<ns:AddMessageKOVA><pMsg><nId>17</nId><ePriority>ns:eHigh</ePriority>"
    "<pwcMsg>Door &#233;tage</pwcMsg><pcLink>http://intranet/a</pcLink></pMsg>"
    "</ns:AddMessageKOVA>";

// One row of the table: a whole message and how much of it the direct readers must manage
// themselves.
struct Case {
    const char* name;
    // A std::string rather than a C string, because nul_in_value holds a zero byte in the middle
    // of the message.
    std::string input;
    // This is a lower bound, so reading more tags directly still passes and 0 demands nothing. End
    // tags can count towards it as well: end_tags_with_blanks has three start tags but asks for 5.
    int directReads;  // at least this many start tags read directly
};

// Builds the table anew on each call and returns it by value. The loops in the tests bind to that
// temporary, which lives until the loop ends, so the references to its rows stay valid.
std::vector<Case> Cases() {
    // Just the start tag, left open on purpose: most rows close it through Envelope(), while
    // cut_after_envelope and end_of_input_in_end_tag use it bare to end the input early. It also
    // binds ns, which kAdd needs.
    const std::string env11 = std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kEnv11 +
                              "\" xmlns:ns=\"urn:telecomm\">";
    const std::string env12 = std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kEnv12 +
                              "\" xmlns:ns=\"urn:telecomm\">";
    // Body adds one start tag to the six in kAdd. With the envelope's own tag that makes eight,
    // which is where the many rows asking for 8 get their number.
    const std::string body = "<SOAP-ENV:Body>" + kAdd + "</SOAP-ENV:Body>";
    // A minimum below the number of start tags leaves room for the engine. With eight start tags,
    // 7 lets one go to it, as in comment_before_envelope, and 1 is met by the envelope tag alone,
    // as in unquoted_value. In nul_in_value the length 23 is passed explicitly: it counts the
    // whole Body tag including its zero byte, where a plain C string would stop after 19
    // characters and lose the rest of the tag.
    return {
        // What peers send: read directly, tag by tag.
        {"soap11_add", vornix_test::Soap11Request(kAdd), 8},
        {"soap12_add", vornix_test::Soap12Request(kAdd), 8},
        {"soap11_hello", vornix_test::Soap11Request("<ns:HelloWorld></ns:HelloWorld>"), 3},
        {"with_header",
         vornix_test::Soap11Request(kAdd,
                                    "<SOAP-ENV:Header><h:T xmlns:h=\"urn:h\">x</h:T>"
                                    "</SOAP-ENV:Header>"),
         8},
        {"no_declaration", Envelope(env11, body), 8},
        {"latin_declaration", "<?xml version='1.0' encoding='ISO-8859-1'?>" + Envelope(env11, body),
         8},
        {"utf8_declaration_after_latin",
         "<?xml version='1.0' encoding='latin1'?> <?xml version=\"1.0\" encoding=\"utf-8\"?>" +
             Envelope(env11, body),
         8},
        {"usual_declaration_after_latin",
         "<?xml version='1.0' encoding='latin1'?><?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
             Envelope(env11, body),
         8},
        {"other_instruction", "<?app do this?>\n" + Envelope(env11, body), 8},
        {"unknown_encoding", "<?xml version='1.0' encoding='koi8-r'?>" + Envelope(env11, body), 8},
        {"soap12_in_soap11_prefix", Envelope(env12, body), 8},
        {"default_namespace",
         std::string("<Envelope xmlns=\"") + kEnv11 +
             "\"><Body><m:HelloWorld xmlns:m=\"urn:telecomm\"/></Body></Envelope>",
         3},
        {"blanks_and_single_quotes",
         std::string("\r\n <SOAP-ENV:Envelope\txmlns:SOAP-ENV = '") + kEnv11 +
             "'\n xmlns:ns='urn:telecomm' >" + body + "</SOAP-ENV:Envelope>",
         8},
        {"value_with_quote_gt_and_line_ends",
         Envelope(env11, "<SOAP-ENV:Body x:a='say \"1>0\"\r\n\tok' xmlns:x=\"urn:x\">" + kAdd +
                             "</SOAP-ENV:Body>"),
         8},
        {"encoding_style_soap12_namespace",
         Envelope(env11, std::string("<SOAP-ENV:Body xmlns:e=\"") + kEnv12 +
                             "\" e:encodingStyle=\"x\">" + kAdd + "</SOAP-ENV:Body>"),
         8},
        {"encoding_style_unbound_prefix",
         Envelope(env11, "<SOAP-ENV:Body q:encodingStyle=\"x\">" + kAdd + "</SOAP-ENV:Body>"), 8},
        {"encoding_style_unprefixed",
         Envelope(env11, "<SOAP-ENV:Body encodingStyle=\"x\">" + kAdd + "</SOAP-ENV:Body>"), 8},
        {"redeclared_envelope_namespace",
         Envelope(env11, std::string("<SOAP-ENV:Body xmlns:SOAP-ENV=\"") + kEnv12 +
                             "\" SOAP-ENV:encodingStyle=\"x\">" + kAdd + "</SOAP-ENV:Body>"),
         8},
        {"attribute_names_again_deeper",
         Envelope(env11,
                  "<SOAP-ENV:Body xmlns:a=\"urn:a\"><ns:AddMessageKOVA xmlns:a=\"urn:b\" "
                  "xmlns:ns=\"urn:telecomm\"><pMsg a:x=\"1\"><nId a:x=\"22\">1</nId>"
                  "</pMsg></ns:AddMessageKOVA></SOAP-ENV:Body>"),
         5},
        {"self_closing_with_blanks",
         Envelope(env11, "<SOAP-ENV:Body><ns:RemoveAllMessagesKOVA  / ></SOAP-ENV:Body>"), 3},
        {"self_closing_body", Envelope(env11, "<SOAP-ENV:Body/>"), 2},
        {"many_declarations",
         "<SOAP-ENV:Envelope xmlns:a=\"urn:1\" xmlns:b=\"urn:2\" xmlns:c=\"urn:3\" "
         "xmlns:d=\"urn:4\" xmlns:e=\"urn:5\" xmlns:f=\"urn:6\" xmlns:g=\"urn:7\" "
         "xmlns:h=\"urn:8\" "
         "xmlns:i=\"urn:9\" xmlns:j=\"urn:10\" xmlns:k=\"urn:11\" xmlns:l=\"urn:12\" "
         "xmlns:m=\"urn:13\" xmlns:n=\"urn:14\" xmlns:o=\"urn:15\" xmlns:SOAP-ENV=\"" +
             std::string(kEnv11) + "\" xmlns:ns=\"urn:telecomm\">" + body + "</SOAP-ENV:Envelope>",
         7},
        // Namespace URIs against the table's patterns: letter case, '-'
        // matching any character, a '"' ending the comparison.
        {"pattern_uris",
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"HTTP://WWW.W3.ORG/2003/05/SOAP-ENVELOPE\" "
         "xmlns:e=\"http://www.w3.org/2003/05/soapXencoding\" "
         "xmlns:i='http://www.w3.org/x/XMLSchema-instance\"tail' "
         "xmlns:d=\"http://www.w3.org/XMLSchema\" xmlns:ns=\"urn:telecomm\">" +
             body + "</SOAP-ENV:Envelope>",
         7},
        {"pattern_uris_soap12",
         "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:x=\"http://www.w3.org/2001/XMLSchema-instanceX\" "
         "xmlns:s=\"http://www.w3.org/1999/XMLSchema\"><e:Body e:encodingStyle=\"x\">" +
             kAdd + "</e:Body></e:Envelope>",
         8},
        // End tags: blanks before ">" read directly; the rest is the engine's.
        {"end_tags_with_blanks",
         Envelope(env11,
                  "<SOAP-ENV:Body><ns:HelloWorld>\n </ns:HelloWorld \r\n\t></SOAP-ENV:Body>"),
         5},
        {"end_tag_blank_after_slash",
         Envelope(env11, "<SOAP-ENV:Body><ns:HelloWorld></ ns:HelloWorld></SOAP-ENV:Body>"), 3},
        {"end_tag_blank_after_lt",
         Envelope(env11, "<SOAP-ENV:Body><ns:HelloWorld>< /ns:HelloWorld></SOAP-ENV:Body>"), 3},
        {"end_tag_with_attribute",
         Envelope(env11, "<SOAP-ENV:Body><ns:HelloWorld></ns:HelloWorld a=\"1\"></SOAP-ENV:Body>"),
         3},
        {"end_tag_other_name",
         Envelope(env11, "<SOAP-ENV:Body><ns:HelloWorld></ns:Other></SOAP-ENV:Body>"), 4},
        {"end_tag_odd_byte",
         Envelope(env11, "<SOAP-ENV:Body><ns:HelloWorld></ns:Hello!World></SOAP-ENV:Body>"), 3},
        {"mixed_content_before_end_tag",
         Envelope(env11, "<SOAP-ENV:Body><a>1<b/>2<c>x</c></a></SOAP-ENV:Body>"), 5},
        {"long_end_tag",
         Envelope(env11, "<SOAP-ENV:Body><a></" + std::string(300, 'a') + "></SOAP-ENV:Body>"), 3},
        {"end_of_input_in_end_tag", env11 + "<SOAP-ENV:Body></SOAP-ENV:Bo", 2},
        // Forms left to the engine (faults included): the walks still agree.
        {"entity_in_value",
         std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kEnv11 +
             "\" xmlns:ns=\"urn:tele&#99;omm\">" + body + "</SOAP-ENV:Envelope>",
         0},
        {"duplicate_attribute",
         std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kEnv11 + "\" xmlns:SOAP-ENV=\"" +
             kEnv11 + "\">" + body + "</SOAP-ENV:Envelope>",
         0},
        {"duplicate_plain_attribute",
         Envelope(env11, "<SOAP-ENV:Body a=\"1\" a=\"2\">" + kAdd + "</SOAP-ENV:Body>"), 1},
        {"attribute_without_value",
         Envelope(env11, "<SOAP-ENV:Body a>" + kAdd + "</SOAP-ENV:Body>"), 1},
        {"unquoted_value", Envelope(env11, "<SOAP-ENV:Body a=1>" + kAdd + "</SOAP-ENV:Body>"), 1},
        {"empty_prefix_declaration",
         Envelope(env11, "<SOAP-ENV:Body xmlns:=\"urn:x\">" + kAdd + "</SOAP-ENV:Body>"), 1},
        {"xmlns_lookalike",
         Envelope(env11, "<SOAP-ENV:Body xmlnsx=\"urn:x\">" + kAdd + "</SOAP-ENV:Body>"), 1},
        {"ruled_attributes",
         Envelope(env11,
                  "<SOAP-ENV:Body><ns:AddMessageKOVA><pMsg xsi:type=\"ns:sKOVAMessage\" "
                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" id=\"m\">"
                  "<nId xsi:nil=\"true\"/></pMsg></ns:AddMessageKOVA></SOAP-ENV:Body>"),
         2},
        {"non_ascii_value",
         Envelope(env11, "<SOAP-ENV:Body x:a=\"caf\xC3\xA9\" xmlns:x=\"urn:x\">" + kAdd +
                             "</SOAP-ENV:Body>"),
         1},
        {"long_value",
         Envelope(env11, "<SOAP-ENV:Body a=\"" + std::string(300, 'v') + "\">" + kAdd +
                             "</SOAP-ENV:Body>"),
         1},
        {"value_of_255",
         Envelope(env11, "<SOAP-ENV:Body a=\"" + std::string(255, 'v') + "\" b=\"" +
                             std::string(256, 'w') + "\"/>"),
         1},
        {"long_name",
         Envelope(env11, "<SOAP-ENV:Body><" + std::string(400, 'n') + ">x</" +
                             std::string(400, 'n') + "></SOAP-ENV:Body>"),
         2},
        {"comment_before_envelope", "<!-- c -->" + Envelope(env11, body), 7},
        {"comment_inside_tag",
         Envelope(env11, "<SOAP-ENV:Body <!-- c --> >" + kAdd + "</SOAP-ENV:Body>"), 1},
        {"cdata_before_element",
         Envelope(env11, "<SOAP-ENV:Body><![CDATA[x]]>" + kAdd + "</SOAP-ENV:Body>"), 1},
        {"blank_after_lt", Envelope(env11, "< SOAP-ENV:Body>" + kAdd + "</SOAP-ENV:Body>"), 1},
        {"slash_not_closing", Envelope(env11, "<SOAP-ENV:Body/x>" + kAdd + "</SOAP-ENV:Body>"), 1},
        {"byte_order_mark", "\xEF\xBB\xBF" + Envelope(env11, body), 7},
        {"utf16_mark", "\xFE\xFF" + Envelope(env11, body), 0},
        {"not_soap", "<html><body>hi</body></html>", 0},
        {"cut_inside_envelope_tag", std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kEnv11,
         0},
        {"cut_inside_value", std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"ht"), 0},
        {"cut_after_envelope", env11, 1},
        {"nul_in_value",
         Envelope(env11, std::string("<SOAP-ENV:Body a=\"x\0y\">", 23) + kAdd + "</SOAP-ENV:Body>"),
         1},
        {"instruction_without_end", "<?xml version='1.0'" + Envelope(env11, body), 0},
        {"instruction_with_gt", "<?xml a>b?>" + Envelope(env11, body), 0},
        {"version_mismatch", Envelope("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"urn:not-soap\">", body),
         1},
    };
}

// Here each row's own minimum is enforced, which needs receives that do not cut the message.
TEST(DirectTagReading, DirectReadingLeavesTheEngineState) {
    for (const Case& c : Cases()) {
        // All rows share the checks in ExpectSameWalk, so the trace is what tells which message a
        // failure belongs to.
        SCOPED_TRACE(c.name);
        // Converting -1 to std::size_t gives its largest value, so the read size sets no practical
        // limit on a receive.
        ExpectSameWalk(c.input, static_cast<std::size_t>(-1), c.directReads);
    }
}

// With small receives a tag often crosses the end of the engine's buffer,
// which the direct reader leaves to the engine.
TEST(DirectTagReading, TagsAcrossReceivesAreTheEngines) {
    for (const Case& c : Cases()) {
        // The sizes move the cut to different places. At 1 every tag is split; at 7 a short tag
        // such as <pMsg>, six bytes, can arrive whole; the SOAP 1.1 envelope tag built in Cases()
        // is 102 bytes, so it cannot fit in one receive of 64 but can in one of 200.
        for (const std::size_t readSize : {1, 7, 64, 200}) {
            SCOPED_TRACE(std::string(c.name) + " read size " + std::to_string(readSize));
            // The minimum is 0 because the number of direct reads now depends on where the
            // receives happen to fall; what is tested is that the walks agree.
            ExpectSameWalk(c.input, readSize, 0);
        }
    }
}

// Every byte value as the next character of text, through the service's
// character readers and through the engine's: the same character, the same
// buffer position, lookahead and status.  ('&' starts a reference, which the
// service reads its own way.)
TEST(DirectTagReading, PlainTextCharactersAreTheEngines) {
    using Reader = soap_wchar (*)(struct soap*);
    // Each row pairs a service reader with the engine reader that decodes the same way. Mixing the
    // rows would compare two decodings that rightly differ for bytes above 127.
    const struct {
        const char* name;
        Reader service;
        Reader engine;
    } readers[] = {{"narrow", vornix::service::GetTextCharacter, soap_get},
                   {"utf-8", vornix::service::GetTextCharacterUtf8, soap_getutf8}};
    for (const auto& reader : readers) {
        // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop
        // would not end.
        for (int byte = 0; byte < 256; ++byte) {
            if (byte == '&') continue;
            SCOPED_TRACE(std::string(reader.name) + " byte " + std::to_string(byte));
            // The x gives an ordinary character before the byte under test. The byte 0xA9 after it
            // is a UTF-8 continuation byte: behind 0xC3 it completes U+00E9, behind an ASCII byte
            // it stands alone as a malformed sequence. Adding the tested byte as a char keeps a
            // zero byte in the string.
            const std::string input = std::string("<a>x") + static_cast<char>(byte) + "\xA9y</a>";
            // New contexts for every byte, so that a status or lookahead left by one value cannot
            // affect the next.
            MessageContext service;
            MessageContext engine;
            ASSERT_EQ(SOAP_OK, service.BeginReading(input));
            ASSERT_EQ(SOAP_OK, engine.BeginReading(input));
            // Both contexts step over the start tag with the same engine call, so they stand at
            // the x in equal states and the later differences can come only from the character
            // readers.
            for (MessageContext* context : {&service, &engine}) {
                // The null tag name accepts whichever element comes next.
                ASSERT_EQ(SOAP_OK, soap_element_begin_in(context->soap(), nullptr, 0, nullptr));
                context->soap()->tmpbuf[0] = '\0';  // scratch, as a fresh context left it
            }
            // Four reads cover x, the tested byte, 0xA9 and y when each byte is one character.
            // When the UTF-8 readers join two bytes, as with 0xC3 0xA9, the fourth read goes on
            // past y to the end tag, so that boundary is compared too.
            for (int i = 0; i < 4; ++i) {
                const soap_wchar fromService = reader.service(service.soap());
                const soap_wchar fromEngine = reader.engine(engine.soap());
                EXPECT_EQ(fromEngine, fromService) << "character " << i;
                // Compared after every read, not just at the end: two readers can return the same
                // character yet leave a different position or lookahead, and this shows the first
                // step where they part.
                EXPECT_EQ(vornix_fuzz::ReadingState(engine.soap()),
                          vornix_fuzz::ReadingState(service.soap()))
                    << "character " << i;
            }
        }
    }
}

}  // namespace
