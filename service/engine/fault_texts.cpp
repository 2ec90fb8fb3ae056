/*
 * Turns the status in soap->error into the fault code and fault string that a peer receives. One
 * switch picks a fixed text or has a helper format one from what the readers left in the context,
 * such as the last tag, type or id. Formatted texts share soap->msgbuf, so each replaces the one
 * before it and only the latest can be used. The code is stored on every call, while the string is
 * stored only where none stands yet.
 */
#include "service/engine/fault_texts.h"

#include <cstdio>
#include <cstring>

#include "platform/sockets.h"

namespace vornix {
namespace service {

namespace {

// The first two slots join without a separator, so a first part that takes an addition must end in
// a space: "data type mismatch " with "xsd:int" in element ns:a gives "... violation: data type
// mismatch xsd:int in element <ns:a>".
const char kValidationFormat[] = "Validation constraint violation: %s%s in element <%s>";

// Formats a text into soap->msgbuf, the engine's buffer for fault texts,
// cut to its size.
template <typename... Args>
const char* FormatFaultText(struct soap* soap, const char* format, Args... args) {
    // A negative result is an encoding error, after which the buffer's content can't be relied on;
    // it is emptied so that the caller still gets a terminated string. A text that is too long is
    // cut, not treated as an error.
    if (std::snprintf(soap->msgbuf, sizeof(soap->msgbuf), format, args...) < 0)
        soap->msgbuf[0] = '\0';
    return soap->msgbuf;
}

// A data error's text built from what, addition and the element peeked last.
const char* ValidationText(struct soap* soap, const char* what, const char* addition) {
    return FormatFaultText(soap, kValidationFormat, what, addition, soap->tag);
}

// The id of a reference that is never defined, written as it stood in the
// "href" ("#" and the id), in soap->tmpbuf.
const char* MissingReference(struct soap* soap) {
    // An id that already starts with "#" is used unchanged; "a1" becomes "#a1".
    if (soap->id[0] == '#') return soap->id;
    soap->tmpbuf[0] = '#';
    // The size is one less because the copy starts after the "#".
    soap_strcpy(soap->tmpbuf + 1, sizeof(soap->tmpbuf) - 1, soap->id);
    return soap->tmpbuf;
}

const char* EndOfInputText(struct soap* soap) {
    const char* reason = "Operation interrupted or timed out";
    // This buffer ends with the function, so reason must be formatted into soap->msgbuf before
    // returning.
    char system[256] = "";
    if (soap->errnum) {
        reason = platform::SystemErrorText(soap->errnum, system, sizeof(system));
    }
    return FormatFaultText(soap, "End of file or no input: '%s'", reason);
}

}  // namespace

void SetFaultTexts(struct soap* soap, const char** code, const char** string) {
    const char* ownCode = nullptr;
    const char* text = nullptr;
    switch (soap->error) {
        case SOAP_EOF:
            text = EndOfInputText(soap);
            break;
        case SOAP_GET_METHOD:
            ownCode = "SOAP-ENV:Client";
            text = "HTTP GET method not implemented";
            break;
        case SOAP_ZLIB_ERROR:
            ownCode = "SOAP-ENV:Client";
            text = "Zlib not installed for required message (de)compression";
            break;
        case SOAP_VERSIONMISMATCH:
            ownCode = "SOAP-ENV:VersionMismatch";
            text = "SOAP version mismatch or invalid SOAP message";
            break;
        case SOAP_MUSTUNDERSTAND:
            ownCode = "SOAP-ENV:MustUnderstand";
            text = FormatFaultText(
                soap, "The data in element '%s' must be understood but cannot be handled",
                soap->tag);
            break;
        case SOAP_NO_METHOD:
            // The precision argument must be an int and come just before the name it limits.
            text = FormatFaultText(
                soap, "Method '%.*s' not implemented: method name or namespace not recognized",
                kMaxQuotedMethodName, soap->tag);
            break;
        // A missing element where one must stand is a tag mismatch too.
        case SOAP_NO_TAG:
        case SOAP_TAG_MISMATCH:
            text = ValidationText(soap, "tag name or namespace mismatch", "");
            break;
        case SOAP_TYPE:
            text = ValidationText(soap, "data type mismatch ", soap->type);
            break;
        case SOAP_END_TAG:
            text = ValidationText(soap, "incorrect end tag", "");
            break;
        case SOAP_DUPLICATE_ID:
            text = ValidationText(soap, "multiple definitions of id ", soap->id);
            break;
        case SOAP_HREF:
            text = ValidationText(soap, "incompatible object ref ", soap->id);
            break;
        case SOAP_MISSING_ID:
            text = ValidationText(soap, "missing id for ref ", MissingReference(soap));
            break;
        case SOAP_SYNTAX_ERROR:
            text = "Well-formedness constraint violation";
            break;
        case SOAP_EOM:
            text = "Out of memory";
            break;
        default:
            break;
    }
    *code = ownCode ? ownCode : soap->version == 2 ? "SOAP-ENV:Sender" : "SOAP-ENV:Client";
    // A string already set is kept, and a status without a text leaves *string as it was.
    if (!*string && text) *string = text;
}

}  // namespace service
}  // namespace vornix
