// The tags of a message's fixed frame (the Envelope with its namespace
// declarations, Header, Body, the operation element, the end tags of the
// fields) read straight from the engine's input buffer instead of a
// character at a time through the engine's reader.  Only the common, simple
// forms are read here; anything else is left to the engine's
// soap_peek_element and soap_element_end_in, untouched.
//
// Works on one engine context: call from the thread that uses it.
#ifndef VORNIX_SERVICE_ENCODING_DIRECT_TAG_READER_H
#define VORNIX_SERVICE_ENCODING_DIRECT_TAG_READER_H

#include "service/runtime.h"

namespace vornix {
namespace service {

// When the next start tag lies whole in the engine's input buffer and is
// simple, reads it and leaves the context exactly as soap_peek_element
// would have left it (the element peeked: its name, attributes and
// namespace bindings, the version an encodingStyle attribute selects, the
// buffer position after the tag), and returns true.  Simple means: an
// element name and attribute names of letters, digits and "_-.:", each
// attribute with a quoted value of printable ASCII, tab, CR or LF without
// "&" or "<" and shorter than the engine's label buffer; only namespace
// declarations ("xmlns", "xmlns:p"), encodingStyle and attributes none of
// the engine's attribute rules look at; none repeated; blanks and XML
// processing instructions (the XML declaration) before it.  Otherwise, or
// when a tag is already peeked, returns false having changed nothing, and
// the engine's own reading does the rest, faults included.
bool PeekSimpleStartTag(struct soap* soap);

// When the end tag soap_element_end_in(soap, nullptr) would read comes next
// in the buffer, after blanks only, as "</name>" with a name of the bytes
// above and no element peeked inside, reads it and leaves the context as
// soap_element_end_in would (the end tag's name in soap->tag, the level one
// lower, nothing peeked), and returns true.  Otherwise returns false having
// changed nothing.  Not in the engine's strict mode, where the end tag is
// also matched against the namespaces.
bool EndSimpleElement(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_ENCODING_DIRECT_TAG_READER_H
