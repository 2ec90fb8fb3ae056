// Qualified names (fault codes), held as 8-bit strings.  Reading normalizes
// the prefix through the namespace declarations in scope ("xml:" values
// stay; a prefix of the namespace table becomes the table's prefix, a
// foreign namespace its quoted URI, an undeclared one ""); writing turns a
// quoted URI back into the table's prefix or a fresh "_N" prefix declared
// on the element.
#include "service/encoding/serialize_support.h"
#include "service/encoding/serializers.h"

namespace {

// Reads the content as an 8-bit string and normalizes it as a qualified name.
char* QNameContent(struct soap* soap) {
    return soap_string_in(soap, 2, -1, -1, nullptr);
}

}  // namespace

using vornix::service::kTypeQName;

void soap_serialize__QName(struct soap* soap, char* const* a) {
    soap_reference(soap, *a, kTypeQName);
}
int soap_out__QName(struct soap* soap, const char* tag, int id, char* const* a, const char* type) {
    if (!*a) return SOAP_OK;
    // Must run before the element starts: a fresh prefix is declared on the
    // next start tag written.
    const char* text = soap_QName2s(soap, *a);
    if (!text) return soap->error;
    return vornix::service::WriteText(soap, tag, id, *a, text, type, kTypeQName);
}
char** soap_in__QName(struct soap* soap, const char* tag, char** a, const char*) {
    return vornix::service::ReadText(soap, tag, a, kTypeQName, QNameContent);
}
