/*
 * Turns each service operation into request text and reads the number in the answer back. The
 * element functions give only the content of the SOAP Body; PostOf puts such an element into the
 * envelope and the envelope into an HTTP POST, ready for a raw connection. ReturnCodeOf goes the
 * opposite way, from the raw reply to an integer.
 */
#include "tests/support/contract_messages.h"

#include <cstdlib>

#include "tests/support/loopback_client.h"

namespace vornix_test {

std::string Soap11Envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns=\"urn:telecomm\">"
           "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string HelloWorldElement() { return "<ns:HelloWorld></ns:HelloWorld>"; }

std::string RemoveMessageElement(std::uint32_t id) {
    return "<ns:RemoveMessageKOVA><nMsgId>" + std::to_string(id) + "</nMsgId></ns:RemoveMessageKOVA>";
}

std::string RemoveAllMessagesElement() {
    return "<ns:RemoveAllMessagesKOVA></ns:RemoveAllMessagesKOVA>";
}

std::string AddMessageElement(std::uint32_t id, int priority, const std::string& text,
                              const std::string& link) {
    return "<ns:AddMessageKOVA><pMsg xsi:type=\"ns:sKOVAMessage\"><nId>" + std::to_string(id) +
           "</nId><ePriority>" + std::to_string(priority) + "</ePriority><pwcMsg>" + text +
           "</pwcMsg><pcLink>" + link + "</pcLink></pMsg></ns:AddMessageKOVA>";
}

std::string PostOf(const std::string& body, const std::string& extraHeaders) {
    return HttpPost(Soap11Envelope(body), extraHeaders);
}

std::optional<std::int64_t> ReturnCodeOf(const std::string& rawResponse) {
    const HttpResponse response = ParseHttpResponse(rawResponse);
    // The whole status line is compared, so a reply with HTTP/1.0 or another reason phrase yields
    // nothing too.
    if (response.statusLine != "HTTP/1.1 200 OK") return std::nullopt;
    static const std::string kOpen = "<nReturnCode>";
    const std::size_t at = response.body.find(kOpen);
    if (at == std::string::npos) return std::nullopt;
    const char* digits = response.body.c_str() + at + kOpen.size();
    char* end = nullptr;
    const long long value = std::strtoll(digits, &end, 10);
    // end must have moved past a digit and stand right at the closing tag, which is 14 characters
    // long: 515 followed by the tag gives 515, while an empty element or 5x gives nothing.
    if (end == digits || std::string(end).compare(0, 14, "</nReturnCode>") != 0) return std::nullopt;
    return value;
}

}  // namespace vornix_test
