/*
 * Translates between priority numbers and their names through one table, which also feeds the list
 * for help texts. Printing falls back to the decimal number when the table has no entry, and
 * parsing falls back to a strict decimal reader, so a number printed here can be parsed again.
 */
#include "priority_names.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "vornix.h"

namespace vornix_tools {

namespace {

struct PriorityEntry {
    eKOVAPriority value;
    const char* name;
};

constexpr std::array<PriorityEntry, 5> kPriorities{{
    {eLow, "eLow"},
    {eMedium, "eMedium"},
    {eHigh, "eHigh"},
    {eMediumHigh, "eMediumHigh"},
    {eBarometer, "eBarometer"},
}};

// The prefix that the priority texts carry on the wire.
constexpr char kWirePrefix[] = "ns:";

std::optional<std::int32_t> ParseDecimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char first = text[0];
    // strtoll skips leading blanks by itself, so " 5" has to be refused before the call.
    if (!(first == '-' || first == '+' || (first >= '0' && first <= '9'))) return std::nullopt;
    // strtoll sets errno only on failure, so an old value would look like an overflow.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    // long long is wider than the result: 2147483648 parses without error and is refused only
    // here.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::string PriorityName(std::int32_t priority) {
    for (const PriorityEntry& entry : kPriorities) {
        if (entry.value == priority) return entry.name;
    }
    return std::to_string(priority);
}

std::optional<std::int32_t> ParsePriority(const std::string& text) {
    const std::string prefix = kWirePrefix;
    const std::string name =
        text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
    for (const PriorityEntry& entry : kPriorities) {
        if (name == entry.name) return entry.value;
    }
    // Takes the whole text, not the stripped name, so "ns:2" is refused.
    return ParseDecimal(text);
}

std::string PriorityNameList() {
    std::string list;
    for (const PriorityEntry& entry : kPriorities) {
        if (!list.empty()) list += ", ";
        list += entry.name;
    }
    return list;
}

}  // namespace vornix_tools
