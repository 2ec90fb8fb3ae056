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

#include "host/library_state.h"
#include "trace/trace.h"

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename Char>
using HeapText = std::unique_ptr<Char[], FreeDeleter>;

std::size_t TextLength(const char* text) { return std::strlen(text); }
std::size_t TextLength(const wchar_t* text) { return std::wcslen(text); }

// A zero-filled heap copy of text (length + 1 characters, the terminator
// included), character for character; null when it cannot be allocated.
template <typename Char>
HeapText<Char> HeapCopy(const Char* text) {
    const std::size_t length = TextLength(text);
    HeapText<Char> copy(static_cast<Char*>(std::calloc(length + 1, sizeof(Char))));
    if (copy) std::memcpy(copy.get(), text, length * sizeof(Char));
    return copy;
}

}  // namespace

int ns__HelloWorld(struct soap*, std::int32_t& nReturnCode) {
    vornix::WriteTrace("Vornix => ns__HelloWorld()\n");
    const HelloWorldCallback callback = vornix::State().callbacks.helloWorld.load();
    nReturnCode = callback ? callback() : VORNIX_NO_CALLBACK;
    return SOAP_OK;
}

int ns__AddMessageKOVA(struct soap*, sKOVAMessage* pMsg, std::int32_t& nReturnCode) {
    vornix::WriteTrace("Vornix => ns__AddMessageKOVA()\n");
    const AddMessageCallback callback = vornix::State().callbacks.addMessage.load();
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

int ns__RemoveMessageKOVA(struct soap*, std::uint32_t nMsgId, std::int32_t& nReturnCode) {
    vornix::WriteTrace("Vornix => ns__RemoveMessageKOVA()\n");
    const RemoveMessageCallback callback = vornix::State().callbacks.removeMessage.load();
    nReturnCode = callback ? callback(nMsgId) : VORNIX_NO_CALLBACK;
    return SOAP_OK;
}

int ns__RemoveAllMessagesKOVA(struct soap*, std::int32_t& nReturnCode) {
    vornix::WriteTrace("Vornix => ns__RemoveAllMessagesKOVA()\n");
    const RemoveAllMessagesCallback callback = vornix::State().callbacks.removeAllMessages.load();
    nReturnCode = callback ? callback() : VORNIX_NO_CALLBACK;
    return SOAP_OK;
}
