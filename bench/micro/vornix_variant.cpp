// libvornix's variant: the library's own serve loop, skeletons, serializers
// and reply sender, linked in from its internal archive.
#include "bench/micro/serving_variant.h"

#include "service/server/reply_sender.h"
#include "service/encoding/serializers.h"
#include "service/contract/callback_slots.h"
#include "service/server/listening_context.h"
#include "service/server/server.h"

namespace vornix_bench {

namespace {

// The serve benchmark looks for ReturnCodeElement(1) in the first reply, so another value here
// would make it report an error.
constexpr std::int32_t kResult = 1;

std::int32_t HelloWorld() {
    return kResult;
}
std::int32_t AddMessage(sKOVAMessage*) {
    return kResult;
}
std::int32_t RemoveMessage(std::uint32_t) {
    return kResult;
}
std::int32_t RemoveAllMessages() {
    return kResult;
}

// The Body of an AddMessageKOVA reply, as the library's skeleton writes it.
class AddMessageReplyBody final : public vornix::service::MessageBody {
public:
    explicit AddMessageReplyBody(const ns__AddMessageKOVAResponse& response)
        : response_(response) {}
    // Runs the generated marking step on the response, the counterpart of the soap_serialize call
    // in the reference variant.
    void Mark(struct soap* soap) const override {
        soap_serialize_ns__AddMessageKOVAResponse(soap, &response_);
    }
    int Write(struct soap* soap) const override {
        // Writes the Body element and its content but no envelope or header. The chain stops at
        // the first failing step and hands back the engine's error.
        if (soap_body_begin_out(soap) ||
            soap_put_ns__AddMessageKOVAResponse(soap, &response_, "ns:AddMessageKOVAResponse",
                                                "") ||
            soap_body_end_out(soap)) {
            return soap->error;
        }
        return SOAP_OK;
    }

private:
    // A reference, not a copy: the response must outlive this object.
    const ns__AddMessageKOVAResponse& response_;
};

}  // namespace

struct soap* NewServingContext() {
    static vornix::CallbackSlots slots;
    slots.helloWorld.store(HelloWorld);
    slots.addMessage.store(AddMessage);
    slots.removeMessage.store(RemoveMessage);
    slots.removeAllMessages.store(RemoveAllMessages);
    // Init's own listening context, with no accept timeout and no drain.
    return vornix::service::NewListeningContext(0, &slots, nullptr).release();
}

struct soap* CopyServingContext(struct soap* listening) {
    return vornix::CopyEngineContext(listening);
}

void ReleaseServingContext(struct soap* soap) {
    vornix::ReleaseEngineContext(soap);
}

int WriteAddMessageReply(struct soap* soap, int result) {
    ns__AddMessageKOVAResponse response;
    soap_default_ns__AddMessageKOVAResponse(soap, &response);
    response.nReturnCode = result;
    soap->encodingStyle = "";
    // The temporary body lives until SendMessage returns, and the local response it refers to
    // lives longer still.
    return vornix::service::SendMessage(soap, SOAP_OK, AddMessageReplyBody(response));
}

}  // namespace vornix_bench
