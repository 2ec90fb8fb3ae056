#include "service/encoding/serialize_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "service/encoding/direct_tag_reader.h"
#include "service/encoding/serializers.h"
#include "service/text/text_characters.h"
#include "service/text/unicode.h"

namespace vornix {
namespace service {

const char* const kNextActor = "http://schemas.xmlsoap.org/soap/actor/next";
const char* const kNextRole = "http://www.w3.org/2003/05/soap-envelope/role/next";

namespace {

// Whether an "actor" or "role" attribute value addresses some other node.
bool AddressesAnotherNode(const char* value) {
    return value != nullptr && std::strcmp(value, kNextActor) != 0 &&
           std::strcmp(value, kNextRole) != 0;
}

// The value of the peeked element's attribute, or null.  Leaves the status
// alone (the engine's lookup clears it).
const char* AttributeOf(struct soap* soap, const char* name) {
    const int saved = soap->error;
    const char* value = soap_attr_value(soap, name, 0, 0);
    soap->error = saved;
    return value;
}

}  // namespace

int PeekElement(struct soap* soap) {
    if (soap_peek_element(soap)) return soap->error;
    soap->other = AddressesAnotherNode(AttributeOf(soap, "SOAP-ENV:actor")) ||
                  AddressesAnotherNode(AttributeOf(soap, "SOAP-ENV:role"));
    if (!*soap->href && soap->version == 2) {
        const char* href = AttributeOf(soap, "href");
        if (href) {
            // Cut to the engine's buffer (spelled out: the engine's copy
            // macro trips the compiler's truncation warning in some builds).
            const std::size_t length = std::min(std::strlen(href), sizeof(soap->href) - 1);
            std::memcpy(soap->href, href, length);
            soap->href[length] = '\0';
        }
    }
    return SOAP_OK;
}

const char* LocalName(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool TagFits(struct soap* soap, const char* name, const char* tag) {
    if (!tag || !*tag) return true;
    if (std::strchr(tag, ':')) return soap_match_tag(soap, name, tag) == SOAP_OK;
    return std::strcmp(LocalName(name), tag) == 0;
}

namespace {

// Consumes the peeked start tag; see BeginElement.
int ConsumePeeked(struct soap* soap, const char* tag, const char** endName) {
    if (soap->level >= kMaxElementDepth) return soap->error = SOAP_LEVEL;
    if (tag && *tag) {
        *endName = LocalName(tag);
    } else {
        *endName = soap_strdup(soap, LocalName(soap->tag));
        if (!*endName) return soap->error = SOAP_EOM;
    }
    // The element fits: let the engine consume the start tag (a null tag
    // matches anything).
    soap->other = 0;
    return soap_element_begin_in(soap, nullptr, 1, nullptr);
}

}  // namespace

int BeginElement(struct soap* soap, const char* tag, const char** endName) {
    if (PeekElement(soap)) return soap->error;
    if (soap->other || !TagFits(soap, soap->tag, tag)) return soap->error = SOAP_TAG_MISMATCH;
    return ConsumePeeked(soap, tag, endName);
}

int EndElement(struct soap* soap, const char* endName) {
    if (!EndSimpleElement(soap) && soap_element_end_in(soap, nullptr)) return soap->error;
    if (std::strcmp(LocalName(soap->tag), endName) != 0) return soap->error = SOAP_SYNTAX_ERROR;
    return SOAP_OK;
}

bool TypeFits(struct soap* soap, const char* type, const char* const* alsoAccepted) {
    if (!type || !*type || !*soap->type) return true;
    if (soap_match_tag(soap, soap->type, type) == SOAP_OK) return true;
    for (; alsoAccepted && *alsoAccepted; ++alsoAccepted) {
        if (std::strcmp(LocalName(soap->type), *alsoAccepted) == 0) return true;
    }
    return false;
}

int SkipElement(struct soap* soap) {
    if (PeekElement(soap)) return soap->error;
    if (soap->mustUnderstand && !soap->other) return soap->error = SOAP_MUSTUNDERSTAND;
    if (soap_match_tag(soap, soap->tag, "SOAP-ENV:") == SOAP_OK)
        return soap->error = SOAP_TAG_MISMATCH;
    if (*soap->id) {
        const unsigned levelBefore = soap->level;
        int type = 0;
        soap_getelement(soap, nullptr, &type);
        const bool untouched = soap->peeked && soap->level == levelBefore;
        if (soap->error != SOAP_TAG_MISMATCH || !untouched) return soap->error;
        soap->error = SOAP_OK;
    }
    // Consume the element, also one addressed to another node.
    const char* endName = nullptr;
    if (ConsumePeeked(soap, nullptr, &endName)) return soap->error;
    if (!soap->body) return SOAP_OK;
    while (SkipElement(soap) == SOAP_OK) {
    }
    if (soap->error != SOAP_NO_TAG) return soap->error;
    return EndElement(soap, endName);
}

namespace {

// Key of the message's count of values with an id, kept in the engine's
// per-message table of ids; ids from a message always begin with "#".
const char kIdCountKey[] = "vornix:id-count";

// Counts one more value with an id; false (with soap->error set) beyond
// kMaxIdentifiedValues or when memory runs out.
bool CountIdentifiedValue(struct soap* soap) {
    soap_ilist* entry = soap_lookup(soap, kIdCountKey);
    if (!entry) {
        int* count = static_cast<int*>(soap_malloc(soap, sizeof(int)));
        if (!count) return false;
        *count = 0;
        if (!soap_id_enter(soap, kIdCountKey, count, 0, sizeof(int), nullptr, nullptr, nullptr,
                           nullptr))
            return false;
        entry = soap_lookup(soap, kIdCountKey);
        if (!entry) return false;
    }
    int* count = static_cast<int*>(entry->ptr);
    if (++*count > kMaxIdentifiedValues) {
        soap->error = SOAP_LENGTH;
        return false;
    }
    return true;
}

}  // namespace

void* EnterValue(struct soap* soap, void* value, int typeId, std::size_t size) {
    const char* id = nullptr;
    if (*soap->id) {
        if (!CountIdentifiedValue(soap)) return nullptr;
        // The engine copies the id into soap->id when it reports a
        // duplicate, so it must not be given soap->id itself.
        id = soap_strdup(soap, soap->id);
        if (!id) {
            soap->error = SOAP_EOM;
            return nullptr;
        }
    }
    return soap_id_enter(soap, id, value, typeId, size, nullptr, nullptr, nullptr, nullptr);
}

int TieToReferencedValue(struct soap* soap, void* value, int typeId, std::size_t size) {
    if (!soap_id_forward(soap, soap->href, value, 0, typeId, typeId, size, 0, nullptr, nullptr))
        return soap->error ? soap->error : (soap->error = SOAP_EOM);
    return SOAP_OK;
}

int FinishPut(struct soap* soap, int topLevelStatus) {
    if (topLevelStatus) return topLevelStatus;
    return soap_putindependent(soap);
}

int ReadChildren(struct soap* soap, ChildField* fields, int count) {
    for (;;) {
        soap->error = SOAP_TAG_MISMATCH;
        bool read = false;
        for (int i = 0; i < count && !read && soap->error == SOAP_TAG_MISMATCH; ++i) {
            if (fields[i].taken) continue;
            read = fields[i].read(soap, fields[i]);
            fields[i].taken = read;
        }
        if (read) continue;
        if (soap->error == SOAP_TAG_MISMATCH) SkipElement(soap);
        if (soap->error == SOAP_NO_TAG) return soap->error = SOAP_OK;
        if (soap->error) return soap->error;
    }
}

namespace {

bool IsMarkupOrEnd(soap_wchar c) {
    return c == kElementStart || c == kEndTagStart || static_cast<int>(c) == EOF;
}

// The character code of what GetTextCharacter returned: entity and character
// references come with the top bit set, raw quotes and '>' as markers.
long CharacterCode(soap_wchar c) {
    switch (static_cast<int>(c)) {
        case static_cast<int>(kRawGreater):
            return '>';
        case static_cast<int>(kRawQuote):
            return '"';
        case static_cast<int>(kRawApostrophe):
            return '\'';
        default:
            return static_cast<long>(static_cast<unsigned long>(c) & 0x7FFFFFFFUL);
    }
}

}  // namespace

int ReadScalarText(struct soap* soap, const char** text) {
    char* out = soap->tmpbuf;
    *out = '\0';
    *text = soap->tmpbuf;
    if (!soap->body) return SOAP_OK;
    soap_wchar c = GetTextCharacter(soap);
    while (!IsMarkupOrEnd(c) && CharacterCode(c) <= 32)
        c = GetTextCharacter(soap);
    int length = 0;
    while (!IsMarkupOrEnd(c) && CharacterCode(c) > 32) {
        if (length < kMaxScalarTextLength) out[length++] = static_cast<char>(CharacterCode(c));
        c = GetTextCharacter(soap);
    }
    out[length] = '\0';
    while (!IsMarkupOrEnd(c))
        c = GetTextCharacter(soap);
    if (c == kElementStart) return soap->error = SOAP_END_TAG;
    // A malformed character reference has set an error of its own.
    if (static_cast<int>(c) == EOF) return soap->error ? soap->error : (soap->error = SOAP_EOF);
    soap_unget(soap, c);  // the end tag is read by EndElement
    return SOAP_OK;
}

namespace {

// The fixed replacement of an ASCII character in character data, or null
// when it is written as itself.
const char* AsciiReplacement(unsigned long code) {
    switch (code) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '\r':
            return "&#xD;";
        case '\n':
            return "&#xA;";
        default:
            return nullptr;
    }
}

// Writes a NUL-terminated text whose characters codeOf turns into codes,
// passing runs of plain characters to the engine in one piece.
template <typename Char, typename Code>
int WriteEscapedRun(struct soap* soap, const Char* text, Code codeOf) {
    char plain[256];
    std::size_t pending = 0;
    auto flush = [&]() {
        const int status = pending ? soap_send_raw(soap, plain, pending) : SOAP_OK;
        pending = 0;
        return status;
    };
    for (; *text; ++text) {
        const unsigned long code = codeOf(*text);
        const char* replacement = code < 128 ? AsciiReplacement(code) : nullptr;
        if (code < 128 && !replacement) {
            plain[pending++] = static_cast<char>(code);
            if (pending == sizeof(plain) && flush()) return soap->error;
            continue;
        }
        if (flush()) return soap->error;
        char reference[24];
        if (!replacement) {
            std::snprintf(reference, sizeof(reference), "&#%lu;", code);
            replacement = reference;
        }
        if (soap_send_raw(soap, replacement, std::strlen(replacement))) return soap->error;
    }
    return flush();
}

}  // namespace

int WriteEscaped(struct soap* soap, const char* text) {
    return WriteEscapedRun(soap, text, [](char c) {
        return static_cast<unsigned long>(static_cast<unsigned char>(c));
    });
}

int WriteEscaped(struct soap* soap, const wchar_t* text) {
    // A character above U+FFFF is written as one reference to its code
    // point, whether wchar_t holds it whole or as a surrogate pair; a lone
    // surrogate is written as its own code.
    std::u32string codes;
    try {
        codes = unicode::CodePointsOf(text);
    } catch (const std::bad_alloc&) {
        return soap->error = SOAP_EOM;
    }
    return WriteEscapedRun(soap, codes.c_str(),
                           [](char32_t c) { return static_cast<unsigned long>(c); });
}

}  // namespace service
}  // namespace vornix
