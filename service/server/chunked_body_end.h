// Finds where a chunked request body ends in the raw bytes of a connection.
//
// The engine reads a chunked body from its buffer and, once it has read the
// last chunk's size line ("0" and its line end), empties the buffer: bytes of
// a following request that came in the same read would be lost.  Watching
// the same bytes with the engine's own rules for chunk size lines, this
// tells how much of a read still belongs to the body, so that the rest can
// be held back for the next request.
#ifndef VORNIX_SERVICE_CHUNKED_BODY_END_H
#define VORNIX_SERVICE_CHUNKED_BODY_END_H

#include <cstddef>
#include <cstdint>

namespace vornix {
namespace service {

class ChunkedBodyEnd {
public:
    // Starts watching a new body, from its first chunk size line.
    void Start();
    // Whether a body is being watched (started and its end not yet seen).
    bool watching() const { return state_ != State::kIdle; }
    // Consumes the next raw bytes of the body and returns how many of them
    // belong to it: size when the end is not among them, else the count up
    // to and including the last chunk's line end (watching() is then false).
    // Called on the thread serving the connection.
    std::size_t Take(const char* bytes, std::size_t size);

private:
    // The engine takes at most this many hexadecimal digits of a chunk size.
    static constexpr int kMaxSizeDigits = 16;

    enum class State { kIdle, kBeforeSize, kSizeDigits, kSizeLineEnd, kData };
    State state_ = State::kIdle;
    int digits_ = 0;
    std::uint64_t chunkSize_ = 0;   // size being read, then data left to pass
};

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_CHUNKED_BODY_END_H
