// Incremental reader of HTTP responses on one connection: bytes go in as
// they arrive, whole responses (header plus Content-Length bytes of body)
// come out.  Used by one thread at a time.
#ifndef VORNIX_BENCH_LOADGEN_HTTP_RESPONSE_READER_H
#define VORNIX_BENCH_LOADGEN_HTTP_RESPONSE_READER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace vornix_bench {

// Largest header the reader waits for before it calls the response broken.
constexpr std::size_t kMaxResponseHeaderBytes = 16 * 1024;

struct HttpResponse {
    int status = 0;
    bool connectionClose = false;  // "Connection: close" in the header
    std::string_view body;         // valid until the next call on the reader
};

class HttpResponseReader {
public:
    enum class Result { kIncomplete, kComplete, kMalformed };

    void append(const char* data, std::size_t size) { buffer_.append(data, size); }
    // Takes the next whole response out of the buffer into response.
    Result next(HttpResponse* response);
    // Drops everything buffered (a new connection starts empty).
    void reset();
    bool empty() const { return buffer_.size() == consumed_; }

private:
    std::string buffer_;
    std::size_t consumed_ = 0;  // bytes of buffer_ that belong to taken responses
};

}  // namespace vornix_bench

#endif  // VORNIX_BENCH_LOADGEN_HTTP_RESPONSE_READER_H
