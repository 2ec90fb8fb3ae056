/*
 * Builds SOAP 1.1 and 1.2 messages as plain strings and picks values out of replies. The expected
 * texts are meant for exact comparison, so attribute order, spacing and namespace declarations all
 * count. Replies and faults are assembled by Wrap from EnvelopeStart and Style, and ExpectedHttp
 * puts the header lines in front of a body. The readers search for text instead of parsing XML,
 * and return an empty string when nothing is found.
 */
#include "tests/support/wire_messages.h"

#include <strings.h>

namespace vornix_test {

namespace {

const char kEnvelope11[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kEncoding11[] = "http://schemas.xmlsoap.org/soap/encoding/";
const char kEnvelope12[] = "http://www.w3.org/2003/05/soap-envelope";
const char kEncoding12[] = "http://www.w3.org/2003/05/soap-encoding";
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string EnvelopeStart(SoapVersion version) {
    const bool v12 = version == SoapVersion::k12;
    return std::string(kDeclaration) + "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" +
           (v12 ? kEnvelope12 : kEnvelope11) + "\" xmlns:SOAP-ENC=\"" +
           (v12 ? kEncoding12 : kEncoding11) +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns=\"urn:telecomm\">";
}

std::string Style(SoapVersion version) {
    return std::string(" SOAP-ENV:encodingStyle=\"") +
           (version == SoapVersion::k12 ? kEncoding12 : kEncoding11) + "\"";
}

// bodyAttributes is either empty or starts with a space, as Style returns it, because it directly
// follows the tag name.
std::string Wrap(SoapVersion version, bool withHeader, const std::string& bodyAttributes,
                 const std::string& content) {
    return EnvelopeStart(version) + (withHeader ? "<SOAP-ENV:Header></SOAP-ENV:Header>" : "") +
           "<SOAP-ENV:Body" + bodyAttributes + ">" + content +
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

}  // namespace

// Declares fewer namespaces than EnvelopeStart: without SOAP-ENC, xsi and xsd, content that uses
// those prefixes has to declare them itself.
std::string RequestEnvelope(SoapVersion version, const std::string& bodyContent,
                            const std::string& header) {
    return std::string(kDeclaration) + "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" +
           (version == SoapVersion::k12 ? kEnvelope12 : kEnvelope11) +
           "\" xmlns:ns=\"urn:telecomm\">" + header + "<SOAP-ENV:Body>" + bodyContent +
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string ExpectedReply(SoapVersion version, const std::string& operation, std::int32_t result,
                          bool withHeader) {
    const std::string element = "ns:" + operation + "Response";
    const std::string value = "<nReturnCode>" + std::to_string(result) + "</nReturnCode>";
    // SOAP 1.1 carries the encoding style on the Body. SOAP 1.2 carries it on the response
    // element, which also starts with a SOAP-RPC:result naming the return value's element.
    if (version == SoapVersion::k11) {
        return Wrap(version, withHeader, Style(version),
                    "<" + element + ">" + value + "</" + element + ">");
    }
    return Wrap(version, withHeader, "",
                "<" + element + Style(version) +
                    "><SOAP-RPC:result xmlns:SOAP-RPC=\"http://www.w3.org/2003/05/soap-rpc\">"
                    "nReturnCode</SOAP-RPC:result>" +
                    value + "</" + element + ">");
}

// text is escaped here, so callers pass it plain; code is inserted unchanged and needs its prefix,
// such as SOAP-ENV:Client.
std::string ExpectedFault(SoapVersion version, const std::string& code, const std::string& text,
                          bool beforeEnvelope, bool withHeader) {
    // Must come before the version is used, since it overrides what the caller passed.
    if (beforeEnvelope) version = SoapVersion::k11;
    if (version == SoapVersion::k12) {
        return Wrap(version, withHeader, "",
                    "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>" + code +
                        "</SOAP-ENV:Value></SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text "
                        "xml:lang=\"en\">" +
                        Escaped(text) + "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>");
    }
    // Holds the closing Fault tag but not the opening one, which differs between the two returns
    // below.
    const std::string fault = "<faultcode>" + code + "</faultcode><faultstring>" + Escaped(text) +
                              "</faultstring></SOAP-ENV:Fault>";
    if (beforeEnvelope)
        return Wrap(version, withHeader, "", "<SOAP-ENV:Fault" + Style(version) + ">" + fault);
    return Wrap(version, withHeader, Style(version), "<SOAP-ENV:Fault>" + fault);
}

std::string ExpectedHead(const std::string& statusLine, const std::string& contentType,
                         std::size_t contentLength, bool keepAlive) {
    return statusLine + "\r\nServer: gSOAP/2.7\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(contentLength) +
           "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
}

std::string ExpectedHttp(const std::string& statusLine, SoapVersion version,
                         const std::string& body, bool keepAlive) {
    const char* type = version == SoapVersion::k12 ? "application/soap+xml; charset=utf-8"
                                                   : "text/xml; charset=utf-8";
    // The length is that of body in bytes, so body must be complete, escaping included.
    return ExpectedHead(statusLine, type, body.size(), keepAlive) + body;
}

std::string HeaderValue(const HttpResponse& response, const std::string& name) {
    std::size_t at = 0;
    while (at < response.header.size()) {
        const std::size_t end = response.header.find("\r\n", at);
        const std::string line = response.header.substr(at, end - at);
        // The colon must follow the name directly, so "Content" does not match "Content-Length:
        // 42". For "content-length" the colon is at 14, and the value is read from 15 on, after
        // any spaces.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            std::size_t value = name.size() + 1;
            while (value < line.size() && line[value] == ' ')
                ++value;
            return line.substr(value);
        }
        // Without this break npos + 2 would wrap around to 1 and the search would start over.
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return "";
}

std::string ElementText(const std::string& xml, const std::string& tag) {
    const std::string open = "<" + tag;
    std::size_t start = xml.find(open);
    // Skips longer names that begin with tag. For "a" in <ab>1</ab><a x="2">3</a> the match at 0
    // is followed by b and rejected; the one at 10 is followed by a space, and the result is "3".
    while (start != std::string::npos && xml[start + open.size()] != '>' &&
           xml[start + open.size()] != ' ') {
        start = xml.find(open, start + 1);
    }
    if (start == std::string::npos) return "";
    const std::size_t from = xml.find('>', start) + 1;
    const std::size_t end = xml.find("</" + tag + ">", from);
    // The text ends at the first closing tag of that name and is returned still escaped.
    return end == std::string::npos ? "" : xml.substr(from, end - from);
}

std::string FaultCode(const std::string& body) {
    const std::string code = ElementText(body, "faultcode");
    // SOAP 1.1 is tried first. In SOAP 1.2 the first Value belongs to the outer Code, so a subcode
    // is not returned.
    return code.empty() ? ElementText(body, "SOAP-ENV:Value") : code;
}

std::string FaultString(const std::string& body) {
    const std::string text = ElementText(body, "faultstring");
    return text.empty() ? ElementText(body, "SOAP-ENV:Text") : text;
}

std::string Escaped(const std::string& text) {
    std::string out;
    // Working character by character keeps the new ampersands from being escaped again: "a<b&c"
    // becomes "a&lt;b&amp;c". Text that is already escaped gets escaped a second time.
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace vornix_test
