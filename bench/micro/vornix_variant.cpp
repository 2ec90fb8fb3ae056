// libvornix's variant: the library's own serve loop, skeletons and
// serializers, linked in from its internal archive.
#include "bench/micro/serving_variant.h"

#include "host/library_state.h"
#include "service/serializers.h"
#include "service/server.h"

namespace vornix_bench {

namespace {

constexpr std::int32_t kResult = 1;

std::int32_t HelloWorld() { return kResult; }
std::int32_t AddMessage(sKOVAMessage*) { return kResult; }
std::int32_t RemoveMessage(std::uint32_t) { return kResult; }
std::int32_t RemoveAllMessages() { return kResult; }

}  // namespace

struct soap* NewServingContext() {
    vornix::CallbackSlots& slots = vornix::State().callbacks;
    slots.helloWorld.store(HelloWorld);
    slots.addMessage.store(AddMessage);
    slots.removeMessage.store(RemoveMessage);
    slots.removeAllMessages.store(RemoveAllMessages);
    struct soap* soap = soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE);
    vornix::service::ConfigureServerContext(soap);
    return soap;
}

int WriteAddMessageReply(struct soap* soap, int result) {
    ns__AddMessageKOVAResponse response;
    soap_default_ns__AddMessageKOVAResponse(soap, &response);
    response.nReturnCode = result;
    soap->encodingStyle = "";
    soap_serializeheader(soap);
    soap_serialize_ns__AddMessageKOVAResponse(soap, &response);
    if (soap_begin_count(soap)) return soap->error;
    if ((soap->mode & SOAP_IO_LENGTH)) {
        if (soap_envelope_begin_out(soap) || soap_putheader(soap) || soap_body_begin_out(soap) ||
            soap_put_ns__AddMessageKOVAResponse(soap, &response, "ns:AddMessageKOVAResponse", "") ||
            soap_body_end_out(soap) || soap_envelope_end_out(soap)) {
            return soap->error;
        }
    }
    if (soap_end_count(soap) || soap_response(soap, SOAP_OK) || soap_envelope_begin_out(soap) ||
        soap_putheader(soap) || soap_body_begin_out(soap) ||
        soap_put_ns__AddMessageKOVAResponse(soap, &response, "ns:AddMessageKOVAResponse", "") ||
        soap_body_end_out(soap) || soap_envelope_end_out(soap) || soap_end_send(soap)) {
        return soap->error;
    }
    return SOAP_OK;
}

}  // namespace vornix_bench
