// The strict reading of address texts (BIND_ADDRESS, ALLOW_PEERS entries)
// and their canonical text.
#include <gtest/gtest.h>

#include <string>

#include "platform/ip_address.h"

namespace {

using vornix::platform::AddressFamily;
using vornix::platform::FormatIpAddress;
using vornix::platform::IpAddress;
using vornix::platform::ParseIpAddress;

// One row of the table below. A null canonical turns the row into a rejection case, so a single
// test body serves both kinds.
struct AddressCase {
    const char* text;
    const char* canonical;  // null: the text must not read
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. The quotes make
// the empty text and leading or trailing blanks visible in a failure message.
void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class AddressTexts : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressTexts, ReadStrictlyAndWriteCanonically) {
    IpAddress address;
    const bool read = ParseIpAddress(GetParam().text, &address);
    // A rejection row has to return here, because the comparisons further down would build a
    // string from the null canonical. The formatted address is printed only on failure and shows
    // what was wrongly read.
    if (GetParam().canonical == nullptr) {
        EXPECT_FALSE(read) << FormatIpAddress(address);
        return;
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(FormatIpAddress(address), GetParam().canonical);
    // The canonical text reads back as the same address.
    IpAddress again;
    // The formatter's output goes through the strict reader again, so the shortened form must lose
    // nothing: 2001:db8::8:800:200c:417a has to give back the two zero groups that "::" stands
    // for.
    ASSERT_TRUE(ParseIpAddress(FormatIpAddress(address), &again));
    EXPECT_EQ(again, address);
}

const AddressCase kAddressCases[] = {
    // IPv4
    {"127.0.0.1", "127.0.0.1"},
    {"0.0.0.0", "0.0.0.0"},
    {"255.255.255.255", "255.255.255.255"},
    {"10.1.2.3", "10.1.2.3"},
    {"256.0.0.1", nullptr},
    {"1.2.3", nullptr},
    {"1.2.3.4.5", nullptr},
    {"1.2.3.", nullptr},
    {".1.2.3", nullptr},
    {"1..2.3", nullptr},
    {"01.2.3.4", nullptr},  // a leading zero reads as octal elsewhere
    {"1.2.3.04", nullptr},
    {"1.2.3.0004", nullptr},
    {"1234.1.1.1", nullptr},
    {"0x7f.0.0.1", nullptr},
    {"2130706433", nullptr},  // 127.0.0.1 as one number
    {"127.1", nullptr},
    {" 127.0.0.1", nullptr},
    {"127.0.0.1 ", nullptr},
    {"+1.2.3.4", nullptr},
    {"1.2.3.-4", nullptr},
    {"localhost", nullptr},  // never looked up
    {"", nullptr},
    // IPv6
    {"::", "::"},
    {"::1", "::1"},
    {"1::", "1::"},
    {"fe80::1", "fe80::1"},
    {"2001:DB8:0:0:8:800:200C:417A", "2001:db8::8:800:200c:417a"},
    {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
    {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
    {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},       // the longest zero run
    {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},     // the first on a tie
    {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},  // "::" for one group reads
    {"1:0:3:4:5:6:7:8", "1:0:3:4:5:6:7:8"},  // one zero group stays
    {"::ffff:127.0.0.1", "::ffff:127.0.0.1"},
    {"::FFFF:7f00:1", "::ffff:127.0.0.1"},
    {"64:ff9b::192.0.2.33", "64:ff9b::c000:221"},
    {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
    {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255",  // the longest text
     "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    {"0ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", nullptr},
    {"1:2:3:4:5:6:7:8:9", nullptr},
    {"1:2:3:4:5:6:7", nullptr},
    {"1::2::3", nullptr},
    {":::", nullptr},
    {":1::", nullptr},
    {"1:", nullptr},
    {":1", nullptr},
    {"1::2:3:4:5:6:7:8", nullptr},  // "::" with eight groups
    {"12345::", nullptr},
    {"g::1", nullptr},
    {"::1%lo", nullptr},  // no zone index
    {"[::1]", nullptr},
    {"::1/128", nullptr},
    {"1:2:3:4:5:6:7:1.2.3.4", nullptr},  // the tail takes two groups
    {"::1.2.3", nullptr},
    {"::01.2.3.4", nullptr},
    {"1.2.3.4::", nullptr},
    {"::ffff:1.2.3.4:1", nullptr},
    {":: 1", nullptr},
};

// No name generator is passed, so the tests are numbered by their position in the table, and
// inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(IpAddress, AddressTexts, testing::ValuesIn(kAddressCases));

TEST(IpAddress, WildcardLoopbackAndMappedAddresses) {
    using vornix::platform::IsIPv4Mapped;
    using vornix::platform::IsUnspecified;
    using vornix::platform::LoopbackAddress;
    using vornix::platform::WithoutIPv4Mapping;
    IpAddress any4, any6, one, mapped;
    ASSERT_TRUE(ParseIpAddress("0.0.0.0", &any4));
    ASSERT_TRUE(ParseIpAddress("::", &any6));
    // Differs from the wildcard in the last byte alone, so IsUnspecified must look at all four
    // bytes.
    ASSERT_TRUE(ParseIpAddress("0.0.0.1", &one));
    ASSERT_TRUE(ParseIpAddress("::ffff:10.0.0.1", &mapped));
    EXPECT_TRUE(IsUnspecified(any4));
    EXPECT_TRUE(IsUnspecified(any6));
    EXPECT_FALSE(IsUnspecified(one));
    EXPECT_NE(any4, any6);  // same bytes, other family
    EXPECT_EQ(FormatIpAddress(LoopbackAddress(AddressFamily::kIPv4)), "127.0.0.1");
    EXPECT_EQ(FormatIpAddress(LoopbackAddress(AddressFamily::kIPv6)), "::1");
    EXPECT_TRUE(IsIPv4Mapped(mapped));
    // "::" begins with zero bytes as a mapped address does, but lacks the ffff group.
    EXPECT_FALSE(IsIPv4Mapped(any6));
    EXPECT_EQ(FormatIpAddress(WithoutIPv4Mapping(mapped)), "10.0.0.1");
    EXPECT_EQ(WithoutIPv4Mapping(mapped).family, AddressFamily::kIPv4);
    // An address that is not mapped comes back unchanged, so a caller may apply this without
    // asking IsIPv4Mapped first.
    EXPECT_EQ(WithoutIPv4Mapping(one), one);
}

}  // namespace
