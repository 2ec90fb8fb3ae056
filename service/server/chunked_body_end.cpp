#include "service/server/chunked_body_end.h"

#include <algorithm>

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
}

std::size_t ChunkedBodyEnd::Take(const char* bytes, std::size_t size) {
    std::size_t at = 0;
    while (at < size && state_ != State::kIdle) {
        const char c = bytes[at];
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
                if (c == '\n') state_ = chunkSize_ == 0 ? State::kIdle : State::kData;
                break;
            case State::kData: {
                const std::uint64_t left = size - at;
                const std::uint64_t pass = std::min(left, chunkSize_);
                at += static_cast<std::size_t>(pass);
                chunkSize_ -= pass;
                if (chunkSize_ == 0) state_ = State::kBeforeSize;
                break;
            }
            case State::kIdle:
                break;
        }
    }
    return at;
}

}  // namespace service
}  // namespace vornix
