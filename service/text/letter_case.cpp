/*
 * Compares two texts character by character, stopping at the first difference.
 */
#include "service/text/letter_case.h"

#include <cctype>

namespace vornix {
namespace service {

bool EqualsIgnoringCase(const char* text, const char* expected) {
    for (; *text != '\0' && *expected != '\0'; ++text, ++expected) {
        if (std::tolower(static_cast<unsigned char>(*text)) !=
            std::tolower(static_cast<unsigned char>(*expected))) {
            return false;
        }
    }
    // At least one text has ended: "close" against "closed" compares '\0' with 'd' and fails.
    return *text == *expected;
}

}  // namespace service
}  // namespace vornix
