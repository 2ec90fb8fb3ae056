// Finds where a chunked request body ends in the raw bytes of a connection:
// after the last chunk's size line ("0" and its line end) and the trailer
// fields that follow it, up to the empty line.
//
// The engine reads a chunked body from its buffer and, once it has read the
// last chunk's size line, empties the buffer and reads no further: it never
// reads the trailer, and bytes of a following request that came in the same
// read would be lost.  Watching the same bytes with the engine's own rules
// for chunk size lines, this tells how much of a read still belongs to the
// chunks (for the engine) and how much to the trailer (for no one), so that
// the rest can be held back for the next request.
#ifndef VORNIX_SERVICE_SERVER_CHUNKED_BODY_END_H
#define VORNIX_SERVICE_SERVER_CHUNKED_BODY_END_H

#include <cstddef>
#include <cstdint>

namespace vornix {
namespace service {

class ChunkedBodyEnd {
public:
    // How the bytes given to Take divide: first the bytes of the chunks,
    // then those of the trailer; the rest comes after the body.
    struct Split {
        std::size_t chunks;
        std::size_t trailer;
    };

    // Starts watching a new body, from its first chunk size line.
    void Start();
    // Whether a body is being watched (started and its end not yet seen).
    bool watching() const { return state_ != State::kIdle; }
    // Whether the last chunk has been read and its trailer has not ended.
    bool inTrailer() const { return state_ == State::kTrailer || state_ == State::kTrailerTooLong; }
    // Whether the trailer has grown beyond kMaxTrailerBytes (service/
    // limits.h) without its empty line; Take then takes nothing more.
    bool trailerTooLong() const { return state_ == State::kTrailerTooLong; }
    // Consumes the next raw bytes of the body and tells how many of them
    // belong to its chunks and then to its trailer: all of them while the
    // end is not among them.  Called on the thread serving the connection.
    Split Take(const char* bytes, std::size_t size);

private:
    // The engine takes at most this many hexadecimal digits of a chunk size.
    static constexpr int kMaxSizeDigits = 16;

    enum class State {
        kIdle,
        kBeforeSize,
        kSizeDigits,
        kSizeLineEnd,
        kData,
        kTrailer,
        kTrailerTooLong
    };
    State state_ = State::kIdle;
    int digits_ = 0;
    std::uint64_t chunkSize_ = 0;   // size being read, then data left to pass
    std::size_t trailerBytes_ = 0;  // trailer bytes seen so far
    bool lineEmpty_ = true;         // nothing but a carriage return on the trailer line so far
};

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_SERVER_CHUNKED_BODY_END_H
