// The time a request may take to arrive: 20 seconds, plus a second for every
// 500 bytes that have come (the arrival is cut only when it falls below that
// rate).  The wire tests show the bound on a real connection.
#include <gtest/gtest.h>

#include <chrono>

#include "service/server/connection_input.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using vornix::service::Clock;
using vornix::service::RequestReadDeadline;

struct DeadlineCase {
    std::uint64_t bytesReceived;
    seconds after;  // the deadline, counted from the first byte
};

TEST(RequestReadLimit, TwentySecondsAndASecondForEveryFiveHundredBytes) {
    const DeadlineCase cases[] = {
        {0, seconds(20)},
        {499, seconds(20)},
        {500, seconds(21)},
        {10000, seconds(40)},
        {16u << 20, seconds(20 + 33554)},  // the largest request, at 500 bytes/s
    };
    const Clock::time_point start{};
    for (const DeadlineCase& c : cases) {
        EXPECT_EQ(RequestReadDeadline(start, c.bytesReceived), start + c.after) << c.bytesReceived;
    }
}

TEST(RequestReadLimit, AnotherLimitReplacesTheTwentySecondsOnly) {
    const Clock::time_point start{};
    EXPECT_EQ(RequestReadDeadline(start, 0, milliseconds(1500)), start + milliseconds(1500));
    EXPECT_EQ(RequestReadDeadline(start, 1000, milliseconds(1500)), start + milliseconds(3500));
}

}  // namespace
