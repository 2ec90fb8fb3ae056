#include "bench/common/soap_requests.h"

namespace vornix_bench {

namespace {

constexpr const char kEnvelopeStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<SOAP-ENV:Envelope"
    " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:ns=\"urn:telecomm\">"
    "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";

constexpr const char kEnvelopeEnd[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// A message of typical size: a short text with one non-ASCII character and
// a link, so that both string readers and the escaper do real work.
constexpr const char kAddMessageCall[] =
    "<ns:AddMessageKOVA><pMsg><nId>17</nId><ePriority>ns:eHigh</ePriority>"
    "<pwcMsg>Door open on level 3 &#233;tage</pwcMsg>"
    "<pcLink>http://intranet/alarms/page3</pcLink></pMsg></ns:AddMessageKOVA>";

constexpr const char kHelloWorldCall[] = "<ns:HelloWorld></ns:HelloWorld>";

}  // namespace

std::string RequestEnvelope(Operation operation) {
    std::string envelope = kEnvelopeStart;
    // Any value other than kAddMessage selects the hello call, so a new operation needs its own
    // case here.
    envelope += operation == Operation::kAddMessage ? kAddMessageCall : kHelloWorldCall;
    envelope += kEnvelopeEnd;
    return envelope;
}

std::string HttpPostRequest(Operation operation, int port, bool keepAlive) {
    // Built first because Content-Length needs its size in bytes. The reference "&#233;" counts as
    // the six characters sent, not as one.
    const std::string envelope = RequestEnvelope(operation);
    std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nUser-Agent: vornix-bench\r\n"
                          "Content-Type: text/xml; charset=utf-8\r\n"
                          "Content-Length: " +
                          std::to_string(envelope.size()) + "\r\n";
    // HTTP/1.1 connections stay open by default, so keep-alive needs no header.
    if (!keepAlive) request += "Connection: close\r\n";
    request += "SOAPAction: \"\"\r\n\r\n";
    request += envelope;
    return request;
}

std::string ReturnCodeElement(int code) {
    return "<nReturnCode>" + std::to_string(code) + "</nReturnCode>";
}

std::vector<std::string> ContractReplyFragments(Operation operation) {
    return {"xmlns:ns=\"urn:telecomm\"",
            "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">",
            operation == Operation::kAddMessage ? "<ns:AddMessageKOVAResponse>"
                                                : "<ns:HelloWorldResponse>"};
}

// The match is exact and case-sensitive. On false, *operation keeps its old value.
bool ParseOperation(const std::string& text, Operation* operation) {
    if (text == "add") {
        *operation = Operation::kAddMessage;
    } else if (text == "hello") {
        *operation = Operation::kHelloWorld;
    } else {
        return false;
    }
    return true;
}

}  // namespace vornix_bench
