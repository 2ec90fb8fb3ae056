// The message "ns:sKOVAMessage" and the reference to one that "pMsg"
// carries: written as four children in declaration order, read with the
// children in any order (each taken once, others skipped), in place or
// through "href"/"ref".
#include "service/encoding/record_serializing.h"
#include "service/encoding/serialize_support.h"
#include "service/encoding/serializers.h"

using vornix::service::ChildField;
using vornix::service::FinishGet;
using vornix::service::FinishPut;
using vornix::service::kTypeMessage;

// Passed to ReadRecord as the source of starting values, so a child missing from the message
// leaves its field at 0, eLow or null.
void soap_default_sKOVAMessage(struct soap*, sKOVAMessage* a) {
    a->nId = 0;
    a->ePriority = eLow;
    a->pwcMsg = nullptr;
    a->pcLink = nullptr;
}

// nId and ePriority lie inside the record and cannot be shared, so only the two text pointers need
// marking. A new pointer field must be added here as well as to the writer and the field table.
void soap_serialize_sKOVAMessage(struct soap* soap, const sKOVAMessage* a) {
    soap_serialize_wstring(soap, &a->pwcMsg);
    soap_serialize_string(soap, &a->pcLink);
}

int soap_out_sKOVAMessage(struct soap* soap, const char* tag, int id, const sKOVAMessage* a,
                          const char* type) {
    // soap_embedded_id works out the id for the start tag from the record's address and type, so
    // it must get the same kTypeMessage that was used for marking. The first failure ends the
    // chain, and the end tag is then not written.
    if (soap_element_begin_out(soap, tag, soap_embedded_id(soap, id, a, kTypeMessage), type) ||
        soap_out_unsignedInt(soap, "nId", -1, &a->nId, "") ||
        soap_out_eKOVAPriority(soap, "ePriority", -1, &a->ePriority, "") ||
        soap_out_wstring(soap, "pwcMsg", -1, &a->pwcMsg, "") ||
        soap_out_string(soap, "pcLink", -1, &a->pcLink, ""))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

int soap_put_sKOVAMessage(struct soap* soap, const sKOVAMessage* a, const char* tag,
                          const char* type) {
    // A null tag falls back to the type's own name, which is also a name that soap_getelement
    // recognizes.
    return FinishPut(soap, soap_out_sKOVAMessage(soap, tag ? tag : "ns:sKOVAMessage", -2, a, type));
}

namespace {

int ReadMessageChildren(struct soap* soap, sKOVAMessage* m) {
    using vornix::service::Field;
    // Only the priority carries a type name, as it is not a plain schema type. Its text goes
    // through the enumeration's conversion: "ns:eHigh" gives 2, "7" matches no symbol and is
    // stored as the number 7, and text that is neither fails. The entries point into *m, so the
    // table lives only for this call.
    ChildField fields[] = {
        Field<unsigned int, soap_in_unsignedInt>("nId", "", &m->nId),
        Field<eKOVAPriority, soap_in_eKOVAPriority>("ePriority", "ns:eKOVAPriority", &m->ePriority),
        Field<wchar_t*, soap_in_wstring>("pwcMsg", "", &m->pwcMsg),
        Field<char*, soap_in_string>("pcLink", "", &m->pcLink),
    };
    return vornix::service::ReadChildren(soap, fields);
}

}  // namespace

sKOVAMessage* soap_in_sKOVAMessage(struct soap* soap, const char* tag, sKOVAMessage* a,
                                   const char* type) {
    // Supplies what is particular to this record, its defaults and its children; the handling
    // common to all records is left to ReadRecord.
    return vornix::service::ReadRecord(soap, tag, a, type, kTypeMessage, soap_default_sKOVAMessage,
                                       ReadMessageChildren);
}

sKOVAMessage* soap_get_sKOVAMessage(struct soap* soap, sKOVAMessage* a, const char* tag,
                                    const char* type) {
    return FinishGet(soap, soap_in_sKOVAMessage(soap, tag, a, type));
}

void soap_serialize_PointerTosKOVAMessage(struct soap* soap, sKOVAMessage* const* a) {
    // Marks by the address of the message, not of the pointer, so a message held by two pointers
    // counts as one value, and its texts are marked through soap_serialize_sKOVAMessage.
    vornix::service::MarkReference(soap, *a, kTypeMessage, soap_serialize_sKOVAMessage);
}

int soap_out_PointerTosKOVAMessage(struct soap* soap, const char* tag, int id,
                                   sKOVAMessage* const* a, const char* type) {
    // Passes the message pointer itself, which may be written in place by soap_out_sKOVAMessage or
    // as a reference to a message written elsewhere.
    return vornix::service::WriteReference(soap, tag, id, *a, type, kTypeMessage,
                                           soap_out_sKOVAMessage);
}

int soap_put_PointerTosKOVAMessage(struct soap* soap, sKOVAMessage* const* a, const char* tag,
                                   const char* type) {
    return FinishPut(
        soap, soap_out_PointerTosKOVAMessage(soap, tag ? tag : "ns:sKOVAMessage", -2, a, type));
}

sKOVAMessage** soap_in_PointerTosKOVAMessage(struct soap* soap, const char* tag, sKOVAMessage** a,
                                             const char* type) {
    // a is the address of the pointer to fill, not of a message. The type is kTypeMessage, the
    // type of the target, and not kTypeMessagePointer.
    return vornix::service::ReadReference(soap, tag, a, type, kTypeMessage, soap_in_sKOVAMessage);
}

sKOVAMessage** soap_get_PointerTosKOVAMessage(struct soap* soap, sKOVAMessage** a, const char* tag,
                                              const char* type) {
    return FinishGet(soap, soap_in_PointerTosKOVAMessage(soap, tag, a, type));
}
