// The reference server's variant: the generated serve loop and serializers.
#include "bench/micro/serving_variant.h"

#include "soapH.h"

namespace vornix_bench {

struct soap* NewServingContext() {
    // The first argument sets the input mode and the second the output mode; keep-alive is
    // requested for both.
    return soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE);
}

struct soap* CopyServingContext(struct soap* listening) {
    return soap_copy(listening);
}

void ReleaseServingContext(struct soap* soap) {
    soap_destroy(soap);
    soap_end(soap);
    soap_done(soap);
    soap_free(soap);
}

int WriteAddMessageReply(struct soap* soap, int result) {
    // Filled with defaults first, then given the result, so no member reaches the serializer
    // uninitialized.
    struct ns__AddMessageKOVAResponse response;
    soap_default_ns__AddMessageKOVAResponse(soap, &response);
    response.nReturnCode = result;
    soap->encodingStyle = "";
    // The steps of the generated skeleton after the operation returned.
    soap_serializeheader(soap);
    soap_serialize_ns__AddMessageKOVAResponse(soap, &response);
    if (soap_begin_count(soap)) return soap->error;
    // The counting pass runs the envelope through the same calls without sending it, to learn the
    // length. soap_response needs that length for the HTTP header, which goes out ahead of the
    // body.
    if ((soap->mode & SOAP_IO_LENGTH)) {
        if (soap_envelope_begin_out(soap) || soap_putheader(soap) || soap_body_begin_out(soap) ||
            soap_put_ns__AddMessageKOVAResponse(soap, &response, "ns:AddMessageKOVAResponse", "") ||
            soap_body_end_out(soap) || soap_envelope_end_out(soap)) {
            return soap->error;
        }
    }
    // Repeats the calls of the counting pass in the same order; a change to one pass must be made
    // in the other, or the announced length would not match. The chain stops at the first failing
    // step, whose status is then in soap->error.
    if (soap_end_count(soap) || soap_response(soap, SOAP_OK) || soap_envelope_begin_out(soap) ||
        soap_putheader(soap) || soap_body_begin_out(soap) ||
        soap_put_ns__AddMessageKOVAResponse(soap, &response, "ns:AddMessageKOVAResponse", "") ||
        soap_body_end_out(soap) || soap_envelope_end_out(soap) || soap_end_send(soap)) {
        return soap->error;
    }
    return SOAP_OK;
}

}  // namespace vornix_bench
