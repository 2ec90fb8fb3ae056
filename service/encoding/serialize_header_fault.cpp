// The SOAP Header record (no fields: written empty, every child read
// through the skipping rule) and the Fault record with its Code and Detail
// records.  A Fault is written with its fields in declaration order, each
// only when set; it is read with its children in any order, each taken
// once.  The SOAP 1.2 reason is written in the standard form
// <SOAP-ENV:Reason><SOAP-ENV:Text xml:lang="en">...</SOAP-ENV:Text></SOAP-ENV:Reason>
// and read in that form or as plain text.
#include <cstring>

#include "service/encoding/record_serializing.h"
#include "service/encoding/serializers.h"

namespace vornix {
namespace service {

namespace {

// The value of a Detail record (through the generic element writer, as an
// element named "fault"), then its literal text, unchanged.
int WriteDetailChildren(struct soap* soap, const SOAP_ENV__Detail* a) {
    // A type of 0 makes soap_putelement write nothing, so a Detail may hold only a value, only
    // literal text, both or neither.
    if (soap_putelement(soap, a->fault, "fault", -1, a->__type)) return soap->error;
    // soap_send does not escape anything, so __any must already be well-formed XML or escaped
    // text. Text kept by ReadDetailChildren from an unrecognized child has that form.
    if (a->__any && soap_send(soap, a->__any)) return soap->error;
    return SOAP_OK;
}

// Whether the generic reader left the peeked element untouched (it is of
// no type the reader knows).
bool Unrecognized(struct soap* soap, unsigned levelBefore) {
    // The error code alone is not enough, because a mismatch can also arise inside a recognized
    // record. If the reader had entered the element, the level would differ from levelBefore or
    // the element would no longer be peeked, and reading it again as literal text would start in
    // the middle.
    return soap->error == SOAP_TAG_MISMATCH && soap->peeked && soap->level == levelBefore;
}

// A Detail keeps as its value the first child that the generic element
// reader recognizes and as its literal text the first other child (start
// tag, content and end tag as they came) or its text content; further
// children are skipped.
int ReadDetailChildren(struct soap* soap, SOAP_ENV__Detail* a) {
    // Takes one child per round. With <ns:HelloWorld>, <a>1</a> and <b/> as children, the first
    // becomes the value, the second goes to __any as "<a>1</a>", the third is skipped, and the
    // next peek finds no tag and ends the loop. a->__type must be 0 and a->__any null on entry, as
    // SetDefaults leaves them.
    for (;;) {
        if (PeekElement(soap)) {
            // No tag means that character data or the end tag comes next. Once __any is set, the
            // text is not wanted and the children are done; any other error is passed on.
            if (soap->error != SOAP_NO_TAG || a->__any)
                return soap->error == SOAP_NO_TAG ? SOAP_OK : soap->error;
            // The missing tag is expected here, and a stale error would be mistaken for a failure
            // by the checks on soap->error below.
            soap->error = SOAP_OK;
            char* text = soap_string_in(soap, 1, -1, -1, nullptr);
            if (!text) return soap->error;
            // Empty text means that the element has ended. __any stays null rather than becoming
            // an empty string, so the field still reads as unset.
            if (!*text) return SOAP_OK;
            a->__any = text;
            continue;
        }
        if (a->__type == 0) {
            // Taken before the generic reader runs, since that reader may descend into the element
            // and change the level.
            const unsigned levelBefore = soap->level;
            int type = 0;
            void* value = soap_getelement(soap, nullptr, &type);
            // The error is tested and not the value, because a text element can be read
            // successfully and still give a null string.
            if (!soap->error) {
                a->fault = value;
                // A type other than 0 also records that the value is taken: later children no
                // longer go to the generic reader.
                a->__type = type;
                continue;
            }
            if (!Unrecognized(soap, levelBefore)) return soap->error;
            // The element is still peeked, so with the error cleared it can be taken as literal
            // text or skipped below.
            soap->error = SOAP_OK;
        }
        if (!a->__any) {
            // The flag 0 asks for the raw XML, tags included, whereas the 1 used above asks for
            // decoded character data.
            a->__any = soap_string_in(soap, 0, -1, -1, nullptr);
            if (!a->__any) return soap->error;
            continue;
        }
        if (SkipElement(soap)) return soap->error;
    }
}

const char kReasonTag[] = "SOAP-ENV:Reason";
const char kReasonTextTag[] = "SOAP-ENV:Text";

// A null reason writes no element at all and counts as success.
int WriteReason(struct soap* soap, char* const* reason) {
    if (!*reason) return SOAP_OK;
    // The order matters: soap_set_attr holds the attribute for the next start tag. Set after
    // "SOAP-ENV:Reason" has been opened, xml:lang lands on "SOAP-ENV:Text"; set earlier, it would
    // land on the outer element.
    if (soap_element_begin_out(soap, kReasonTag, 0, nullptr) ||
        soap_set_attr(soap, "xml:lang", "en", 1) ||
        soap_out_string(soap, kReasonTextTag, -1, reason, "") ||
        soap_element_end_out(soap, kReasonTag))
        return soap->error;
    return SOAP_OK;
}

// Reads "SOAP-ENV:Reason" holding either a "SOAP-ENV:Text" child or the
// reason as plain text.
bool ReadReason(struct soap* soap, const ChildField& field) {
    // field.place is the address of the Fault's SOAP_ENV__Reason, put there by the field table in
    // the Fault's ReadChildren; the cast must agree with that field's type.
    char** reason = static_cast<char**>(field.place);
    const char* endName = nullptr;
    if (BeginElement(soap, kReasonTag, &endName)) return false;
    *reason = nullptr;
    // An element without a body, <SOAP-ENV:Reason/>, leaves the reason null. It has no end tag to
    // consume, so EndElement must not be called.
    if (!soap->body) return true;
    // Peeking tells the two forms apart without consuming anything: a child element leads to the
    // "SOAP-ENV:Text" table, a missing tag to plain text, and any other error fails the read.
    if (PeekElement(soap) == SOAP_OK) {
        ChildField text[] = {Field<char*, soap_in_string>(kReasonTextTag, "", reason)};
        if (ReadChildren(soap, text)) return false;
    } else if (soap->error == SOAP_NO_TAG) {
        // Clears the expected missing tag so that it is not reported as the outcome of a
        // successful read.
        soap->error = SOAP_OK;
        *reason = soap_string_in(soap, 1, -1, -1, nullptr);
        if (!*reason) return false;
    } else {
        return false;
    }
    return EndElement(soap, endName) == SOAP_OK;
}

}  // namespace

template <>
struct RecordTraits<SOAP_ENV__Header> {
    static constexpr int kTypeId = kTypeHeader;
    static constexpr const char* kName = "SOAP-ENV:Header";
    static void SetDefaults(SOAP_ENV__Header*) {}
    static void Mark(struct soap*, const SOAP_ENV__Header*) {}
    static int WriteChildren(struct soap*, const SOAP_ENV__Header*) { return SOAP_OK; }
    static int ReadChildren(struct soap* soap, SOAP_ENV__Header*) {
        // The qualification is needed: inside this struct the plain name finds the member
        // ReadChildren, which hides the namespace's function. With no fields in the table, no
        // child can match.
        return service::ReadChildren(soap, nullptr, 0);
    }
};

template <>
struct RecordTraits<SOAP_ENV__Code> {
    static constexpr int kTypeId = kTypeCode;
    static constexpr const char* kName = "SOAP-ENV:Code";
    // Reading fills in only the children that are present, so a missing one is recognized by the
    // null set here.
    static void SetDefaults(SOAP_ENV__Code* a) {
        a->SOAP_ENV__Value = nullptr;
        a->SOAP_ENV__Node = nullptr;
        a->SOAP_ENV__Role = nullptr;
    }
    // Covers the same fields as WriteChildren, each with the marker that belongs to its writer;
    // the two lists have to change together.
    static void Mark(struct soap* soap, const SOAP_ENV__Code* a) {
        soap_serialize__QName(soap, &a->SOAP_ENV__Value);
        soap_serialize_string(soap, &a->SOAP_ENV__Node);
        soap_serialize_string(soap, &a->SOAP_ENV__Role);
    }
    static int WriteChildren(struct soap* soap, const SOAP_ENV__Code* a) {
        // The chain stops at the first failing writer, so nothing more is sent after an error.
        if (soap_out__QName(soap, "SOAP-ENV:Value", -1, &a->SOAP_ENV__Value, "") ||
            soap_out_string(soap, "SOAP-ENV:Node", -1, &a->SOAP_ENV__Node, "") ||
            soap_out_string(soap, "SOAP-ENV:Role", -1, &a->SOAP_ENV__Role, ""))
            return soap->error;
        return SOAP_OK;
    }
    static int ReadChildren(struct soap* soap, SOAP_ENV__Code* a) {
        // The table holds addresses inside *a, so it is good only while that record stays in
        // place.
        ChildField fields[] = {
            Field<char*, soap_in__QName>("SOAP-ENV:Value", "", &a->SOAP_ENV__Value),
            Field<char*, soap_in_string>("SOAP-ENV:Node", "", &a->SOAP_ENV__Node),
            Field<char*, soap_in_string>("SOAP-ENV:Role", "", &a->SOAP_ENV__Role),
        };
        return service::ReadChildren(soap, fields);
    }
};

template <>
struct RecordTraits<SOAP_ENV__Detail> {
    static constexpr int kTypeId = kTypeDetail;
    static constexpr const char* kName = "SOAP-ENV:Detail";
    static void SetDefaults(SOAP_ENV__Detail* a) {
        // 0 is the "no value yet" state that ReadDetailChildren tests and that the generic writer
        // and marker ignore.
        a->__type = 0;
        a->fault = nullptr;
        a->__any = nullptr;
    }
    // __any is left out because it is sent as it stands and is never written as a reference.
    static void Mark(struct soap* soap, const SOAP_ENV__Detail* a) {
        soap_markelement(soap, a->fault, a->__type);
    }
    static int WriteChildren(struct soap* soap, const SOAP_ENV__Detail* a) {
        return WriteDetailChildren(soap, a);
    }
    static int ReadChildren(struct soap* soap, SOAP_ENV__Detail* a) {
        return ReadDetailChildren(soap, a);
    }
};

template <>
struct RecordTraits<SOAP_ENV__Fault> {
    static constexpr int kTypeId = kTypeFault;
    static constexpr const char* kName = "SOAP-ENV:Fault";
    // The fields handled below are pointers, so clearing the bytes marks each of them as unset.
    static void SetDefaults(SOAP_ENV__Fault* a) { std::memset(a, 0, sizeof(*a)); }
    static void Mark(struct soap* soap, const SOAP_ENV__Fault* a) {
        soap_serialize__QName(soap, &a->faultcode);
        soap_serialize_string(soap, &a->faultstring);
        soap_serialize_string(soap, &a->faultactor);
        soap_serialize_PointerToSOAP_ENV__Detail(soap, &a->detail);
        soap_serialize_PointerToSOAP_ENV__Code(soap, &a->SOAP_ENV__Code);
        // The reason is marked as an ordinary string although WriteReason wraps it in two
        // elements, because the text itself goes out through soap_out_string.
        soap_serialize_string(soap, &a->SOAP_ENV__Reason);
        soap_serialize_PointerToSOAP_ENV__Detail(soap, &a->SOAP_ENV__Detail);
    }
    static int WriteChildren(struct soap* soap, const SOAP_ENV__Fault* a) {
        // Holds the fields of both protocol versions: faultcode to detail belong to SOAP 1.1, the
        // "SOAP-ENV:" ones to SOAP 1.2. Nothing here looks at the version, so whoever fills the
        // Fault decides which set appears.
        if (soap_out__QName(soap, "faultcode", -1, &a->faultcode, "") ||
            soap_out_string(soap, "faultstring", -1, &a->faultstring, "") ||
            soap_out_string(soap, "faultactor", -1, &a->faultactor, "") ||
            soap_out_PointerToSOAP_ENV__Detail(soap, "detail", -1, &a->detail, "") ||
            soap_out_PointerToSOAP_ENV__Code(soap, "SOAP-ENV:Code", -1, &a->SOAP_ENV__Code, "") ||
            WriteReason(soap, &a->SOAP_ENV__Reason) ||
            soap_out_PointerToSOAP_ENV__Detail(soap, "SOAP-ENV:Detail", -1, &a->SOAP_ENV__Detail,
                                               ""))
            return soap->error;
        return SOAP_OK;
    }
    static int ReadChildren(struct soap* soap, SOAP_ENV__Fault* a) {
        // The reason has its own reader in place of a plain string field, since its text may lie
        // one element deeper. Both detail fields share one reader and differ only in tag.
        ChildField fields[] = {
            Field<char*, soap_in__QName>("faultcode", "", &a->faultcode),
            Field<char*, soap_in_string>("faultstring", "", &a->faultstring),
            Field<char*, soap_in_string>("faultactor", "", &a->faultactor),
            Field<SOAP_ENV__Detail*, soap_in_PointerToSOAP_ENV__Detail>("detail", "", &a->detail),
            Field<SOAP_ENV__Code*, soap_in_PointerToSOAP_ENV__Code>("SOAP-ENV:Code", "",
                                                                    &a->SOAP_ENV__Code),
            ChildField{kReasonTag, "", &a->SOAP_ENV__Reason, ReadReason, false},
            Field<SOAP_ENV__Detail*, soap_in_PointerToSOAP_ENV__Detail>("SOAP-ENV:Detail", "",
                                                                        &a->SOAP_ENV__Detail),
        };
        return service::ReadChildren(soap, fields);
    }
};

}  // namespace service
}  // namespace vornix

VORNIX_DEFINE_RECORD_OPERATIONS(SOAP_ENV__Header)
VORNIX_DEFINE_RECORD_OPERATIONS(SOAP_ENV__Code)
VORNIX_DEFINE_RECORD_OPERATIONS(SOAP_ENV__Detail)
VORNIX_DEFINE_RECORD_OPERATIONS(SOAP_ENV__Fault)
VORNIX_DEFINE_MESSAGE_OPERATIONS(SOAP_ENV__Fault)

void soap_serialize_PointerToSOAP_ENV__Code(struct soap* soap, SOAP_ENV__Code* const* a) {
    // The record's own address, *a, is passed and not that of the field, so two fields that point
    // to one record are seen as the same value.
    vornix::service::MarkReference(soap, *a, vornix::service::kTypeCode,
                                   soap_serialize_SOAP_ENV__Code);
}
int soap_out_PointerToSOAP_ENV__Code(struct soap* soap, const char* tag, int id,
                                     SOAP_ENV__Code* const* a, const char* type) {
    return vornix::service::WriteReference(soap, tag, id, *a, type, vornix::service::kTypeCode,
                                           soap_out_SOAP_ENV__Code);
}
SOAP_ENV__Code** soap_in_PointerToSOAP_ENV__Code(struct soap* soap, const char* tag,
                                                 SOAP_ENV__Code** a, const char* type) {
    // Content found in place is read by soap_in_SOAP_ENV__Code; the type identifier has to match
    // the one used for marking and writing.
    return vornix::service::ReadReference(soap, tag, a, type, vornix::service::kTypeCode,
                                          soap_in_SOAP_ENV__Code);
}

void soap_serialize_PointerToSOAP_ENV__Detail(struct soap* soap, SOAP_ENV__Detail* const* a) {
    // Serves both detail fields of a Fault; marking goes on from here into the Detail's generic
    // value.
    vornix::service::MarkReference(soap, *a, vornix::service::kTypeDetail,
                                   soap_serialize_SOAP_ENV__Detail);
}
int soap_out_PointerToSOAP_ENV__Detail(struct soap* soap, const char* tag, int id,
                                       SOAP_ENV__Detail* const* a, const char* type) {
    return vornix::service::WriteReference(soap, tag, id, *a, type, vornix::service::kTypeDetail,
                                           soap_out_SOAP_ENV__Detail);
}
SOAP_ENV__Detail** soap_in_PointerToSOAP_ENV__Detail(struct soap* soap, const char* tag,
                                                     SOAP_ENV__Detail** a, const char* type) {
    return vornix::service::ReadReference(soap, tag, a, type, vornix::service::kTypeDetail,
                                          soap_in_SOAP_ENV__Detail);
}
