// The generic element reader, writer and marker, which work by type
// identifier, and the independent (multi-reference) values around the
// top-level element of a message.
#include "service/encoding/serialize_support.h"
#include "service/encoding/serializers.h"

namespace vornix {
namespace service {

namespace {

// The type names the generic reader compares an element's "xsi:type" (or,
// without one, its tag) with, in this order.
struct NamedType {
    // Wire name, compared by soap_match_tag, so its prefix is matched through the namespaces in
    // scope rather than as plain text.
    const char* name;
    int id;
};
// Names alone cannot select kTypeWideString or kTypeMessagePointer: their wire names, "xsd:string"
// and "ns:sKOVAMessage", stand here for kTypeString and kTypeMessage. Those two identifiers are
// reached in soap_getelement only through an id or href lookup.
const NamedType kRecognizedTypes[] = {
    {"xsd:byte", kTypeByte},
    {"xsd:int", kTypeInt},
    {"xsd:unsignedInt", kTypeUnsignedInt},
    {"ns:eKOVAPriority", kTypePriority},
    {"Enum-1", kTypeEnum1},
    {"ns:RemoveAllMessagesKOVA", kTypeRemoveAll},
    {"ns:RemoveAllMessagesKOVAResponse", kTypeRemoveAllResponse},
    {"ns:RemoveMessageKOVA", kTypeRemoveMessage},
    {"ns:RemoveMessageKOVAResponse", kTypeRemoveMessageResponse},
    {"ns:AddMessageKOVA", kTypeAddMessage},
    {"ns:AddMessageKOVAResponse", kTypeAddMessageResponse},
    {"ns:sKOVAMessage", kTypeMessage},
    {"ns:HelloWorld", kTypeHelloWorld},
    {"ns:HelloWorldResponse", kTypeHelloWorldResponse},
    {"QName", kTypeQName},
    {"xsd:string", kTypeString},
};

// The type name of each identifier the generic operations handle, or null.
const char* TypeName(int type) {
    // The cases must stay the same set as in ReadAs and soap_putelement. soap_getelement takes a
    // non-null name as proof that ReadAs can handle the identifier, and a null one, as for 0, as
    // the signal to go on to matching by name.
    switch (type) {
        case kTypeInt:
            return "xsd:int";
        case kTypeByte:
            return "xsd:byte";
        case kTypeString:
            return "xsd:string";
        case kTypeQName:
            return "QName";
        case kTypeHelloWorldResponse:
            return "ns:HelloWorldResponse";
        case kTypeHelloWorld:
            return "ns:HelloWorld";
        case kTypeEnum1:
            return "Enum-1";
        case kTypePriority:
            return "ns:eKOVAPriority";
        case kTypeMessage:
            return "ns:sKOVAMessage";
        case kTypeUnsignedInt:
            return "xsd:unsignedInt";
        case kTypeWideString:
            return "xsd:string";
        case kTypeMessagePointer:
            return "ns:sKOVAMessage";
        case kTypeAddMessageResponse:
            return "ns:AddMessageKOVAResponse";
        case kTypeAddMessage:
            return "ns:AddMessageKOVA";
        case kTypeRemoveMessageResponse:
            return "ns:RemoveMessageKOVAResponse";
        case kTypeRemoveMessage:
            return "ns:RemoveMessageKOVA";
        case kTypeRemoveAllResponse:
            return "ns:RemoveAllMessagesKOVAResponse";
        case kTypeRemoveAll:
            return "ns:RemoveAllMessagesKOVA";
        default:
            return nullptr;
    }
}

// The string a text slot holds (the generic reader's value for text types).
template <typename Char>
void* TextOf(Char** slot) {
    // A null slot means that the read failed. A slot that was read can itself hold a null string,
    // so a null result alone does not prove an error; callers have to look at soap->error as well.
    return slot ? *slot : nullptr;
}

// Reads the begun-or-peeked element as a value of type, with an empty tag.
void* ReadAs(struct soap* soap, int type, const char* typeName) {
    // Every reader gets a null destination, so the result points to storage the reader supplied.
    // For the three text types the slot is unwrapped and the string itself is returned; for
    // kTypeMessagePointer the result stays a pointer to a pointer. soap_putelement expects the
    // same shapes.
    switch (type) {
        case kTypeInt:
            return soap_in_int(soap, nullptr, nullptr, typeName);
        case kTypeByte:
            return soap_in_byte(soap, nullptr, nullptr, typeName);
        case kTypeString:
            return TextOf(soap_in_string(soap, nullptr, nullptr, typeName));
        case kTypeQName:
            return TextOf(soap_in__QName(soap, nullptr, nullptr, typeName));
        case kTypeHelloWorldResponse:
            return soap_in_ns__HelloWorldResponse(soap, nullptr, nullptr, typeName);
        case kTypeHelloWorld:
            return soap_in_ns__HelloWorld(soap, nullptr, nullptr, typeName);
        case kTypeEnum1:
            return soap_in_Enum_1(soap, nullptr, nullptr, typeName);
        case kTypePriority:
            return soap_in_eKOVAPriority(soap, nullptr, nullptr, typeName);
        case kTypeMessage:
            return soap_in_sKOVAMessage(soap, nullptr, nullptr, typeName);
        case kTypeUnsignedInt:
            return soap_in_unsignedInt(soap, nullptr, nullptr, typeName);
        case kTypeWideString:
            return TextOf(soap_in_wstring(soap, nullptr, nullptr, typeName));
        case kTypeMessagePointer:
            return soap_in_PointerTosKOVAMessage(soap, nullptr, nullptr, typeName);
        case kTypeAddMessageResponse:
            return soap_in_ns__AddMessageKOVAResponse(soap, nullptr, nullptr, typeName);
        case kTypeAddMessage:
            return soap_in_ns__AddMessageKOVA(soap, nullptr, nullptr, typeName);
        case kTypeRemoveMessageResponse:
            return soap_in_ns__RemoveMessageKOVAResponse(soap, nullptr, nullptr, typeName);
        case kTypeRemoveMessage:
            return soap_in_ns__RemoveMessageKOVA(soap, nullptr, nullptr, typeName);
        case kTypeRemoveAllResponse:
            return soap_in_ns__RemoveAllMessagesKOVAResponse(soap, nullptr, nullptr, typeName);
        case kTypeRemoveAll:
            return soap_in_ns__RemoveAllMessagesKOVA(soap, nullptr, nullptr, typeName);
        default:
            // soap_getelement does not get here, since it passes only identifiers that have a case
            // above. An identifier added to TypeName but not to this switch would end here and
            // fail as a tag mismatch.
            soap->error = SOAP_TAG_MISMATCH;
            return nullptr;
    }
}

// An unchecked cast: the type identifier that came with the pointer is the only evidence of what
// it points to, so a wrong identifier reads memory as the wrong type.
template <typename T>
const T* As(const void* value) {
    return static_cast<const T*>(value);
}

}  // namespace

}  // namespace service
}  // namespace vornix

using namespace vornix::service;

// Finds the type in two steps: first what is registered for the element's id or href, then its
// name against kRecognizedTypes. For example, an element without id or href and with xsi:type
// "xsd:int" fails on "xsd:byte", matches the second row, sets *type to kTypeInt and is read by
// soap_in_int. When nothing fits, *type is 0 and the result is null.
extern "C" void* soap_getelement(struct soap* soap, const char*, int* type) {
    *type = 0;
    // At the end of the surrounding element this fails with SOAP_NO_TAG, which callers treat as
    // the end of the list rather than as a fault.
    if (PeekElement(soap)) return nullptr;
    // An id that an earlier reference has registered decides the type before the element's own
    // xsi:type is considered, so the value is read as the type the referring field needs.
    if (*soap->id) *type = soap_lookup_type(soap, soap->id);
    if (!*type) *type = soap_lookup_type(soap, soap->href);
    // A registered type that the generic operations do not handle gives a null name here and falls
    // through to the name comparison, which overwrites *type.
    if (const char* name = TypeName(*type)) return ReadAs(soap, *type, name);
    const char* name = *soap->type ? soap->type : soap->tag;
    for (const NamedType& candidate : kRecognizedTypes) {
        // The first match wins, so the order of the table counts if two rows could match the same
        // name.
        if (soap_match_tag(soap, name, candidate.name) == SOAP_OK) {
            *type = candidate.id;
            // The name has been compared already, so the reader gets no type name to check again.
            return ReadAs(soap, candidate.id, nullptr);
        }
    }
    *type = 0;
    // The element has only been peeked at this point, so a caller may clear the error and read it
    // another way, as ReadDetailChildren does.
    soap->error = SOAP_TAG_MISMATCH;
    return nullptr;
}

// What a must point to depends on type. For the text types it is the first character of the
// string, for kTypeMessagePointer it is a pointer to a message pointer, and for the others it is
// the value. These are the shapes soap_getelement returns, so a value read generically can be
// written back with its type.
extern "C" int soap_putelement(struct soap* soap, const void* a, const char* tag, int id,
                               int type) {
    const char* name = TypeName(type);
    switch (type) {
        case kTypeInt:
            return soap_out_int(soap, tag, id, As<int>(a), name);
        case kTypeByte:
            return soap_out_byte(soap, tag, id, As<char>(a), name);
        case kTypeString: {
            // The text writers take the address of a string pointer, so the string is put into a
            // local slot for the call.
            char* text = const_cast<char*>(As<char>(a));
            return soap_out_string(soap, tag, id, &text, name);
        }
        // The caller's tag is not used here. The element is called "QName" and has an empty type
        // name, so it is the tag that lets soap_getelement find the "QName" row when the element
        // is read back. A Detail whose value is a QName therefore holds no element named "fault".
        case kTypeQName: {
            char* text = const_cast<char*>(As<char>(a));
            return soap_out__QName(soap, "QName", id, &text, "");
        }
        case kTypeHelloWorldResponse:
            return soap_out_ns__HelloWorldResponse(soap, tag, id, As<ns__HelloWorldResponse>(a),
                                                   name);
        case kTypeHelloWorld:
            return soap_out_ns__HelloWorld(soap, tag, id, As<ns__HelloWorld>(a), name);
        case kTypeEnum1:
            return soap_out_Enum_1(soap, tag, id, As<Enum_1>(a), name);
        case kTypePriority:
            return soap_out_eKOVAPriority(soap, tag, id, As<eKOVAPriority>(a), name);
        case kTypeMessage:
            return soap_out_sKOVAMessage(soap, tag, id, As<sKOVAMessage>(a), name);
        case kTypeUnsignedInt:
            return soap_out_unsignedInt(soap, tag, id, As<unsigned int>(a), name);
        case kTypeWideString: {
            wchar_t* text = const_cast<wchar_t*>(As<wchar_t>(a));
            return soap_out_wstring(soap, tag, id, &text, name);
        }
        case kTypeMessagePointer:
            return soap_out_PointerTosKOVAMessage(soap, tag, id, As<sKOVAMessage*>(a), name);
        case kTypeAddMessageResponse:
            return soap_out_ns__AddMessageKOVAResponse(soap, tag, id,
                                                       As<ns__AddMessageKOVAResponse>(a), name);
        case kTypeAddMessage:
            return soap_out_ns__AddMessageKOVA(soap, tag, id, As<ns__AddMessageKOVA>(a), name);
        case kTypeRemoveMessageResponse:
            return soap_out_ns__RemoveMessageKOVAResponse(
                soap, tag, id, As<ns__RemoveMessageKOVAResponse>(a), name);
        case kTypeRemoveMessage:
            return soap_out_ns__RemoveMessageKOVA(soap, tag, id, As<ns__RemoveMessageKOVA>(a),
                                                  name);
        case kTypeRemoveAllResponse:
            return soap_out_ns__RemoveAllMessagesKOVAResponse(
                soap, tag, id, As<ns__RemoveAllMessagesKOVAResponse>(a), name);
        case kTypeRemoveAll:
            return soap_out_ns__RemoveAllMessagesKOVA(soap, tag, id,
                                                      As<ns__RemoveAllMessagesKOVA>(a), name);
        // An unknown identifier writes nothing and counts as success. WriteDetailChildren relies
        // on this for a Detail without a value, whose type is 0.
        default:
            return SOAP_OK;
    }
}

// Marking runs over the values before they are written, so that the writer knows which of them are
// referenced more than once. It takes the same pointer shapes as soap_putelement.
extern "C" void soap_markelement(struct soap* soap, const void* a, int type) {
    switch (type) {
        case kTypeString: {
            char* text = const_cast<char*>(As<char>(a));
            soap_serialize_string(soap, &text);
            break;
        }
        case kTypeQName: {
            char* text = const_cast<char*>(As<char>(a));
            soap_serialize__QName(soap, &text);
            break;
        }
        case kTypeWideString: {
            wchar_t* text = const_cast<wchar_t*>(As<wchar_t>(a));
            soap_serialize_wstring(soap, &text);
            break;
        }
        case kTypeHelloWorldResponse:
            soap_serialize_ns__HelloWorldResponse(soap, As<ns__HelloWorldResponse>(a));
            break;
        case kTypeHelloWorld:
            soap_serialize_ns__HelloWorld(soap, As<ns__HelloWorld>(a));
            break;
        case kTypeMessage:
            soap_serialize_sKOVAMessage(soap, As<sKOVAMessage>(a));
            break;
        case kTypeMessagePointer:
            soap_serialize_PointerTosKOVAMessage(soap, As<sKOVAMessage*>(a));
            break;
        case kTypeAddMessageResponse:
            soap_serialize_ns__AddMessageKOVAResponse(soap, As<ns__AddMessageKOVAResponse>(a));
            break;
        case kTypeAddMessage:
            soap_serialize_ns__AddMessageKOVA(soap, As<ns__AddMessageKOVA>(a));
            break;
        case kTypeRemoveMessageResponse:
            soap_serialize_ns__RemoveMessageKOVAResponse(soap,
                                                         As<ns__RemoveMessageKOVAResponse>(a));
            break;
        case kTypeRemoveMessage:
            soap_serialize_ns__RemoveMessageKOVA(soap, As<ns__RemoveMessageKOVA>(a));
            break;
        case kTypeRemoveAllResponse:
            soap_serialize_ns__RemoveAllMessagesKOVAResponse(
                soap, As<ns__RemoveAllMessagesKOVAResponse>(a));
            break;
        case kTypeRemoveAll:
            soap_serialize_ns__RemoveAllMessagesKOVA(soap, As<ns__RemoveAllMessagesKOVA>(a));
            break;
        // Numbers and enumerations hold no pointers, so there is nothing beneath them to mark;
        // type 0 also ends here.
        default:
            break;
    }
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
