#include "service/encoding/direct_tag_reader.h"

#include <cstddef>
#include <cstring>

#include "service/text/text_characters.h"

namespace vornix {
namespace service {

namespace {

// Most attributes a start tag read here may have: the Envelope's five
// declarations with room to spare.
constexpr int kMaxSimpleAttributes = 16;

// What each byte is to the reader: a name byte (letters, digits, "_-.:"),
// a plain value byte (stored as itself by the engine's attribute reader:
// printable ASCII other than "&" and "<", tab, CR, LF), both or neither.
constexpr unsigned char kNameByte = 1;
constexpr unsigned char kPlainValueByte = 2;

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        for (int c = 32; c < 127; ++c) {
            if (c != '&' && c != '<') of[c] = kPlainValueByte;
        }
        of[static_cast<unsigned char>('\t')] = kPlainValueByte;
        of[static_cast<unsigned char>('\n')] = kPlainValueByte;
        of[static_cast<unsigned char>('\r')] = kPlainValueByte;
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] |= kNameByte;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] |= kNameByte;
        for (int c = '0'; c <= '9'; ++c)
            of[c] |= kNameByte;
        for (const char c : {'_', '-', '.', ':'})
            of[static_cast<unsigned char>(c)] |= kNameByte;
    }
};
constexpr ByteClasses kByteClasses;

bool IsNameByte(unsigned char c) {
    return (kByteClasses.of[c] & kNameByte) != 0;
}

bool IsPlainValueByte(unsigned char c) {
    return (kByteClasses.of[c] & kPlainValueByte) != 0;
}

// The local names of the attributes that the engine's peek gives a meaning
// (ids and references, xsi:type and nil, arrays, mustUnderstand, actor and
// role): a tag carrying one is left to the engine.  encodingStyle is read
// here.
bool IsRuledLocalName(const char* name, std::size_t length) {
    auto is = [&](const char* ruled) { return std::memcmp(name, ruled, length) == 0; };
    switch (length) {
        case 2:
            return is("id");
        case 3:
            return is("ref") || is("nil");
        case 4:
            return is("href") || is("type") || is("null") || is("root") || is("role");
        case 5:
            return is("actor");
        case 6:
            return is("offset");
        case 8:
            return is("position") || is("itemType") || is("required");
        case 9:
            return is("arrayType") || is("arraySize");
        case 14:
            return is("mustUnderstand");
        default:
            return false;
    }
}

constexpr char kEncodingStyle[] = "encodingStyle";

// The empty text the engine's peek uses for the default namespace's prefix
// and an encodingStyle it sets (any empty text of static lifetime).
const char kEmptyText[] = "";

// The part of a name after its first colon (the engine's rule), or all of it.
const char* LocalPart(const char* name, std::size_t length, std::size_t* localLength) {
    const void* colon = std::memchr(name, ':', length);
    const char* local = colon ? static_cast<const char*>(colon) + 1 : name;
    *localLength = length - static_cast<std::size_t>(local - name);
    return local;
}

struct Span {
    std::size_t begin;
    std::size_t length;
};

// One attribute of the scanned tag; every field is set when it is scanned.
struct ScannedAttribute {
    Span name;
    Span value;
    bool declaration;    // "xmlns" or "xmlns:p"
    bool encodingStyle;  // local name encodingStyle
    // The engine's entry of that name, if any (the new one, once committed).
    struct soap_attribute* existing;
    struct soap_attribute* fresh;  // a new entry, allocated before anything changes
    char* freshValue;              // a new value buffer, likewise
};

struct ScannedTag {
    Span name{};
    ScannedAttribute attributes[kMaxSimpleAttributes];
    int count = 0;
    bool body = true;
    std::size_t end = 0;  // buffer index after the tag
    int latin = -1;  // what the XML declaration does to SOAP_ENC_LATIN: -1 nothing, 0 clear, 1 set
};

// The encoding an XML declaration names, as the engine's processing
// instruction reader judges it from the first 63 characters of its text
// (blanks as spaces).  False when the engine would hand the encoding to the
// host's fencoding hook.
bool JudgeInstruction(struct soap* soap, const char* text, std::size_t length, int* latin) {
    // The declaration nearly every peer writes, judged once here: UTF-8.
    static const char kUtf8Declaration[] = "xml version=\"1.0\" encoding=\"UTF-8\"";
    if (length == sizeof(kUtf8Declaration) - 1 &&
        std::memcmp(text, kUtf8Declaration, length) == 0) {
        *latin = 0;
        return true;
    }
    char pi[64];
    std::size_t n = 0;
    for (std::size_t i = 0; i < length && n < sizeof(pi) - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        pi[n++] = IsEngineBlank(c) ? ' ' : static_cast<char>(c);
    }
    pi[n] = '\0';
    if (std::strncmp(pi, "xml ", 4) != 0) return true;
    const char* s = std::strstr(pi, " encoding=");
    if (!s || !s[10]) return true;
    if (!soap_tag_cmp(s + 11, "iso-8859-*") || !soap_tag_cmp(s + 11, "latin*")) {
        *latin = 1;
    } else if (!soap_tag_cmp(s + 11, "utf-8*")) {
        *latin = 0;
    } else if (soap->fencoding) {
        return false;
    }
    return true;
}

// Scans blanks and processing instructions up to the '<' of a start tag;
// false when something else comes first.
bool ScanLead(struct soap* soap, ScannedTag* tag, std::size_t* at) {
    const char* buf = soap->buf;
    const std::size_t end = soap->buflen;
    std::size_t i = *at;
    for (;;) {
        while (i < end && IsEngineBlank(static_cast<unsigned char>(buf[i])))
            ++i;
        if (i + 1 >= end || buf[i] != '<') return false;
        if (buf[i + 1] != '?') break;
        // "<?...?>": the engine reads up to the first '?' and then to the
        // next '>'; here that '>' must follow the '?' at once.
        const std::size_t textBegin = i + 2;
        std::size_t j = textBegin;
        while (j < end && buf[j] != '?') {
            if (!IsPlainValueByte(static_cast<unsigned char>(buf[j])) || buf[j] == '>')
                return false;
            ++j;
        }
        if (j + 1 >= end || buf[j + 1] != '>') return false;
        if (!JudgeInstruction(soap, buf + textBegin, j - textBegin, &tag->latin)) return false;
        i = j + 2;
    }
    *at = i;
    return true;
}

// Scans the start tag at *at ('<'), without changing anything.
bool ScanTag(struct soap* soap, ScannedTag* tag, std::size_t at) {
    const char* buf = soap->buf;
    const std::size_t end = soap->buflen;
    auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(buf[i]); };
    auto skipBlanks = [&](std::size_t i) {
        while (i < end && IsEngineBlank(byteAt(i)))
            ++i;
        return i;
    };
    auto scanName = [&](std::size_t i, Span* name) {
        name->begin = i;
        while (i < end && IsNameByte(byteAt(i)))
            ++i;
        name->length = i - name->begin;
        return i;
    };
    std::size_t i = scanName(at + 1, &tag->name);
    if (tag->name.length == 0 || tag->name.length >= sizeof(soap->tag) || i >= end) return false;
    if (!IsEngineBlank(byteAt(i)) && buf[i] != '>' && buf[i] != '/') return false;
    for (;;) {
        i = skipBlanks(i);
        if (i >= end) return false;
        if (buf[i] == '>') {
            tag->body = true;
            tag->end = i + 1;
            return true;
        }
        if (buf[i] == '/') {
            i = skipBlanks(i + 1);
            if (i >= end || buf[i] != '>') return false;
            tag->body = false;
            tag->end = i + 1;
            return true;
        }
        if (tag->count == kMaxSimpleAttributes) return false;
        ScannedAttribute& attribute = tag->attributes[tag->count++];
        attribute = ScannedAttribute{};
        i = scanName(i, &attribute.name);
        if (attribute.name.length == 0 || attribute.name.length >= sizeof(soap->tmpbuf))
            return false;
        i = skipBlanks(i);
        if (i >= end || buf[i] != '=') return false;
        i = skipBlanks(i + 1);
        if (i >= end || (buf[i] != '"' && buf[i] != '\'')) return false;
        const char quote = buf[i];
        attribute.value.begin = ++i;
        const void* close = std::memchr(buf + i, quote, end - i);
        if (!close) return false;
        attribute.value.length = static_cast<const char*>(close) - (buf + i);
        for (const std::size_t valueEnd = i + attribute.value.length; i < valueEnd; ++i) {
            if (!IsPlainValueByte(byteAt(i))) return false;
        }
        // The engine reads a value into a buffer of SOAP_LABLEN bytes first.
        if (attribute.value.length >= SOAP_LABLEN) return false;
        ++i;
    }
}

bool SameName(const char* a, const Span& b, const char* buf) {
    return std::strncmp(a, buf + b.begin, b.length) == 0 && a[b.length] == '\0';
}

// Judges the scanned attributes: only kinds read here, none repeated, and
// an existing engine entry of the same name must hold the value in place.
bool JudgeAttributes(struct soap* soap, ScannedTag* tag) {
    const char* buf = soap->buf;
    for (int a = 0; a < tag->count; ++a) {
        ScannedAttribute& attribute = tag->attributes[a];
        const char* name = buf + attribute.name.begin;
        const std::size_t length = attribute.name.length;
        if (length >= 5 && std::memcmp(name, "xmlns", 5) == 0) {
            // "xmlns" or "xmlns:p"; "xmlns:" and "xmlnsx" are the engine's.
            if (length != 5 && (name[5] != ':' || length == 6)) return false;
            attribute.declaration = true;
        }
        std::size_t localLength = 0;
        const char* local = LocalPart(name, length, &localLength);
        if (IsRuledLocalName(local, localLength)) return false;
        attribute.encodingStyle = localLength == sizeof(kEncodingStyle) - 1 &&
                                  std::memcmp(local, kEncodingStyle, localLength) == 0;
        for (int b = 0; b < a; ++b) {
            const Span& other = tag->attributes[b].name;
            if (other.length == length && std::memcmp(buf + other.begin, name, length) == 0)
                return false;
        }
        for (struct soap_attribute* tp = soap->attributes; tp; tp = tp->next) {
            if (SameName(tp->name, attribute.name, buf)) {
                attribute.existing = tp;
                break;
            }
        }
        if (attribute.existing &&
            (!attribute.existing->value || attribute.existing->size < attribute.value.length + 1))
            return false;
    }
    return true;
}

void ReleaseFresh(struct soap* soap, ScannedTag* tag) {
    (void)soap;  // used by SOAP_FREE when the runtime's allocator is its own
    for (int a = 0; a < tag->count; ++a) {
        ScannedAttribute& attribute = tag->attributes[a];
        if (attribute.fresh) SOAP_FREE(soap, attribute.fresh);
        if (attribute.freshValue) SOAP_FREE(soap, attribute.freshValue);
        attribute.fresh = nullptr;
        attribute.freshValue = nullptr;
    }
}

// Allocates the entries the engine would allocate for new attribute names
// (the entry, and a value buffer of SOAP_LABLEN bytes), before anything
// changes; false (nothing allocated) when memory runs out.
bool AllocateEntries(struct soap* soap, ScannedTag* tag) {
    for (int a = 0; a < tag->count; ++a) {
        ScannedAttribute& attribute = tag->attributes[a];
        if (attribute.existing) continue;
        attribute.fresh = static_cast<struct soap_attribute*>(
            SOAP_MALLOC(soap, sizeof(struct soap_attribute) + attribute.name.length));
        attribute.freshValue = static_cast<char*>(SOAP_MALLOC(soap, SOAP_LABLEN));
        if (!attribute.fresh || !attribute.freshValue) {
            ReleaseFresh(soap, tag);
            return false;
        }
    }
    return true;
}

// The engine's choice of SOAP version from the envelope namespace bound in
// the message (its soap_version, which the engine keeps to itself): SOAP
// 1.1 or 1.2, with the matching encoding namespace.
void SelectVersion(struct soap* soap) {
    static const char kEnvelope11[] = "http://schemas.xmlsoap.org/soap/envelope/";
    static const char kEncoding11[] = "http://schemas.xmlsoap.org/soap/encoding/";
    static const char kEnvelope12[] = "http://www.w3.org/2003/05/soap-envelope";
    static const char kEncoding12[] = "http://www.w3.org/2003/05/soap-encoding";
    struct Namespace* p = soap->local_namespaces;
    if (!p) return;
    const char* ns = p[0].out ? p[0].out : p[0].ns;
    if (!ns) return;
    const char* encoding = nullptr;
    std::size_t size = 0;
    if (!std::strcmp(ns, kEnvelope11)) {
        soap->version = 1;
        encoding = kEncoding11;
        size = sizeof(kEncoding11);
    } else if (!std::strcmp(ns, kEnvelope12)) {
        soap->version = 2;
        encoding = kEncoding12;
        size = sizeof(kEncoding12);
    } else {
        return;
    }
    if (p[1].out) SOAP_FREE(soap, p[1].out);
    p[1].out = static_cast<char*>(SOAP_MALLOC(soap, size));
    if (p[1].out) std::memcpy(p[1].out, encoding, size);
}

// Whether the engine's pattern comparison soap_tag_cmp(uri, pattern) can
// find them equal, judged from the end: the part of the pattern after its
// last '*' (all of it without one) must match the end of the URI, character
// by character as soap_tag_cmp matches ('-' any character, letters in
// either case).  A necessary condition only: when it holds, soap_tag_cmp
// decides.
bool PatternMayMatch(const char* uri, const char* pattern) {
    const char* star = std::strrchr(pattern, '*');
    const char* tail = star ? star + 1 : pattern;
    const std::size_t tailLength = std::strlen(tail);
    // soap_tag_cmp reads the URI up to its end or a '"'.
    const char* quote = std::strchr(uri, '"');
    const std::size_t uriLength = quote ? static_cast<std::size_t>(quote - uri) : std::strlen(uri);
    if (tailLength > uriLength) return false;
    const char* end = uri + uriLength - tailLength;
    for (std::size_t i = 0; i < tailLength; ++i) {
        const int c1 = static_cast<unsigned char>(end[i]);
        const int c2 = static_cast<unsigned char>(tail[i]);
        if (c2 == '-' || c1 == c2) continue;
        if (c1 >= 'A' && c1 <= 'Z' && c1 + ('a' - 'A') == c2) continue;
        if (c2 >= 'A' && c2 <= 'Z' && c2 + ('a' - 'A') == c1) continue;
        return false;
    }
    return true;
}

// The engine's soap_push_namespace, step for step, except that the table's
// URI patterns are compared only where PatternMayMatch leaves it open.
struct soap_nlist* PushNamespace(struct soap* soap, const char* id, const char* ns) {
    struct soap_nlist* np = nullptr;
    struct Namespace* p = soap->local_namespaces;
    short i = -1;
    const std::size_t n = std::strlen(id);
    std::size_t k = std::strlen(ns) + 1;
    if (p) {
        for (i = 0; p->id; p++, i++) {
            if (p->ns && !std::strcmp(ns, p->ns)) break;
            if (p->out) {
                if (!std::strcmp(ns, p->out)) break;
            } else if (p->in && PatternMayMatch(ns, p->in) && !soap_tag_cmp(ns, p->in)) {
                if (SOAP_MAXALLOCSIZE <= 0 || k <= SOAP_MAXALLOCSIZE)
                    p->out = static_cast<char*>(SOAP_MALLOC(soap, k));
                if (p->out) std::memcpy(p->out, ns, k);
                break;
            }
        }
        if (!p->id) i = -1;
    }
    if (i >= 0) k = 0;
    const std::size_t size = sizeof(struct soap_nlist) + n + k;
    if (size > n && (SOAP_MAXALLOCSIZE <= 0 || size <= SOAP_MAXALLOCSIZE))
        np = static_cast<struct soap_nlist*>(SOAP_MALLOC(soap, size));
    if (!np) {
        soap->error = SOAP_EOM;
        return nullptr;
    }
    np->next = soap->nlist;
    soap->nlist = np;
    np->level = soap->level;
    np->index = i;
    std::memcpy(np->id, id, n + 1);
    if (i < 0) {
        char* uri = np->id + n + 1;
        std::memcpy(uri, ns, k);
        np->ns = uri;
    } else {
        np->ns = nullptr;
    }
    return np;
}

// Undoes a commit cut short by the engine's namespace stack running out of
// memory: the engine's own peek then reads the same tag from the same place
// again, reusing the entries made so far.
bool AbandonCommit(struct soap* soap, ScannedTag* tag, int savedError) {
    ReleaseFresh(soap, tag);
    soap->peeked = 0;
    soap->error = savedError;
    return false;
}

// Leaves the state soap_peek_element leaves for the scanned tag.
bool Commit(struct soap* soap, ScannedTag* tag) {
    const char* buf = soap->buf;
    const int savedError = soap->error;
    soap->peeked = 1;
    soap->id[0] = '\0';
    soap->href[0] = '\0';
    soap->type[0] = '\0';
    soap->arrayType[0] = '\0';
    soap->arraySize[0] = '\0';
    soap->arrayOffset[0] = '\0';
    soap->other = 0;
    soap->root = -1;
    soap->position = 0;
    soap->null = 0;
    soap->mustUnderstand = 0;
    if (tag->latin == 1) soap->mode |= SOAP_ENC_LATIN;
    if (tag->latin == 0) soap->mode &= ~SOAP_ENC_LATIN;
    std::memcpy(soap->tag, buf + tag->name.begin, tag->name.length);
    soap->tag[tag->name.length] = '\0';
    soap_pop_namespace(soap);
    struct soap_attribute* last = nullptr;
    for (struct soap_attribute* tp = soap->attributes; tp; tp = tp->next) {
        tp->visible = 0;
        last = tp;
    }
    for (int a = 0; a < tag->count; ++a) {
        ScannedAttribute& attribute = tag->attributes[a];
        std::memcpy(soap->tmpbuf, buf + attribute.name.begin, attribute.name.length);
        soap->tmpbuf[attribute.name.length] = '\0';
        struct soap_attribute* tp = attribute.existing;
        if (!tp) {
            // A new name goes to the end of the engine's list.
            tp = attribute.fresh;
            attribute.fresh = nullptr;
            std::memcpy(tp->name, soap->tmpbuf, attribute.name.length + 1);
            tp->value = attribute.freshValue;
            attribute.freshValue = nullptr;
            tp->size = SOAP_LABLEN;
            tp->ns = nullptr;
            tp->next = nullptr;
            if (last) {
                last->next = tp;
            } else {
                soap->attributes = tp;
            }
            last = tp;
            attribute.existing = tp;
        }
        std::memcpy(tp->value, buf + attribute.value.begin, attribute.value.length);
        tp->value[attribute.value.length] = '\0';
        tp->visible = 2;
        if (attribute.declaration) {
            const char* prefix = attribute.name.length == 5 ? kEmptyText : soap->tmpbuf + 6;
            if (!PushNamespace(soap, prefix, tp->value))
                return AbandonCommit(soap, tag, savedError);
        }
    }
    soap->body = tag->body ? 1 : 0;
    soap->ahead = 0;
    soap->bufidx = tag->end;
    // The engine's attribute rules, of which only encodingStyle can apply
    // here (in any order: applying it again changes nothing).
    for (int a = 0; a < tag->count; ++a) {
        const ScannedAttribute& attribute = tag->attributes[a];
        if (!attribute.encodingStyle) continue;
        if (!soap_match_tag(soap, attribute.existing->name, "SOAP-ENV:encodingStyle")) {
            if (!soap->encodingStyle) soap->encodingStyle = kEmptyText;
            SelectVersion(soap);
        }
    }
    soap->error = SOAP_OK;
    return true;
}

}  // namespace

bool EndSimpleElement(struct soap* soap) {
    if (soap->cdata || (soap->mode & SOAP_XML_STRICT)) return false;
    // An element peeked and not begun is skipped by the engine.
    if (soap->peeked && *soap->tag) return false;
    const char* buf = soap->buf;
    const std::size_t end = soap->buflen;
    std::size_t i = soap->bufidx;
    if (soap->ahead == 0) {
        while (i < end && IsEngineBlank(static_cast<unsigned char>(buf[i])))
            ++i;
        if (i + 1 >= end || buf[i] != '<' || buf[i + 1] != '/') return false;
        i += 2;
    } else if (soap->ahead != kEndTagStart) {
        // Anything else put back is the engine's; "</" put back by a text
        // reader or a peek that found no element is where the name begins.
        return false;
    }
    const std::size_t nameBegin = i;
    while (i < end && IsNameByte(static_cast<unsigned char>(buf[i])))
        ++i;
    const std::size_t nameLength = i - nameBegin;
    if (nameLength == 0 || nameLength >= sizeof(soap->tag)) return false;
    while (i < end && IsEngineBlank(static_cast<unsigned char>(buf[i])))
        ++i;
    if (i >= end || buf[i] != '>') return false;
    if (soap->error == SOAP_NO_TAG) soap->error = SOAP_OK;
    soap->peeked = 0;
    soap->ahead = 0;
    std::memcpy(soap->tag, buf + nameBegin, nameLength);
    soap->tag[nameLength] = '\0';
    soap->bufidx = i + 1;
    soap->level--;
    return true;
}

bool PeekSimpleStartTag(struct soap* soap) {
    if (soap->peeked || soap->cdata) return false;
    ScannedTag tag;
    std::size_t at = soap->bufidx;
    // A character put back by the engine (the first of a message without
    // HTTP header) is the byte before the buffer position: read from there.
    if (soap->ahead) {
        if (soap->ahead >= 128 || at == 0 ||
            static_cast<unsigned char>(soap->buf[at - 1]) != soap->ahead)
            return false;
        --at;
    }
    if (!ScanLead(soap, &tag, &at) || !ScanTag(soap, &tag, at) || !JudgeAttributes(soap, &tag) ||
        !AllocateEntries(soap, &tag))
        return false;
    return Commit(soap, &tag);
}

}  // namespace service
}  // namespace vornix
