/*
 * Converts IP addresses between text and a fixed byte form, and answers simple questions about
 * them. Parsing picks the family by the presence of a colon, and the IPv6 reader hands a dotted
 * tail to the IPv4 reader. Formatting goes the other way and prints mapped addresses with the same
 * IPv4 formatter. Nothing is shared but constants, so calls need no order. Bytes an IPv4 address
 * does not use stay zero throughout, which whole-value comparison relies on.
 */
#include "platform/ip_address.h"

#include <algorithm>

namespace vornix {
namespace platform {

namespace {

constexpr std::size_t kIPv4Size = 4;
constexpr std::size_t kIPv6Groups = 8;
constexpr std::size_t kMaxGroupDigits = 4;
constexpr std::size_t kMaxIPv4PartDigits = 3;
constexpr unsigned kMaxIPv4Part = 255;

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four dotted decimal parts into out[0..3].
bool ParseIPv4(std::string_view text, std::uint8_t* out) {
    std::size_t at = 0;
    for (std::size_t part = 0; part < kIPv4Size; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        const std::size_t begin = at;
        unsigned value = 0;
        // Stopping after three digits keeps value at 999 or less, so it cannot overflow. A fourth
        // digit is left unread and then fails as a missing dot or as trailing text, as in
        // "1234.0.0.1".
        while (at < text.size() && IsDecimalDigit(text[at]) && at - begin < kMaxIPv4PartDigits) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        const std::size_t digits = at - begin;
        if (digits == 0 || value > kMaxIPv4Part) return false;
        // A lone "0" is a valid part; "00" and "01" are not.
        if (digits > 1 && text[begin] == '0') return false;  // leading zero
        out[part] = static_cast<std::uint8_t>(value);
    }
    return at == text.size();
}

// RFC 4291 text form into out[0..15].
bool ParseIPv6(std::string_view text, std::uint8_t* out) {
    std::uint16_t groups[kIPv6Groups] = {};
    std::size_t count = 0;                // groups read
    // The start value 9 means no gap was seen; any value up to 8 is the number of groups read
    // before the "::".
    std::size_t gapAt = kIPv6Groups + 1;  // where "::" stands, if anywhere
    std::size_t at = 0;
    // A leading "::" is taken here because the loop below expects each round to start with a
    // group.
    if (text.size() >= 2 && text[0] == ':' && text[1] == ':') {
        gapAt = 0;
        at = 2;
        if (at == text.size()) {
            std::fill(out, out + 16, 0);
            return true;
        }
    } else if (!text.empty() && text[0] == ':') {
        return false;
    }
    for (;;) {
        // Reached with eight groups only when more text follows, so a ninth group is refused
        // before it could be written past the array.
        if (count >= kIPv6Groups) return false;
        // An IPv4 tail takes the place of the last two groups.
        const std::size_t nextColon = text.find(':', at);
        const std::string_view rest = text.substr(
            at, nextColon == std::string_view::npos ? std::string_view::npos : nextColon - at);
        if (nextColon == std::string_view::npos && rest.find('.') != std::string_view::npos) {
            std::uint8_t tail[kIPv4Size];
            if (count + 2 > kIPv6Groups || !ParseIPv4(rest, tail)) return false;
            groups[count++] = static_cast<std::uint16_t>((tail[0] << 8) | tail[1]);
            groups[count++] = static_cast<std::uint16_t>((tail[2] << 8) | tail[3]);
            at = text.size();
            break;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        while (at < text.size() && HexValue(text[at]) >= 0) {
            // Four hexadecimal digits fill exactly 16 bits, so the cast to a group below loses
            // nothing.
            if (++digits > kMaxGroupDigits) return false;
            value = value * 16 + static_cast<unsigned>(HexValue(text[at]));
            ++at;
        }
        // An empty group ends here, for example the third colon of ":::".
        if (digits == 0) return false;
        groups[count++] = static_cast<std::uint16_t>(value);
        if (at == text.size()) break;
        if (text[at] != ':') return false;
        ++at;
        if (at < text.size() && text[at] == ':') {
            if (gapAt <= kIPv6Groups) return false;  // a second "::"
            gapAt = count;
            ++at;
            if (at == text.size()) break;
        } else if (at == text.size()) {
            return false;  // a single ':' at the end
        }
    }
    const bool hasGap = gapAt <= kIPv6Groups;
    // A gap must stand for at least one group, so at most seven may be written beside it; without
    // a gap there must be exactly eight.
    if (hasGap ? count >= kIPv6Groups : count != kIPv6Groups) return false;
    // Move the groups after the gap to the end; the gap stays zero.
    std::uint16_t full[kIPv6Groups] = {};
    const std::size_t before = hasGap ? gapAt : count;
    for (std::size_t i = 0; i < before; ++i)
        full[i] = groups[i];
    // Right-aligns the groups behind the gap. For "1::2:3", count is 3 and before is 1, so 2 goes
    // to index 6 and 3 to index 7.
    for (std::size_t i = before; i < count; ++i)
        full[kIPv6Groups - (count - i)] = groups[i];
    for (std::size_t i = 0; i < kIPv6Groups; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(full[i] >> 8);
        out[2 * i + 1] = static_cast<std::uint8_t>(full[i] & 0xFF);
    }
    return true;
}

std::string FormatIPv4(const std::uint8_t* bytes) {
    std::string text;
    for (std::size_t i = 0; i < kIPv4Size; ++i) {
        if (i > 0) text.push_back('.');
        text += std::to_string(bytes[i]);
    }
    return text;
}

constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

}  // namespace

bool ParseIpAddress(std::string_view text, IpAddress* address) {
    if (text.empty() || text.size() > kMaxAddressTextLength) return false;
    // Parsing into a local value leaves the caller's address untouched on failure.
    IpAddress parsed;
    if (text.find(':') == std::string_view::npos) {
        parsed.family = AddressFamily::kIPv4;
        if (!ParseIPv4(text, parsed.bytes.data())) return false;
    } else {
        parsed.family = AddressFamily::kIPv6;
        if (!ParseIPv6(text, parsed.bytes.data())) return false;
    }
    *address = parsed;
    return true;
}

std::string FormatIpAddress(const IpAddress& address) {
    if (address.family == AddressFamily::kIPv4) return FormatIPv4(address.bytes.data());
    if (IsIPv4Mapped(address)) return "::ffff:" + FormatIPv4(address.bytes.data() + 12);
    std::uint16_t groups[kIPv6Groups];
    for (std::size_t i = 0; i < kIPv6Groups; ++i) {
        groups[i] =
            static_cast<std::uint16_t>((address.bytes[2 * i] << 8) | address.bytes[2 * i + 1]);
    }
    // The longest run of two or more zero groups, the first on a tie.
    std::size_t bestStart = kIPv6Groups;
    // Starting at 1 with a strict comparison below means a single zero group is never shortened
    // and the first of equal runs wins: 1:0:0:2:0:0:3:4 prints as "1::2:0:0:3:4". If no run
    // qualifies, bestStart stays 8, which the printing loop never reaches.
    std::size_t bestLength = 1;
    for (std::size_t i = 0; i < kIPv6Groups;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < kIPv6Groups && groups[end] == 0)
            ++end;
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        i = end;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < kIPv6Groups; ++i) {
        if (i == bestStart) {
            text += "::";
            // Moves to the last group of the run; the loop's own increment then steps past it.
            i += bestLength - 1;
            continue;
        }
        // Right after "::" no further separator is due.
        if (!text.empty() && text.back() != ':') text.push_back(':');
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (groups[i] >> shift) & 0xF;
            // Leading zeros are skipped, but the last digit is printed regardless, so 00a0 gives
            // "a0" and a zero group gives "0".
            if (digit != 0 || started || shift == 0) {
                text.push_back(kHex[digit]);
                started = true;
            }
        }
    }
    return text;
}

bool IsUnspecified(const IpAddress& address) {
    // Checks only the bytes the family uses: four or sixteen.
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (address.bytes[i] != 0) return false;
    }
    return true;
}

IpAddress LoopbackAddress(AddressFamily family) {
    IpAddress address;
    address.family = family;
    if (family == AddressFamily::kIPv4) {
        address.bytes[0] = 127;
        address.bytes[3] = 1;
    } else {
        address.bytes[15] = 1;
    }
    return address;
}

bool IsIPv4Mapped(const IpAddress& address) {
    if (address.family != AddressFamily::kIPv6) return false;
    for (std::size_t i = 0; i < sizeof kMappedPrefix; ++i) {
        if (address.bytes[i] != kMappedPrefix[i]) return false;
    }
    return true;
}

IpAddress WithoutIPv4Mapping(const IpAddress& address) {
    if (!IsIPv4Mapped(address)) return address;
    // Starts from all zero bytes, so the result equals the same IPv4 address parsed from text.
    IpAddress unmapped;
    unmapped.family = AddressFamily::kIPv4;
    for (std::size_t i = 0; i < kIPv4Size; ++i)
        unmapped.bytes[i] = address.bytes[12 + i];
    return unmapped;
}

}  // namespace platform
}  // namespace vornix
