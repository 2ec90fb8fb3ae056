// The message "ns:sKOVAMessage" and the reference to one that "pMsg"
// carries: written as four children in declaration order, read with the
// children in any order (each taken once, others skipped), in place or
// through "href"/"ref".
#include "service/encoding/record_serializing.h"
#include "service/encoding/serialize_support.h"
#include "service/encoding/serializers.h"

namespace vornix {
namespace service {

template <>
struct RecordTraits<sKOVAMessage> : TypeOf<sKOVAMessage> {
    static void SetDefaults(sKOVAMessage* a) {
        a->nId = 0;
        a->ePriority = eLow;
        a->pwcMsg = nullptr;
        a->pcLink = nullptr;
    }
    static void Mark(struct soap* soap, const sKOVAMessage* a) {
        soap_serialize_wstring(soap, &a->pwcMsg);
        soap_serialize_string(soap, &a->pcLink);
    }
    static int WriteChildren(struct soap* soap, const sKOVAMessage* a) {
        if (soap_out_unsignedInt(soap, "nId", -1, &a->nId, "") ||
            soap_out_eKOVAPriority(soap, "ePriority", -1, &a->ePriority, "") ||
            soap_out_wstring(soap, "pwcMsg", -1, &a->pwcMsg, "") ||
            soap_out_string(soap, "pcLink", -1, &a->pcLink, ""))
            return soap->error;
        return SOAP_OK;
    }
    static int ReadChildren(struct soap* soap, sKOVAMessage* a) {
        ChildField fields[] = {
            Field<unsigned int, soap_in_unsignedInt>("nId", "", &a->nId),
            Field<eKOVAPriority, soap_in_eKOVAPriority>("ePriority", TypeOf<eKOVAPriority>::kName,
                                                        &a->ePriority),
            Field<wchar_t*, soap_in_wstring>("pwcMsg", "", &a->pwcMsg),
            Field<char*, soap_in_string>("pcLink", "", &a->pcLink),
        };
        return service::ReadChildren(soap, fields);
    }
};

}  // namespace service
}  // namespace vornix

VORNIX_DEFINE_RECORD_OPERATIONS(sKOVAMessage)

using vornix::service::kTypeMessage;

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

sKOVAMessage** soap_in_PointerTosKOVAMessage(struct soap* soap, const char* tag, sKOVAMessage** a,
                                             const char* type) {
    // a is the address of the pointer to fill, not of a message. The type is kTypeMessage, the
    // type of the target, and not kTypeMessagePointer.
    return vornix::service::ReadReference(soap, tag, a, type, kTypeMessage, soap_in_sKOVAMessage);
}
