#include "service/server/chunked_body_end.h"

#include <algorithm>

#include "service/server/server.h"

namespace vornix {
namespace service {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Saturates instead of wrapping: an oversized chunk is the engine's to
// refuse, and must not look like the last one.
std::uint64_t AppendHexDigit(std::uint64_t value, int digit) {
    constexpr std::uint64_t kLimit = UINT64_MAX >> 4;
    return value > kLimit ? UINT64_MAX : (value << 4) | static_cast<std::uint64_t>(digit);
}

}  // namespace

void ChunkedBodyEnd::Start() {
    state_ = State::kBeforeSize;
    digits_ = 0;
    chunkSize_ = 0;
    trailerBytes_ = 0;
    lineEmpty_ = true;
}

ChunkedBodyEnd::Split ChunkedBodyEnd::Take(const char* bytes, std::size_t size) {
    std::size_t at = 0;
    std::size_t chunks = 0;  // how many of the bytes belong to the chunks
    while (at < size && state_ != State::kIdle && state_ != State::kTrailerTooLong) {
        const char c = bytes[at];
        const bool inChunks = state_ != State::kTrailer;
        switch (state_) {
            case State::kBeforeSize:  // the line end of the previous chunk and anything else
                if (HexValue(c) >= 0) {
                    state_ = State::kSizeDigits;
                    digits_ = 0;
                    chunkSize_ = 0;
                    continue;  // read the digit as part of the size
                }
                ++at;
                break;
            case State::kSizeDigits:
                if (HexValue(c) >= 0 && digits_ < kMaxSizeDigits) {
                    chunkSize_ = AppendHexDigit(chunkSize_, HexValue(c));
                    ++digits_;
                    ++at;
                } else {
                    state_ = State::kSizeLineEnd;
                }
                break;
            case State::kSizeLineEnd:  // extensions up to the line end
                ++at;
                if (c == '\n') state_ = chunkSize_ == 0 ? State::kTrailer : State::kData;
                break;
            case State::kData: {
                const std::uint64_t left = size - at;
                const std::uint64_t pass = std::min(left, chunkSize_);
                at += static_cast<std::size_t>(pass);
                chunkSize_ -= pass;
                if (chunkSize_ == 0) state_ = State::kBeforeSize;
                break;
            }
            case State::kTrailer:  // field lines up to an empty one, within the limit
                if (trailerBytes_ == kMaxTrailerBytes) {
                    state_ = State::kTrailerTooLong;
                    break;
                }
                ++trailerBytes_;
                ++at;
                if (c == '\n') {
                    if (lineEmpty_) state_ = State::kIdle;
                    lineEmpty_ = true;
                } else if (c != '\r') {
                    lineEmpty_ = false;
                }
                break;
            case State::kIdle:
            case State::kTrailerTooLong:
                break;
        }
        if (inChunks) chunks = at;
    }
    return Split{chunks, at - chunks};
}

}  // namespace service
}  // namespace vornix
