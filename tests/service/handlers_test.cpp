// The operation handlers: callback slots read once, results passed through
// unchanged, and the message record with fresh copies of both texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/loaded_library.h"
#include "tests/support/scratch_directory.h"
#include "service/contract/contract.h"
#include "service/engine/engine_context.h"
#include "service/contract/callback_slots.h"
#include "service/operations/handlers.h"
#include "service/server/server.h"
#include "trace/trace_settings.h"

namespace {

// What the test callbacks saw; the handlers call them on this thread.
struct Seen {
    // Counted in CountCall, which the other two callbacks also end in, so one number covers all
    // four slots.
    int calls = 0;
    std::uint32_t messageId = 0;
    // A shallow copy: its text pointers belong to the record the handler passed and are not read
    // after the call. The texts themselves are kept in link and text.
    sKOVAMessage record{};
    std::string link;
    std::wstring text;
    // Starts false, so a test that expects a copy also fails when the callback was not reached.
    bool linkIsCopy = false;
    bool textIsCopy = false;
} seen;

// Not reset by Install: the value stays from one test to the next, so a test that checks results
// sets it first.
std::int32_t nextResult = 0;
// Set by Add only and cleared by Install. Null means there is no request to compare the text
// addresses with.
const sKOVAMessage* requestMessage = nullptr;

std::int32_t CountCall() {
    ++seen.calls;
    return nextResult;
}
std::int32_t RecordRemove(std::uint32_t id) {
    seen.messageId = id;
    return CountCall();
}
std::int32_t RecordAdd(sKOVAMessage* message) {
    seen.record = *message;
    // The texts are copied while the call lasts. Building a string from null is undefined, so this
    // relies on the handler passing "" for a missing text, as the "missing link" and "missing
    // text" cases expect.
    seen.link = message->pcLink;
    seen.text = message->pwcMsg;
    // Compares addresses, not contents: equal text at the request's own address is no copy. With
    // no request the flag is simply true.
    seen.linkIsCopy = !requestMessage || message->pcLink != requestMessage->pcLink;
    seen.textIsCopy = !requestMessage || message->pwcMsg != requestMessage->pwcMsg;
    return CountCall();
}

// The callbacks the handlers reach through their context.
vornix::CallbackSlots& Slots() {
    // One object for the whole run. HandlerContext is configured with its address, so what Install
    // writes takes effect without configuring the context again.
    static vornix::CallbackSlots slots;
    return slots;
}

// The context the handlers are given: configured with Slots(), as Init
// configures the listening context with the library's slots.
struct soap* HandlerContext() {
    // The lambda runs once, at the first call; later tests share the context.
    static const vornix::EngineContextPtr context = [] {
        vornix::EngineContextPtr soap(soap_new());
        if (soap == nullptr ||
            vornix::service::ConfigureServerContext(soap.get(), &Slots()) != SOAP_OK) {
            // A fatal test assertion cannot be used in a function that returns a value, and no
            // handler test could run without the context.
            std::abort();
        }
        return soap;
    }();
    return context.get();
}

class Handlers : public ::testing::Test {
protected:
    void SetUp() override {
        // Also clears what an earlier test left in seen and requestMessage.
        Install(CountCall, RecordAdd, RecordRemove, CountCall);
        // The trace goes to a file of this test until TearDown.
        vornix::TraceSettings trace;
        trace.mode = vornix::kTraceFile;
        // Cuts a path too long for the array instead of writing past it.
        std::snprintf(trace.fileName, sizeof(trace.fileName), "%s", tracePath_.c_str());
        vornix::SetTraceSettings(trace);
    }
    void TearDown() override {
        Install(nullptr, nullptr, nullptr, nullptr);
        // Default settings take the trace off this test's file before scratch_ is destroyed, which
        // happens after TearDown.
        vornix::SetTraceSettings(vornix::TraceSettings{});
    }

    std::string traced() const { return vornix_test::ReadTextFile(tracePath_); }

    static void Install(HelloWorldCallback hello, AddMessageCallback add,
                        RemoveMessageCallback remove, RemoveAllMessagesCallback removeAll) {
        auto& slots = Slots();
        slots.helloWorld = hello;
        slots.addMessage = add;
        slots.removeMessage = remove;
        slots.removeAllMessages = removeAll;
        // Calling Install in the middle of a test therefore also sets the call count back to 0.
        seen = Seen{};
        requestMessage = nullptr;
    }

    // Must be declared before tracePath_, whose initializer calls it; members are initialized in
    // the order of their declaration.
    vornix_test::ScratchDirectory scratch_;
    std::string tracePath_ = scratch_.file("trace.txt");

    static std::int32_t Add(sKOVAMessage* message) {
        requestMessage = message;
        // A start value no test expects, so a handler that leaves the result unwritten is noticed.
        // The Call functions below do the same.
        std::int32_t result = 12345;
        // Two results are kept apart: the handler's own status is SOAP_OK even when no callback is
        // set, while the host's number or VORNIX_NO_CALLBACK comes back in result.
        EXPECT_EQ(SOAP_OK, ns__AddMessageKOVA(HandlerContext(), message, result));
        return result;
    }
};

// Every operation, as a call that returns its nReturnCode.
struct Operation {
    const char* name;
    std::int32_t (*call)();
};

std::int32_t CallHello() {
    std::int32_t result = 12345;
    EXPECT_EQ(SOAP_OK, ns__HelloWorld(HandlerContext(), result));
    return result;
}
std::int32_t CallAdd() {
    // The record's text fields are not const, hence the casts. This path leaves requestMessage
    // null, so the copy flags say nothing here.
    sKOVAMessage message{1, eHigh, const_cast<wchar_t*>(L"t"), const_cast<char*>("l")};
    std::int32_t result = 12345;
    EXPECT_EQ(SOAP_OK, ns__AddMessageKOVA(HandlerContext(), &message, result));
    return result;
}
std::int32_t CallRemove() {
    std::int32_t result = 12345;
    EXPECT_EQ(SOAP_OK, ns__RemoveMessageKOVA(HandlerContext(), 9, result));
    return result;
}
std::int32_t CallRemoveAll() {
    std::int32_t result = 12345;
    EXPECT_EQ(SOAP_OK, ns__RemoveAllMessagesKOVA(HandlerContext(), result));
    return result;
}

// The order matters: the trace tests run the table from first to last and expect their four lines
// in this order.
const Operation kOperations[] = {{"HelloWorld", CallHello},
                                 {"AddMessage", CallAdd},
                                 {"RemoveMessage", CallRemove},
                                 {"RemoveAll", CallRemoveAll}};

TEST_F(Handlers, EmptySlotsAnswer519WithoutCalling) {
    Install(nullptr, nullptr, nullptr, nullptr);
    for (const Operation& operation : kOperations) {
        EXPECT_EQ(VORNIX_NO_CALLBACK, operation.call()) << operation.name;
    }
    EXPECT_EQ(0, seen.calls);
    // The trace line is written even when there is no callback to call.
    EXPECT_EQ(
        "Vornix => ns__HelloWorld()\nVornix => ns__AddMessageKOVA()\nVornix => "
        "ns__RemoveMessageKOVA()\n"
        "Vornix => ns__RemoveAllMessagesKOVA()\n",
        traced());
}

// A context configured without callbacks, or none at all, reaches no host
// even while other contexts have their callbacks.
TEST_F(Handlers, ContextWithoutCallbacksAnswers519) {
    vornix::EngineContextPtr unconfigured(soap_new());
    vornix::EngineContextPtr withoutCallbacks(soap_new());
    ASSERT_EQ(SOAP_OK, vornix::service::ConfigureServerContext(withoutCallbacks.get(), nullptr));
    // The cast gives the list one element type; a bare nullptr beside the pointers would not
    // compile. SetUp has filled Slots(), so a handler that fell back on those callbacks would be
    // counted.
    for (struct soap* soap :
         {static_cast<struct soap*>(nullptr), unconfigured.get(), withoutCallbacks.get()}) {
        std::int32_t result = 12345;
        EXPECT_EQ(SOAP_OK, ns__HelloWorld(soap, result));
        EXPECT_EQ(VORNIX_NO_CALLBACK, result);
        EXPECT_EQ(SOAP_OK, ns__RemoveMessageKOVA(soap, 1, result));
        EXPECT_EQ(VORNIX_NO_CALLBACK, result);
    }
    EXPECT_EQ(0, seen.calls);
}

TEST_F(Handlers, EachCallTracesOnceWithACallback) {
    for (const Operation& operation : kOperations)
        operation.call();
    EXPECT_EQ(4, seen.calls);
    EXPECT_EQ(
        "Vornix => ns__HelloWorld()\nVornix => ns__AddMessageKOVA()\nVornix => "
        "ns__RemoveMessageKOVA()\n"
        "Vornix => ns__RemoveAllMessagesKOVA()\n",
        traced());
}

TEST_F(Handlers, OnlyTheEmptySlotAnswers519) {
    Install(CountCall, nullptr, RecordRemove, CountCall);
    nextResult = 3;
    EXPECT_EQ(VORNIX_NO_CALLBACK, CallAdd());
    EXPECT_EQ(3, CallHello());
    EXPECT_EQ(3, CallRemove());
    EXPECT_EQ(3, CallRemoveAll());
}

TEST_F(Handlers, ResultsPassUnchanged) {
    // The list holds 519, the handlers' own answer for an empty slot, to show that a host
    // returning it is passed on like the rest, and both ends of the 32-bit range.
    for (std::int32_t result : {0, 1, -1, 512, 513, 516, 518, 519, INT32_MIN, INT32_MAX}) {
        nextResult = result;
        for (const Operation& operation : kOperations) {
            EXPECT_EQ(result, operation.call()) << operation.name << " " << result;
        }
    }
}

TEST_F(Handlers, MessageNumberPassesUnchanged) {
    std::int32_t result = 0;
    // The largest unsigned number would arrive as -1 or be cut short if it passed through a signed
    // or narrower type; 0 must not be taken for a missing number.
    ns__RemoveMessageKOVA(HandlerContext(), 4294967295u, result);
    EXPECT_EQ(4294967295u, seen.messageId);
    ns__RemoveMessageKOVA(HandlerContext(), 0, result);
    EXPECT_EQ(0u, seen.messageId);
}

struct RecordCase {
    const char* name;
    sKOVAMessage message;
    const char* link;     // what the host must see
    const wchar_t* text;  // what the host must see
};

class MessageRecord : public Handlers, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(MessageRecord, HostGetsFreshExactCopies) {
    // A changeable copy of the parameter, since the handler takes a pointer to a record that is
    // not const.
    sKOVAMessage message = GetParam().message;
    const RecordCase& c = GetParam();
    nextResult = 77;
    EXPECT_EQ(77, Add(&message));
    ASSERT_EQ(1, seen.calls);
    EXPECT_EQ(message.nId, seen.record.nId);
    // Compared as plain numbers, because a case may hold a priority that is no enumerator, such as
    // -7.
    EXPECT_EQ(vornix::service::EnumNumber(&message.ePriority),
              vornix::service::EnumNumber(&seen.record.ePriority));
    // One side is a std::string, so this compares the text and not the addresses.
    EXPECT_EQ(c.link, seen.link);
    EXPECT_EQ(c.text, seen.text);
    EXPECT_TRUE(seen.linkIsCopy);
    EXPECT_TRUE(seen.textIsCopy);
}

sKOVAMessage Message(std::uint32_t id, std::int32_t priority, const wchar_t* text,
                     const char* link) {
    sKOVAMessage message{id, eLow, const_cast<wchar_t*>(text), const_cast<char*>(link)};
    // Writes the number over the eLow given above, so that values outside the enumeration can be
    // stored as well.
    vornix::service::SetEnumNumber(&message.ePriority, priority);
    return message;
}

// The percent cases would change if a text were used as a format, and the bytes E9 AC would change
// if the link were converted between encodings. A null text must arrive as an empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageRecord,
    ::testing::Values(
        RecordCase{"plain", Message(17, eHigh, L"Door open", "page3"), "page3", L"Door open"},
        RecordCase{"empty texts", Message(0, eLow, L"", ""), "", L""},
        RecordCase{"percent signs", Message(1, eLow, L"100%s %n %%", "%d%s"), "%d%s",
                   L"100%s %n %%"},
        RecordCase{"non-ASCII", Message(2, eLow, L"\u20AC\u00E9", "\xE9\xAC"), "\xE9\xAC",
                   L"\u20AC\u00E9"},
        RecordCase{"priority out of range", Message(3, -7, L"x", "y"), "y", L"x"},
        RecordCase{"large priority", Message(4294967295u, 1000000, L"x", "y"), "y", L"x"},
        RecordCase{"missing link", Message(5, eMedium, L"text", nullptr), "", L"text"},
        RecordCase{"missing text", Message(6, eMedium, nullptr, "link"), "link", L""}));

TEST_F(Handlers, MissingMessageReachesTheHostAsADefaultRecord) {
    nextResult = 5;
    EXPECT_EQ(5, Add(nullptr));
    ASSERT_EQ(1, seen.calls);
    // Without a request there is nothing to copy from: number 0, the lowest priority and two empty
    // texts are expected, and the host is still called once.
    EXPECT_EQ(0u, seen.record.nId);
    EXPECT_EQ(eLow, vornix::service::EnumNumber(&seen.record.ePriority));
    EXPECT_EQ("", seen.link);
    EXPECT_EQ(L"", seen.text);
}

TEST_F(Handlers, EmptyAddSlotMakesNoCopy) {
    Install(nullptr, nullptr, nullptr, nullptr);
    sKOVAMessage message = Message(1, eLow, L"t", "l");
    // Add sets requestMessage, but with an empty slot RecordAdd does not run and the count stays
    // 0.
    EXPECT_EQ(VORNIX_NO_CALLBACK, Add(&message));
    EXPECT_EQ(0, seen.calls);
}

}  // namespace
