#include "service/server/buffered_request_head.h"

#include <cstddef>
#include <cstring>

// The engine's parser keeps credentials across heads under NTLM, which the
// reading below does not.
#ifdef WITH_NTLM
#  error "the buffered head reader mirrors the engine's parser without NTLM"
#endif

namespace vornix {
namespace service {

namespace {

constexpr char kPostMethod[] = "POST ";
constexpr std::size_t kPostMethodLength = sizeof kPostMethod - 1;

// One line of the head: its text and where the next line starts.
struct HeadLine {
    const char* text;
    std::size_t length;
    const char* next;
};

// The lines of a head read from the buffer, its empty line the last.  A
// head of more lines (peers send about ten) goes to the engine's parser.
constexpr std::size_t kMaxBufferedHeadLines = 48;
struct HeadLines {
    HeadLine lines[kMaxBufferedHeadLines];
    std::size_t count = 0;
};

// The line at `at` as the engine's line reader ends it (at the first CR or
// LF, a CR taking the LF after it); false when the buffer ends first or a CR
// stands without its LF, which the reader would treat otherwise.
bool FindLine(const char* at, const char* end, HeadLine* line) {
    const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (feed == nullptr) return false;
    const char* lineEnd = static_cast<const char*>(feed);
    // A CR ends the line where it stands: it must be the one before the LF.
    const void* ret = std::memchr(at, '\r', static_cast<std::size_t>(lineEnd - at));
    if (ret != nullptr && ret != lineEnd - 1) return false;
    line->text = at;
    line->length = static_cast<std::size_t>((ret != nullptr ? lineEnd - 1 : lineEnd) - at);
    line->next = lineEnd + 1;
    return true;
}

// Whether the engine's line reader, given room for `room` characters and a
// NUL, would read the line whole: it refuses or cuts lines of room - 1
// characters or more.
bool FitsLineReader(const HeadLine& line, std::size_t room) {
    return line.length + 2 <= room;
}

// Whether the reader would read the line on its own: a nonempty line
// followed by a space or a tab is folded into the next.
bool StandsAlone(const HeadLine& line, const char* end) {
    return line.length == 0 || (line.next < end && *line.next != ' ' && *line.next != '\t');
}

// The engine's test for a blank (its soap_coblank) on a character of a
// line, read as the engine reads it.
bool IsEngineBlank(char c) {
    const soap_wchar wide = static_cast<soap_wchar>(c);
    return wide + 1 > 0 && wide <= 32;
}

// Finds the lines of the whole head in the buffer from `start`, up to its
// empty line, and checks that every one reads as above.
bool HeadReadsPlainly(const struct soap* soap, const char* start, const char* end,
                      HeadLines* head) {
    HeadLine* line = head->lines;
    if (!FindLine(start, end, line) || !FitsLineReader(*line, sizeof soap->msgbuf) ||
        !StandsAlone(*line, end)) {
        return false;
    }
    // "POST " and a path: the status the engine reads after the first space
    // is then none (a digit, a sign or a blank there would make one).
    if (line->length <= kPostMethodLength ||
        std::memcmp(line->text, kPostMethod, kPostMethodLength) != 0) {
        return false;
    }
    const char first = line->text[kPostMethodLength];
    if ((first >= '0' && first <= '9') || first == '+' || first == '-' || IsEngineBlank(first)) {
        return false;
    }
    head->count = 1;
    do {
        if (head->count == kMaxBufferedHeadLines) return false;
        HeadLine* next = &head->lines[head->count];
        if (!FindLine(line->next, end, next) || !FitsLineReader(*next, SOAP_HDRLEN) ||
            !StandsAlone(*next, end)) {
            return false;
        }
        line = next;
        ++head->count;
    } while (line->length > 0);
    // The engine keeps a NUL in a line, which ends the line's text there (a
    // line that starts with one ends the head).
    return std::memchr(start, '\0', static_cast<std::size_t>(line->next - start)) == nullptr;
}

// What the engine's parser clears before it reads a head.
void ClearHeadFields(struct soap* soap) {
    soap->fform = nullptr;
    *soap->endpoint = '\0';
    soap->bearer = nullptr;
    soap->userid = nullptr;
    soap->passwd = nullptr;
    soap->authrealm = nullptr;
    soap->proxy_from = nullptr;
    soap->cors_origin = nullptr;
    soap->cors_method = nullptr;
    soap->cors_header = nullptr;
    soap->length = 0;
    soap->http_content = nullptr;
    soap->action = nullptr;
    soap->status = 0;
    soap->body = 1;
}

// A header line as the engine's parser splits it, handed to fparsehdr: the
// name up to the first colon, the value without blanks around it and
// without one pair of quotes around it; a line without a colon is passed
// over.  The status the parser would stop at, and in *deferred the last
// status it would carry to the end (SOAP_STOP and above).
int HandHeaderLine(struct soap* soap, const HeadLine& line, int* deferred) {
    char header[SOAP_HDRLEN];
    std::memcpy(header, line.text, line.length);
    header[line.length] = '\0';
    char* s = std::strchr(header, ':');
    if (s == nullptr) return SOAP_OK;
    *s = '\0';
    while (*++s && *s <= 32)
        continue;
    char* t = s + std::strlen(s) - 1;
    while (t > s && *t <= 32)
        t--;
    if (t > s && *s == '"' && *t == '"') s++, t--;
    t[1] = '\0';
    soap->error = soap->fparsehdr(soap, header, s);
    if (soap->error) {
        if (soap->error < SOAP_STOP) return soap->error;
        *deferred = soap->error;
        soap->error = SOAP_OK;
    }
    return SOAP_OK;
}

// The engine's soap_strncpy (as its header defines it outside MSVC): at
// most count characters of text, zeros after them up to count and a NUL at
// count; 1, with buffer emptied, when count characters do not fit.
int CopyAtMost(char* buffer, std::size_t size, const char* text, std::size_t count) {
    if (size <= count) {
        buffer[0] = '\0';
        return 1;
    }
    std::size_t length = 0;
    while (length < count && text[length] != '\0')
        ++length;
    std::memmove(buffer, text, length);
    std::memset(buffer + length, 0, count - length + 1);
    return 0;
}

// The engine's parser's last steps for a POST request line: the HTTP/1.0
// rule, then the path and endpoint from the request line, then the status.
int FinishPostHead(struct soap* soap, int deferred) {
    const char* version = std::strstr(soap->msgbuf, "HTTP/");
    if (version != nullptr && version[5] == '1' && version[6] == '.' && version[7] == '0') {
        soap->keep_alive = 0;
        if ((soap->omode & SOAP_IO) == SOAP_IO_CHUNK)
            soap->omode = (soap->omode & ~SOAP_IO) | SOAP_IO_STORE;
    }
    if (version == nullptr) {
        if (deferred) return soap->error = deferred;
        return SOAP_OK;
    }
    soap->status = SOAP_POST;
    std::size_t l = kPostMethodLength;
    while (soap->msgbuf[l] && IsEngineBlank(soap->msgbuf[l]))
        l++;
    std::size_t m = std::strlen(soap->endpoint);
    std::size_t n = m + static_cast<std::size_t>(version - soap->msgbuf) - l - 1;
    if (n >= sizeof soap->endpoint) n = sizeof soap->endpoint - 1;
    if (m > n) m = n;
    std::size_t k = n - m + 1;
    if (k >= sizeof soap->path) k = sizeof soap->path - 1;
    while (k > 0 && IsEngineBlank(soap->msgbuf[l + k - 1]))
        k--;
    if (CopyAtMost(soap->path, sizeof soap->path, soap->msgbuf + l, k)) return soap->error = 414;
    const int copied = *soap->path && *soap->path != '/'
                           ? CopyAtMost(soap->endpoint, sizeof soap->endpoint, soap->path, k)
                           : soap_strncat(soap->endpoint, sizeof soap->endpoint, soap->path, k);
    if (copied) return soap->error = 414;
    if (deferred) return soap->error = deferred;
    return SOAP_OK;
}

}  // namespace

bool ReadBufferedRequestHead(struct soap* soap, int* result) {
    // The engine has read the head's first character and holds it back.
    if (soap->ahead == 0 || soap->bufidx == 0 || soap->bufidx > soap->buflen ||
        static_cast<unsigned char>(soap->buf[soap->bufidx - 1]) != soap->ahead) {
        return false;
    }
    const char* const start = soap->buf + soap->bufidx - 1;
    const char* const end = soap->buf + soap->buflen;
    HeadLines head;
    if (!HeadReadsPlainly(soap, start, end, &head)) return false;

    ClearHeadFields(soap);
    soap->ahead = 0;
    const HeadLine& requestLine = head.lines[0];
    std::memcpy(soap->msgbuf, requestLine.text, requestLine.length);
    soap->msgbuf[requestLine.length] = '\0';
    soap->bufidx = static_cast<std::size_t>(requestLine.next - soap->buf);
    int deferred = SOAP_OK;
    for (std::size_t i = 1; i < head.count; ++i) {
        const HeadLine& line = head.lines[i];
        soap->bufidx = static_cast<std::size_t>(line.next - soap->buf);
        if (line.length == 0) break;
        const int stop = HandHeaderLine(soap, line, &deferred);
        if (stop != SOAP_OK) {
            *result = stop;
            return true;
        }
    }
    *result = FinishPostHead(soap, deferred);
    return true;
}

}  // namespace service
}  // namespace vornix
