// An engine context for message-level tests without sockets: it reads a
// message from a string and captures everything written, through the
// engine's receive and send hooks.  One context per test; not shared
// between threads.
#ifndef VORNIX_TESTS_SUPPORT_MESSAGE_CONTEXT_H
#define VORNIX_TESTS_SUPPORT_MESSAGE_CONTEXT_H

#include <cstddef>
#include <functional>
#include <string>

#include "service/contract/contract.h"

namespace vornix_test {

// The XML declaration the service writes, without a line end.
extern const char* const kProlog;

// Envelope openings as peers write them, with the five declarations; the
// caller appends the Header and Body and kEnvelopeEnd.
std::string Soap11EnvelopeStart();
std::string Soap12EnvelopeStart();
extern const char* const kEnvelopeEnd;

// A whole request: envelope of the version, optional header text, body text.
std::string Soap11Request(const std::string& body, const std::string& header = "");
std::string Soap12Request(const std::string& body, const std::string& header = "");

class MessageContext {
public:
    MessageContext();
    ~MessageContext();
    MessageContext(const MessageContext&) = delete;
    MessageContext& operator=(const MessageContext&) = delete;

    struct soap* soap() {
        return soap_;
    }

    // Reads input as one message the way the serving side does: begin,
    // Envelope, Header, Body start; then readBody (which reads the element
    // in the Body and returns a status); then Body and Envelope end,
    // attachments and the end of the message.  Returns the first failing
    // status, SOAP_OK when all succeeded.
    int Read(const std::string& input, const std::function<int(struct soap*)>& readBody);

    // Begins reading input as a message (soap_begin, soap_begin_recv) and
    // leaves the rest to the caller.  Returns the status.
    int BeginReading(const std::string& input);

    // Each receive hands out at most this many bytes (default: all there is).
    void SetReadSize(std::size_t readSize) { readSize_ = readSize; }

    // Writes one message in the context's current version (as left by the
    // last Read) the way the serving side does: mark (mark runs first),
    // Envelope with the optional Header, Body, writeBody, the Body end and
    // the Envelope end without a trailing line end.  Returns the status.
    int Write(const std::function<void(struct soap*)>& mark,
              const std::function<int(struct soap*)>& writeBody);

    // Everything written since the last Write began.
    const std::string& written() const { return output_; }

private:
    static size_t Receive(struct soap* soap, char* buffer, size_t size);
    static int Send(struct soap* soap, const char* bytes, size_t size);

    struct soap* soap_;
    std::string input_;
    std::size_t inputOffset_ = 0;
    std::size_t readSize_ = static_cast<std::size_t>(-1);
    std::string output_;
};

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_MESSAGE_CONTEXT_H
