// The time a request may take to arrive: a minute, plus a second for every
// kRequestReadBytesPerSecond bytes that have come.
#include <gtest/gtest.h>

#include "service/server/request_read_limit.h"

namespace {

using vornix::service::kRequestReadBytesPerSecond;
using vornix::service::kRequestReadLimit;
using vornix::service::RequestClock;
using vornix::service::RequestReadDeadline;

TEST(RequestReadLimit, AMinuteForTheFirstBytes) {
    const RequestClock::time_point start{};
    EXPECT_EQ(RequestReadDeadline(start, 0), start + kRequestReadLimit);
    EXPECT_EQ(RequestReadDeadline(start, kRequestReadBytesPerSecond - 1), start + kRequestReadLimit);
}

TEST(RequestReadLimit, EachFurtherBlockOfBytesBuysASecond) {
    const RequestClock::time_point start{};
    const auto second = std::chrono::seconds(1);
    EXPECT_EQ(RequestReadDeadline(start, kRequestReadBytesPerSecond), start + kRequestReadLimit + second);
    EXPECT_EQ(RequestReadDeadline(start, 16u << 20), start + kRequestReadLimit + 1024 * second);
}

}  // namespace
