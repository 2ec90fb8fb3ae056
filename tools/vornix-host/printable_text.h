// Turns the texts of a message into one printable UTF-8 line fragment.
#ifndef VORNIX_HOST_PRINTABLE_TEXT_H
#define VORNIX_HOST_PRINTABLE_TEXT_H

#include <string>

namespace vornix_host {

// The text between double quotes, as UTF-8.  '"' and '\' are escaped with a
// backslash, control characters (U+0000..U+001F, U+007F..U+009F) are written
// as \n, \r, \t or \uXXXX, so the result always stays on one line; values
// that are no Unicode scalar value are written as U+FFFD.  Thread safe.
std::string QuotedText(const std::u32string& codePoints);

// The same for an 8-bit link, whose bytes are Latin-1 characters.
// Thread safe.
std::string QuotedLatin1(const std::string& bytes);

}  // namespace vornix_host

#endif  // VORNIX_HOST_PRINTABLE_TEXT_H
