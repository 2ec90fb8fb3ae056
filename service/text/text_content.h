// The whole text content of an element, up to its own end tag, read through
// GetTextCharacterUtf8 so that character references of any length are one
// character each.  Nested markup is kept as text ("a<b>c</b>" reads as
// those seven characters) and counted so that only the element's own end
// tag ends the content; that end tag is left for the end-element step.
#ifndef VORNIX_SERVICE_TEXT_TEXT_CONTENT_H
#define VORNIX_SERVICE_TEXT_TEXT_CONTENT_H

#include "service/runtime.h"

namespace vornix {
namespace service {

// The content as 8-bit text in the context's memory: each character's low 8
// bits, or its UTF-8 bytes when the context's mode has SOAP_C_UTFSTRING.
// More characters than soap->maxlength (when above zero) fail with
// SOAP_LENGTH; a malformed reference with SOAP_SYNTAX_ERROR.  Returns null
// on failure with soap->error set.  Not thread safe: call it from the thread
// that owns the context.
char* ReadNarrowContent(struct soap* soap);

// The content as wide text in the context's memory: one wchar_t per
// character where wchar_t has 32 bits, UTF-16 (a character above U+FFFF a
// surrogate pair) where it has 16 (wide_text.h).  Limits and failures as
// ReadNarrowContent.  Not thread safe: call it from the
// thread that owns the context.
wchar_t* ReadWideContent(struct soap* soap);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_TEXT_TEXT_CONTENT_H
