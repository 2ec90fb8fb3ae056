// The start of every message the server writes that is the same from one
// message to the next: the XML declaration and the Envelope start tag with
// one declaration per row of the namespace table, and the Body start tag.
// The engine writes each declaration through snprintf and its attribute
// escaper, about half of what writing a whole reply costs; these write the
// same bytes from text kept per connection and leave the context as the
// engine's own calls would (level, part, namespace state, encoding style,
// the scratch buffer).  Whatever makes the engine write anything else (a
// canonical, indented or DOM output mode, a filter on the output, pending
// attributes, a namespace that needs escaping, an unusual nesting) goes to
// the engine's own calls.  Called on the thread that owns the context.
#ifndef VORNIX_SERVICE_ENGINE_MESSAGE_FRAME_H
#define VORNIX_SERVICE_ENGINE_MESSAGE_FRAME_H

#include <cstddef>

#include "service/runtime.h"

namespace vornix {
namespace service {

// The Envelope start tag as the engine last wrote it for a connection,
// with the namespace rows it was made from.  Fixed storage, so that keeping
// it costs a connection no allocation; a start tag that does not fit is
// left to the engine.
class EnvelopeStartText {
public:
    // Room for the XML declaration and the start tag of this service's
    // table (about 330 bytes), with margin for the longer namespace names a
    // SOAP 1.2 peer brings.
    static constexpr std::size_t kCapacity = 768;
    // Rows of the namespace table kept (the contract's has five).
    static constexpr std::size_t kMaxRows = 8;

    // Writes the prolog and the Envelope start tag as soap_envelope_begin_out
    // would, from the kept text when the table and the prolog are those it
    // was made from, else from text made now; the engine's own call where
    // the engine would write anything else.  Returns an engine status.
    int Write(struct soap* soap);

private:
    struct Row {
        std::size_t idAt, idLength;    // the row's name within text_
        std::size_t uriAt, uriLength;  // the namespace it declares
    };

    bool Matches(const struct soap* soap) const;
    bool Make(const struct soap* soap);

    char text_[kCapacity];
    std::size_t length_ = 0;  // 0: nothing kept
    std::size_t prologLength_ = 0;
    Row rows_[kMaxRows];
    std::size_t rowCount_ = 0;
};

// soap_body_begin_out: the Body start tag, with the encoding style the
// engine would put on it, written at once where the engine would write
// nothing else.  Returns an engine status.
int BeginBody(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_ENGINE_MESSAGE_FRAME_H
