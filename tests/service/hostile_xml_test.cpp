// Hostile input: deep nesting, endless or cyclic reference chains and huge
// names end in a fault, never in a crash or an exhausted stack.  The deep
// cases also run on a thread with a small stack, well below the 1 MiB that
// worker threads get on some platforms.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>

#include "service/engine/fault_texts.h"
#include "service/encoding/serialize_support.h"
#include "service/encoding/serializers.h"
#include "tests/support/message_context.h"

namespace {

using vornix_test::MessageContext;
using vornix_test::Soap11Request;

// Half of 1 MiB. It must not fall below the system's minimum thread stack, or
// pthread_attr_setstacksize fails and the work never runs.
constexpr std::size_t kSmallStack = 512 * 1024;
// Spread over 512 KiB this leaves about 5 bytes of stack per level, so a reader that recursed
// without a bound could not get through.
constexpr int kHostileDepth = 100000;

// Runs work on a thread with the given stack size and waits for it.
void RunWithStack(std::size_t stackSize, const std::function<void()>& work) {
    // A failed assertion leaves only this function, not the calling test. Callers therefore start
    // their status with a value that they do not expect.
    pthread_attr_t attributes;
    ASSERT_EQ(0, pthread_attr_init(&attributes));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, stackSize));
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create wants;
    // the work itself travels as the argument.
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(0,
              pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)));
    // The work refers to locals of the caller, and the caller reads its results right after this
    // returns, so the thread must have ended first.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Gives depth times open, then inner, then depth times close. An empty close leaves the elements
// unclosed.
std::string Nested(const std::string& open, const std::string& close, int depth,
                   const std::string& inner = "") {
    std::string text;
    // Reserves the exact size up front: 3 plus 4 characters at depth 100000 make 700000.
    text.reserve((open.size() + close.size()) * static_cast<std::size_t>(depth) + inner.size());
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// Records nested in records, each with an id of its own.
std::string NestedRecords(int depth) {
    // The ids run from m0 to depth minus one without repeats, so each level adds one more value
    // with an id to the message.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<ns:sKOVAMessage id=\"m" + std::to_string(i) + "\">";
    for (int i = 0; i < depth; ++i)
        text += "</ns:sKOVAMessage>";
    return text;
}

// Reads one AddMessage request in a context of its own and returns the status. A null from the
// reader is turned into the engine's error, so callers compare a single number.
int ReadAddStatus(const std::string& request) {
    MessageContext context;
    ns__AddMessageKOVA add{};
    return context.Read(request, [&](struct soap* soap) {
        return soap_get_ns__AddMessageKOVA(soap, &add, "ns:AddMessageKOVA", nullptr) ? SOAP_OK
                                                                                     : soap->error;
    });
}

// The first text goes inside the operation element. The second follows it within the Body, where
// the values that an href points to are placed.
std::string AddRequest(const std::string& inside, const std::string& after = "") {
    return Soap11Request("<ns:AddMessageKOVA>" + inside + "</ns:AddMessageKOVA>" + after);
}

struct DeepCase {
    const char* name;
    std::string request;
    // The depth fault is the usual outcome; the cases built from records with ids name SOAP_LENGTH
    // instead.
    int status = SOAP_LEVEL;
};

class DeepNesting : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepNesting, FailsWithAFaultOnASmallStack) {
    // Starts as SOAP_OK, which no case expects, so a thread that never ran cannot pass.
    int status = SOAP_OK;
    RunWithStack(kSmallStack, [&] { status = ReadAddStatus(GetParam().request); });
    EXPECT_EQ(GetParam().status, status) << GetParam().name;
}

// The last case never closes its nested elements and still expects the depth fault: the bound is
// met on the way down, before the missing end tags matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepNesting,
    ::testing::Values(
        DeepCase{"inside pMsg",
                 AddRequest("<pMsg>" + Nested("<x>", "</x>", kHostileDepth) + "</pMsg>")},
        DeepCase{"inside the operation", AddRequest(Nested("<x>", "</x>", kHostileDepth))},
        DeepCase{"in the header",
                 Soap11Request("<ns:AddMessageKOVA/>", "<SOAP-ENV:Header>" +
                                                           Nested("<x>", "</x>", kHostileDepth) +
                                                           "</SOAP-ENV:Header>")},
        // Records inside records are read by the generic reader only when
        // they carry an id, so their nesting ends at the bound on ids.
        DeepCase{"records by id after the operation", AddRequest("", NestedRecords(kHostileDepth)),
                 SOAP_LENGTH},
        DeepCase{"records by id inside pMsg",
                 AddRequest("<pMsg>" + NestedRecords(kHostileDepth) + "</pMsg>"), SOAP_LENGTH},
        DeepCase{"unclosed", AddRequest("<pMsg>" + Nested("<x>", "", kHostileDepth))}));

TEST(DeepNesting, JustInsideTheLimitIsRead) {
    // Envelope, Body, operation and pMsg take four levels.
    const int depth = static_cast<int>(vornix::service::kMaxElementDepth) - 4;
    // Neither SOAP_OK nor SOAP_LEVEL, so an unset result fails both checks.
    int inside = -1;
    int over = -1;
    RunWithStack(kSmallStack, [&] {
        // With the four outer elements this reaches exactly kMaxElementDepth, which is still
        // allowed; the next call goes one deeper.
        inside = ReadAddStatus(AddRequest("<pMsg>" + Nested("<x>", "</x>", depth) + "</pMsg>"));
        over = ReadAddStatus(AddRequest("<pMsg>" + Nested("<x>", "</x>", depth + 1) + "</pMsg>"));
    });
    EXPECT_EQ(SOAP_OK, inside);
    EXPECT_EQ(SOAP_LEVEL, over);
}

// The same depth that is a fault elsewhere is accepted inside a string field. Such markup does not
// count as element depth, so reading it must not use stack for each level.
TEST(DeepNesting, MarkupInsideATextIsNotRecursive) {
    int status = -1;
    RunWithStack(kSmallStack, [&] {
        status = ReadAddStatus(AddRequest("<pMsg><pcLink>" + Nested("<b>", "</b>", kHostileDepth) +
                                          "</pcLink></pMsg>"));
    });
    EXPECT_EQ(SOAP_OK, status);
}

// For length 3, r0 points to r1 and r1 to r2. Closed, r2 points back to r0; open, it points to r3,
// which does not exist.
std::string Chain(int length, bool closed) {
    std::string values;
    for (int i = 0; i < length; ++i) {
        const std::string next = closed && i + 1 == length ? "0" : std::to_string(i + 1);
        values += "<m id=\"r" + std::to_string(i) + "\" href=\"#r" + next + "\"/>";
    }
    return values;
}

TEST(ReferenceChains, EndlessChainEndsWithAFault) {
    // 50 values stay under the limit on values with an id, while 100000 go over it, so the two
    // calls meet different bounds. Only the failure is checked here.
    EXPECT_NE(SOAP_OK, ReadAddStatus(AddRequest("<pMsg href=\"#r0\"/>", Chain(50, false))));
    EXPECT_NE(SOAP_OK, ReadAddStatus(AddRequest("<pMsg href=\"#r0\"/>", Chain(100000, false))));
}

TEST(ReferenceChains, CycleEndsWithAFault) {
    EXPECT_EQ(SOAP_HREF, ReadAddStatus(AddRequest("<pMsg href=\"#r0\"/>", Chain(50, true))));
    EXPECT_NE(SOAP_OK, ReadAddStatus(AddRequest("<pMsg href=\"#r0\"/>", Chain(100000, true))));
}

// The shortest cycle: the value that pMsg points to refers to itself.
TEST(ReferenceChains, SelfReference) {
    EXPECT_NE(SOAP_OK,
              ReadAddStatus(AddRequest("<pMsg href=\"#r\"/>", "<m id=\"r\" href=\"#r\"/>")));
}

// A chain of records each tied to the next, the last one real.
std::string EndedChain(int length) {
    // For length 3, r0 points to r1, r1 to r2, and r2 holds the number 5. The message then has
    // exactly length values with an id, which the limit test below counts on.
    std::string values;
    for (int i = 0; i + 1 < length; ++i)
        values += "<m id=\"r" + std::to_string(i) + "\" href=\"#r" + std::to_string(i + 1) + "\"/>";
    return values + "<m id=\"r" + std::to_string(length - 1) + "\"><nId>5</nId></m>";
}

TEST(ReferenceChains, ValuesWithAnIdAreLimitedPerMessage) {
    // The engine settles chains of tied records in more than quadratic
    // time, so a message holds a bounded number of values with an id.
    const int limit = static_cast<int>(vornix::service::kMaxIdentifiedValues);
    EXPECT_EQ(SOAP_OK, ReadAddStatus(AddRequest("<pMsg href=\"#r0\"/>", EndedChain(limit))));
    EXPECT_EQ(SOAP_LENGTH,
              ReadAddStatus(AddRequest("<pMsg href=\"#r0\"/>", EndedChain(limit + 1))));
}

// The same chains and cycles behind a number, whose value is copied along
// the chain when the message has been read.
const char kNumberByReference[] = "<pMsg><nId href=\"#r0\"/></pMsg>";

TEST(ReferenceChains, NumberChainsEndWithAFaultOrTheValue) {
    // The last link names r50 while the ids end at r49, so the fault is a missing id. The closed
    // chain in the next check has every id and fails as a cycle.
    EXPECT_EQ(SOAP_MISSING_ID, ReadAddStatus(AddRequest(kNumberByReference, Chain(50, false))));
    EXPECT_EQ(SOAP_HREF, ReadAddStatus(AddRequest(kNumberByReference, Chain(50, true))));
    EXPECT_EQ(SOAP_HREF,
              ReadAddStatus(AddRequest(kNumberByReference, "<m id=\"r0\" href=\"#r0\"/>")));
    EXPECT_NE(SOAP_OK, ReadAddStatus(AddRequest(kNumberByReference, Chain(100000, true))));
    const int limit = static_cast<int>(vornix::service::kMaxIdentifiedValues);
    auto endedWithNumber = [](int length) {
        // The open chain of length minus one ends by naming the id of the element added next. For
        // length 3, r0 and r1 are links and r2 holds the 5.
        std::string values = Chain(length - 1, false);
        return values + "<m id=\"r" + std::to_string(length - 1) + "\">5</m>";
    };
    EXPECT_EQ(SOAP_OK, ReadAddStatus(AddRequest(kNumberByReference, endedWithNumber(limit))));
    EXPECT_EQ(SOAP_LENGTH,
              ReadAddStatus(AddRequest(kNumberByReference, endedWithNumber(limit + 1))));
}

TEST(HugeNames, ElementNameIsCutAndQuotedSafely) {
    const std::string name(100000, 'a');
    // Kept in the test instead of using ReadAddStatus, because the fault text is made from the
    // state that the failed read leaves in this context.
    MessageContext context;
    ns__AddMessageKOVA add{};
    const int status = context.Read(
        AddRequest("<pMsg/>", "<" + name + ">1</" + name + ">"), [&](struct soap* soap) {
            return soap_get_ns__AddMessageKOVA(soap, &add, "ns:AddMessageKOVA", nullptr)
                       ? SOAP_OK
                       : soap->error;
        });
    EXPECT_EQ(SOAP_TAG_MISMATCH, status);
    const char* code = nullptr;
    const char* text = nullptr;
    vornix::service::SetFaultTexts(context.soap(), &code, &text);
    ASSERT_NE(nullptr, text);
    // Position 0 means that the text starts with this wording. What follows the first letters of
    // the name is left open.
    EXPECT_EQ(
        0, std::string(text).find(
               "Validation constraint violation: tag name or namespace mismatch in element <aaa"));
}

TEST(HugeNames, MethodNameIsQuotedUpTo255Characters) {
    MessageContext context;
    const std::string name(300, 'b');
    // Puts the name straight into the context without reading a request; snprintf cuts it to the
    // size of the tag buffer.
    std::snprintf(context.soap()->tag, sizeof(context.soap()->tag), "%s", name.c_str());
    context.soap()->error = SOAP_NO_METHOD;
    const char* code = nullptr;
    const char* text = nullptr;
    vornix::service::SetFaultTexts(context.soap(), &code, &text);
    // Of the 300 letters only the first kMaxQuotedMethodName appear, and the rest of the sentence
    // must follow them whole.
    EXPECT_EQ("Method '" + std::string(vornix::service::kMaxQuotedMethodName, 'b') +
                  "' not implemented: method name or namespace not recognized",
              text);
}

// Long values are not refused as such: 200000 characters in an attribute and again in a text both
// pass.
TEST(HugeNames, HugeAttributesAndTextsAreRead) {
    const std::string value(200000, 'v');
    EXPECT_EQ(SOAP_OK, ReadAddStatus(AddRequest("<pMsg a=\"" + value + "\"><pcLink>" + value +
                                                "</pcLink></pMsg>")));
}

TEST(Truncated, EndOfInputInsideAMessageFails) {
    const std::string request = AddRequest("<pMsg><nId>5</nId><pcLink>abc</pcLink></pMsg>");
    // Starts with nothing of the operation present and then cuts at every seventh position. The
    // last cuts fall within the closing tags, so a message that lacks only its end must fail too.
    for (std::size_t cut = request.find("<ns:AddMessageKOVA>"); cut < request.size(); cut += 7) {
        EXPECT_NE(SOAP_OK, ReadAddStatus(request.substr(0, cut))) << cut;
    }
}

}  // namespace
