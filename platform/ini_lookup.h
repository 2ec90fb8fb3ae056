// Looking up one value in the text of an INI file, the way the profile
// functions of the system read one: portable code, fed the file's bytes in
// order, so that the platform backends read the file as they like and the
// rules are tested on their own.  The rules:
//  - a UTF-8 byte-order mark at the start of the text is skipped;
//  - a line's first non-blank character '[' starts a section; its name runs
//    to the first ']' (or the line end), blanks around it removed;
//  - a first non-blank ';' makes the line a comment;
//  - any other line is "key = value"; a line without '=' holds no value and
//    is ignored;
//  - names are compared ASCII case-insensitively; the first matching key in
//    any section of the wanted name wins;
//  - the value loses its surrounding blanks, then one pair of enclosing
//    quotes (both " or both '); a NUL byte ends it.
#ifndef VORNIX_PLATFORM_INI_LOOKUP_H
#define VORNIX_PLATFORM_INI_LOOKUP_H

#include <cstddef>
#include <string>

namespace vornix {
namespace platform {

namespace ini_detail {

// Compares a name that arrives one character at a time, with the blanks
// around it ignored, against a wanted name, without storing it.
class NameMatcher {
public:
    explicit NameMatcher(const char* wanted);
    void reset();
    void add(char c);
    bool matches() const { return !mismatch_ && committed_ == wantedLength_; }

private:
    const char* wanted_;
    std::size_t wantedLength_;
    std::size_t committed_ = 0;  // matched through the last non-blank
    std::size_t probe_ = 0;      // matched including blanks after it
    bool started_ = false;
    bool mismatch_ = false;
};

// Keeps the first characters of a value that arrives one character at a
// time, and what trimming and quote removal need to know of the rest.
class ValueCollector {
public:
    // Keeps at most limit characters of the value.
    explicit ValueCollector(std::size_t limit) : limit_(limit) {}
    void reset();
    void add(char c);
    // Writes the finished value into buffer (at most size - 1 characters and
    // a terminator) and returns its length.
    std::size_t finish(char* buffer, std::size_t size) const;

private:
    std::size_t limit_;
    std::string kept_;
    std::size_t length_ = 0;         // characters after the leading blanks
    std::size_t trimmedLength_ = 0;  // the same without trailing blanks
    char last_ = '\0';               // last non-blank character
};

}  // namespace ini_detail

// One lookup of section/key.  Not thread safe; distinct objects may be used
// on different threads at once.
class IniLookup {
public:
    // Keeps at most valueLimit characters of the value (the buffer size the
    // result goes to: a leading quote may take one place beyond its size - 1
    // characters).  section and key must outlive the object.  May throw
    // std::bad_alloc.
    IniLookup(const char* section, const char* key, std::size_t valueLimit);

    // Feeds the next bytes of the text; true once the key has been found
    // (the rest of the text need not be fed).
    bool feed(const char* bytes, std::size_t count);

    // Ends the text (it need not end with a line end); true when the key
    // was found.
    bool finish();

    // The value found: at most size - 1 characters and a terminator in
    // buffer (size at least 1); returns its length.
    std::size_t result(char* buffer, std::size_t size) const { return value_.finish(buffer, size); }

private:
    enum class Line { Start, SectionName, Ignored, KeyName, Value };

    void take(char c);
    void step(char c);
    void endLine();

    ini_detail::NameMatcher section_;
    ini_detail::NameMatcher key_;
    ini_detail::ValueCollector value_;
    Line line_ = Line::Start;
    bool inSection_ = false;
    bool found_ = false;
    std::size_t markMatched_ = 0;  // bytes of a leading byte-order mark seen
    bool pastStart_ = false;       // the byte-order mark is settled
};

// Copies defaultValue (null: empty), without its trailing blanks, into
// buffer as a lookup's result: at most size - 1 characters and a
// terminator (size at least 1).  Returns its length.  Thread safe.
std::size_t CopyIniDefault(const char* defaultValue, char* buffer, std::size_t size);

}  // namespace platform
}  // namespace vornix

#endif  // VORNIX_PLATFORM_INI_LOOKUP_H
