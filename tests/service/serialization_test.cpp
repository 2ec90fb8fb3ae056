// The generic element reader, writer and marker, multi-reference writing,
// reading faults in both forms, and DIME attachments.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "service/encoding/serializers.h"
#include "tests/support/message_context.h"

namespace {

using vornix_test::MessageContext;
using vornix_test::Soap11Request;
using vornix_test::Soap12Request;

// Reads request's Body as a Fault, as the calling side does.
SOAP_ENV__Fault* ReadFault(MessageContext& context, const std::string& request, int* status) {
    *status = context.Read(request, [](struct soap* soap) {
        // The status handed on is the context's own error code, so a failed read reports its cause
        // and not merely that no fault came back.
        return soap_getfault(soap) == SOAP_OK ? SOAP_OK : soap->error;
    });
    // The pointer leads into the context and is not a copy, so callers must keep the context alive
    // while they look at the fault. It is null when the Body held no Fault.
    return context.soap()->fault;
}

// The request puts faultcode last, slips in an unknown element and repeats faultstring. Reading
// must not depend on order, must skip what it does not know and must keep the first faultstring,
// "broken", over "second".
TEST(FaultReading, Soap11ChildrenInAnyOrderWithTypedDetail) {
    MessageContext context;
    int status = -1;
    SOAP_ENV__Fault* fault =
        ReadFault(context,
                  Soap11Request("<SOAP-ENV:Fault><faultstring>broken</faultstring><other>x</other>"
                                "<detail><fault xsi:type=\"xsd:int\">42</fault><b:why "
                                "xmlns:b=\"urn:b\">because</b:why></detail>"
                                "<faultcode>SOAP-ENV:Client</faultcode><faultstring>second</"
                                "faultstring></SOAP-ENV:Fault>"),
                  &status);
    ASSERT_EQ(SOAP_OK, status);
    ASSERT_NE(nullptr, fault);
    EXPECT_STREQ("SOAP-ENV:Client", fault->faultcode);
    EXPECT_STREQ("broken", fault->faultstring);
    ASSERT_NE(nullptr, fault->detail);
    // The xsi:type of the inner fault element sets __type, and __type says what the untyped fault
    // pointer leads to. The cast to int* below holds only because this check comes first.
    EXPECT_EQ(vornix::service::kTypeInt, fault->detail->__type);
    ASSERT_NE(nullptr, fault->detail->fault);
    EXPECT_EQ(42, *static_cast<int*>(fault->detail->fault));
    ASSERT_NE(nullptr, fault->detail->__any);
    // Only the opening six characters are compared. They show that the unknown element is kept as
    // literal XML, its tag included, beside the typed value.
    EXPECT_EQ(0, std::strncmp(fault->detail->__any, "<b:why", 6)) << fault->detail->__any;
    EXPECT_STREQ("broken", soap_fault_string(context.soap()));
}

// The prefix f is declared on the faultcode element itself and means nothing outside it. The
// reader therefore replaces it with the quoted namespace, turning f:Odd into "urn:f":Odd, which
// stays meaningful once the element is gone.
TEST(FaultReading, ForeignCodeIsNormalizedToItsQuotedNamespace) {
    MessageContext context;
    int status = -1;
    SOAP_ENV__Fault* fault = ReadFault(
        context,
        Soap11Request(
            "<SOAP-ENV:Fault><faultcode xmlns:f=\"urn:f\">f:Odd</faultcode></SOAP-ENV:Fault>"),
        &status);
    ASSERT_EQ(SOAP_OK, status);
    EXPECT_STREQ("\"urn:f\":Odd", fault->faultcode);
}

// Each parameter is one complete Reason element, spliced into the request right after the Code
// element.
class ReasonForms : public ::testing::TestWithParam<const char*> {};

TEST_P(ReasonForms, Soap12ReasonAsTextChildOrPlainText) {
    MessageContext context;
    int status = -1;
    SOAP_ENV__Fault* fault = ReadFault(
        context,
        Soap12Request(
            std::string(
                "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value>"
                "</SOAP-ENV:Code>") +
            GetParam() + "</SOAP-ENV:Fault>"),
        &status);
    ASSERT_EQ(SOAP_OK, status);
    // A SOAP 1.2 fault keeps its code in a nested Code structure instead of faultcode, so the
    // pointer is checked before the Value behind it is read.
    ASSERT_NE(nullptr, fault->SOAP_ENV__Code);
    EXPECT_STREQ("SOAP-ENV:Sender", fault->SOAP_ENV__Code->SOAP_ENV__Value);
    // soap_faultcode returns the address of the slot that fits the message's version, hence the
    // dereference. After a SOAP 1.2 request that slot is the Value checked above.
    EXPECT_STREQ("SOAP-ENV:Sender", *soap_faultcode(context.soap()));
    // Both spellings must end in the same plain string: the Text wrapper and its xml:lang leave no
    // trace in the Reason.
    EXPECT_STREQ("it broke", fault->SOAP_ENV__Reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReasonForms,
    ::testing::Values("<SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">it broke</SOAP-ENV:Text>"
                      "</SOAP-ENV:Reason>",
                      "<SOAP-ENV:Reason>it broke</SOAP-ENV:Reason>"));

TEST(FaultReading, BodyWithoutFaultIsATagMismatch) {
    MessageContext context;
    int status = -1;
    // The Body is well formed but holds an ordinary response. The caller gets a null fault
    // together with a status that tells this case apart from a damaged message.
    EXPECT_EQ(nullptr, ReadFault(context, Soap11Request("<ns:HelloWorldResponse/>"), &status));
    EXPECT_EQ(SOAP_TAG_MISMATCH, status);
}

// The accessors hand out writable slots and create the structures behind them on demand. Nothing
// here allocates a fault or a detail, yet both exist after the assignments.
TEST(FaultAccess, SlotsFollowTheVersion) {
    MessageContext context;
    struct soap* soap = context.soap();
    soap->version = 0;  // before any Envelope: the SOAP 1.1 form
    *soap_faultcode(soap) = "SOAP-ENV:Client";
    *soap_faultstring(soap) = "text";
    *soap_faultdetail(soap) = "<d/>";
    ASSERT_NE(nullptr, soap->fault);
    EXPECT_STREQ("SOAP-ENV:Client", soap->fault->faultcode);
    EXPECT_STREQ("text", soap->fault->faultstring);
    ASSERT_NE(nullptr, soap->fault->detail);
    EXPECT_STREQ("<d/>", soap->fault->detail->__any);
    // Only the slots of the version in force are filled: the SOAP 1.2 Code stays null while the
    // version is 0.
    EXPECT_EQ(nullptr, soap->fault->SOAP_ENV__Code);

    // Dropping the old fault makes the accessors start a fresh one. If it were kept, the faultcode
    // set above would still be there and the null check on it below would fail.
    soap->fault = nullptr;
    soap->version = 2;
    *soap_faultcode(soap) = "SOAP-ENV:Sender";
    *soap_faultstring(soap) = "reason";
    *soap_faultdetail(soap) = "<d2/>";
    ASSERT_NE(nullptr, soap->fault->SOAP_ENV__Code);
    EXPECT_STREQ("SOAP-ENV:Sender", soap->fault->SOAP_ENV__Code->SOAP_ENV__Value);
    EXPECT_STREQ("reason", soap->fault->SOAP_ENV__Reason);
    EXPECT_STREQ("<d2/>", soap->fault->SOAP_ENV__Detail->__any);
    EXPECT_EQ(nullptr, soap->fault->faultcode);
    // The read-only accessors follow the version as well, so they find the reason and the detail
    // in their SOAP 1.2 places.
    EXPECT_STREQ("reason", soap_fault_string(soap));
    EXPECT_STREQ("<d2/>", soap_fault_detail(soap));
}

// Reads a minimal SOAP 1.1 request so that the context is in SOAP 1.1.
void BecomeSoap11(MessageContext& context) {
    // A fatal assertion needs a function returning void, and on failure it leaves only this
    // helper. The null target makes the reader allocate the request itself, since just the version
    // it leaves in the context matters.
    ASSERT_EQ(SOAP_OK, context.Read(Soap11Request("<ns:HelloWorld/>"), [](struct soap* soap) {
        return soap_get_ns__HelloWorld(soap, nullptr, "ns:HelloWorld", nullptr) ? SOAP_OK
                                                                                : soap->error;
    }));
}

// Writing takes two passes. The serialize call first walks the value and notes which pointers
// occur more than once, then the put call writes references for those. Without the first pass the
// second could not know that the string is shared.
TEST(MultiReference, SharedStringIsWrittenOnceAndReadBack) {
    MessageContext writer;
    BecomeSoap11(writer);
    // One array used by both fields gives them the same address. Sharing is a matter of pointers,
    // so two separate arrays with equal text would not do for this test.
    char shared[] = "same";
    SOAP_ENV__Fault fault{};
    fault.faultstring = shared;
    fault.faultactor = shared;
    ASSERT_EQ(SOAP_OK,
              writer.Write([&](struct soap* soap) { soap_serialize_SOAP_ENV__Fault(soap, &fault); },
                           [&](struct soap* soap) {
                               return soap_put_SOAP_ENV__Fault(soap, &fault, "SOAP-ENV:Fault", "");
                           }));
    const std::string& out = writer.written();
    // Both places that use the string become empty elements pointing at id _1. Neither carries the
    // text itself.
    EXPECT_NE(std::string::npos, out.find("<faultstring href=\"#_1\"/><faultactor href=\"#_1\"/>"))
        << out;
    // The shared value follows the Fault as an independent element. It has lost the name of its
    // field, so it carries an xsi:type to say what it is.
    EXPECT_NE(std::string::npos,
              out.find("</SOAP-ENV:Fault><id id=\"_1\" xsi:type=\"xsd:string\">same</id>"))
        << out;

    MessageContext reader;
    int status = -1;
    // The hrefs come before the element they name, so the reader must fill both fields after the
    // fact, once it meets id _1.
    SOAP_ENV__Fault* read = ReadFault(reader, out, &status);
    ASSERT_EQ(SOAP_OK, status);
    EXPECT_STREQ("same", read->faultstring);
    // This compares addresses, not text: the two fields must share one string again after the
    // round trip, as they did before it.
    EXPECT_EQ(read->faultstring, read->faultactor);
}

TEST(MultiReference, UnsharedValuesCarryNoIdOrType) {
    MessageContext writer;
    BecomeSoap11(writer);
    char link[] = "l";
    // The third member is null on purpose. The expected text below goes straight from ePriority to
    // pcLink, so a null string leaves no element behind.
    sKOVAMessage message{1, eLow, nullptr, link};
    ns__AddMessageKOVA add{&message};
    ASSERT_EQ(
        SOAP_OK,
        writer.Write([&](struct soap* soap) { soap_serialize_ns__AddMessageKOVA(soap, &add); },
                     [&](struct soap* soap) {
                         return soap_put_ns__AddMessageKOVA(soap, &add, "ns:AddMessageKOVA", "");
                     }));
    EXPECT_NE(
        std::string::npos,
        writer.written().find("<ns:AddMessageKOVA><pMsg><nId>1</nId><ePriority>ns:eLow</ePriority>"
                              "<pcLink>l</pcLink></pMsg></ns:AddMessageKOVA>"));
    // The message is reached through a pointer, yet it is used only once. It is therefore written
    // in place, with no id to refer to and no type attribute.
    EXPECT_EQ(std::string::npos, writer.written().find("id="));
    EXPECT_EQ(std::string::npos, writer.written().find("xsi:type"));
}

TEST(FaultWriting, DetailValueThroughTheGenericWriterThenLiteralText) {
    MessageContext writer;
    BecomeSoap11(writer);
    int code = 5;
    // The members are the type number, the value it describes and literal XML, in that order. The
    // type number must match what the pointer leads to, because the generic writer picks its
    // conversion by that number alone.
    SOAP_ENV__Detail detail{vornix::service::kTypeInt, &code, const_cast<char*>("<x>lit</x>")};
    SOAP_ENV__Fault fault{};
    fault.faultcode = const_cast<char*>("SOAP-ENV:Server");
    fault.detail = &detail;
    ASSERT_EQ(SOAP_OK,
              writer.Write([&](struct soap* soap) { soap_serialize_SOAP_ENV__Fault(soap, &fault); },
                           [&](struct soap* soap) {
                               return soap_put_SOAP_ENV__Fault(soap, &fault, "SOAP-ENV:Fault", "");
                           }));
    // The typed value comes first, as a fault element with its xsi:type, and the literal text
    // follows. That text goes out unescaped: <x> stays a tag and does not become &lt;x&gt;.
    EXPECT_NE(std::string::npos,
              writer.written().find(
                  "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><detail>"
                  "<fault xsi:type=\"xsd:int\">5</fault><x>lit</x></detail></SOAP-ENV:Fault>"))
        << writer.written();
}

// In SOAP 1.2 RPC a result element may name the member that holds the return value. The reader has
// to pass over that marker and still take -7 from the nReturnCode element after it.
TEST(ResponseReading, Soap12ReplyWithResultMarker) {
    MessageContext context;
    ns__HelloWorldResponse response{};
    ASSERT_EQ(
        SOAP_OK,
        context.Read(Soap12Request(
                         "<ns:HelloWorldResponse SOAP-ENV:encodingStyle="
                         "\"http://www.w3.org/2003/05/soap-encoding\"><SOAP-RPC:result "
                         "xmlns:SOAP-RPC=\"http://www.w3.org/2003/05/soap-rpc\">nReturnCode"
                         "</SOAP-RPC:result><nReturnCode>-7</nReturnCode></ns:HelloWorldResponse>"),
                     [&](struct soap* soap) {
                         return soap_get_ns__HelloWorldResponse(soap, &response,
                                                                "ns:HelloWorldResponse", nullptr)
                                    ? SOAP_OK
                                    : soap->error;
                     }));
    EXPECT_EQ(-7, response.nReturnCode);
}

// The generic reader recognises a value by its xsi:type or its tag and
// decodes it as that type: what a writer of the type recognised makes of the
// value shows both.  An element it does not know is a tag mismatch.
struct GenericCase {
    const char* element;
    const char* written;  // the value written back under <v>; null: not recognised
};

// GoogleTest finds this through the namespace of its argument, so it must stay in the same
// namespace as GenericCase. It makes a failing case show its XML instead of raw bytes.
void PrintTo(const GenericCase& c, std::ostream* out) {
    *out << c.element;
}

class GenericReader : public ::testing::TestWithParam<GenericCase> {};

TEST_P(GenericReader, RecognizesByTypeOrTag) {
    const GenericCase& c = GetParam();
    MessageContext context;
    int type = 0;
    void* value = nullptr;
    const int status = context.Read(Soap11Request(c.element), [&](struct soap* soap) {
        // No type is asked for: the reader chooses one, reports it through type and returns the
        // value untyped. The two belong together, and the writer below needs both.
        value = soap_getelement(soap, nullptr, &type);
        return soap->error;
    });
    // A case without expected text must be refused, with a tag mismatch and no value. There is
    // then nothing to write back, so the test ends here.
    if (c.written == nullptr) {
        EXPECT_EQ(SOAP_TAG_MISMATCH, status);
        EXPECT_EQ(nullptr, value);
        return;
    }
    ASSERT_EQ(SOAP_OK, status);
    ASSERT_NE(nullptr, value);
    // Writing goes through a second context, so nothing left from reading, such as prefixes
    // declared in the request, can leak into the output. The first context stays in scope because
    // the value was read through it.
    MessageContext writer;
    BecomeSoap11(writer);
    ASSERT_EQ(SOAP_OK, writer.Write([&](struct soap* soap) { soap_markelement(soap, value, type); },
                                    [&](struct soap* soap) {
                                        return soap_putelement(soap, value, "v", 0, type);
                                    }));
    // This attribute ends the start tag before the Body's content. Cutting from there to the
    // Body's end tag leaves just the element written, without the envelope and its namespace
    // declarations.
    const std::string body = "encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
    const std::string& written = writer.written();
    const std::size_t start = written.find(body) + body.size();
    EXPECT_EQ(written.substr(start, written.find("</SOAP-ENV:Body>") - start), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenericReader,
    ::testing::Values(
        GenericCase{"<v xsi:type=\"xsd:int\">-1</v>", "<v xsi:type=\"xsd:int\">-1</v>"},
        GenericCase{"<v xsi:type=\"xsd:byte\">1</v>", "<v xsi:type=\"xsd:byte\">1</v>"},
        GenericCase{"<v xsi:type=\"xsd:unsignedInt\">4000000000</v>",
                    "<v xsi:type=\"xsd:unsignedInt\">4000000000</v>"},
        GenericCase{"<v xsi:type=\"ns:eKOVAPriority\">ns:eHigh</v>",
                    "<v xsi:type=\"ns:eKOVAPriority\">ns:eHigh</v>"},
        GenericCase{"<v xsi:type=\"Enum-1\">1</v>", "<v xsi:type=\"Enum-1\">ns:eMedium</v>"},
        GenericCase{"<v xsi:type=\"xsd:string\">s</v>", "<v xsi:type=\"xsd:string\">s</v>"},
        // The namespace is kept; the prefix is the writer's own.
        GenericCase{"<QName xmlns:a=\"urn:a\">a:b</QName>",
                    "<QName xmlns:_0=\"urn:a\">_0:b</QName>"},
        GenericCase{
            "<ns:sKOVAMessage><nId>1</nId></ns:sKOVAMessage>",
            "<v xsi:type=\"ns:sKOVAMessage\"><nId>1</nId><ePriority>ns:eLow</ePriority></v>"},
        GenericCase{"<m:HelloWorld xmlns:m=\"urn:telecomm\"/>",
                    "<v xsi:type=\"ns:HelloWorld\"></v>"},
        GenericCase{
            "<ns:RemoveMessageKOVAResponse><nReturnCode>3</nReturnCode></"
            "ns:RemoveMessageKOVAResponse>",
            "<v xsi:type=\"ns:RemoveMessageKOVAResponse\"><nReturnCode>3</nReturnCode></v>"},
        GenericCase{"<ns:HelloWorldResponse><nReturnCode>-2</nReturnCode></ns:HelloWorldResponse>",
                    "<v xsi:type=\"ns:HelloWorldResponse\"><nReturnCode>-2</nReturnCode></v>"},
        GenericCase{"<ns:AddMessageKOVA><pMsg><nId>4</nId></pMsg></ns:AddMessageKOVA>",
                    "<v "
                    "xsi:type=\"ns:AddMessageKOVA\"><pMsg><nId>4</nId><ePriority>ns:eLow</"
                    "ePriority></pMsg></v>"},
        GenericCase{"<v xsi:type=\"ns:AddMessageKOVAResponse\"><nReturnCode>5</nReturnCode></v>",
                    "<v xsi:type=\"ns:AddMessageKOVAResponse\"><nReturnCode>5</nReturnCode></v>"},
        GenericCase{"<ns:RemoveMessageKOVA><nMsgId>6</nMsgId></ns:RemoveMessageKOVA>",
                    "<v xsi:type=\"ns:RemoveMessageKOVA\"><nMsgId>6</nMsgId></v>"},
        GenericCase{"<ns:RemoveAllMessagesKOVA/>", "<v xsi:type=\"ns:RemoveAllMessagesKOVA\"></v>"},
        GenericCase{
            "<v xsi:type=\"ns:RemoveAllMessagesKOVAResponse\"><nReturnCode>7</nReturnCode></v>",
            "<v xsi:type=\"ns:RemoveAllMessagesKOVAResponse\"><nReturnCode>7</nReturnCode></v>"},
        GenericCase{"<v>1</v>", nullptr},
        GenericCase{"<v xsi:type=\"xsd:anyType\">1</v>", nullptr}));

struct ScalarTypeCase {
    const char* element;
    int family;  // 0 signed, 1 unsigned, 2 byte
    // This is the exact status expected, so a wrong type and a value out of range are told apart
    // from other failures.
    int status;
};

class ScalarTypes : public ::testing::TestWithParam<ScalarTypeCase> {};

TEST_P(ScalarTypes, TypeTestAndRange) {
    MessageContext context;
    const ScalarTypeCase& c = GetParam();
    const int status = context.Read(Soap11Request(c.element), [&](struct soap* soap) {
        bool read = false;
        // The null target makes each reader allocate its own value. Only success or the error code
        // counts here, not the number read.
        if (c.family == 0) read = soap_in_int(soap, "v", nullptr, "xsd:int") != nullptr;
        if (c.family == 1)
            read = soap_in_unsignedInt(soap, "v", nullptr, "xsd:unsignedInt") != nullptr;
        if (c.family == 2) read = soap_in_byte(soap, "v", nullptr, "xsd:byte") != nullptr;
        return read ? SOAP_OK : soap->error;
    });
    EXPECT_EQ(c.status, status) << c.element;
}

// Narrower types of the same family pass, such as xsd:short for int, while the other signedness
// gives SOAP_TYPE. A byte must lie within -128 to 127, so 128 and -129 fail. An int differs:
// 2147483648, one above its maximum, is still read with SOAP_OK.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScalarTypes,
    ::testing::Values(ScalarTypeCase{"<v xsi:type=\"xsd:short\">1</v>", 0, SOAP_OK},
                      ScalarTypeCase{"<v xsi:type=\"other:byte\">1</v>", 0, SOAP_OK},
                      ScalarTypeCase{"<v xsi:type=\"xsd:unsignedInt\">1</v>", 0, SOAP_TYPE},
                      ScalarTypeCase{"<v xsi:type=\"xsd:unsignedShort\">1</v>", 1, SOAP_OK},
                      ScalarTypeCase{"<v xsi:type=\"xsd:int\">1</v>", 1, SOAP_TYPE},
                      ScalarTypeCase{"<v xsi:type=\"xsd:byte\">-128</v>", 2, SOAP_OK},
                      ScalarTypeCase{"<v>127</v>", 2, SOAP_OK},
                      ScalarTypeCase{"<v>128</v>", 2, SOAP_TYPE},
                      ScalarTypeCase{"<v>-129</v>", 2, SOAP_TYPE},
                      ScalarTypeCase{"<v xsi:type=\"xsd:int\">1</v>", 2, SOAP_TYPE},
                      ScalarTypeCase{"<v>2147483648</v>", 0, SOAP_OK},
                      ScalarTypeCase{"<v>1 2</v>", 0, SOAP_OK}));

TEST(ScalarTypes, SignedValuesAreClamped) {
    MessageContext context;
    int low = 0;
    int high = 0;
    // Two elements stand side by side in the Body and are read in turn. The && keeps that order
    // and stops at the first failure.
    ASSERT_EQ(SOAP_OK, context.Read(Soap11Request("<a>-99999999999</a><b>99999999999</b>"),
                                    [&](struct soap* soap) {
                                        return soap_in_int(soap, "a", &low, "") &&
                                                       soap_in_int(soap, "b", &high, "")
                                                   ? SOAP_OK
                                                   : soap->error;
                                    }));
    // Both inputs lie far outside 32 bits. They end at the nearest limit, -2147483648 and
    // 2147483647, instead of wrapping round.
    EXPECT_EQ(INT32_MIN, low);
    EXPECT_EQ(INT32_MAX, high);
}

TEST(ScalarTypes, ExtremeValuesAreWrittenInFull) {
    MessageContext writer;
    const int ints[] = {INT32_MIN, -1, 0, INT32_MAX};
    const unsigned int unsignedInts[] = {0, UINT32_MAX};
    const char bytes[] = {-128, 127};
    ASSERT_EQ(SOAP_OK, writer.Write([](struct soap*) {},
                                    [&](struct soap* soap) {
                                        for (const int& value : ints)
                                            if (soap_out_int(soap, "i", -1, &value, "")) break;
                                        for (const unsigned int& value : unsignedInts)
                                            if (soap_out_unsignedInt(soap, "u", -1, &value, ""))
                                                break;
                                        for (const char& value : bytes)
                                            if (soap_out_byte(soap, "b", -1, &value, "")) break;
                                        return soap->error;
                                    }));
    EXPECT_NE(writer.written().find("<i>-2147483648</i><i>-1</i><i>0</i><i>2147483647</i>"
                                    "<u>0</u><u>4294967295</u><b>-128</b><b>127</b>"),
              std::string::npos)
        << writer.written();
}

TEST(GenericWriter, WritesTypeNamesAndQNameElements) {
    MessageContext writer;
    BecomeSoap11(writer);
    int number = -3;
    const char* code = "SOAP-ENV:Client";
    ASSERT_EQ(SOAP_OK,
              writer.Write(
                  [](struct soap*) {},
                  [&](struct soap* soap) {
                      // A nonzero result ends the chain and is reported as an error. The QName
                      // type has its own element name and drops the tag passed in. The header type
                      // succeeds without output, which is why the Body's end tag directly follows
                      // QName in the expected text.
                      if (soap_putelement(soap, &number, "n", 0, vornix::service::kTypeInt) ||
                          soap_putelement(soap, code, "ignored", 0, vornix::service::kTypeQName) ||
                          soap_putelement(soap, &number, "none", 0, vornix::service::kTypeHeader))
                          return soap->error;
                      return SOAP_OK;
                  }));
    EXPECT_NE(std::string::npos,
              writer.written().find(
                  "<n xsi:type=\"xsd:int\">-3</n><QName>SOAP-ENV:Client</QName></SOAP-ENV:Body>"));
}

// One DIME record: header, then options, id, type and data, each padded to
// four bytes.
std::string DimeRecord(unsigned char flags, unsigned char typeFormat, const std::string& type,
                       const std::string& data) {
    // The outer remainder stops a full extra block from being added. The 10 bytes of "text/plain"
    // get 2 zeros, while the 16 of "first attachment" get (4 - 0) % 4 = 0.
    auto pad = [](std::string s) {
        s.append((4 - s.size() % 4) % 4, '\0');
        return s;
    };
    // Bytes 2 to 5 stay zero. They hold the lengths of options and id, so this record has neither
    // and the type follows the header at once.
    std::string header(12, '\0');
    // The upper five bits hold the DIME version, so 0x08 means version 1. The lower three are left
    // for the flags: a first record starts with 0x0C.
    header[0] = static_cast<char>(0x08 | flags);
    header[1] = static_cast<char>(typeFormat);
    // Lengths are stored high byte first and count the bytes before padding. Data of 1000 bytes,
    // 0x3E8, gives 0, 0, 0x03, 0xE8 in the last four header bytes.
    header[6] = static_cast<char>(type.size() >> 8);
    header[7] = static_cast<char>(type.size() & 0xFF);
    header[8] = static_cast<char>((data.size() >> 24) & 0xFF);
    header[9] = static_cast<char>((data.size() >> 16) & 0xFF);
    header[10] = static_cast<char>((data.size() >> 8) & 0xFF);
    header[11] = static_cast<char>(data.size() & 0xFF);
    return header + pad(type) + pad(data);
}

// These two flags mark the ends of the whole DIME message. A record between them has neither, and
// the reader knows it is done only by the last flag.
constexpr unsigned char kFirst = 0x04;
constexpr unsigned char kLast = 0x02;

// Without complete, no record carries the last flag. Content-Length is computed from the shortened
// message, so the HTTP part stays consistent and the input simply ends where another record is
// due.
std::string DimeRequest(bool complete) {
    // The SOAP envelope travels in the first record. Type format 0x20 goes with a type given as a
    // URI, 0x10 with a media type as in the attachments.
    std::string message = DimeRecord(
        kFirst, 0x20, "http://schemas.xmlsoap.org/soap/envelope/",
        Soap11Request("<ns:RemoveMessageKOVA><nMsgId>4</nMsgId></ns:RemoveMessageKOVA>"));
    message += DimeRecord(0, 0x10, "text/plain", "first attachment");
    if (complete)
        message += DimeRecord(kLast, 0x10, "application/octet-stream", std::string(1000, 'x'));
    // DIME framing is announced by the HTTP header (its first bytes read as
    // blanks to the engine).
    return "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
           "application/dime\r\nContent-Length: " +
           std::to_string(message.size()) + "\r\n\r\n" + message;
}

TEST(Attachments, DimeRecordsAfterTheRequestAreDropped) {
    MessageContext context;
    ns__RemoveMessageKOVA remove{};
    const int status = context.Read(DimeRequest(true), [&](struct soap* soap) {
        return soap_get_ns__RemoveMessageKOVA(soap, &remove, "ns:RemoveMessageKOVA", nullptr)
                   ? SOAP_OK
                   : soap->error;
    });
    EXPECT_EQ(SOAP_OK, status);
    EXPECT_EQ(4u, remove.nMsgId);
    // The request is decoded as usual, and both attachments have been read past without being kept
    // in the context's list.
    EXPECT_EQ(nullptr, context.soap()->dime.list);
}

TEST(Attachments, InputEndingBeforeTheLastRecordFails) {
    MessageContext context;
    const int status = context.Read(DimeRequest(false), [&](struct soap* soap) {
        return soap_get_ns__RemoveMessageKOVA(soap, nullptr, "ns:RemoveMessageKOVA", nullptr)
                   ? SOAP_OK
                   : soap->error;
    });
    // Reading must fail although the request record itself is whole. Which error comes out is left
    // open.
    EXPECT_NE(SOAP_OK, status);
}

TEST(Attachments, PlainMessagesHaveNone) {
    MessageContext context;
    EXPECT_EQ(SOAP_OK, context.Read(Soap11Request("<ns:HelloWorld/>"), [](struct soap* soap) {
        // Attachments are asked for only once the request has been read. A message without any
        // must give SOAP_OK here, not an error.
        return soap_get_ns__HelloWorld(soap, nullptr, "ns:HelloWorld", nullptr)
                   ? soap_getattachments(soap)
                   : soap->error;
    }));
}

}  // namespace
