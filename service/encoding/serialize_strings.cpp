// 8-bit strings, wide strings and qualified names: the three text types.
// They share one reading and one writing path and differ only in how the
// content is decoded (low 8 bits, whole characters, qualified-name
// normalization) and in the type identifier under which they are shared.
#include <new>
#include <string>

#include "service/encoding/serialize_support.h"
#include "service/encoding/serializers.h"
#include "service/text/text_content.h"

namespace vornix {
namespace service {

template <typename Char>
Char** ReadText(struct soap* soap, const char* tag, Char** slot, int typeId,
                Char* (*readContent)(struct soap*)) {
    const char* endName = nullptr;
    if (BeginElement(soap, tag, &endName)) return nullptr;
    if (!slot) {
        slot = static_cast<Char**>(soap_malloc(soap, sizeof(Char*)));
        if (!slot) return nullptr;
    }
    *slot = nullptr;  // self-closing: null, whatever its nil flag
    if (soap->body) {
        *slot = readContent(soap);
        if (!*slot) return nullptr;
        if (!EnterValue(soap, *slot, typeId, sizeof(Char*))) return nullptr;
    }
    if (*soap->href == '#') {
        slot = static_cast<Char**>(soap_id_lookup(soap, soap->href, reinterpret_cast<void**>(slot),
                                                  typeId, sizeof(Char*), 0, nullptr));
        if (!slot) return nullptr;
    }
    if (soap->body && EndElement(soap, endName)) return nullptr;
    return slot;
}

template <typename Char>
int WriteText(struct soap* soap, const char* tag, int id, const void* identity, const Char* text,
              const char* type, int typeId) {
    if (!identity) return SOAP_OK;  // a null text is an omitted element
    id = soap_element_id(soap, tag, id, identity, nullptr, 0, type, typeId, nullptr);
    if (id < 0) return soap->error;  // written as a reference
    if (soap_element_begin_out(soap, tag, id, type) || WriteEscaped(soap, text) ||
        soap_element_end_out(soap, tag))
        return soap->error;
    return SOAP_OK;
}

template char** ReadText<char>(struct soap*, const char*, char**, int, char* (*)(struct soap*));
template int WriteText<char>(struct soap*, const char*, int, const void*, const char*, const char*,
                             int);

}  // namespace service
}  // namespace vornix

void soap_serialize_string(struct soap* soap, char* const* a) {
    soap_reference(soap, *a, vornix::service::kTypeString);
}
int soap_out_string(struct soap* soap, const char* tag, int id, char* const* a, const char* type) {
    return vornix::service::WriteText(soap, tag, id, *a, *a, type, vornix::service::kTypeString);
}
char** soap_in_string(struct soap* soap, const char* tag, char** a, const char*) {
    return vornix::service::ReadText(soap, tag, a, vornix::service::kTypeString,
                                     vornix::service::ReadNarrowContent);
}

void soap_serialize_wstring(struct soap* soap, wchar_t* const* a) {
    soap_reference(soap, *a, vornix::service::kTypeWideString);
}
int soap_out_wstring(struct soap* soap, const char* tag, int id, wchar_t* const* a,
                     const char* type) {
    return vornix::service::WriteText(soap, tag, id, *a, *a, type,
                                      vornix::service::kTypeWideString);
}
wchar_t** soap_in_wstring(struct soap* soap, const char* tag, wchar_t** a, const char*) {
    return vornix::service::ReadText(soap, tag, a, vornix::service::kTypeWideString,
                                     vornix::service::ReadWideContent);
}
