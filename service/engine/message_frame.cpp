#include "service/engine/message_frame.h"

#include <cstring>

namespace vornix {
namespace service {

namespace {

// Output modes in which the engine writes an element otherwise than as
// "<name" + attributes + ">".
constexpr soap_mode kElementModesWrittenOtherwise =
    SOAP_XML_CANONICAL | SOAP_XML_INDENT | SOAP_XML_DEFAULTNS | SOAP_XML_DOM;

constexpr char kEnvelopeTag[] = "<SOAP-ENV:Envelope";
constexpr char kBodyTag[] = "<SOAP-ENV:Body";
constexpr char kEncodingStyleAttribute[] = " SOAP-ENV:encodingStyle=\"";
constexpr char kDeclarationPrefix[] = " xmlns:";
constexpr char kScratchDeclarationPrefix[] = "xmlns:";

// The longest encoding style the Body start is written with here (the
// contract's is 41 characters); a longer one goes to the engine.
constexpr std::size_t kMaxEncodingStyleLength = 256;

template <std::size_t N>
constexpr std::size_t LengthOf(const char (&)[N]) {
    return N - 1;
}

// The characters the engine's attribute escaper writes unchanged:
// printable ASCII but for those it turns into references.
struct PlainAttributeCharacters {
    bool plain[256] = {};
    constexpr PlainAttributeCharacters() {
        for (int c = 0x20; c <= 0x7E; ++c)
            plain[c] = c != '&' && c != '<' && c != '>' && c != '"';
    }
};
constexpr PlainAttributeCharacters kPlainAttributeCharacters;

bool EscapesToItself(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (!kPlainAttributeCharacters.plain[static_cast<unsigned char>(text[i])]) return false;
    }
    return true;
}

// Whether the engine would write the next element of soap as a plain
// "<name" + its own attributes + ">", one level deeper, through
// soap_send_raw alone: no output mode or hook that changes the bytes or
// sees them in pieces, no attribute waiting to be written, no
// mustUnderstand, array position or nesting limit to act on.
bool WritesPlainElement(const struct soap* soap) {
    if ((soap->mode & kElementModesWrittenOtherwise) != 0 || soap->fpreparesend != nullptr ||
        soap->ffiltersend != nullptr || soap->feltbegout != nullptr || soap->wsuid != nullptr ||
        soap->mustUnderstand != 0 || (soap->null != 0 && soap->position > 0) ||
        soap->level >= soap->maxlevel) {
        return false;
    }
    for (const struct soap_attribute* attribute = soap->attributes; attribute != nullptr;
         attribute = attribute->next) {
        if (attribute->visible) return false;
    }
    return true;
}

// What the engine leaves of an element's start on top of its bytes.
void EnterElement(struct soap* soap) {
    ++soap->level;
    soap->ns = 1;
    soap->encoding = 0;
    soap->null = 0;
    soap->position = 0;
}

// The namespace a row of the table declares in the Envelope (nullptr: none),
// as the engine chooses it: the one the peer used, else the table's.
const char* DeclaredNamespace(const struct Namespace& row) {
    const char* uri = row.out != nullptr ? row.out : row.ns;
    return *row.id != '\0' && uri != nullptr && *uri != '\0' ? uri : nullptr;
}

bool SameText(const char* kept, std::size_t keptLength, const char* text) {
    return std::strlen(text) == keptLength && std::memcmp(kept, text, keptLength) == 0;
}

}  // namespace

bool EnvelopeStartText::Matches(const struct soap* soap) const {
    if (length_ == 0 || !SameText(text_, prologLength_, soap->prolog)) return false;
    std::size_t kept = 0;
    if (soap->local_namespaces != nullptr) {
        for (const struct Namespace* row = soap->local_namespaces; row->id != nullptr; ++row) {
            const char* uri = DeclaredNamespace(*row);
            if (uri == nullptr) continue;
            if (kept == rowCount_) return false;
            const Row& keptRow = rows_[kept++];
            if (!SameText(text_ + keptRow.idAt, keptRow.idLength, row->id) ||
                !SameText(text_ + keptRow.uriAt, keptRow.uriLength, uri)) {
                return false;
            }
        }
    }
    return kept == rowCount_;
}

bool EnvelopeStartText::Make(const struct soap* soap) {
    length_ = 0;
    rowCount_ = 0;
    std::size_t at = 0;
    auto append = [this, &at](const char* text, std::size_t length) {
        if (length > kCapacity - at) return false;
        std::memcpy(text_ + at, text, length);
        at += length;
        return true;
    };
    const std::size_t prologLength = std::strlen(soap->prolog);
    if (!append(soap->prolog, prologLength) || !append(kEnvelopeTag, LengthOf(kEnvelopeTag))) {
        return false;
    }
    if (soap->local_namespaces != nullptr) {
        for (const struct Namespace* row = soap->local_namespaces; row->id != nullptr; ++row) {
            const char* uri = DeclaredNamespace(*row);
            if (uri == nullptr) continue;
            const std::size_t idLength = std::strlen(row->id);
            const std::size_t uriLength = std::strlen(uri);
            // The engine puts "xmlns:<name>" in its scratch buffer, cut to
            // fit; and escapes the namespace.
            if (rowCount_ == kMaxRows ||
                idLength + LengthOf(kScratchDeclarationPrefix) >= sizeof soap->tmpbuf ||
                !EscapesToItself(uri, uriLength)) {
                return false;
            }
            Row& kept = rows_[rowCount_];
            if (!append(kDeclarationPrefix, LengthOf(kDeclarationPrefix))) return false;
            kept.idAt = at;
            kept.idLength = idLength;
            if (!append(row->id, idLength) || !append("=\"", 2)) return false;
            kept.uriAt = at;
            kept.uriLength = uriLength;
            if (!append(uri, uriLength) || !append("\"", 1)) return false;
            ++rowCount_;
        }
    }
    if (!append(">", 1)) return false;
    prologLength_ = prologLength;
    length_ = at;
    return true;
}

int EnvelopeStartText::Write(struct soap* soap) {
    // The engine writes the prolog and the table only at a message's first
    // element.
    if (soap->version == 0 || soap->ns != 0 || soap->encoding != 0 || soap->prolog == nullptr ||
        !WritesPlainElement(soap) || (!Matches(soap) && !Make(soap))) {
        return soap_envelope_begin_out(soap);
    }
    soap->part = SOAP_IN_ENVELOPE;
    EnterElement(soap);
    if (rowCount_ > 0) {
        // The engine's scratch buffer holds the last declaration's name.
        const Row& last = rows_[rowCount_ - 1];
        std::memcpy(soap->tmpbuf, kScratchDeclarationPrefix, LengthOf(kScratchDeclarationPrefix));
        std::memcpy(soap->tmpbuf + LengthOf(kScratchDeclarationPrefix), text_ + last.idAt,
                    last.idLength);
        soap->tmpbuf[LengthOf(kScratchDeclarationPrefix) + last.idLength] = '\0';
    }
    return soap_send_raw(soap, text_, length_);
}

int BeginBody(struct soap* soap) {
    if (soap->version == 0 || (soap->mode & SOAP_SEC_WSUID) != 0 || soap->ns == 0 ||
        !WritesPlainElement(soap)) {
        return soap_body_begin_out(soap);
    }
    // The encoding style as the engine settles it: SOAP 1.1 encodes the
    // Body, an empty style stands for the table's encoding namespace, and
    // a style without a table is dropped.
    const bool encoded = soap->version == 1 || soap->encoding != 0;
    const char* style = soap->encodingStyle;
    const struct Namespace* table = soap->local_namespaces;
    if (encoded) {
        if (style == nullptr || table == nullptr || table[0].id == nullptr ||
            table[1].id == nullptr) {
            style = nullptr;
        } else if (*style == '\0') {
            style = table[1].out != nullptr ? table[1].out : table[1].ns;
        }
    }
    char
        start[LengthOf(kBodyTag) + LengthOf(kEncodingStyleAttribute) + kMaxEncodingStyleLength + 2];
    std::size_t length = LengthOf(kBodyTag);
    std::memcpy(start, kBodyTag, length);
    if (encoded && style != nullptr) {
        const std::size_t styleLength = std::strlen(style);
        if (styleLength > kMaxEncodingStyleLength || !EscapesToItself(style, styleLength)) {
            return soap_body_begin_out(soap);
        }
        std::memcpy(start + length, kEncodingStyleAttribute, LengthOf(kEncodingStyleAttribute));
        length += LengthOf(kEncodingStyleAttribute);
        std::memcpy(start + length, style, styleLength);
        length += styleLength;
        start[length++] = '"';
    }
    start[length++] = '>';
    if (encoded) soap->encodingStyle = style;
    soap->part = SOAP_IN_BODY;
    EnterElement(soap);
    return soap_send_raw(soap, start, length);
}

}  // namespace service
}  // namespace vornix
