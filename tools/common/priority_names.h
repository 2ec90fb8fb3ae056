// The names of the five message priorities, as the tools show and accept
// them ("eLow" .. "eBarometer").  Any other number is a valid priority too:
// the service hands every number through unchanged.
#ifndef VORNIX_TOOLS_PRIORITY_NAMES_H
#define VORNIX_TOOLS_PRIORITY_NAMES_H

#include <cstdint>
#include <optional>
#include <string>

namespace vornix_tools {

// "eLow" for 0 .. "eBarometer" for 4, the decimal number for any other
// value.  Thread safe.
std::string PriorityName(std::int32_t priority);

// Parses a priority given as its name ("eHigh"), as its name with the
// contract's prefix ("ns:eHigh"), or as a decimal 32-bit number ("2",
// "-7").  Names are compared case-sensitively.  Returns nothing for any
// other text.  Thread safe.
std::optional<std::int32_t> ParsePriority(const std::string& text);

// The five names joined with ", ", for help and error texts.  Thread safe.
std::string PriorityNameList();

}  // namespace vornix_tools

#endif  // VORNIX_TOOLS_PRIORITY_NAMES_H
