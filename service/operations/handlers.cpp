// The four operation handlers: the bridge from a decoded request to the
// host's callback.
//
// A request may leave out "pMsg", or "pwcMsg" or "pcLink" inside it.  The
// host never receives a null: what is absent takes its default, as absent
// fields always do, and the default a host sees for a text is the empty
// text.  So a missing pMsg reaches the host as the record an empty
// <pMsg></pMsg> gives (number 0, priority eLow, two empty texts).
//
// When a text copy cannot be allocated the host is not called and the
// reply carries VORNIX_ALLOC_ERROR (516) in nReturnCode.
#include "service/operations/handlers.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

#include "service/contract/callback_slots.h"
#include "service/server/server.h"
#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename Char>
using HeapText = std::unique_ptr<Char[], FreeDeleter>;

std::size_t TextLength(const char* text) {
    return std::strlen(text);
}
std::size_t TextLength(const wchar_t* text) {
    return std::wcslen(text);
}

// A zero-filled heap copy of text (length + 1 characters, the terminator
// included), character for character; null when it cannot be allocated.
template <typename Char>
HeapText<Char> HeapCopy(const Char* text) {
    const std::size_t length = TextLength(text);
    HeapText<Char> copy(static_cast<Char*>(std::calloc(length + 1, sizeof(Char))));
    if (copy) std::memcpy(copy.get(), text, length * sizeof(Char));
    return copy;
}

// The context's callback slot, read once; null when the context has no
// callbacks.
template <typename Callback>
Callback ReadSlot(struct soap* soap, std::atomic<Callback> vornix::CallbackSlots::*slot) {
    const vornix::CallbackSlots* slots = vornix::service::ConnectionCallbacks(soap);
    return slots != nullptr ? (slots->*slot).load() : nullptr;
}

}  // namespace

int ns__HelloWorld(struct soap* soap, std::int32_t& nReturnCode) {
    vornix::WriteTrace(vornix::trace_text::kHelloWorldHandler);
    const HelloWorldCallback callback = ReadSlot(soap, &vornix::CallbackSlots::helloWorld);
    nReturnCode = callback ? callback() : VORNIX_NO_CALLBACK;
    return SOAP_OK;
}

int ns__AddMessageKOVA(struct soap* soap, sKOVAMessage* pMsg, std::int32_t& nReturnCode) {
    vornix::WriteTrace(vornix::trace_text::kAddMessageHandler);
    const AddMessageCallback callback = ReadSlot(soap, &vornix::CallbackSlots::addMessage);
    if (!callback) {
        nReturnCode = VORNIX_NO_CALLBACK;
        return SOAP_OK;
    }
    const sKOVAMessage request = pMsg ? *pMsg : sKOVAMessage{0, eLow, nullptr, nullptr};
    HeapText<char> link = HeapCopy(request.pcLink ? request.pcLink : "");
    HeapText<wchar_t> text = HeapCopy(request.pwcMsg ? request.pwcMsg : L"");
    if (!link || !text) {
        nReturnCode = VORNIX_ALLOC_ERROR;
        return SOAP_OK;
    }
    // Copied whole: the priority may hold any number and is never loaded
    // as the enumeration.
    sKOVAMessage record = request;
    record.pwcMsg = text.get();
    record.pcLink = link.get();
    nReturnCode = callback(&record);
    link.reset();  // the narrow copy first, then the wide one
    text.reset();
    return SOAP_OK;
}

int ns__RemoveMessageKOVA(struct soap* soap, std::uint32_t nMsgId, std::int32_t& nReturnCode) {
    vornix::WriteTrace(vornix::trace_text::kRemoveMessageHandler);
    const RemoveMessageCallback callback = ReadSlot(soap, &vornix::CallbackSlots::removeMessage);
    nReturnCode = callback ? callback(nMsgId) : VORNIX_NO_CALLBACK;
    return SOAP_OK;
}

int ns__RemoveAllMessagesKOVA(struct soap* soap, std::int32_t& nReturnCode) {
    vornix::WriteTrace(vornix::trace_text::kRemoveAllMessagesHandler);
    const RemoveAllMessagesCallback callback =
        ReadSlot(soap, &vornix::CallbackSlots::removeAllMessages);
    nReturnCode = callback ? callback() : VORNIX_NO_CALLBACK;
    return SOAP_OK;
}
