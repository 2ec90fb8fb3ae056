// Comparison of names and keywords without regard to letter case, as HTTP
// compares its header names and the "Connection" values.  Thread safe.
#ifndef VORNIX_SERVICE_TEXT_LETTER_CASE_H
#define VORNIX_SERVICE_TEXT_LETTER_CASE_H

namespace vornix {
namespace service {

// Whether text and expected are the same text when letter case is ignored
// (the engine's own comparison treats '-' as a wildcard, so it is not used
// for these).  Neither may be null.
bool EqualsIgnoringCase(const char* text, const char* expected);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_TEXT_LETTER_CASE_H
