// The request and response records of the four operations.  Requests hold
// their parameters ("pMsg", "nMsgId", or none), responses the 32-bit result
// "nReturnCode", which in SOAP 1.2 follows the result marker
// "SOAP-RPC:result".  Children are recognized by local name; unknown ones
// are skipped.
#include "service/encoding/record_serializing.h"
#include "service/encoding/serializers.h"

namespace vornix {
namespace service {

namespace {

int WriteNoChildren(struct soap*) {
    return SOAP_OK;
}
// With no fields to try, the shared ReadChildren hands each child to SkipElement until
// SOAP_NO_TAG, which it turns into SOAP_OK. A child marked mustUnderstand and meant for this node
// still fails the read.
int ReadNoChildren(struct soap* soap) {
    return ReadChildren(soap, nullptr, 0);
}

// The response records differ only in their name and type identifier,
// which VORNIX_TYPES gives.
template <typename R>
struct ResponseTraits : TypeOf<R> {
    // ReadChildren does not report a missing field, so a response without the element keeps
    // whatever was set beforehand. A default of 0 cannot be told from a received 0.
    static void SetDefaults(R* a) { a->nReturnCode = 0; }
    // The record holds no pointer, so there is no shared value to register before writing.
    static void Mark(struct soap*, const R*) {}
    static int WriteChildren(struct soap* soap, const R* a) {
        // Copied by value because soap_out_int wants a const int*, whatever 32-bit type the field
        // is declared with.
        int result = a->nReturnCode;
        // The marker names the element that carries the result, so it goes out before that
        // element. If it fails, the value is not written.
        if (soap_element_result(soap, "nReturnCode") ||
            soap_out_int(soap, "nReturnCode", -1, &result, ""))
            return soap->error;
        return SOAP_OK;
    }
    static int ReadChildren(struct soap* soap, R* a) {
        // The field is filled through an int pointer below. With another size the read would fill
        // only part of it or write past its end.
        static_assert(sizeof(a->nReturnCode) == sizeof(int), "nReturnCode travels as xsd:int");
        ChildField fields[] = {
            Field<int, soap_in_int>("nReturnCode", "", reinterpret_cast<int*>(&a->nReturnCode))};
        // The qualification is needed: inside this struct the plain name finds the static member,
        // which hides the namespace function.
        return service::ReadChildren(soap, fields);
    }
};

// The requests without parameters skip every child.
template <typename R>
struct EmptyRequestTraits : TypeOf<R> {
    static void SetDefaults(R*) {}
    static void Mark(struct soap*, const R*) {}
    static int WriteChildren(struct soap* soap, const R*) { return WriteNoChildren(soap); }
    static int ReadChildren(struct soap* soap, R*) { return ReadNoChildren(soap); }
};

}  // namespace

template <>
struct RecordTraits<ns__HelloWorld> : EmptyRequestTraits<ns__HelloWorld> {};

template <>
struct RecordTraits<ns__RemoveAllMessagesKOVA> : EmptyRequestTraits<ns__RemoveAllMessagesKOVA> {};

template <>
struct RecordTraits<ns__AddMessageKOVA> : TypeOf<ns__AddMessageKOVA> {
    static void SetDefaults(ns__AddMessageKOVA* a) { a->pMsg = nullptr; }
    static void Mark(struct soap* soap, const ns__AddMessageKOVA* a) {
        soap_serialize_PointerTosKOVAMessage(soap, &a->pMsg);
    }
    static int WriteChildren(struct soap* soap, const ns__AddMessageKOVA* a) {
        return soap_out_PointerTosKOVAMessage(soap, "pMsg", -1, &a->pMsg, "");
    }
    static int ReadChildren(struct soap* soap, ns__AddMessageKOVA* a) {
        ChildField fields[] = {Field<sKOVAMessage*, soap_in_PointerTosKOVAMessage>(
            "pMsg", TypeOf<sKOVAMessage>::kName, &a->pMsg)};
        return service::ReadChildren(soap, fields);
    }
};

template <>
struct RecordTraits<ns__RemoveMessageKOVA> : TypeOf<ns__RemoveMessageKOVA> {
    // A request that omits nMsgId therefore looks the same as one that sends 0.
    static void SetDefaults(ns__RemoveMessageKOVA* a) { a->nMsgId = 0; }
    static void Mark(struct soap*, const ns__RemoveMessageKOVA*) {}
    static int WriteChildren(struct soap* soap, const ns__RemoveMessageKOVA* a) {
        unsigned int id = a->nMsgId;
        return soap_out_unsignedInt(soap, "nMsgId", -1, &id, "");
    }
    static int ReadChildren(struct soap* soap, ns__RemoveMessageKOVA* a) {
        // The read stores through an unsigned int pointer, so the field must have exactly that
        // size.
        static_assert(sizeof(a->nMsgId) == sizeof(unsigned int),
                      "nMsgId travels as xsd:unsignedInt");
        // The text is converted by ScalarToUint32, so "-1" arrives as 4294967295 and "5000000000"
        // is clamped to 4294967295. Neither is refused.
        ChildField fields[] = {Field<unsigned int, soap_in_unsignedInt>(
            "nMsgId", "", reinterpret_cast<unsigned int*>(&a->nMsgId))};
        return service::ReadChildren(soap, fields);
    }
};

#define VORNIX_RESPONSE_TRAITS(name) \
  template <>                        \
  struct RecordTraits<ns__##name##Response> : ResponseTraits<ns__##name##Response> {};
VORNIX_OPERATIONS(VORNIX_RESPONSE_TRAITS)
#undef VORNIX_RESPONSE_TRAITS

}  // namespace service
}  // namespace vornix

#define VORNIX_DEFINE_OPERATION_RECORDS(name)           \
  VORNIX_DEFINE_RECORD_OPERATIONS(ns__##name)           \
  VORNIX_DEFINE_MESSAGE_OPERATIONS(ns__##name)          \
  VORNIX_DEFINE_RECORD_OPERATIONS(ns__##name##Response) \
  VORNIX_DEFINE_MESSAGE_OPERATIONS(ns__##name##Response)
VORNIX_OPERATIONS(VORNIX_DEFINE_OPERATION_RECORDS)
#undef VORNIX_DEFINE_OPERATION_RECORDS
