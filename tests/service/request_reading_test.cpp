// Reading requests the way the serving side does, from whole envelopes:
// values, references, skipping, headers, and the faults of broken input.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "service/encoding/serializers.h"
#include "service/engine/fault_texts.h"
#include "service/operations/handlers.h"
#include "tests/support/message_context.h"
#include "tests/support/test_server.h"

namespace {

using vornix_test::MessageContext;
using vornix_test::Soap11Request;
using vornix_test::Soap12Request;

// The fault string the service would send for the context's last failure.
std::string FaultString(struct soap* soap) {
    // Both stay null unless SetFaultTexts sets them. Constructing a std::string from a null
    // pointer is undefined, so a missing text is returned as an empty string and the comparison in
    // the test fails in the ordinary way.
    const char* code = nullptr;
    const char* text = nullptr;
    vornix::service::SetFaultTexts(soap, &code, &text);
    return text ? text : "";
}

// The result of one reading, copied out of the request structure. The number means something only
// when status is SOAP_OK, and the tests look at it only then.
struct RemoveRead {
    int status;
    std::uint32_t nMsgId;
};

// Fills the structure with defaults before reading, so an absent nMsgId leaves 0 and not an
// indeterminate value. The structure is captured by reference and the number is copied only after
// Read has returned: a number given by href may stand after the operation element, and it must
// have reached the structure before it is looked at.
RemoveRead ReadRemove(MessageContext& context, const std::string& request) {
    struct ns__RemoveMessageKOVA remove {};
    soap_default_ns__RemoveMessageKOVA(context.soap(), &remove);
    const int status = context.Read(request, [&](struct soap* soap) {
        // The getter reports failure by returning null and leaves the reason in soap->error. The
        // lambda turns that into a status, so a caller sees either SOAP_OK or the specific error
        // code. The tag is given with the prefix ns, but the namespace bound to the prefix decides
        // the match, as the OperationElement cases show.
        return soap_get_ns__RemoveMessageKOVA(soap, &remove, "ns:RemoveMessageKOVA", nullptr)
                   ? SOAP_OK
                   : soap->error;
    });
    return {status, remove.nMsgId};
}

// One way of writing the number, with its outcome. In rows whose status is not SOAP_OK, expected
// is a filler that is not compared.
struct NumberCase {
    const char* element;  // the nMsgId element as it stands in the request
    int status;
    std::uint32_t expected;
};

// The fixture holds no state, since each run makes its own MessageContext. The rows run under the
// suite name Cases/MessageNumber, so the plain TEST below can use the name MessageNumber without
// clashing with this class.
class MessageNumber : public ::testing::TestWithParam<NumberCase> {};

// Wraps the element in the operation element, reads it, and compares the status first. The number
// is compared only after a successful read, because a failed one promises nothing about nMsgId.
TEST_P(MessageNumber, TextGivesNumberOrFault) {
    MessageContext context;
    const NumberCase& c = GetParam();
    const RemoveRead read =
        ReadRemove(context, Soap11Request(std::string("<ns:RemoveMessageKOVA>") + c.element +
                                          "</ns:RemoveMessageKOVA>"));
    EXPECT_EQ(c.status, read.status) << c.element;
    if (c.status == SOAP_OK) {
        EXPECT_EQ(c.expected, read.nMsgId) << c.element;
    }
}

// One digit short of the limit minus one, so that a test can place one more character exactly at
// position 1023 or push it to 1024.
const std::string kDigits1022(1022, '1');

// Conversion takes the first word: "42 and more" gives 42, but "42x" is a type error. Empty or
// blank text gives 0, while a lone "-" fails. Small negatives wrap modulo 2^32, so -5 becomes
// 4294967296 - 5 = 4294967291. Magnitudes beyond 32 bits stop at 4294967295 whatever the sign, so
// -4294967296 does not wrap round to 0. "4&#50;" is 42 because character 50 is the digit 2. Of two
// nMsgId elements the first counts. Unknown siblings are skipped, unless they are in the envelope
// namespace.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageNumber,
    ::testing::Values(NumberCase{"<nMsgId>42</nMsgId>", SOAP_OK, 42},
                      NumberCase{"<nMsgId>   42</nMsgId>", SOAP_OK, 42},
                      NumberCase{"<nMsgId>\n42\n</nMsgId>", SOAP_OK, 42},
                      NumberCase{"<nMsgId>42 and more</nMsgId>", SOAP_OK, 42},
                      NumberCase{"<nMsgId>42x</nMsgId>", SOAP_TYPE, 0},
                      NumberCase{"<nMsgId></nMsgId>", SOAP_OK, 0},
                      NumberCase{"<nMsgId/>", SOAP_OK, 0},
                      NumberCase{"<nMsgId>  </nMsgId>", SOAP_OK, 0},
                      NumberCase{"<nMsgId>-1</nMsgId>", SOAP_OK, 4294967295u},
                      NumberCase{"<nMsgId>-5</nMsgId>", SOAP_OK, 4294967291u},
                      NumberCase{"<nMsgId>+7</nMsgId>", SOAP_OK, 7},
                      NumberCase{"<nMsgId>4294967295</nMsgId>", SOAP_OK, 4294967295u},
                      NumberCase{"<nMsgId>4294967296</nMsgId>", SOAP_OK, 4294967295u},
                      NumberCase{"<nMsgId>-4294967296</nMsgId>", SOAP_OK, 4294967295u},
                      NumberCase{"<nMsgId>99999999999999999999999</nMsgId>", SOAP_OK, 4294967295u},
                      NumberCase{"<nMsgId>-</nMsgId>", SOAP_TYPE, 0},
                      NumberCase{"<nMsgId>4&#50;</nMsgId>", SOAP_OK, 42},
                      NumberCase{"<nMsgId>42<b/></nMsgId>", SOAP_END_TAG, 0},
                      NumberCase{"<nMsgId>42</other>", SOAP_SYNTAX_ERROR, 0},
                      NumberCase{"<q:nMsgId xmlns:q=\"urn:anything\">42</q:nMsgId>", SOAP_OK, 42},
                      NumberCase{"<nMsgId xsi:type=\"xsd:string\">42</nMsgId>", SOAP_OK, 42},
                      NumberCase{"<nMsgId>5</nMsgId><nMsgId>6</nMsgId>", SOAP_OK, 5},
                      NumberCase{"<unknown><deep>x</deep></unknown><nMsgId>8</nMsgId>", SOAP_OK, 8},
                      NumberCase{"<SOAP-ENV:Foo/><nMsgId>8</nMsgId>", SOAP_TAG_MISMATCH, 0},
                      NumberCase{"", SOAP_OK, 0}));

// The two requests differ by a single digit. 1022 ones and the x make 1023 characters, so the x is
// still part of the converted text; 1023 ones and the x make 1024, so it is dropped and the same
// kind of text succeeds. A change of the limit by one in either direction fails one of the two
// halves.
TEST(MessageNumber, ScalarTextIsCutAt1023Characters) {
    // Just inside: the 1023rd character is the x, which fails the conversion.
    MessageContext inside;
    EXPECT_EQ(SOAP_TYPE,
              ReadRemove(inside, Soap11Request("<ns:RemoveMessageKOVA><nMsgId>" + kDigits1022 +
                                               "x</nMsgId></ns:RemoveMessageKOVA>"))
                  .status);
    // Just over: the x is the 1024th character and is passed over.
    MessageContext over;
    const RemoveRead read =
        ReadRemove(over, Soap11Request("<ns:RemoveMessageKOVA><nMsgId>" + kDigits1022 +
                                       "1x</nMsgId></ns:RemoveMessageKOVA>"));
    EXPECT_EQ(SOAP_OK, read.status);
    // The 1023 ones that remain are far beyond 32 bits, so the number is the largest value, as for
    // the other oversized numbers. The cut itself raises no error.
    EXPECT_EQ(4294967295u, read.nMsgId);
}

// pMsg is a plain pointer that the tests never free. They keep the MessageContext it was read with
// alive for as long as they use the record. It is null when the request has no pMsg or marks it
// nil.
struct AddRead {
    int status;
    sKOVAMessage* pMsg;
};

// The counterpart of ReadRemove. The pointer is taken from the structure after Read has returned,
// because a pMsg given by href is resolved by an element that may follow the operation element.
// Taking it earlier could give a pointer that is not yet set.
AddRead ReadAdd(MessageContext& context, const std::string& request) {
    struct ns__AddMessageKOVA add {};
    soap_default_ns__AddMessageKOVA(context.soap(), &add);
    const int status = context.Read(request, [&](struct soap* soap) {
        return soap_get_ns__AddMessageKOVA(soap, &add, "ns:AddMessageKOVA", nullptr) ? SOAP_OK
                                                                                     : soap->error;
    });
    return {status, add.pMsg};
}

// The text in inside becomes the children of the operation element. The text in after follows its
// end tag but is still in the body, which is where multi-reference values with an id stand.
std::string AddRequest(const std::string& inside, const std::string& after = "") {
    return Soap11Request("<ns:AddMessageKOVA>" + inside + "</ns:AddMessageKOVA>" + after);
}

// One way of writing the priority. As with NumberCase, expected is compared only in rows whose
// status is SOAP_OK.
struct PriorityCase {
    const char* element;
    int status;
    std::int32_t expected;
};

class Priority : public ::testing::TestWithParam<PriorityCase> {};

// The prefix belongs to the compared text and is not resolved to a namespace. So "ns:eHigh" is
// accepted, while "eHigh" and "tns:eHigh" are type errors, even though tns is bound to
// urn:telecomm in that row.
TEST_P(Priority, TextsAreComparedAsPlainCharacters) {
    MessageContext context;
    const PriorityCase& c = GetParam();
    const AddRead read =
        ReadAdd(context, AddRequest(std::string("<pMsg>") + c.element + "</pMsg>"));
    EXPECT_EQ(c.status, read.status) << c.element;
    if (c.status == SOAP_OK) {
        // A fatal check, because the next line dereferences the record.
        ASSERT_NE(nullptr, read.pMsg);
        // The priority is compared as a number, since a request may carry one that has no text of
        // its own, such as 7 or -12.
        EXPECT_EQ(c.expected, vornix::service::EnumNumber(&read.pMsg->ePriority)) << c.element;
    }
}

// The numbers do not follow the order of urgency: eHigh is 2 and eMediumHigh is 3. Digits are
// taken as they are, without a range check, and empty text gives 0. An xsi:type is optional, but
// if present it must name the enumeration: ns:eKOVAPriority and Enum-1, with or without a prefix,
// pass, while xsd:string is refused although the text itself is valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, Priority,
    ::testing::Values(
        PriorityCase{"<ePriority>ns:eLow</ePriority>", SOAP_OK, 0},
        PriorityCase{"<ePriority>ns:eMedium</ePriority>", SOAP_OK, 1},
        PriorityCase{"<ePriority>ns:eHigh</ePriority>", SOAP_OK, 2},
        PriorityCase{"<ePriority>ns:eMediumHigh</ePriority>", SOAP_OK, 3},
        PriorityCase{"<ePriority>ns:eBarometer</ePriority>", SOAP_OK, 4},
        PriorityCase{"<ePriority>1</ePriority>", SOAP_OK, 1},
        PriorityCase{"<ePriority>3</ePriority>", SOAP_OK, 3},
        PriorityCase{"<ePriority>7</ePriority>", SOAP_OK, 7},
        PriorityCase{"<ePriority>-12</ePriority>", SOAP_OK, -12},
        PriorityCase{"<ePriority></ePriority>", SOAP_OK, 0},
        PriorityCase{"<ePriority>eHigh</ePriority>", SOAP_TYPE, 0},
        PriorityCase{"<ePriority xmlns:tns=\"urn:telecomm\">tns:eHigh</ePriority>", SOAP_TYPE, 0},
        PriorityCase{"<ePriority>ns:EHIGH</ePriority>", SOAP_TYPE, 0},
        PriorityCase{"<ePriority xsi:type=\"ns:eKOVAPriority\">ns:eHigh</ePriority>", SOAP_OK, 2},
        PriorityCase{"<ePriority xsi:type=\"abc:Enum-1\">ns:eHigh</ePriority>", SOAP_OK, 2},
        PriorityCase{"<ePriority xsi:type=\"Enum-1\">4</ePriority>", SOAP_OK, 4},
        PriorityCase{"<ePriority xsi:type=\"xsd:string\">ns:eHigh</ePriority>", SOAP_TYPE, 0}));

// The element has no xsi:type, so the type part of the message is empty and the blanks on both
// sides of it meet. The two spaces after "mismatch" are therefore part of the exact text and must
// not be tidied away.
TEST(Priority, MismatchFaultNamesTheElementAndTheEmptyType) {
    MessageContext context;
    EXPECT_EQ(SOAP_TYPE,
              ReadAdd(context, AddRequest("<pMsg><ePriority>eHigh</ePriority></pMsg>")).status);
    EXPECT_EQ("Validation constraint violation: data type mismatch  in element <ePriority>",
              FaultString(context.soap()));
}

// The value 1 would be accepted by itself, so the fault comes from the declared type alone. The
// status is left unchecked here, as the fault text is what this test pins down.
TEST(Priority, TypeMismatchFaultCarriesTheTypeText) {
    MessageContext context;
    ReadAdd(context, AddRequest("<pMsg><ePriority xsi:type=\"xsd:string\">1</ePriority></pMsg>"));
    EXPECT_EQ(
        "Validation constraint violation: data type mismatch xsd:string in element <ePriority>",
        FaultString(context.soap()));
}

// Children are matched by name, not by position or prefix: q:pcLink is bound to urn:q and comes
// first, nId comes last, and both still reach their fields. The message text arrives as wide
// characters and the link as narrow ones.
TEST(Message, FieldsInAnyOrderWithPrefixes) {
    MessageContext context;
    const AddRead read = ReadAdd(
        context,
        AddRequest("<pMsg xmlns:q=\"urn:q\"><q:pcLink>page3</q:pcLink><pwcMsg>Door open</pwcMsg>"
                   "<ePriority>ns:eHigh</ePriority><nId>17</nId></pMsg>"));
    ASSERT_EQ(SOAP_OK, read.status);
    ASSERT_NE(nullptr, read.pMsg);
    EXPECT_EQ(17u, read.pMsg->nId);
    EXPECT_EQ(eHigh, vornix::service::EnumNumber(&read.pMsg->ePriority));
    EXPECT_STREQ(L"Door open", read.pMsg->pwcMsg);
    EXPECT_STREQ("page3", read.pMsg->pcLink);
}

// The first occurrence of a field wins, so the second nId and the second pcLink are passed over.
// An unknown element is skipped with everything in it: the nId of 9 inside extra must not be taken
// for a field of the record. A text that was not sent stays null and does not become an empty
// string.
TEST(Message, RepeatedAndUnknownChildren) {
    MessageContext context;
    const AddRead read =
        ReadAdd(context, AddRequest("<pMsg><nId>1</nId><extra a=\"1\"><nId>9</nId></extra>"
                                    "<nId>2</nId><pcLink>a</pcLink><pcLink>b</pcLink></pMsg>"));
    ASSERT_EQ(SOAP_OK, read.status);
    EXPECT_EQ(1u, read.pMsg->nId);
    EXPECT_STREQ("a", read.pMsg->pcLink);
    EXPECT_EQ(nullptr, read.pMsg->pwcMsg);
}

// The exception to skipping unknown children: an element of the envelope's own namespace inside a
// record means that the structure of the message is broken, so reading stops. The fault names the
// element with the prefix it was sent with.
TEST(Message, ChildInTheEnvelopeNamespaceIsRefused) {
    MessageContext context;
    EXPECT_EQ(SOAP_TAG_MISMATCH,
              ReadAdd(context, AddRequest("<pMsg><SOAP-ENV:Body/></pMsg>")).status);
    EXPECT_EQ(
        "Validation constraint violation: tag name or namespace mismatch in element "
        "<SOAP-ENV:Body>",
        FaultString(context.soap()));
}

struct TextCase {
    const char* pcLink;   // element text as sent
    const char* narrow;   // expected, null for a null string
    const wchar_t* wide;  // the same text in pwcMsg
};

class Texts : public ::testing::TestWithParam<TextCase> {};

// Keeps a null string apart from an empty one. A start and end tag with nothing between them give
// "", while an empty-element tag or xsi:nil gives null, and code that uses the field has to cope
// with both.
TEST_P(Texts, ReferencesAndMarkupDecoded) {
    const TextCase& c = GetParam();
    MessageContext context;
    const AddRead read = ReadAdd(context, AddRequest(std::string("<pMsg>") + c.pcLink + "</pMsg>"));
    ASSERT_EQ(SOAP_OK, read.status) << c.pcLink;
    if (c.narrow) {
        ASSERT_NE(nullptr, read.pMsg->pcLink);
        EXPECT_STREQ(c.narrow, read.pMsg->pcLink);
    } else {
        EXPECT_EQ(nullptr, read.pMsg->pcLink);
    }
}

// A narrow string keeps the low byte of each character: 8364 is 0x20AC, so 0xAC remains, and the
// UTF-8 bytes C3 A9 decode to U+00E9, which is stored as the one byte E9. Child elements are kept
// as literal markup inside the text, while the references around them are decoded. The percent
// signs must come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Texts,
    ::testing::Values(TextCase{"<pcLink>a&amp;b</pcLink>", "a&b", nullptr},
                      TextCase{"<pcLink>&#8364;</pcLink>", "\xAC", nullptr},
                      TextCase{"<pcLink>\xC3\xA9</pcLink>", "\xE9", nullptr},
                      TextCase{"<pcLink>x&amp;y<b>in</b>z</pcLink>", "x&y<b>in</b>z", nullptr},
                      TextCase{"<pcLink></pcLink>", "", nullptr},
                      TextCase{"<pcLink/>", nullptr, nullptr},
                      TextCase{"<pcLink xsi:nil=\"true\"/>", nullptr, nullptr},
                      TextCase{"<pcLink>100%s%n</pcLink>", "100%s%n", nullptr}));

// The same characters as in the narrow cases, but here 0x20AC keeps its high byte, because wchar_t
// has room for it. The order of the three also shows that decoding character references and
// decoding UTF-8 bytes mix within one text.
TEST(Texts, WideTextKeepsWholeCharacters) {
    MessageContext context;
    const AddRead read =
        ReadAdd(context, AddRequest("<pMsg><pwcMsg>&#8364;\xC3\xA9&lt;</pwcMsg></pMsg>"));
    ASSERT_EQ(SOAP_OK, read.status);
    EXPECT_STREQ(L"\u20AC\u00E9<", read.pMsg->pwcMsg);
}

// One way of giving or leaving out pMsg. messageRead is looked at only when status is SOAP_OK;
// name just labels failures, so it may contain blanks.
struct ReferenceCase {
    const char* name;
    std::string request;
    int status;
    bool messageRead;  // pMsg refers to a record with nId 5
};

class References : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(References, PMsgInPlaceOrByReference) {
    const ReferenceCase& c = GetParam();
    MessageContext context;
    const AddRead read = ReadAdd(context, c.request);
    EXPECT_EQ(c.status, read.status) << c.name << ": " << FaultString(context.soap());
    // After a failed read the state of pMsg is not defined by these cases, so nothing more is
    // checked.
    if (c.status != SOAP_OK) return;
    if (c.messageRead) {
        ASSERT_NE(nullptr, read.pMsg) << c.name;
        EXPECT_EQ(5u, read.pMsg->nId) << c.name;
    } else {
        EXPECT_EQ(nullptr, read.pMsg) << c.name;
    }
}

// The id makes the match, not the element name: "anything" serves as the record. An href carries
// "#m1", a ref the bare "m1". In "incompatible" the header is read before the body, so s1 is
// already known as a string when pMsg asks for a record. An element after the operation that
// nobody refers to needs an xsi:type to be readable, so the untyped x is refused there, whereas
// the same x inside the operation is skipped as an unknown child.
INSTANTIATE_TEST_SUITE_P(
    Cases, References,
    ::testing::Values(
        ReferenceCase{"absent", AddRequest(""), SOAP_OK, false},
        ReferenceCase{"nil", AddRequest("<pMsg xsi:nil=\"true\"/>"), SOAP_OK, false},
        ReferenceCase{"nil with 1", AddRequest("<pMsg xsi:null=\"1\"></pMsg>"), SOAP_OK, false},
        ReferenceCase{"in place", AddRequest("<pMsg><nId>5</nId></pMsg>"), SOAP_OK, true},
        ReferenceCase{
            "typed",
            AddRequest(
                "<pMsg xmlns:m=\"urn:telecomm\" xsi:type=\"m:sKOVAMessage\"><nId>5</nId></pMsg>"),
            SOAP_OK, true},
        ReferenceCase{"wrong type",
                      AddRequest("<pMsg xsi:type=\"xsd:anyType\"><nId>5</nId></pMsg>"), SOAP_TYPE,
                      false},
        ReferenceCase{
            "href after",
            AddRequest("<pMsg href=\"#m1\"/>", "<anything id=\"m1\"><nId>5</nId></anything>"),
            SOAP_OK, true},
        ReferenceCase{"href in SOAP 1.2",
                      Soap12Request("<ns:AddMessageKOVA><pMsg href=\"#m1\"/></ns:AddMessageKOVA>"
                                    "<anything id=\"m1\"><nId>5</nId></anything>"),
                      SOAP_OK, true},
        ReferenceCase{"ref in SOAP 1.2",
                      Soap12Request("<ns:AddMessageKOVA><pMsg ref=\"m1\"/></ns:AddMessageKOVA>"
                                    "<anything id=\"m1\"><nId>5</nId></anything>"),
                      SOAP_OK, true},
        ReferenceCase{"missing id", AddRequest("<pMsg href=\"#m1\"/>"), SOAP_MISSING_ID, false},
        ReferenceCase{"duplicate id",
                      AddRequest("<pMsg href=\"#m1\"/>",
                                 "<a id=\"m1\"><nId>5</nId></a><b id=\"m1\"><nId>6</nId></b>"),
                      SOAP_DUPLICATE_ID, false},
        ReferenceCase{
            "incompatible",
            Soap11Request(
                "<ns:AddMessageKOVA><pMsg href=\"#s1\"/></ns:AddMessageKOVA>",
                "<SOAP-ENV:Header><v id=\"s1\" xsi:type=\"xsd:string\">text</v></SOAP-ENV:Header>"),
            SOAP_HREF, false},
        ReferenceCase{"typed value after",
                      AddRequest("<pMsg><nId>5</nId></pMsg>", "<x xsi:type=\"xsd:string\">t</x>"),
                      SOAP_OK, true},
        ReferenceCase{"unknown after", AddRequest("<pMsg><nId>5</nId></pMsg>", "<x>t</x>"),
                      SOAP_TAG_MISMATCH, false},
        ReferenceCase{"unknown inside", AddRequest("<x>t</x><pMsg><nId>5</nId></pMsg>"), SOAP_OK,
                      true}));

// The first half searches for a part of the text and leaves open which element is named. The
// second pins the whole text: the duplicate is noticed at b, the second element that carries the
// id.
TEST(References, FaultTextsNameTheId) {
    MessageContext missing;
    ReadAdd(missing, AddRequest("<pMsg href=\"#m1\"/>"));
    EXPECT_NE(std::string::npos,
              FaultString(missing.soap()).find("missing id for ref #m1 in element"));

    MessageContext duplicate;
    ReadAdd(duplicate, AddRequest("<pMsg href=\"#m1\"/>", "<a id=\"m1\"/><b id=\"m1\"/>"));
    EXPECT_EQ("Validation constraint violation: multiple definitions of id #m1 in element <b>",
              FaultString(duplicate.soap()));
}

// pcLink needs narrow characters and pwcMsg wide ones, so a single stored value cannot serve both
// references. The clash is reported even though the element t is itself a proper string.
TEST(References, TwoTextsOfDifferentKindsSharingOneIdAreIncompatible) {
    MessageContext context;
    EXPECT_EQ(SOAP_HREF,
              ReadAdd(context, AddRequest("<pMsg><pcLink href=\"#t\"/><pwcMsg href=\"#t\"/></pMsg>",
                                          "<t id=\"t\" xsi:type=\"xsd:string\">x</t>"))
                  .status);
    EXPECT_NE(std::string::npos, FaultString(context.soap()).find("incompatible object ref #t"));
}

// A reference inside a referenced record: pMsg waits for m, and m's pcLink in turn waits for s,
// which comes last. The element s has no xsi:type, so the waiting reference decides that it is
// read as a string.
TEST(References, SharedStringReachesBothFields) {
    MessageContext context;
    const AddRead read =
        ReadAdd(context, AddRequest("<pMsg href=\"#m\"/>",
                                    "<m id=\"m\"><pcLink href=\"#s\"/></m><s id=\"s\">shared</s>"));
    ASSERT_EQ(SOAP_OK, read.status) << FaultString(context.soap());
    ASSERT_NE(nullptr, read.pMsg);
    EXPECT_STREQ("shared", read.pMsg->pcLink);
}

// Numbers and priorities by reference ("href", SOAP 1.2 "ref"), as Axis 1.x
// sends every enumeration value and every value it meets twice: the request
// is read the way the serving side reads it, then handed to the operation's
// handler, and the test checks what the host's callback received, or the
// fault the peer would get instead.
struct HostRecord {
    // What the callbacks saw, kept apart from the message itself. The count tells a host that was
    // not called from one that was called with zeros and empty texts.
    int calls = 0;
    std::uint32_t nId = 0;
    std::int32_t priority = 0;
    std::wstring text;
    std::string link;
};
// Shared by both callbacks, because they are plain functions with no parameter through which a
// test could hand them a place to write. The fixture clears it before each test, so one case
// cannot see what another left behind.
HostRecord hostRecord;

// Copies the texts into strings of its own, so the checks do not depend on how long the message
// lives. Assigning a null pointer to a std::string is undefined, so this relies on both texts
// being set: reading leaves a missing one null, and the cases expect the host to receive an empty
// string.
std::int32_t RecordAddedMessage(sKOVAMessage* message) {
    ++hostRecord.calls;
    hostRecord.nId = message->nId;
    hostRecord.priority = vornix::service::EnumNumber(&message->ePriority);
    hostRecord.text = message->pwcMsg;
    hostRecord.link = message->pcLink;
    return 0;
}

// Only the number is passed when a message is removed, so priority, text and link keep their
// initial values and are not compared.
std::int32_t RecordRemovedMessage(std::uint32_t id) {
    ++hostRecord.calls;
    hostRecord.nId = id;
    return 0;
}

// Selects the reading function and the handler together, since the two operations have different
// request structures and parameters.
enum class Call { kAdd, kRemove };

// One request with either the fault it must cause or the values the host must receive. The name is
// also used as the last part of the test's name, so it must be unique and made of letters and
// digits, unlike the names in ReferenceCase. Rows for kRemove and failing rows have null texts,
// which is allowed because they are not compared.
struct ReferencedCase {
    const char* name;
    Call call;
    std::string request;
    int status;
    std::string fault;  // the fault string when the request fails
    // What the host receives when it is called (kRemove: nId only).
    std::uint32_t nId;
    std::int32_t priority;
    const wchar_t* text;
    const char* link;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReferencedCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const ReferencedCase& c, std::ostream* out) {
    *out << c.name;
}

class ReferencedValues : public ::testing::TestWithParam<ReferencedCase> {
protected:
    // Runs after the members below are constructed and before the test body, so every case starts
    // with a count of 0.
    void SetUp() override { hostRecord = HostRecord{}; }
    // Stands before handlerContext_, so it is constructed first and destroyed last: the callbacks
    // are in place before the context is made and outlast it. The order of the two members matters
    // for that reason.
    vornix_test::ScopedCallbacks callbacks_{nullptr, RecordAddedMessage, RecordRemovedMessage,
                                            nullptr};
    // The handlers reach the callbacks through the context they are given.
    vornix::EngineContextPtr handlerContext_ = vornix_test::ContextWithTestCallbacks();
};

// Follows a request all the way to the host's callback. The handler is called only after a
// successful read, as a record from a failed read may be incomplete; that is also why a failing
// row must leave the call count at 0.
TEST_P(ReferencedValues, ReachTheHostOrFail) {
    const ReferencedCase& c = GetParam();
    MessageContext context;
    // Starts at a value the callbacks do not return, so a result of 0 at the end shows that the
    // handler really passed on the callback's return value.
    std::int32_t result = -1;
    int status = SOAP_OK;
    if (c.call == Call::kAdd) {
        const AddRead read = ReadAdd(context, c.request);
        status = read.status;
        if (status == SOAP_OK) ns__AddMessageKOVA(handlerContext_.get(), read.pMsg, result);
    } else {
        const RemoveRead read = ReadRemove(context, c.request);
        status = read.status;
        if (status == SOAP_OK) ns__RemoveMessageKOVA(handlerContext_.get(), read.nMsgId, result);
    }
    // Fatal, because the checks that follow are chosen by the expected status and would mislead if
    // the real one differed.
    ASSERT_EQ(c.status, status) << FaultString(context.soap());
    if (c.status != SOAP_OK) {
        EXPECT_EQ(c.fault, FaultString(context.soap()));
        EXPECT_EQ(0, hostRecord.calls);
        return;
    }
    // Exactly one call: a handler that did not reach the host, or reached it twice, fails here
    // before the recorded values are trusted.
    ASSERT_EQ(1, hostRecord.calls);
    EXPECT_EQ(0, result);
    EXPECT_EQ(c.nId, hostRecord.nId);
    if (c.call == Call::kAdd) {
        EXPECT_EQ(c.priority, hostRecord.priority);
        // A wide string compared with a pointer compares the characters, which needs a pointer
        // that is not null. The kAdd rows that succeed therefore give L"" where no text was sent.
        EXPECT_EQ(c.text, hostRecord.text);
        EXPECT_EQ(c.link, hostRecord.link);
    }
}

// The envelope Axis 1.4 sends for AddMessageKOVA(17, eHigh, "Door", "p3")
// from stubs that its WSDL2Java generated from the shipped WSDL, as
// captured: the record and its priority as multi-references after the
// operation element.
const char kAxisAddMessageRequest[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
    "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body><ns1:AddMessageKOVA "
    "soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:ns1=\"urn:telecomm\">"
    "<pMsg href=\"#id0\"/></ns1:AddMessageKOVA><multiRef id=\"id0\" soapenc:root=\"0\" "
    "soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xsi:type=\"ns2:sKOVAMessage\" "
    "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:ns2=\"urn:telecomm\"><nId "
    "xsi:type=\"xsd:unsignedInt\">17</nId><ePriority href=\"#id1\"/><pwcMsg "
    "xsi:type=\"xsd:string\">"
    "Door</pwcMsg><pcLink xsi:type=\"xsd:string\">p3</pcLink></multiRef><multiRef id=\"id1\" "
    "soapenc:root=\"0\" soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xsi:type=\"ns3:eKOVAPriority\" xmlns:ns3=\"urn:telecomm\" "
    "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\">ns:eHigh</multiRef></soapenv:Body>"
    "</soapenv:Envelope>";

// Builds the remove request as AddRequest builds the add request, with after placed behind the
// operation element but inside the body.
std::string RemoveRequest(const std::string& inside, const std::string& after = "") {
    return Soap11Request("<ns:RemoveMessageKOVA>" + inside + "</ns:RemoveMessageKOVA>" + after);
}

// The common start of the expected fault strings. The rows wrap it in std::string before adding
// the rest, because two character arrays cannot be joined with a plus sign.
const char kValidation[] = "Validation constraint violation: ";

// The element named in a fault shows when the clash is noticed. If the string came earlier, it is
// the referring ePriority; if it comes later, it is the pcLink that turns out not to fit the
// waiting priority. A missing id is known only once the message has been read, so the envelope is
// named. A bad value is blamed on the element that holds it, such as p or v, not on the one that
// refers to it. A wrong xsi:type is refused on either of the two. References may be chained, as
// from a to b.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferencedValues,
    ::testing::Values(
        ReferencedCase{"AxisRecordAndPriorityByHref", Call::kAdd, kAxisAddMessageRequest, SOAP_OK,
                       "", 17, eHigh, L"Door", "p3"},
        ReferencedCase{
            "NumberAndPriorityByHrefInAnInlineRecord", Call::kAdd,
            AddRequest("<pMsg><nId href=\"#n\"/><ePriority href=\"#p\"/><pcLink>p3</pcLink></pMsg>",
                       "<v id=\"n\">17</v><w id=\"p\">ns:eHigh</w>"),
            SOAP_OK, "", 17, eHigh, L"", "p3"},
        ReferencedCase{
            "RefInSoap12", Call::kAdd,
            Soap12Request("<ns:AddMessageKOVA><pMsg><nId ref=\"n\"/><ePriority ref=\"p\"/></pMsg>"
                          "</ns:AddMessageKOVA><v id=\"n\">17</v><w id=\"p\">ns:eBarometer</w>"),
            SOAP_OK, "", 17, eBarometer, L"", ""},
        ReferencedCase{
            "EncodingRefInSoap12", Call::kAdd,
            Soap12Request("<ns:AddMessageKOVA><pMsg><ePriority SOAP-ENC:ref=\"p\"/></pMsg>"
                          "</ns:AddMessageKOVA><w SOAP-ENC:id=\"p\">ns:eMedium</w>"),
            SOAP_OK, "", 0, eMedium, L"", ""},
        ReferencedCase{"HrefInSoap12", Call::kAdd,
                       Soap12Request("<ns:AddMessageKOVA><pMsg><ePriority href=\"#p\"/></pMsg>"
                                     "</ns:AddMessageKOVA><w id=\"p\">3</w>"),
                       SOAP_OK, "", 0, eMediumHigh, L"", ""},
        // The values stand before the record that refers to them, each
        // read by its xsi:type.
        ReferencedCase{"ValuesThatCameEarlier", Call::kAdd,
                       AddRequest("<pMsg href=\"#m\"/>",
                                  "<p id=\"p\" xsi:type=\"ns:eKOVAPriority\">ns:eMediumHigh</p>"
                                  "<n id=\"n\" xsi:type=\"xsd:unsignedInt\">21</n>"
                                  "<m id=\"m\"><nId href=\"#n\"/><ePriority href=\"#p\"/></m>"),
                       SOAP_OK, "", 21, eMediumHigh, L"", ""},
        ReferencedCase{"NumberThatComesLater", Call::kRemove,
                       RemoveRequest("<nMsgId href=\"#i1\"/>", "<v id=\"i1\">99</v>"), SOAP_OK, "",
                       99, 0, nullptr, nullptr},
        ReferencedCase{"TypedNumberThatComesLater", Call::kRemove,
                       RemoveRequest("<nMsgId href=\"#i1\"/>",
                                     "<v id=\"i1\" xsi:type=\"xsd:unsignedInt\">99</v>"),
                       SOAP_OK, "", 99, 0, nullptr, nullptr},
        ReferencedCase{
            "NumberThatCameEarlier", Call::kRemove,
            RemoveRequest("<v id=\"i1\" xsi:type=\"xsd:unsignedInt\">99</v><nMsgId href=\"#i1\"/>"),
            SOAP_OK, "", 99, 0, nullptr, nullptr},
        ReferencedCase{"ContentOfTheReferenceIsPassedOver", Call::kRemove,
                       RemoveRequest("<nMsgId href=\"#i1\">5</nMsgId>", "<v id=\"i1\">99</v>"),
                       SOAP_OK, "", 99, 0, nullptr, nullptr},
        ReferencedCase{
            "ReferenceToAReference", Call::kRemove,
            RemoveRequest("<nMsgId href=\"#a\"/>", "<v id=\"a\" href=\"#b\"/><w id=\"b\">99</w>"),
            SOAP_OK, "", 99, 0, nullptr, nullptr},
        ReferencedCase{"NumberNotReferencedIsReadAsBefore", Call::kRemove,
                       RemoveRequest("<nMsgId id=\"i1\">42</nMsgId>"), SOAP_OK, "", 42, 0, nullptr,
                       nullptr},
        ReferencedCase{
            "MissingIdOfAPriority", Call::kAdd, AddRequest("<pMsg><ePriority href=\"#p\"/></pMsg>"),
            SOAP_MISSING_ID,
            std::string(kValidation) + "missing id for ref #p in element <SOAP-ENV:Envelope>", 0, 0,
            nullptr, nullptr},
        ReferencedCase{
            "MissingIdOfANumber", Call::kRemove, RemoveRequest("<nMsgId href=\"#i1\"/>"),
            SOAP_MISSING_ID,
            std::string(kValidation) + "missing id for ref #i1 in element <SOAP-ENV:Envelope>", 0,
            0, nullptr, nullptr},
        ReferencedCase{
            "PriorityReferringToAnEarlierString", Call::kAdd,
            AddRequest("<pMsg><pcLink id=\"s\">p3</pcLink><ePriority href=\"#s\"/></pMsg>"),
            SOAP_HREF,
            std::string(kValidation) + "incompatible object ref #s in element <ePriority>", 0, 0,
            nullptr, nullptr},
        ReferencedCase{
            "PriorityReferringToALaterString", Call::kAdd,
            AddRequest("<pMsg><ePriority href=\"#s\"/><pcLink id=\"s\">p3</pcLink></pMsg>"),
            SOAP_HREF, std::string(kValidation) + "incompatible object ref #s in element <pcLink>",
            0, 0, nullptr, nullptr},
        ReferencedCase{
            "NumberReferringToAPriority", Call::kAdd,
            AddRequest("<pMsg><ePriority id=\"p\">ns:eHigh</ePriority><nId href=\"#p\"/></pMsg>"),
            SOAP_HREF, std::string(kValidation) + "incompatible object ref #p in element <nId>", 0,
            0, nullptr, nullptr},
        ReferencedCase{
            "PriorityTextThatIsNoneOfTheTexts", Call::kAdd,
            AddRequest("<pMsg><ePriority href=\"#p\"/></pMsg>", "<p id=\"p\">ns:eUrgent</p>"),
            SOAP_TYPE, std::string(kValidation) + "data type mismatch  in element <p>", 0, 0,
            nullptr, nullptr},
        ReferencedCase{
            "TypedPriorityTextThatIsNoneOfTheTexts", Call::kAdd,
            AddRequest("<pMsg><ePriority href=\"#p\"/></pMsg>",
                       "<p id=\"p\" xsi:type=\"ns:eKOVAPriority\">eHigh</p>"),
            SOAP_TYPE,
            std::string(kValidation) + "data type mismatch ns:eKOVAPriority in element <p>", 0, 0,
            nullptr, nullptr},
        ReferencedCase{"ReferencedPriorityOfAnotherType", Call::kAdd,
                       AddRequest("<pMsg><ePriority href=\"#p\"/></pMsg>",
                                  "<p id=\"p\" xsi:type=\"xsd:string\">ns:eHigh</p>"),
                       SOAP_TYPE,
                       std::string(kValidation) + "data type mismatch xsd:string in element <p>", 0,
                       0, nullptr, nullptr},
        ReferencedCase{
            "ReferencingPriorityOfAnotherType", Call::kAdd,
            AddRequest("<pMsg><ePriority href=\"#p\" xsi:type=\"xsd:string\"/></pMsg>",
                       "<p id=\"p\">ns:eHigh</p>"),
            SOAP_TYPE,
            std::string(kValidation) + "data type mismatch xsd:string in element <ePriority>", 0, 0,
            nullptr, nullptr},
        ReferencedCase{"ReferencedNumberThatIsNoNumber", Call::kRemove,
                       RemoveRequest("<nMsgId href=\"#i1\"/>", "<v id=\"i1\">9x</v>"), SOAP_TYPE,
                       std::string(kValidation) + "data type mismatch  in element <v>", 0, 0,
                       nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A whole envelope and the status it gives. The number inside is not compared, as only the
// recognition of the operation element matters here.
struct OperationCase {
    std::string request;
    int status;
};

class OperationElement : public ::testing::TestWithParam<OperationCase> {};

// The element is accepted with no prefix or with m as long as the namespace is urn:telecomm, and
// the familiar ns is refused once it is bound to urn:other. This is the opposite of the priority
// texts, where the prefix is compared literally.
TEST_P(OperationElement, NamespaceDecidesNotThePrefix) {
    MessageContext context;
    EXPECT_EQ(GetParam().status, ReadRemove(context, GetParam().request).status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OperationElement,
    ::testing::Values(
        OperationCase{
            Soap11Request(
                "<RemoveMessageKOVA xmlns=\"urn:telecomm\"><nMsgId>1</nMsgId></RemoveMessageKOVA>"),
            SOAP_OK},
        OperationCase{
            Soap11Request("<m:RemoveMessageKOVA "
                          "xmlns:m=\"urn:telecomm\"><nMsgId>1</nMsgId></m:RemoveMessageKOVA>"),
            SOAP_OK},
        OperationCase{
            Soap11Request("<ns:RemoveMessageKOVA "
                          "xmlns:ns=\"urn:other\"><nMsgId>1</nMsgId></ns:RemoveMessageKOVA>"),
            SOAP_TAG_MISMATCH},
        OperationCase{
            Soap12Request("<ns:RemoveMessageKOVA><nMsgId>1</nMsgId></ns:RemoveMessageKOVA>"),
            SOAP_OK}));

// A header and the status it gives in front of an empty operation element. The name appears only
// in failure messages.
struct HeaderCase {
    const char* name;
    std::string header;
    int status;
};

class Header : public ::testing::TestWithParam<HeaderCase> {};

// Each header goes through a SOAP 1.1 and a SOAP 1.2 envelope and must give the same status in
// both. So actor and role are both honoured whichever version the envelope has, although each
// belongs to one of them.
TEST_P(Header, EntriesAreSkippedUnlessTheyMustBeUnderstoodHere) {
    const HeaderCase& c = GetParam();
    MessageContext context;
    EXPECT_EQ(c.status,
              ReadRemove(context, Soap11Request("<ns:RemoveMessageKOVA/>", c.header)).status)
        << c.name;
    // A second context, so that an error or header left by the first reading cannot influence this
    // one.
    MessageContext soap12;
    EXPECT_EQ(c.status,
              ReadRemove(soap12, Soap12Request("<ns:RemoveMessageKOVA/>", c.header)).status)
        << c.name;
}

// An entry is meant for this receiver when it names no actor or role, or names the "next" one; if
// it then carries mustUnderstand as 1 or true, the request fails. The same mark on an entry for
// urn:else is passed over. The mark is also found on an element nested inside an entry. Skipped
// entries still have to be well formed, so x closed by y is a syntax error, and an element of the
// envelope namespace is refused as it is inside a record.
INSTANTIATE_TEST_SUITE_P(
    Cases, Header,
    ::testing::Values(
        HeaderCase{"empty", "<SOAP-ENV:Header/>", SOAP_OK},
        HeaderCase{
            "plain entries",
            "<SOAP-ENV:Header><a:x xmlns:a=\"urn:a\"><deep>1</deep></a:x><y/></SOAP-ENV:Header>",
            SOAP_OK},
        HeaderCase{"must understand",
                   "<SOAP-ENV:Header><a:x xmlns:a=\"urn:a\" "
                   "SOAP-ENV:mustUnderstand=\"1\"/></SOAP-ENV:Header>",
                   SOAP_MUSTUNDERSTAND},
        HeaderCase{"must understand true",
                   "<SOAP-ENV:Header><x SOAP-ENV:mustUnderstand=\"true\">1</x></SOAP-ENV:Header>",
                   SOAP_MUSTUNDERSTAND},
        HeaderCase{
            "next actor",
            "<SOAP-ENV:Header><x SOAP-ENV:mustUnderstand=\"1\" "
            "SOAP-ENV:actor=\"http://schemas.xmlsoap.org/soap/actor/next\"/></SOAP-ENV:Header>",
            SOAP_MUSTUNDERSTAND},
        HeaderCase{"next role",
                   "<SOAP-ENV:Header><x SOAP-ENV:mustUnderstand=\"1\" "
                   "SOAP-ENV:role=\"http://www.w3.org/2003/05/soap-envelope/role/next\"/></"
                   "SOAP-ENV:Header>",
                   SOAP_MUSTUNDERSTAND},
        HeaderCase{"other actor",
                   "<SOAP-ENV:Header><x SOAP-ENV:mustUnderstand=\"1\" "
                   "SOAP-ENV:actor=\"urn:else\"/></SOAP-ENV:Header>",
                   SOAP_OK},
        HeaderCase{"other role",
                   "<SOAP-ENV:Header><x SOAP-ENV:mustUnderstand=\"1\" "
                   "SOAP-ENV:role=\"urn:else\"/></SOAP-ENV:Header>",
                   SOAP_OK},
        HeaderCase{"nested must understand",
                   "<SOAP-ENV:Header><x><y SOAP-ENV:mustUnderstand=\"1\"/></x></SOAP-ENV:Header>",
                   SOAP_MUSTUNDERSTAND},
        HeaderCase{"envelope namespace entry",
                   "<SOAP-ENV:Header><SOAP-ENV:Body/></SOAP-ENV:Header>", SOAP_TAG_MISMATCH},
        HeaderCase{"wrong end tag", "<SOAP-ENV:Header><x>1</y></SOAP-ENV:Header>",
                   SOAP_SYNTAX_ERROR}));

// The status of the read is not checked, since the code and text below can only match if it failed
// for this reason. The entry is named as it was sent, prefix included, so that the peer can find
// it in its own request.
TEST(Header, MustUnderstandFaultNamesTheEntry) {
    MessageContext context;
    ReadRemove(
        context,
        Soap11Request("<ns:RemoveMessageKOVA/>",
                      "<SOAP-ENV:Header><a:Token xmlns:a=\"urn:a\" SOAP-ENV:mustUnderstand=\"1\"/>"
                      "</SOAP-ENV:Header>"));
    const char* code = nullptr;
    const char* text = nullptr;
    vornix::service::SetFaultTexts(context.soap(), &code, &text);
    EXPECT_STREQ("SOAP-ENV:MustUnderstand", code);
    EXPECT_STREQ("The data in element 'a:Token' must be understood but cannot be handled", text);
}

// An empty header element still leaves a non-null header, so presence is recorded separately from
// content. Without the element the pointer stays null. Each half has its own context, so the
// pointer set by the first cannot be seen by the second.
TEST(Header, PresenceIsRecorded) {
    MessageContext with;
    ASSERT_EQ(
        SOAP_OK,
        ReadRemove(with, Soap11Request("<ns:RemoveMessageKOVA/>", "<SOAP-ENV:Header/>")).status);
    EXPECT_NE(nullptr, with.soap()->header);
    MessageContext without;
    ASSERT_EQ(SOAP_OK, ReadRemove(without, Soap11Request("<ns:RemoveMessageKOVA/>")).status);
    EXPECT_EQ(nullptr, without.soap()->header);
}

}  // namespace
