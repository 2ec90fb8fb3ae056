// The reading rules every serializer shares, on top of the engine's XML
// primitives: how a peeked element is judged (addressing, references), how
// an element name fits an expected name, how elements are begun and ended,
// and the rule for elements that no field claims.
//
// All functions work on one engine context and keep their state in it: safe
// on different contexts from different threads, never on one context from
// two threads at once.
#ifndef VORNIX_SERVICE_ENCODING_SERIALIZE_SUPPORT_H
#define VORNIX_SERVICE_ENCODING_SERIALIZE_SUPPORT_H

#include <cstddef>

#include "service/runtime.h"
#include "service/encoding/serializers.h"
#include "service/limits.h"

namespace vornix {
namespace service {

// The SOAP 1.1 next actor and the SOAP 1.2 next role: the only addresses
// that name this service.
extern const char* const kNextActor;
extern const char* const kNextRole;

// Peeks at the next start tag (a no-op when one is already peeked) and
// applies the service's attribute rules to it:
//  - "SOAP-ENV:actor" and "SOAP-ENV:role" are honoured in both versions:
//    soap->other is set when either names anything but the next actor/role;
//  - "href" counts in both versions (the engine reads it in SOAP 1.1 only),
//    "ref" in SOAP 1.2.
// Returns SOAP_OK, SOAP_NO_TAG when the parent's end tag (or text) comes
// next, or the engine's failure.
int PeekElement(struct soap* soap);

// The part of a qualified name after its prefix.
const char* LocalName(const char* name);

// Whether the element name `name` (as it stood in the message) fits the
// expected tag: an empty or null tag fits any element, an unprefixed tag
// fits by local name alone (whatever the element's prefix), a prefixed tag
// by local name and namespace.
bool TagFits(struct soap* soap, const char* name, const char* tag);

// Begins reading the next element when it fits tag and is addressed to
// this service; otherwise SOAP_TAG_MISMATCH (or SOAP_NO_TAG) with the
// element left peeked, so that another field can try it.  On success the
// start tag is consumed and *endName holds the local name that the end tag
// must carry (the tag's, or for an empty tag a copy of the element's own).
// Fails with SOAP_LEVEL beyond kMaxElementDepth.
int BeginElement(struct soap* soap, const char* tag, const char** endName);

// Reads the end tag of the element begun last, skipping whatever content is
// left, and checks that it carries endName as its local name
// (SOAP_SYNTAX_ERROR otherwise).
int EndElement(struct soap* soap, const char* endName);

// Whether the peeked or begun element's "xsi:type" is acceptable: true when
// it has none or when type is empty; otherwise it must match type by local
// name and namespace, or have one of the local names in alsoAccepted (a
// null-terminated list, may be null).
bool TypeFits(struct soap* soap, const char* type, const char* const* alsoAccepted = nullptr);

// The skipping rule for an element that no field claims: must-understand
// entries addressed to this service fail with SOAP_MUSTUNDERSTAND, elements
// in the envelope namespace with SOAP_TAG_MISMATCH, an element with an id
// that the generic element reader recognizes is read by it, anything else
// is consumed with its content (whose children follow the same rule).
// SOAP_NO_TAG when no element comes next.
int SkipElement(struct soap* soap);

// One child field of a record being read: its element name, the type name
// it is read with, and where its value goes.  read tries to read the peeked
// element into place and returns true when it did; on false, soap->error
// says why (SOAP_TAG_MISMATCH: the element is not this field's).
struct ChildField {
    const char* tag;
    const char* type;
    void* place;
    bool (*read)(struct soap* soap, const ChildField& field);
    bool taken;
};

template <typename T, T* (*In)(struct soap*, const char*, T*, const char*)>
bool ReadFieldWith(struct soap* soap, const ChildField& field) {
    return In(soap, field.tag, static_cast<T*>(field.place), field.type) != nullptr;
}

// The child field `tag` read into place with In and type name `type`.
template <typename T, T* (*In)(struct soap*, const char*, T*, const char*)>
ChildField Field(const char* tag, const char* type, T* place) {
    return ChildField{tag, type, place, ReadFieldWith<T, In>, false};
}

// Reads the children of a begun record: each element goes to the first
// field not yet taken that claims it, or through SkipElement.  A repeated
// field is taken the first time and skipped afterwards.  Returns SOAP_OK
// when the parent's end tag comes next.
int ReadChildren(struct soap* soap, ChildField* fields, int count);

template <int N>
int ReadChildren(struct soap* soap, ChildField (&fields)[N]) {
    return ReadChildren(soap, fields, N);
}

// The text of a scalar element begun with BeginElement: its first token
// (from the first character above code 32 up to the next character of code
// 32 or less, at most kMaxScalarTextLength characters), the rest of the
// content passed over.  An element start inside the content fails with
// SOAP_END_TAG.  An element without content, or with empty text, gives "".
// The text lives in soap->tmpbuf until the next engine call.
int ReadScalarText(struct soap* soap, const char** text);

// Writes text as escaped character data: & < > as entities, CR and LF as
// "&#xD;" and "&#xA;", every byte from 0x80 up (narrow) or character from
// 128 up (wide) as a decimal character reference.  Where wchar_t has 16
// bits (Windows) wide text is UTF-16: a surrogate pair is written as one
// reference to its code point above U+FFFF, the bytes the 32-bit build
// writes for the same character.
int WriteEscaped(struct soap* soap, const char* text);
int WriteEscaped(struct soap* soap, const wchar_t* text);

// Enters the begun element's id (if any) for value under typeId in the
// engine's table of ids and references and returns the value, made in
// per-message memory (size bytes) when value is null.  Null on failure:
// SOAP_DUPLICATE_ID for an id already read, SOAP_HREF for an id referenced
// as another type, SOAP_LENGTH beyond kMaxIdentifiedValues, SOAP_EOM.
void* EnterValue(struct soap* soap, void* value, int typeId, std::size_t size);

// Ties the value of a begun element whose "href" names an id to the value
// that carries that id: the engine copies size bytes from it into value
// when the message has been read (soap_end_recv), whether it stands before
// or after the reference.  Fails with SOAP_HREF when the id belongs to a
// value of another type identifier; an id that never comes fails the end of
// the message with SOAP_MISSING_ID.  For values held by copy (numbers,
// priorities); texts and records are tied by pointer.
int TieToReferencedValue(struct soap* soap, void* value, int typeId, std::size_t size);

// Reads a text element (8-bit string, wide string or qualified name) into
// *slot, made in per-message memory when slot is null: a self-closing
// element gives null, otherwise readContent decodes the content.  The
// element's id is entered and an href tied under typeId.  No type test.
template <typename Char>
Char** ReadText(struct soap* soap, const char* tag, Char** slot, int typeId,
                Char* (*readContent)(struct soap*));

// Writes text as an element with escaped content, or as a reference when
// identity (the marked address) is shared and already written; a null
// identity writes nothing.
template <typename Char>
int WriteText(struct soap* soap, const char* tag, int id, const void* identity, const Char* text,
              const char* type, int typeId);

// The tail of every put operation: after the top-level element (whose
// status is given), the pending independent values.
int FinishPut(struct soap* soap, int topLevelStatus);

// The tail of every get operation: after the top-level element (null when
// it failed), the independent values that follow it.
template <typename T>
T* FinishGet(struct soap* soap, T* value) {
    if (value && soap_getindependent(soap)) return nullptr;
    return value;
}

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_ENCODING_SERIALIZE_SUPPORT_H
