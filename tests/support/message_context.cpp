#include "tests/support/message_context.h"

#include <algorithm>
#include <cstring>

#include "service/engine/engine_defaults.h"
#include "service/encoding/serializers.h"

namespace vornix_test {

const char* const kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const char* const kEnvelopeEnd = "</SOAP-ENV:Envelope>";

namespace {

// Ends the Envelope start tag with its ">", so it has to be the last piece appended.
const char kDeclarationsTail[] =
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns=\"urn:telecomm\">";

}  // namespace

std::string Soap11EnvelopeStart() {
    return std::string(kProlog) +
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"" +
           kDeclarationsTail;
}

std::string Soap12EnvelopeStart() {
    return std::string(kProlog) +
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
           " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\"" +
           kDeclarationsTail;
}

std::string Soap11Request(const std::string& body, const std::string& header) {
    return Soap11EnvelopeStart() + header +
           "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">" +
           body + "</SOAP-ENV:Body>" + kEnvelopeEnd;
}

// SOAP 1.2 does not allow encodingStyle on the Body element, so the attribute of the 1.1 form is
// absent here.
std::string Soap12Request(const std::string& body, const std::string& header) {
    return Soap12EnvelopeStart() + header + "<SOAP-ENV:Body>" + body + "</SOAP-ENV:Body>" +
           kEnvelopeEnd;
}

MessageContext::MessageContext() : soap_(soap_new()) {
    soap_->user = this;
    soap_->frecv = Receive;
    soap_->fsend = Send;
    vornix::service::ApplyEngineDefaults(soap_);
}

MessageContext::~MessageContext() {
    // The order matters: managed C++ objects go first, then the engine's other temporary data,
    // then the context's own state, and last the context itself.
    soap_destroy(soap_);
    soap_end(soap_);
    soap_done(soap_);
    soap_free(soap_);
}

size_t MessageContext::Receive(struct soap* soap, char* buffer, size_t size) {
    auto* self = static_cast<MessageContext*>(soap->user);
    const std::size_t n =
        std::min({size, self->input_.size() - self->inputOffset_, self->readSize_});
    std::memcpy(buffer, self->input_.data() + self->inputOffset_, n);
    self->inputOffset_ += n;
    return n;
}

int MessageContext::Send(struct soap* soap, const char* bytes, size_t size) {
    static_cast<MessageContext*>(soap->user)->output_.append(bytes, size);
    return SOAP_OK;
}

int MessageContext::BeginReading(const std::string& input) {
    input_ = input;
    inputOffset_ = 0;
    soap_begin(soap_);
    soap_->encodingStyle = "";
    return soap_begin_recv(soap_);
}

int MessageContext::Read(const std::string& input,
                         const std::function<int(struct soap*)>& readBody) {
    if (BeginReading(input) || soap_envelope_begin_in(soap_) || soap_recv_header(soap_) ||
        soap_body_begin_in(soap_))
        return soap_->error;
    if (int status = readBody(soap_)) return status;
    if (soap_body_end_in(soap_) || soap_envelope_end_in(soap_) || soap_getattachments(soap_) ||
        soap_end_recv(soap_))
        return soap_->error;
    return SOAP_OK;
}

int MessageContext::Write(const std::function<void(struct soap*)>& mark,
                          const std::function<int(struct soap*)>& writeBody) {
    output_.clear();
    soap_->encodingStyle = "";
    // Header and body data are marked before sending begins, because the engine must know which
    // objects are referenced more than once when it writes them.
    soap_serializeheader(soap_);
    mark(soap_);
    // A non-zero result from writeBody is reported through soap_->error, so writeBody must leave
    // its error in the context.
    if (soap_begin_send(soap_) || soap_envelope_begin_out(soap_) || soap_putheader(soap_) ||
        soap_body_begin_out(soap_) || writeBody(soap_) || soap_body_end_out(soap_) ||
        vornix::service::EndEnvelope(soap_))
        return soap_->error;
    // Flushes what the engine still buffers, so output_ is complete only after this call.
    return soap_end_send(soap_);
}

}  // namespace vornix_test
