// The reading and writing patterns that every record and every reference
// to a record share.  Same threading rules as the serializers.
#ifndef VORNIX_SERVICE_ENCODING_RECORD_SERIALIZING_H
#define VORNIX_SERVICE_ENCODING_RECORD_SERIALIZING_H

#include "service/encoding/serialize_support.h"

namespace vornix {
namespace service {

// Reads one record element: begin, type test, id entered under typeId, the
// record made (and defaulted) in per-message memory when a is null; then
// either its children through readChildren up to the end tag, or, for an
// empty element or one with an "href", the tie to the referenced id.
template <typename T>
T* ReadRecord(struct soap* soap, const char* tag, T* a, const char* type, int typeId,
              void (*setDefaults)(struct soap*, T*), int (*readChildren)(struct soap*, T*)) {
    const char* endName = nullptr;
    if (BeginElement(soap, tag, &endName)) return nullptr;
    if (!TypeFits(soap, type)) {
        soap->error = SOAP_TYPE;
        return nullptr;
    }
    a = static_cast<T*>(EnterValue(soap, a, typeId, sizeof(T)));
    if (!a) return nullptr;
    if (soap->alloced) setDefaults(soap, a);
    if (soap->body && *soap->href != '#') {
        if (readChildren(soap, a) || EndElement(soap, endName)) return nullptr;
        return a;
    }
    a = static_cast<T*>(
        soap_id_forward(soap, soap->href, a, 0, typeId, typeId, sizeof(T), 0, nullptr, nullptr));
    if (soap->body && EndElement(soap, endName)) return nullptr;
    return a;
}

// Reads a reference to a record: nil (or absent content) gives null; an
// "href" ties the slot to the referenced id; otherwise the element is read
// in place as the record with readTarget.  The slot is made in per-message
// memory when a is null.
template <typename T>
T** ReadReference(struct soap* soap, const char* tag, T** a, const char* type, int targetTypeId,
                  T* (*readTarget)(struct soap*, const char*, T*, const char*)) {
    const char* endName = nullptr;
    if (BeginElement(soap, tag, &endName)) return nullptr;
    if (!a) {
        a = static_cast<T**>(soap_malloc(soap, sizeof(T*)));
        if (!a) return nullptr;
    }
    *a = nullptr;
    if (!soap->null && *soap->href != '#') {
        soap_revert(soap);  // hand the element back and read it as the record
        *a = readTarget(soap, tag, nullptr, type);
        return *a ? a : nullptr;
    }
    if (!soap->null) {
        a = static_cast<T**>(soap_id_lookup(soap, soap->href, reinterpret_cast<void**>(a),
                                            targetTypeId, sizeof(T), 0, nullptr));
        if (!a) return nullptr;
    }
    if (soap->body && EndElement(soap, endName)) return nullptr;
    return a;
}

// Mark operation of a reference: registers the target and marks it the
// first time it is met.
template <typename T>
void MarkReference(struct soap* soap, T* target, int targetTypeId,
                   void (*markTarget)(struct soap*, const T*)) {
    if (!soap_reference(soap, target, targetTypeId)) markTarget(soap, target);
}

// Write operation of a reference: nothing for null, a reference element
// for a shared target already written, otherwise the target in place.
template <typename T>
int WriteReference(struct soap* soap, const char* tag, int id, const T* target, const char* type,
                   int targetTypeId,
                   int (*writeTarget)(struct soap*, const char*, int, const T*, const char*)) {
    if (!target) return SOAP_OK;
    id = soap_element_id(soap, tag, id, target, nullptr, 0, type, targetTypeId, nullptr);
    if (id < 0) return soap->error;
    return writeTarget(soap, tag, id, target, type);
}

// What each record type tells the shared record operations, specialized
// next to the record's serializers (a record of VORNIX_TYPES takes the
// first two from TypeOf<T>):
//   static constexpr int kTypeId;             its type identifier
//   static constexpr const char* kName;       default top-level tag
//   static void SetDefaults(T*);
//   static void Mark(struct soap*, const T*);
//   static int WriteChildren(struct soap*, const T*);
//   static int ReadChildren(struct soap*, T*);
template <typename T>
struct RecordTraits;

// Write operation of a record: start tag (with the id the multi-reference
// rule gives it), children, end tag.
template <typename T>
int WriteRecord(struct soap* soap, const char* tag, int id, const T* a, const char* type) {
    using Traits = RecordTraits<T>;
    if (soap_element_begin_out(soap, tag, soap_embedded_id(soap, id, a, Traits::kTypeId), type) ||
        Traits::WriteChildren(soap, a))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

}  // namespace service
}  // namespace vornix

// Defines the engine's default, mark, write and read operations of record T
// from RecordTraits<T>.
#define VORNIX_DEFINE_RECORD_OPERATIONS(T)                                                   \
  void soap_default_##T(struct soap*, struct T* a) {                                         \
    vornix::service::RecordTraits<T>::SetDefaults(a);                                        \
  }                                                                                          \
  void soap_serialize_##T(struct soap* soap, const struct T* a) {                            \
    vornix::service::RecordTraits<T>::Mark(soap, a);                                         \
  }                                                                                          \
  int soap_out_##T(struct soap* soap, const char* tag, int id, const struct T* a,            \
                   const char* type) {                                                       \
    return vornix::service::WriteRecord(soap, tag, id, a, type);                             \
  }                                                                                          \
  struct T* soap_in_##T(struct soap* soap, const char* tag, struct T* a, const char* type) { \
    return vornix::service::ReadRecord(                                                      \
        soap, tag, a, type, vornix::service::RecordTraits<T>::kTypeId, soap_default_##T,     \
        vornix::service::RecordTraits<T>::ReadChildren);                                     \
  }

// Defines the put and get operations of record T, a message's top-level
// element, on top of its write and read operations.
#define VORNIX_DEFINE_MESSAGE_OPERATIONS(T)                                                    \
  int soap_put_##T(struct soap* soap, const struct T* a, const char* tag, const char* type) {  \
    return vornix::service::FinishPut(                                                         \
        soap,                                                                                  \
        soap_out_##T(soap, tag ? tag : vornix::service::RecordTraits<T>::kName, -2, a, type)); \
  }                                                                                            \
  struct T* soap_get_##T(struct soap* soap, struct T* a, const char* tag, const char* type) {  \
    return vornix::service::FinishGet(soap, soap_in_##T(soap, tag, a, type));                  \
  }

#endif  // VORNIX_SERVICE_ENCODING_RECORD_SERIALIZING_H
