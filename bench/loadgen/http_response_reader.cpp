/*
 * Collects response bytes in one string and cuts whole responses off its front. next looks for the
 * blank line, reads the status and the two headers it needs, and returns the body as a view into
 * that string. An incomplete response stays buffered, and its header is parsed again on the next
 * call.
 */
#include "bench/loadgen/http_response_reader.h"

#include <strings.h>

#include <cstdlib>

namespace vornix_bench {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

}  // namespace

void HttpResponseReader::reset() {
    buffer_.clear();
    consumed_ = 0;
}

HttpResponseReader::Result HttpResponseReader::next(HttpResponse* response) {
    // Forget what earlier calls took, so the buffer does not grow.
    if (consumed_ > 0) {
        // Done here and not when the response was returned, because its body still pointed into
        // the buffer until now.
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    std::string_view pending(buffer_);
    const std::size_t headerEnd = pending.find(kHeaderEnd);
    if (headerEnd == std::string_view::npos) {
        return pending.size() > kMaxResponseHeaderBytes ? Result::kMalformed : Result::kIncomplete;
    }
    // The extra 2 keeps the last line's own "\r\n", so the search for a line end below succeeds on
    // every line.
    std::string_view header = pending.substr(0, headerEnd + 2);
    if (!StartsWithNoCase(header, "HTTP/") || header.size() < 12) return Result::kMalformed;
    const std::size_t statusStart = header.find(' ');
    if (statusStart == std::string_view::npos) return Result::kMalformed;
    response->status = std::atoi(header.data() + statusStart + 1);
    response->connectionClose = false;

    long contentLength = -1;
    std::size_t lineStart = header.find("\r\n") + 2;
    while (lineStart < header.size()) {
        const std::size_t lineEnd = header.find("\r\n", lineStart);
        std::string_view line = header.substr(lineStart, lineEnd - lineStart);
        if (StartsWithNoCase(line, "Content-Length:")) {
            contentLength = std::strtol(TrimLeft(line.substr(15)).data(), nullptr, 10);
        } else if (StartsWithNoCase(line, "Connection:")) {
            response->connectionClose = StartsWithNoCase(TrimLeft(line.substr(11)), "close");
        }
        lineStart = lineEnd + 2;
    }
    // Still -1 when the header was absent: without a length the end of the body is unknown.
    if (contentLength < 0) return Result::kMalformed;
    const std::size_t total =
        headerEnd + kHeaderEnd.size() + static_cast<std::size_t>(contentLength);
    // With headerEnd at 150 and a length of 500 the total is 654, so 600 buffered bytes are not
    // enough.
    if (pending.size() < total) return Result::kIncomplete;
    response->body =
        pending.substr(headerEnd + kHeaderEnd.size(), static_cast<std::size_t>(contentLength));
    consumed_ = total;
    return Result::kComplete;
}

}  // namespace vornix_bench
