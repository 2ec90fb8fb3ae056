// SOAP messages for wire tests: requests as peers write them and the exact
// replies and faults the server must send back.
#ifndef VORNIX_TESTS_SUPPORT_WIRE_MESSAGES_H
#define VORNIX_TESTS_SUPPORT_WIRE_MESSAGES_H

#include <cstdint>
#include <string>

#include "tests/support/loopback_client.h"

namespace vornix_test {

enum class SoapVersion { k11, k12 };

// A request envelope declaring SOAP-ENV (of the version) and ns="urn:telecomm",
// with header (the whole Header element, or empty for none) and the Body's
// content.
std::string RequestEnvelope(SoapVersion version, const std::string& bodyContent,
                            const std::string& header = "");

// The reply the server sends for operation (e.g. "HelloWorld") with result,
// XML declaration included; withHeader when the request carried a Header.
std::string ExpectedReply(SoapVersion version, const std::string& operation, std::int32_t result,
                          bool withHeader = false);

// The fault the server sends (a SOAP 1.2 reason in the standard form, one
// "SOAP-ENV:Text" in English).  The encoding style stands on the Body in
// SOAP 1.1 and nowhere in SOAP 1.2.  beforeEnvelope: raised before an
// Envelope was recognised (always SOAP 1.1 then, with the encoding style on
// the Fault).
std::string ExpectedFault(SoapVersion version, const std::string& code, const std::string& text,
                          bool beforeEnvelope = false, bool withHeader = false);

// The header lines the server writes for a message of contentLength bytes.
std::string ExpectedHead(const std::string& statusLine, const std::string& contentType,
                         std::size_t contentLength, bool keepAlive);

// A whole HTTP reply: ExpectedHead and body.
std::string ExpectedHttp(const std::string& statusLine, SoapVersion version,
                         const std::string& body, bool keepAlive);

// The value of the first header line called name (compared without regard
// to case), or empty.
std::string HeaderValue(const HttpResponse& response, const std::string& name);

// Content of the first element called tag (attributes allowed) in xml, or
// empty.
std::string ElementText(const std::string& xml, const std::string& tag);

// The fault code and string of a fault body of either version.
std::string FaultCode(const std::string& body);
std::string FaultString(const std::string& body);

// Escapes &, < and > the way the server writes character data.
std::string Escaped(const std::string& text);

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_WIRE_MESSAGES_H
