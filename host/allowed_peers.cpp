/*
 * Turns the text of a peer list into address ranges and tests peer addresses against them. Parse
 * cuts the text at commas and hands each trimmed entry to ParseRange, which refuses what Contains
 * could not match sensibly. The new ranges replace the old ones only after every entry has passed,
 * so a failed Parse leaves the previous list in force.
 */
#include "host/allowed_peers.h"

#include <utility>

namespace vornix {

namespace {

constexpr std::size_t kBitsPerByte = 8;
// Three digits are enough for 128 and keep the value at 999 or less, so the sum cannot overflow.
constexpr std::size_t kMaxPrefixDigits = 3;

bool IsEntryBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsEntryBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsEntryBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A plain decimal number without sign or leading zero, at most maximum.
bool ParsePrefixLength(std::string_view text, std::size_t maximum, std::size_t* length) {
    if (text.empty() || text.size() > kMaxPrefixDigits) return false;
    // "0" is accepted, "08" is not.
    if (text.size() > 1 && text[0] == '0') return false;
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (value > maximum) return false;
    *length = value;
    return true;
}

// Whether any bit of address after the first prefixLength bits is set.
bool HasBitsAfterPrefix(const platform::IpAddress& address, std::size_t prefixLength) {
    for (std::size_t bit = prefixLength; bit < address.size() * kBitsPerByte; ++bit) {
        if (address.bytes[bit / kBitsPerByte] & (0x80u >> (bit % kBitsPerByte))) return true;
    }
    return false;
}

// Reads one trimmed, non-empty entry; on failure the reason, without the
// entry's name.
bool ParseRange(std::string_view entry, PeerRange* range, const char** reason) {
    const std::size_t slash = entry.find('/');
    // Without a slash, find gives npos and substr returns the whole entry.
    const std::string_view addressText = entry.substr(0, slash);
    if (!platform::ParseIpAddress(addressText, &range->network)) {
        *reason = "is not an IPv4 or IPv6 address or range";
        return false;
    }
    // Allows rewrites mapped peers to IPv4 before comparing, and Contains demands equal families,
    // so such an entry would never match the peer it names.
    if (platform::IsIPv4Mapped(range->network)) {
        *reason = "is an IPv4-mapped IPv6 address; write the IPv4 address";
        return false;
    }
    const std::size_t fullLength = range->network.size() * kBitsPerByte;
    range->prefixLength = fullLength;
    if (slash == std::string_view::npos) return true;
    if (!ParsePrefixLength(entry.substr(slash + 1), fullLength, &range->prefixLength)) {
        *reason = range->network.family == platform::AddressFamily::kIPv4
                      ? "has a prefix length that is not a number from 0 to 32"
                      : "has a prefix length that is not a number from 0 to 128";
        return false;
    }
    if (HasBitsAfterPrefix(range->network, range->prefixLength)) {
        *reason = "has address bits set after its prefix length";
        return false;
    }
    return true;
}

}  // namespace

bool PeerRange::Contains(const platform::IpAddress& address) const {
    if (address.family != network.family) return false;
    const std::size_t wholeBytes = prefixLength / kBitsPerByte;
    for (std::size_t i = 0; i < wholeBytes; ++i) {
        if (address.bytes[i] != network.bytes[i]) return false;
    }
    const std::size_t restBits = prefixLength % kBitsPerByte;
    // At full length there is no byte left: an IPv4 /32 would otherwise read index 4.
    if (restBits == 0) return true;
    const unsigned mask = (0xFFu << (kBitsPerByte - restBits)) & 0xFFu;
    return (address.bytes[wholeBytes] & mask) == (network.bytes[wholeBytes] & mask);
}

bool AllowedPeers::Parse(std::string_view text, std::string* problem) {
    std::vector<PeerRange> ranges;
    // Blank text has to be handled here, because the loop below would report it as an empty entry
    // 1.
    if (Trimmed(text).empty()) {
        ranges_.clear();
        return true;
    }
    std::size_t number = 0;
    // The <= gives a trailing comma one more round: in "a," begin becomes 2, equal to the size,
    // and the empty entry 2 is refused. For "a" begin becomes 2 with size 1 and the loop ends.
    for (std::size_t begin = 0; begin <= text.size();) {
        std::size_t end = text.find(',', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view entry = Trimmed(text.substr(begin, end - begin));
        begin = end + 1;
        const std::string name = "entry " + std::to_string(++number);
        if (entry.empty()) {
            *problem = name + " is empty";
            return false;
        }
        // Checked before the entry is quoted, so an overlong entry is not copied into the problem
        // text.
        if (entry.size() > kMaxAllowedPeerEntryLength) {
            *problem = name + " is longer than " + std::to_string(kMaxAllowedPeerEntryLength) +
                       " characters";
            return false;
        }
        const std::string quoted = name + " '" + std::string(entry) + "'";
        // Entry 65 fails here before it is parsed, so ranges holds at most 64 elements.
        if (number > kMaxAllowedPeerEntries) {
            *problem = quoted + " is beyond the limit of " +
                       std::to_string(kMaxAllowedPeerEntries) + " entries";
            return false;
        }
        PeerRange range;
        const char* reason = "";
        if (!ParseRange(entry, &range, &reason)) {
            *problem = quoted + " " + reason;
            return false;
        }
        ranges.push_back(range);
    }
    ranges_ = std::move(ranges);
    return true;
}

bool AllowedPeers::Allows(const platform::IpAddress& address) const {
    if (ranges_.empty()) return true;
    // Contains compares families first, so without this step a mapped IPv4 peer would miss every
    // IPv4 range. It also means that ::/0 does not admit IPv4 peers.
    const platform::IpAddress peer = platform::WithoutIPv4Mapping(address);
    for (const PeerRange& range : ranges_) {
        if (range.Contains(peer)) return true;
    }
    return false;
}

}  // namespace vornix
