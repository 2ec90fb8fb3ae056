// Where the watch on a chunked body puts the end of its chunks and of its
// trailer, fed in pieces of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "service/server/chunked_body_end.h"
#include "service/server/server.h"

namespace vornix {
namespace service {
namespace {

struct BodyCase {
    const char* name;
    std::string chunks;   // the chunks, up to and including the last size line
    std::string trailer;  // the trailer fields and the empty line that ends them
};
void PrintTo(const BodyCase& c, std::ostream* out) {
    *out << c.name;
}

class ChunkedBodyEndCase : public ::testing::TestWithParam<BodyCase> {};

// Feeds stream to a fresh watch in pieces of piece bytes until it stops
// watching and returns what it took for the chunks and for the trailer.
ChunkedBodyEnd::Split TakenInPieces(const std::string& stream, std::size_t piece) {
    ChunkedBodyEnd end;
    end.Start();
    ChunkedBodyEnd::Split taken{0, 0};
    for (std::size_t at = 0; at < stream.size() && end.watching(); at += piece) {
        const std::size_t size = std::min(piece, stream.size() - at);
        const ChunkedBodyEnd::Split got = end.Take(stream.data() + at, size);
        taken.chunks += got.chunks;
        taken.trailer += got.trailer;
        if (got.chunks + got.trailer < size) {
            EXPECT_FALSE(end.watching());
        }
    }
    return taken;
}

TEST_P(ChunkedBodyEndCase, EndsAfterTheTrailersEmptyLine) {
    const BodyCase& c = GetParam();
    const std::string stream = c.chunks + c.trailer + "POST / HTTP/1.1\r\nX: 1\r\n\r\n<x/>";
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()}) {
        const ChunkedBodyEnd::Split taken = TakenInPieces(stream, piece);
        EXPECT_EQ(taken.chunks, c.chunks.size()) << "pieces of " << piece;
        EXPECT_EQ(taken.trailer, c.trailer.size()) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChunkedBodyEndCase,
    ::testing::Values(
        BodyCase{"OneChunk", "5\r\nhello\r\n0\r\n", "\r\n"},
        BodyCase{"SeveralChunks", "3\r\nabc\r\n2\r\nde\r\n0\r\n", "\r\n"},
        BodyCase{"UpperCaseHex", "A\r\n0123456789\r\n0\r\n", "\r\n"},
        BodyCase{"DataThatLooksLikeAnEnd", "5\r\n0\r\n\r\n\r\n0\r\n", "\r\n"},
        BodyCase{"Extensions", "3;x=1\r\nabc\r\n0;last\r\n", "\r\n"},
        BodyCase{"BareLineFeeds", "3\nabc\n0\n", "\n"},
        BodyCase{"LeadingZeros", "0003\r\nabc\r\n000\r\n", "\r\n"},
        BodyCase{"Empty", "0\r\n", "\r\n"},
        BodyCase{"OneTrailerField", "3\r\nabc\r\n0\r\n", "X-T: 1\r\n\r\n"},
        BodyCase{"SeveralTrailerFields", "3\r\nabc\r\n0\r\n",
                 "X-A: 1\r\nX-Checksum: 0\r\nExpires: Thu, 01 Dec 1994 16:00:00 GMT\r\n\r\n"},
        BodyCase{"TrailerFieldThatLooksLikeAnEnd", "0\r\n", "0\r\n\r\n"},
        BodyCase{"TrailerWithBareLineFeeds", "0\n", "X-T: 1\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChunkedBodyEnd, IdleUntilStartedAndAfterTheEnd) {
    ChunkedBodyEnd end;
    EXPECT_FALSE(end.watching());
    end.Start();
    EXPECT_TRUE(end.watching());
    const std::string chunks = "0\r\n";
    const ChunkedBodyEnd::Split split = end.Take(chunks.data(), chunks.size());
    EXPECT_EQ(split.chunks, chunks.size());
    EXPECT_TRUE(end.watching());
    EXPECT_TRUE(end.inTrailer());
    const std::string empty = "\r\n";
    EXPECT_EQ(end.Take(empty.data(), empty.size()).trailer, empty.size());
    EXPECT_FALSE(end.watching());
    EXPECT_FALSE(end.inTrailer());
}

TEST(ChunkedBodyEnd, TrailerIsBoundedLikeAHeaderLine) {
    // One field line, then the empty line: size bytes in all.
    auto trailerOf = [](std::size_t size) {
        return "X-T: " + std::string(size - 9, 'x') + "\r\n\r\n";
    };
    const std::string inside = trailerOf(kMaxTrailerBytes);
    ASSERT_EQ(inside.size(), kMaxTrailerBytes);
    const ChunkedBodyEnd::Split within = TakenInPieces("0\r\n" + inside + "next", 100);
    EXPECT_EQ(within.trailer, kMaxTrailerBytes);

    ChunkedBodyEnd end;
    end.Start();
    const std::string over = "0\r\n" + trailerOf(kMaxTrailerBytes + 1);
    const ChunkedBodyEnd::Split split = end.Take(over.data(), over.size());
    EXPECT_EQ(split.chunks, 3u);
    EXPECT_EQ(split.trailer, kMaxTrailerBytes);
    EXPECT_TRUE(end.trailerTooLong());
    EXPECT_EQ(end.Take(over.data(), over.size()).trailer, 0u);
}

TEST(ChunkedBodyEnd, OversizedChunkIsNotTakenForTheLast) {
    ChunkedBodyEnd end;
    end.Start();
    // Seventeen digits: the engine reads sixteen and refuses the size; the
    // watch must not see a zero-sized chunk in it.
    const std::string line = "10000000000000000\r\n";
    EXPECT_EQ(end.Take(line.data(), line.size()).chunks, line.size());
    EXPECT_TRUE(end.watching());
    EXPECT_FALSE(end.inTrailer());
}

}  // namespace
}  // namespace service
}  // namespace vornix
