// Writing messages byte for byte: replies of both versions, faults of both
// versions, string escaping and qualified names.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "service/encoding/serializers.h"
#include "tests/support/message_context.h"

namespace {

using vornix_test::MessageContext;

// Reads a small request into a fresh context, lets it write a reply, a fault or a single element,
// and compares the text it sent. The reading must come first, since the context takes its SOAP
// version and namespaces from the request, and both decide what is written. Write takes two steps,
// one that marks the data and one that puts it out. Fault tests also set the error, and the tag or
// id named in the reason, before soap_set_fault builds the fault. Whole messages are compared as
// text, so the order of the declarations counts.
const char kSoap11Declarations[] =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns=\"urn:telecomm\">";
// Differs from the SOAP 1.1 text in the first two namespaces only; the prefixes stay the same.
const char kSoap12Declarations[] =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns=\"urn:telecomm\">";
// In SOAP 1.1 the encoding style stands on the Body. In SOAP 1.2 the Body has no attribute and the
// response element carries the style.
const char kSoap11Body[] =
    "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";

// Reads a request of the given version (so that the context takes on its
// version and namespaces), optionally with a header.
void ReadHello(MessageContext& context, bool soap12, const std::string& header = "") {
    const std::string body = "<ns:HelloWorld/>";
    const std::string request = soap12 ? vornix_test::Soap12Request(body, header)
                                       : vornix_test::Soap11Request(body, header);
    ns__HelloWorld hello{};
    // A failed assertion here ends only ReadHello, not the test that called it.
    ASSERT_EQ(SOAP_OK, context.Read(request, [&](struct soap* soap) {
        // The getter returns null on failure, and the reason is then in soap->error.
        return soap_get_ns__HelloWorld(soap, &hello, "ns:HelloWorld", nullptr) ? SOAP_OK
                                                                               : soap->error;
    }));
}

// The marking step for data that needs none, such as a response holding just a number.
void NoMark(struct soap*) {}

TEST(MessageWriting, AddMessageReplyInSoap11) {
    MessageContext context;
    ReadHello(context, false);
    ns__AddMessageKOVAResponse response{1};
    ASSERT_EQ(SOAP_OK, context.Write(
                           [&](struct soap* soap) {
                               soap_serialize_ns__AddMessageKOVAResponse(soap, &response);
                           },
                           [&](struct soap* soap) {
                               return soap_put_ns__AddMessageKOVAResponse(
                                   soap, &response, "ns:AddMessageKOVAResponse", "");
                           }));
    EXPECT_EQ(
        std::string(vornix_test::kProlog) + kSoap11Declarations + kSoap11Body +
            "<ns:AddMessageKOVAResponse><nReturnCode>1</nReturnCode></ns:AddMessageKOVAResponse>"
            "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
        context.written());
}

TEST(MessageWriting, LivenessReplyInSoap12WithResultMarker) {
    MessageContext context;
    ReadHello(context, true);
    ns__HelloWorldResponse response{1};
    ASSERT_EQ(SOAP_OK, context.Write(NoMark, [&](struct soap* soap) {
        return soap_put_ns__HelloWorldResponse(soap, &response, "ns:HelloWorldResponse", "");
    }));
    EXPECT_EQ(
        std::string(vornix_test::kProlog) + kSoap12Declarations +
            "<SOAP-ENV:Body><ns:HelloWorldResponse"
            " SOAP-ENV:encodingStyle=\"http://www.w3.org/2003/05/soap-encoding\">"
            "<SOAP-RPC:result "
            "xmlns:SOAP-RPC=\"http://www.w3.org/2003/05/soap-rpc\">nReturnCode</SOAP-RPC:result>"
            "<nReturnCode>1</nReturnCode></ns:HelloWorldResponse></SOAP-ENV:Body></"
            "SOAP-ENV:Envelope>",
        context.written());
}

TEST(MessageWriting, EmptyHeaderIsEchoedOnlyWhenTheRequestHadOne) {
    MessageContext withHeader;
    ReadHello(withHeader, false,
              "<SOAP-ENV:Header><x:a xmlns:x=\"urn:x\">1</x:a></SOAP-ENV:Header>");
    // One response and one writer serve both contexts, so the header in the request is the only
    // difference between the two replies.
    ns__HelloWorldResponse response{7};
    auto put = [&](struct soap* soap) {
        return soap_put_ns__HelloWorldResponse(soap, &response, "ns:HelloWorldResponse", "");
    };
    ASSERT_EQ(SOAP_OK, withHeader.Write(NoMark, put));
    // The fragment runs from the last declaration to the Body, which proves both the place of the
    // Header and that the request's x:a entry is not sent back.
    EXPECT_NE(std::string::npos,
              withHeader.written().find(
                  "ns=\"urn:telecomm\"><SOAP-ENV:Header></SOAP-ENV:Header><SOAP-ENV:Body"));

    MessageContext withoutHeader;
    ReadHello(withoutHeader, false);
    ASSERT_EQ(SOAP_OK, withoutHeader.Write(NoMark, put));
    // Searches for the bare word, so neither a start tag nor an end tag may be there.
    EXPECT_EQ(std::string::npos, withoutHeader.written().find("Header"));
}

// Writes a fault for status in the context's version and returns the Body.
std::string FaultBody(MessageContext& context, int status) {
    struct soap* soap = context.soap();
    // The error must be set before soap_set_fault, which builds the code and the reason from it
    // and from the tag, type and id in the context.
    soap->error = status;
    soap_set_fault(soap);
    EXPECT_EQ(SOAP_OK,
              context.Write(soap_serializefault, [](struct soap* s) { return soap_putfault(s); }));
    const std::string& out = context.written();
    // Searched without the closing bracket, because the SOAP 1.1 Body has an attribute.
    const auto start = out.find("<SOAP-ENV:Body");
    // The result starts with the Body's start tag and stops before its end tag. With no Body in
    // the output, substr throws and the test fails.
    return out.substr(start, out.find("</SOAP-ENV:Body>") - start);
}

TEST(MessageWriting, FaultInSoap11) {
    MessageContext context;
    ReadHello(context, false);
    std::strcpy(context.soap()->tag, "ePriority");
    // An empty type leaves the two spaces in "mismatch  in element" in the expected text. The
    // brackets around the tag come out as &lt; and &gt;, as the reason is escaped like other text.
    context.soap()->type[0] = '\0';
    EXPECT_EQ(std::string(kSoap11Body) +
                  "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                  "<faultstring>Validation constraint violation: data type mismatch  in element "
                  "&lt;ePriority&gt;</faultstring></SOAP-ENV:Fault>",
              FaultBody(context, SOAP_TYPE));
}

// SOAP 1.2 faults of every kind: the code, the standard reason, and no
// "encodingStyle" anywhere (SOAP 1.2 forbids it on a Fault).  No request
// makes the service send Receiver, nor VersionMismatch in the SOAP 1.2
// form (a missing Envelope is answered in SOAP 1.1), so the fault writer
// is given those codes here.
struct Soap12FaultCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int status;
    const char* code;  // null: the code the service chooses for status
    const char* expectedCode;
    const char* reason;
};

// GoogleTest finds this function by the argument's type; without it, a failure would show the
// struct as raw bytes.
void PrintTo(const Soap12FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class FaultInSoap12 : public ::testing::TestWithParam<Soap12FaultCase> {};

TEST_P(FaultInSoap12, HasCodeAndStandardReasonAndNoEncodingStyle) {
    const Soap12FaultCase& c = GetParam();
    MessageContext context;
    ReadHello(context, true);
    struct soap* soap = context.soap();
    std::strcpy(soap->tag, "ns:Foo");
    soap->error = c.status;
    soap_set_fault(soap);
    // Must come after soap_set_fault, which chooses a code itself and would replace one stored
    // earlier.
    if (c.code) *soap_faultcode(soap) = c.code;
    ASSERT_EQ(SOAP_OK,
              context.Write(soap_serializefault, [](struct soap* s) { return soap_putfault(s); }));
    // The complete message is compared, so an encodingStyle on any element makes the test fail.
    EXPECT_EQ(
        std::string(vornix_test::kProlog) + kSoap12Declarations +
            "<SOAP-ENV:Body><SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>" + c.expectedCode +
            "</SOAP-ENV:Value></SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">" +
            c.reason +
            "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault></SOAP-ENV:Body></"
            "SOAP-ENV:Envelope>",
        context.written());
}

// Only the Receiver row forces a code; in the other rows the service derives the code from the
// status.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultInSoap12,
    ::testing::Values(
        Soap12FaultCase{"Sender", SOAP_NO_METHOD, nullptr, "SOAP-ENV:Sender",
                        "Method 'ns:Foo' not implemented: method name or namespace not recognized"},
        Soap12FaultCase{"MustUnderstand", SOAP_MUSTUNDERSTAND, nullptr, "SOAP-ENV:MustUnderstand",
                        "The data in element 'ns:Foo' must be understood but cannot be handled"},
        Soap12FaultCase{"VersionMismatch", SOAP_VERSIONMISMATCH, nullptr,
                        "SOAP-ENV:VersionMismatch",
                        "SOAP version mismatch or invalid SOAP message"},
        Soap12FaultCase{"Receiver", SOAP_EOM, "SOAP-ENV:Receiver", "SOAP-ENV:Receiver",
                        "Out of memory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The engine stores words of its own as the fault codes of its errors
// ("detected" and "at sender" before an Envelope is known, "SOAP-ENV:Server"
// and "SOAP-ENV:Receiver" for its receiving errors, "SOAP-ENV:Client" for
// the sending ones).  The service chooses every code itself: the status's
// own code, else the code by version.
TEST(FaultCodes, EngineCodesNeverLeak) {
    struct Case {
        bool soap12;
        const char* stored;
        int status;
        const char* expected;
    };
    // Three statuses have a code of their own whatever the version: SOAP_VERSIONMISMATCH,
    // SOAP_MUSTUNDERSTAND and SOAP_GET_METHOD, the last giving Client even after a SOAP 1.2
    // request. The other statuses, such as 404, give Client in SOAP 1.1 and Sender in SOAP 1.2.
    // The stored word has no influence in any row.
    const Case cases[] = {
        {false, "detected", 404, "SOAP-ENV:Client"},
        {true, "detected", 404, "SOAP-ENV:Sender"},
        {false, "at sender", SOAP_TCP_ERROR, "SOAP-ENV:Client"},
        {false, "SOAP-ENV:Server", SOAP_TCP_ERROR, "SOAP-ENV:Client"},
        {true, "SOAP-ENV:Receiver", SOAP_TCP_ERROR, "SOAP-ENV:Sender"},
        {true, "SOAP-ENV:Client", SOAP_EOF, "SOAP-ENV:Sender"},
        {true, nullptr, SOAP_HDR, "SOAP-ENV:Sender"},
        {false, "detected", SOAP_VERSIONMISMATCH, "SOAP-ENV:VersionMismatch"},
        {true, "SOAP-ENV:Receiver", SOAP_MUSTUNDERSTAND, "SOAP-ENV:MustUnderstand"},
        {true, "detected", SOAP_GET_METHOD, "SOAP-ENV:Client"},
    };
    for (const Case& c : cases) {
        // A new context for each row, so that no fault is left over from the row before.
        MessageContext context;
        ReadHello(context, c.soap12);
        struct soap* soap = context.soap();
        *soap_faultcode(soap) = c.stored;
        soap->error = c.status;
        // Runs with the engine's word already stored, as it would be after an engine error, and
        // has to replace it.
        soap_set_fault(soap);
        EXPECT_STREQ(c.expected, *soap_faultcode(soap))
            << (c.stored ? c.stored : "(none)") << ", status " << c.status;
    }
}

TEST(MessageWriting, SubcodeSlotIsNeverWrittenOut) {
    MessageContext context;
    ReadHello(context, true);
    // The id appears in the reason as "#m1", which the last check looks for.
    std::strcpy(context.soap()->id, "m1");
    *soap_faultsubcode(context.soap()) = "SOAP-ENC:MissingID";  // as the engine stores it
    // FaultBody calls soap_set_fault after the subcode has been stored, so the slot is filled when
    // the fault is written.
    const std::string body = FaultBody(context, SOAP_MISSING_ID);
    EXPECT_EQ(std::string::npos, body.find("MissingID"));
    EXPECT_NE(std::string::npos, body.find("<SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value>"));
    EXPECT_NE(std::string::npos, body.find("missing id for ref #m1 in element"));
}

// Writes one string field inside a message record and returns its element.
std::string WrittenLink(const char* link, const wchar_t* text) {
    MessageContext context;
    ReadHello(context, false);
    // The number and the priority are fixed; callers vary only the two texts, either of which may
    // be null.
    sKOVAMessage message{17, eHigh, const_cast<wchar_t*>(text), const_cast<char*>(link)};
    EXPECT_EQ(SOAP_OK,
              context.Write([&](struct soap* soap) { soap_serialize_sKOVAMessage(soap, &message); },
                            [&](struct soap* soap) {
                                return soap_out_sKOVAMessage(soap, "pMsg", -1, &message, "");
                            }));
    const std::string& out = context.written();
    const auto start = out.find("<pMsg>");
    // 7 is the length of "</pMsg>", so the end tag is part of the result.
    return out.substr(start, out.find("</pMsg>") + 7 - start);
}

TEST(MessageWriting, MessageFieldsInDeclarationOrder) {
    // The elements follow the order of the record's fields, with the wide text before the link,
    // although WrittenLink takes the link first. The priority is written as a name with the
    // schema's prefix, not as a number.
    EXPECT_EQ(
        "<pMsg><nId>17</nId><ePriority>ns:eHigh</ePriority><pwcMsg>Door open</pwcMsg>"
        "<pcLink>page3</pcLink></pMsg>",
        WrittenLink("page3", L"Door open"));
}

TEST(MessageWriting, NullTextsAreOmittedAndEmptyOnesKeepBothTags) {
    // The null wide text leaves no pwcMsg element at all, while the empty link is written as a
    // start and an end tag.
    EXPECT_EQ("<pMsg><nId>17</nId><ePriority>ns:eHigh</ePriority><pcLink></pcLink></pMsg>",
              WrittenLink("", nullptr));
}

struct EscapeCase {
    const char* narrow;
    const wchar_t* wide;
    const char* expected;  // the same for both
};

class StringEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(StringEscaping, WritesEntitiesAndDecimalReferences) {
    const EscapeCase& c = GetParam();
    const std::string link = WrittenLink(c.narrow, c.wide);
    // The expected text is wrapped in its tags, so the whole value has to match and not just a
    // part of it.
    EXPECT_NE(std::string::npos, link.find(std::string("<pwcMsg>") + c.expected + "</pwcMsg>"))
        << link;
    EXPECT_NE(std::string::npos, link.find(std::string("<pcLink>") + c.expected + "</pcLink>"))
        << link;
}

// Line feed and carriage return become the hexadecimal references &#xA; and &#xD;, while the byte
// E9 becomes the decimal &#233;, the same as the wide character U+00E9. Tab, quotation mark and 7F
// stay as they are in element text.
INSTANTIATE_TEST_SUITE_P(Cases, StringEscaping,
                         ::testing::Values(EscapeCase{"a&b<c>d", L"a&b<c>d", "a&amp;b&lt;c&gt;d"},
                                           EscapeCase{"x\ny\rz", L"x\ny\rz", "x&#xA;y&#xD;z"},
                                           EscapeCase{"t\t\"q\"", L"t\t\"q\"", "t\t\"q\""},
                                           EscapeCase{"\xE9", L"\u00E9", "&#233;"},
                                           EscapeCase{"%s%n", L"%s%n", "%s%n"},
                                           EscapeCase{"\x7F", L"\x7F", "\x7F"}));

TEST(MessageWriting, WideCharactersAboveLatin1AreDecimalReferences) {
    // 20AC hexadecimal is 8364 and 1F600 is 128512. Where wchar_t has 16 bits the second character
    // is stored as the pair D83D DE00, which must be joined into one reference: 10000 + (3D
    // shifted left by 10 bits, F400) + 200 = 1F600.
    EXPECT_NE(std::string::npos,
              WrittenLink("l", L"\u20AC\U0001F600").find("<pwcMsg>&#8364;&#128512;</pwcMsg>"));
}

TEST(MessageWriting, ForeignQualifiedNameGetsAFreshPrefix) {
    MessageContext context;
    ReadHello(context, false);
    // A qualified name is kept as its namespace in quotation marks, a colon and the local name.
    // This namespace is not in the context's table, so the writer has to declare a prefix on the
    // element itself.
    char* code = const_cast<char*>("\"urn:foreign\":Oops");
    ASSERT_EQ(SOAP_OK, context.Write([&](struct soap* soap) { soap_serialize__QName(soap, &code); },
                                     [&](struct soap* soap) {
                                         return soap_out__QName(soap, "faultcode", -1, &code, "");
                                     }));
    // The declaration and its use must carry the same prefix, _0, the first one made in this
    // message.
    EXPECT_NE(std::string::npos,
              context.written().find("<faultcode xmlns:_0=\"urn:foreign\">_0:Oops</faultcode>"));
}

TEST(MessageWriting, TableNamespaceInQuotesBecomesItsPrefix) {
    MessageContext context;
    // Must be a SOAP 1.2 request: the name below uses the SOAP 1.2 envelope namespace, which the
    // context then has under SOAP-ENV.
    ReadHello(context, true);
    char* code = const_cast<char*>("\"http://www.w3.org/2003/05/soap-envelope\":Receiver");
    ASSERT_EQ(SOAP_OK, context.Write(NoMark, [&](struct soap* soap) {
        return soap_out__QName(soap, "faultcode", -1, &code, "");
    }));
    // The bare start tag in the expected text shows that no extra declaration is written when the
    // table already has a prefix.
    EXPECT_NE(std::string::npos,
              context.written().find("<faultcode>SOAP-ENV:Receiver</faultcode>"));
}

}  // namespace
