// Where the watch on a chunked body puts its end, fed in pieces of every
// size.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "service/server/chunked_body_end.h"

namespace vornix {
namespace service {
namespace {

struct BodyCase {
    const char* name;
    std::string body;  // the chunked body, up to and including its end
};
void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.name; }

class ChunkedBodyEndCase : public ::testing::TestWithParam<BodyCase> {};

// Feeds body followed by the next request in pieces of piece bytes and
// returns how many bytes the watch took for the body.
std::size_t TakenInPieces(const std::string& stream, std::size_t piece) {
    ChunkedBodyEnd end;
    end.Start();
    std::size_t taken = 0;
    for (std::size_t at = 0; at < stream.size() && end.watching(); at += piece) {
        const std::size_t size = std::min(piece, stream.size() - at);
        const std::size_t got = end.Take(stream.data() + at, size);
        taken += got;
        if (got < size) {
            EXPECT_FALSE(end.watching());
        }
    }
    return taken;
}

TEST_P(ChunkedBodyEndCase, EndsRightAfterTheLastSizeLine) {
    const std::string stream = GetParam().body + "POST / HTTP/1.1\r\n\r\n<x/>";
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()}) {
        EXPECT_EQ(TakenInPieces(stream, piece), GetParam().body.size()) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChunkedBodyEndCase,
    ::testing::Values(BodyCase{"OneChunk", "5\r\nhello\r\n0\r\n"},
                      BodyCase{"SeveralChunks", "3\r\nabc\r\n2\r\nde\r\n0\r\n"},
                      BodyCase{"UpperCaseHex", "A\r\n0123456789\r\n0\r\n"},
                      BodyCase{"DataThatLooksLikeAnEnd", "5\r\n0\r\n\r\n\r\n0\r\n"},
                      BodyCase{"Extensions", "3;x=1\r\nabc\r\n0;last\r\n"},
                      BodyCase{"BareLineFeeds", "3\nabc\n0\n"},
                      BodyCase{"LeadingZeros", "0003\r\nabc\r\n000\r\n"},
                      BodyCase{"Empty", "0\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChunkedBodyEnd, IdleUntilStartedAndAfterTheEnd) {
    ChunkedBodyEnd end;
    EXPECT_FALSE(end.watching());
    end.Start();
    EXPECT_TRUE(end.watching());
    const std::string body = "0\r\n";
    EXPECT_EQ(end.Take(body.data(), body.size()), body.size());
    EXPECT_FALSE(end.watching());
}

TEST(ChunkedBodyEnd, OversizedChunkIsNotTakenForTheLast) {
    ChunkedBodyEnd end;
    end.Start();
    // Seventeen digits: the engine reads sixteen and refuses the size; the
    // watch must not see a zero-sized chunk in it.
    const std::string line = "10000000000000000\r\n";
    EXPECT_EQ(end.Take(line.data(), line.size()), line.size());
    EXPECT_TRUE(end.watching());
}

}  // namespace
}  // namespace service
}  // namespace vornix
