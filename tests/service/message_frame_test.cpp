// The Envelope and Body start tags written from kept text against the
// engine's own soap_envelope_begin_out and soap_body_begin_out: the same
// bytes and the same context afterwards, field by field, for the contexts
// the server writes its replies in and for every state in which the engine
// writes something else (where the kept text must step aside).
#include <gtest/gtest.h>
#include <stdsoap2.h>

#include <cstring>
#include <functional>
#include <string>

#include "service/engine/engine_context.h"
#include "service/engine/engine_defaults.h"
#include "service/engine/message_frame.h"

namespace {

using vornix::service::BeginBody;
using vornix::service::EnvelopeStartText;

std::string TextOrNull(const char* text) {
    return text != nullptr ? std::string("\"") + text + "\"" : "null";
}

// A context writing into a string, as a reply is written: through the
// engine's output calls into the send hook.
class Writer {
public:
    Writer() : soap_(soap_new()) {
        if (!soap_) throw std::bad_alloc();
        vornix::service::ApplyEngineDefaults(soap_.get());
        soap_->user = &output_;
        soap_->fsend = [](struct soap* soap, const char* bytes, std::size_t length) {
            static_cast<std::string*>(soap->user)->append(bytes, length);
            return SOAP_OK;
        };
    }
    struct soap* soap() {
        return soap_.get();
    }
    std::string& output() { return output_; }

private:
    vornix::EngineContextPtr soap_;
    std::string output_;
};

// A namespace the peer used, kept in a table row as the engine keeps one.
void SetPeerNamespace(struct soap* soap, int row, const char* uri) {
    struct Namespace& entry = soap->local_namespaces[row];
    if (entry.out != nullptr) SOAP_FREE(soap, entry.out);
    entry.out = static_cast<char*>(SOAP_MALLOC(soap, std::strlen(uri) + 1));
    std::strcpy(entry.out, uri);
}

// What the start tags leave in the context, and what they wrote.
std::string StateAfter(struct soap* soap, const std::string& output, int status) {
    const struct Namespace* table = soap->local_namespaces;
    const bool styleFromTable =
        table != nullptr && table[1].id != nullptr && soap->encodingStyle != nullptr &&
        (soap->encodingStyle == table[1].out || soap->encodingStyle == table[1].ns);
    return "status " + std::to_string(status) + ", error " + std::to_string(soap->error) +
           ", level " + std::to_string(soap->level) + ", part " + std::to_string(soap->part) +
           ", ns " + std::to_string(soap->ns) + ", encoding " + std::to_string(soap->encoding) +
           ", null " + std::to_string(soap->null) + ", position " + std::to_string(soap->position) +
           ", mustUnderstand " + std::to_string(soap->mustUnderstand) + ", style " +
           TextOrNull(soap->encodingStyle) + (styleFromTable ? " (the table's)" : "") +
           ", scratch " + TextOrNull(soap->tmpbuf) + ", count " + std::to_string(soap->count) +
           ", wrote [" + output + "]";
}

struct FrameCase {
    const char* name;
    // Brings a context at the start of a message into the case's state.
    std::function<void(struct soap*)> setUp;
    // Whether the message starts with its Envelope (else with the Body).
    bool envelope = true;
};

// The writing of one message's start: the case's state (or none), then
// the Envelope and Body start tags, by the kept text or by the engine.
std::string WriteStart(Writer& writer, EnvelopeStartText* kept,
                       const std::function<void(struct soap*)>& setUp, bool envelope) {
    struct soap* soap = writer.soap();
    writer.output().clear();
    soap->encodingStyle = "";
    if (soap_begin_send(soap) != SOAP_OK) return "begin failed";
    if (setUp) setUp(soap);
    int status = SOAP_OK;
    if (envelope) status = kept != nullptr ? kept->Write(soap) : soap_envelope_begin_out(soap);
    if (status == SOAP_OK) status = kept != nullptr ? BeginBody(soap) : soap_body_begin_out(soap);
    return StateAfter(soap, writer.output(), status);
}

class FrameStart : public ::testing::TestWithParam<FrameCase> {};

// Three messages on one connection: a usual one, one in the case's state,
// a usual one again; the kept text is made, checked against the case's
// table (kept, or made again) and checked again.
TEST_P(FrameStart, WritesWhatTheEngineWrites) {
    Writer kept;
    Writer engine;
    EnvelopeStartText text;
    const std::function<void(struct soap*)> steps[] = {nullptr, GetParam().setUp, nullptr};
    for (int message = 0; message < 3; ++message) {
        SCOPED_TRACE("message " + std::to_string(message + 1));
        const bool envelope = message != 1 || GetParam().envelope;
        EXPECT_EQ(WriteStart(kept, &text, steps[message], envelope),
                  WriteStart(engine, nullptr, steps[message], envelope));
        // The engine takes its table apart between messages.
        soap_end(kept.soap());
        soap_end(engine.soap());
    }
}

int PassOn(struct soap*, const char**, std::size_t*) {
    return SOAP_OK;
}

// A table of more rows than the kept text holds, one of them a name too
// long for the engine's scratch buffer.
struct Namespace kManyRows[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", nullptr, nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", nullptr, nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", nullptr, nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", nullptr, nullptr},
    {"a", "urn:a", nullptr, nullptr},
    {"b", "urn:b", nullptr, nullptr},
    {"c", "urn:c", nullptr, nullptr},
    {"d", "urn:d", nullptr, nullptr},
    {"e", "urn:e", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
const std::string kLongName(SOAP_TMPLEN, 'n');
struct Namespace kLongNameRow[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", nullptr, nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", nullptr, nullptr},
    {kLongName.c_str(), "urn:long", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// The states the server writes in (a SOAP 1.1 or 1.2 reply, the peer's own
// namespaces), and every state in which the engine writes otherwise.
INSTANTIATE_TEST_SUITE_P(
    States, FrameStart,
    ::testing::Values(
        FrameCase{"Soap11", [](struct soap*) {}},
        FrameCase{"Soap12", [](struct soap* soap) { soap_set_version(soap, 2); }},
        FrameCase{"PeerSoap12Namespaces",
                  [](struct soap* soap) {
                      SetPeerNamespace(soap, 0, "http://www.w3.org/2003/05/soap-envelope");
                      SetPeerNamespace(soap, 1, "http://www.w3.org/2003/05/soap-encoding");
                      soap->version = 2;
                  }},
        FrameCase{"PeerSoap11Namespaces",
                  [](struct soap* soap) {
                      SetPeerNamespace(soap, 0, "http://schemas.xmlsoap.org/soap/envelope/");
                      SetPeerNamespace(soap, 1, "http://schemas.xmlsoap.org/soap/encoding/");
                  }},
        FrameCase{"NamespaceToEscape",
                  [](struct soap* soap) { SetPeerNamespace(soap, 4, "urn:a&b\"c<d>e"); }},
        FrameCase{"NamespaceNotAscii",
                  [](struct soap* soap) { SetPeerNamespace(soap, 4, "urn:caf\xC3\xA9"); }},
        FrameCase{"NamespaceWithTab",
                  [](struct soap* soap) { SetPeerNamespace(soap, 4, "urn:a\tb"); }},
        FrameCase{"EmptyNamespace", [](struct soap* soap) { SetPeerNamespace(soap, 3, ""); }},
        FrameCase{"NamespaceBeyondTheKeptText",
                  [](struct soap* soap) {
                      SetPeerNamespace(soap, 4, ("urn:" + std::string(800, 'x')).c_str());
                  }},
        FrameCase{"MoreRowsThanKept",
                  [](struct soap* soap) {
                      soap_set_namespaces(soap, kManyRows);
                      soap_set_local_namespaces(soap);
                  }},
        FrameCase{"NameTooLongForScratch",
                  [](struct soap* soap) {
                      soap_set_namespaces(soap, kLongNameRow);
                      soap_set_local_namespaces(soap);
                  }},
        FrameCase{"NoTable",
                  [](struct soap* soap) {
                      soap_set_namespaces(soap, nullptr);
                      soap_set_local_namespaces(soap);
                  }},
        FrameCase{"OtherProlog",
                  [](struct soap* soap) { soap->prolog = "<?xml version=\"1.0\"?>\n"; }},
        FrameCase{"NoProlog", [](struct soap* soap) { soap->prolog = nullptr; }},
        FrameCase{"StyleGiven", [](struct soap* soap) { soap->encodingStyle = "urn:style"; }},
        FrameCase{"StyleToEscape", [](struct soap* soap) { soap->encodingStyle = "urn:a&b"; }},
        FrameCase{"StyleTooLong",
                  [](struct soap* soap) {
                      static const std::string style = "urn:" + std::string(300, 's');
                      soap->encodingStyle = style.c_str();
                  }},
        FrameCase{"NoStyle", [](struct soap* soap) { soap->encodingStyle = nullptr; }},
        FrameCase{"StyleOnSoap12",
                  [](struct soap* soap) {
                      soap_set_version(soap, 2);
                      soap->encodingStyle = "";
                      soap->encoding = 1;
                  }},
        FrameCase{"EncodingPendingOnEnvelope", [](struct soap* soap) { soap->encoding = 1; }},
        FrameCase{"Version0", [](struct soap* soap) { soap->version = 0; }},
        FrameCase{"Indented", [](struct soap* soap) { soap->mode |= SOAP_XML_INDENT; }},
        FrameCase{"Canonical", [](struct soap* soap) { soap->mode |= SOAP_XML_CANONICAL; }},
        FrameCase{"DefaultNamespace", [](struct soap* soap) { soap->mode |= SOAP_XML_DEFAULTNS; }},
        FrameCase{"BodyIdentified", [](struct soap* soap) { soap->mode |= SOAP_SEC_WSUID; }},
        FrameCase{"Counting", [](struct soap* soap) { soap->mode |= SOAP_IO_LENGTH; }},
        FrameCase{"OutputFilter", [](struct soap* soap) { soap->ffiltersend = PassOn; }},
        FrameCase{"PendingAttribute",
                  [](struct soap* soap) { soap_set_attr(soap, "id", "x", 1); }},
        FrameCase{"MustUnderstand",
                  [](struct soap* soap) {
                      soap->mustUnderstand = 1;
                      soap->actor = "urn:actor";
                  }},
        FrameCase{"ArrayPosition",
                  [](struct soap* soap) {
                      soap->null = 1;
                      soap->position = 1;
                      soap->positions[0] = 3;
                  }},
        FrameCase{"AtTheNestingLimit", [](struct soap* soap) { soap->maxlevel = 0; }},
        FrameCase{"OneBelowTheNestingLimit", [](struct soap* soap) { soap->maxlevel = 1; }},
        FrameCase{"TableWrittenAlready", [](struct soap* soap) { soap->ns = 2; }},
        FrameCase{"BodyWithoutEnvelope", [](struct soap*) {}, false}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
