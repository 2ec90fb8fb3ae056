#include "platform/ini_lookup.h"

#include <cstring>

namespace vornix {
namespace platform {

namespace {

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

namespace ini_detail {

NameMatcher::NameMatcher(const char* wanted)
    : wanted_(wanted), wantedLength_(std::strlen(wanted)) {}

void NameMatcher::reset() {
    committed_ = 0;
    probe_ = 0;
    started_ = false;
    mismatch_ = false;
}

void NameMatcher::add(char c) {
    if (mismatch_) return;
    if (IsBlank(c)) {
        // Blanks count only if a non-blank follows; match them tentatively.
        if (!started_) return;
        if (probe_ < wantedLength_ && wanted_[probe_] == c) {
            ++probe_;
        } else {
            probe_ = wantedLength_ + 1;  // cannot be inside the name
        }
        return;
    }
    started_ = true;
    if (probe_ >= wantedLength_ || LowerAscii(wanted_[probe_]) != LowerAscii(c)) {
        mismatch_ = true;
        return;
    }
    committed_ = ++probe_;
}

void ValueCollector::reset() {
    kept_.clear();
    length_ = 0;
    trimmedLength_ = 0;
    last_ = '\0';
}

void ValueCollector::add(char c) {
    if (length_ == 0 && IsBlank(c)) return;  // leading blanks
    if (kept_.size() < limit_) kept_.push_back(c);
    ++length_;
    if (!IsBlank(c)) {
        trimmedLength_ = length_;
        last_ = c;
    }
}

std::size_t ValueCollector::finish(char* buffer, std::size_t size) const {
    std::size_t begin = 0;
    std::size_t end = trimmedLength_;
    if (trimmedLength_ >= 2 && (kept_[0] == '"' || kept_[0] == '\'') && last_ == kept_[0]) {
        begin = 1;
        end = trimmedLength_ - 1;
    }
    if (end > kept_.size()) end = kept_.size();
    std::size_t length = 0;
    while (begin + length < end && length + 1 < size && kept_[begin + length] != '\0') {
        buffer[length] = kept_[begin + length];
        ++length;
    }
    buffer[length] = '\0';
    return length;
}

}  // namespace ini_detail

IniLookup::IniLookup(const char* section, const char* key, std::size_t valueLimit)
    : section_(section), key_(key), value_(valueLimit) {}

bool IniLookup::feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && !found_; ++i)
        take(bytes[i]);
    return found_;
}

bool IniLookup::finish() {
    // A text shorter than a byte-order mark that began like one.
    for (std::size_t i = 0; !pastStart_ && i < markMatched_; ++i)
        step(static_cast<char>(kByteOrderMark[i]));
    pastStart_ = true;
    if (!found_) step('\n');
    return found_;
}

void IniLookup::take(char c) {
    if (!pastStart_) {
        // Holds back the first bytes while they may be a byte-order mark.
        if (static_cast<unsigned char>(c) == kByteOrderMark[markMatched_]) {
            if (++markMatched_ == sizeof kByteOrderMark) pastStart_ = true;  // dropped
            return;
        }
        pastStart_ = true;
        for (std::size_t i = 0; i < markMatched_; ++i)
            step(static_cast<char>(kByteOrderMark[i]));
    }
    step(c);
}

void IniLookup::step(char c) {
    if (c == '\n') {
        endLine();
        return;
    }
    switch (line_) {
        case Line::Start:
            if (IsBlank(c)) return;
            if (c == '[') {
                section_.reset();
                line_ = Line::SectionName;
            } else if (c == ';') {
                line_ = Line::Ignored;
            } else {
                key_.reset();
                key_.add(c);
                line_ = Line::KeyName;
            }
            return;
        case Line::SectionName:
            if (c == ']') {
                inSection_ = section_.matches();
                line_ = Line::Ignored;
            } else {
                section_.add(c);
            }
            return;
        case Line::KeyName:
            if (c == '=') {
                value_.reset();
                line_ = (inSection_ && key_.matches()) ? Line::Value : Line::Ignored;
            } else {
                key_.add(c);
            }
            return;
        case Line::Value:
            value_.add(c);
            return;
        case Line::Ignored:
            return;
    }
}

void IniLookup::endLine() {
    if (line_ == Line::SectionName) inSection_ = section_.matches();
    if (line_ == Line::Value) found_ = true;
    line_ = Line::Start;
}

std::size_t CopyIniDefault(const char* defaultValue, char* buffer, std::size_t size) {
    const char* text = defaultValue != nullptr ? defaultValue : "";
    std::size_t length = std::strlen(text);
    while (length > 0 && IsBlank(text[length - 1]))
        --length;
    if (length > size - 1) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return length;
}

}  // namespace platform
}  // namespace vornix
