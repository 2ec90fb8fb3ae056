// The generic element reader, writer and marker, which work by type
// identifier, and the independent (multi-reference) values around the
// top-level element of a message.
#include "service/encoding/serialize_support.h"
#include "service/encoding/serializers.h"

namespace vornix {
namespace service {

namespace {

// How the generic operations reach one type's own: each row of
// VORNIX_TYPES (contract.h) becomes one of these.
struct GenericType {
    int id;
    const char* name;
    // Reads the begun-or-peeked element, with typeName (or none) as the
    // type to test; the value, or null with soap->error set.
    void* (*read)(struct soap* soap, const char* typeName);
    int (*write)(struct soap* soap, const void* value, const char* tag, int id,
                 const char* typeName);
    void (*mark)(struct soap* soap, const void* value);  // null: nothing to mark
};

template <typename T, T* (*In)(struct soap*, const char*, T*, const char*)>
void* ReadValue(struct soap* soap, const char* typeName) {
    return In(soap, nullptr, nullptr, typeName);
}

template <typename T, int (*Out)(struct soap*, const char*, int, const T*, const char*)>
int WriteValue(struct soap* soap, const void* value, const char* tag, int id,
               const char* typeName) {
    return Out(soap, tag, id, static_cast<const T*>(value), typeName);
}

template <typename T, void (*Mark)(struct soap*, const T*)>
void MarkValue(struct soap* soap, const void* value) {
    Mark(soap, static_cast<const T*>(value));
}

// A text's value is the string itself, not its slot.
template <typename Char, Char** (*In)(struct soap*, const char*, Char**, const char*)>
void* ReadTextValue(struct soap* soap, const char* typeName) {
    Char** slot = In(soap, nullptr, nullptr, typeName);
    return slot ? *slot : nullptr;
}

template <typename Char, int (*Out)(struct soap*, const char*, int, Char* const*, const char*)>
int WriteTextValue(struct soap* soap, const void* value, const char* tag, int id,
                   const char* typeName) {
    Char* text = const_cast<Char*>(static_cast<const Char*>(value));
    return Out(soap, tag, id, &text, typeName);
}

// A qualified name is written as a "QName" element of its own, untyped,
// whatever tag it is asked for.
template <>
int WriteTextValue<char, soap_out__QName>(struct soap* soap, const void* value, const char*, int id,
                                          const char*) {
    char* text = const_cast<char*>(static_cast<const char*>(value));
    return soap_out__QName(soap, "QName", id, &text, "");
}

template <typename Char, void (*Mark)(struct soap*, Char* const*)>
void MarkTextValue(struct soap* soap, const void* value) {
    Char* text = const_cast<Char*>(static_cast<const Char*>(value));
    Mark(soap, &text);
}

#define VORNIX_GENERIC_VALUE(Name, id, typeName, family, ...)       \
  {kType##Name, typeName, ReadValue<__VA_ARGS__, soap_in_##family>, \
   WriteValue<__VA_ARGS__, soap_out_##family>, nullptr},
#define VORNIX_GENERIC_RECORD(Name, id, typeName, family, ...)      \
  {kType##Name, typeName, ReadValue<__VA_ARGS__, soap_in_##family>, \
   WriteValue<__VA_ARGS__, soap_out_##family>, MarkValue<__VA_ARGS__, soap_serialize_##family>},
#define VORNIX_GENERIC_TEXT(Name, id, typeName, family, Char)    \
  {kType##Name, typeName, ReadTextValue<Char, soap_in_##family>, \
   WriteTextValue<Char, soap_out_##family>, MarkTextValue<Char, soap_serialize_##family>},
const GenericType kGenericTypes[] = {
    VORNIX_TYPES(VORNIX_GENERIC_VALUE, VORNIX_GENERIC_RECORD, VORNIX_GENERIC_TEXT)};
#undef VORNIX_GENERIC_VALUE
#undef VORNIX_GENERIC_RECORD
#undef VORNIX_GENERIC_TEXT

// The row of identifier type, or null for a type the generic operations do
// not handle.
const GenericType* GenericTypeOf(int type) {
    for (const GenericType& candidate : kGenericTypes) {
        if (candidate.id == type) return &candidate;
    }
    return nullptr;
}

}  // namespace

}  // namespace service
}  // namespace vornix

using namespace vornix::service;

extern "C" void* soap_getelement(struct soap* soap, const char*, int* type) {
    *type = 0;
    if (PeekElement(soap)) return nullptr;
    if (*soap->id) *type = soap_lookup_type(soap, soap->id);
    if (!*type) *type = soap_lookup_type(soap, soap->href);
    if (const GenericType* known = GenericTypeOf(*type)) return known->read(soap, known->name);
    // Otherwise the element's "xsi:type", or without one its tag, names it.
    const char* name = *soap->type ? soap->type : soap->tag;
    for (const GenericType& candidate : kGenericTypes) {
        if (soap_match_tag(soap, name, candidate.name) == SOAP_OK) {
            *type = candidate.id;
            return candidate.read(soap, nullptr);
        }
    }
    *type = 0;
    soap->error = SOAP_TAG_MISMATCH;
    return nullptr;
}

extern "C" int soap_putelement(struct soap* soap, const void* a, const char* tag, int id,
                               int type) {
    const GenericType* known = GenericTypeOf(type);
    return known != nullptr ? known->write(soap, a, tag, id, known->name) : SOAP_OK;
}

extern "C" void soap_markelement(struct soap* soap, const void* a, int type) {
    const GenericType* known = GenericTypeOf(type);
    if (known != nullptr && known->mark != nullptr) known->mark(soap, a);
}

// Reads elements until none is left. The values are not returned: each one reaches the fields that
// refer to it through its id, so the pointer from soap_getelement is only tested.
int soap_getindependent(struct soap* soap) {
    int type = 0;
    for (;;) {
        // A null result with an error set ends the loop; a null result without one goes to
        // SkipElement, and the loop goes on if that succeeds.
        if (!soap_getelement(soap, nullptr, &type) && (soap->error || SkipElement(soap))) break;
    }
    // Running out of elements or of input is the normal end of the loop and is turned into
    // success. Other errors, including SOAP_TAG_MISMATCH for an element of unknown type, are
    // returned.
    if (soap->error == SOAP_NO_TAG || soap->error == SOAP_EOF) soap->error = SOAP_OK;
    return soap->error;
}

// Writes something only for SOAP 1.1 with an encoding style set, and not in tree or graph mode. In
// the other cases it succeeds without output.
int soap_putindependent(struct soap* soap) {
    if (soap->version != 1 || !soap->encodingStyle ||
        (soap->mode & (SOAP_XML_TREE | SOAP_XML_GRAPH)))
        return SOAP_OK;
    // Nothing was marked since the table was last emptied: no entry to visit.
    if (soap->pblk == nullptr) return SOAP_OK;
    // Values come out in hash bucket order, not in the order the message refers to them; the
    // reader joins them by id, so the order carries no meaning.
    for (int i = 0; i < SOAP_PTRHASH; ++i) {
        for (const soap_plist* pp = soap->pht[i]; pp; pp = pp->next) {
            // A mark of 2 stands for a value referenced more than once. Entries with another mark
            // are passed over here.
            if ((pp->mark1 == 2 || pp->mark2 == 2) &&
                soap_putelement(soap, pp->ptr, "id", pp->id, pp->type))
                return soap->error;
        }
    }
    return SOAP_OK;
}
