// Requests of the service's four operations as a peer writes them, and the
// result read back from a response, for tests that talk to a running
// server over raw connections.
#ifndef VORNIX_TESTS_SUPPORT_CONTRACT_MESSAGES_H
#define VORNIX_TESTS_SUPPORT_CONTRACT_MESSAGES_H

#include <cstdint>
#include <optional>
#include <string>

namespace vornix_test {

// A SOAP 1.1 envelope, SOAP encoding, with body inside its Body.
std::string Soap11Envelope(const std::string& body);

// Operation elements (the Body's content).
std::string HelloWorldElement();
std::string RemoveMessageElement(std::uint32_t id);
std::string RemoveAllMessagesElement();
// text and link are written as they are: escape them when they hold markup.
std::string AddMessageElement(std::uint32_t id, int priority, const std::string& text,
                              const std::string& link);

// HTTP POST of a SOAP 1.1 envelope with that body.
std::string PostOf(const std::string& body, const std::string& extraHeaders = "");

// The nReturnCode of a 200 response, or nothing when the response is not a
// 200 response carrying one.
std::optional<std::int64_t> ReturnCodeOf(const std::string& rawResponse);

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_CONTRACT_MESSAGES_H
