/*
 * Walks the server's output from front to back, one response at a time, and stops at the first
 * framing error. CheckServerOutput reports the problem as text, and RequireWellFramed turns a
 * non-empty report into an abort. Output of no bytes at all passes.
 */
#include "fuzz/http_output_check.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

namespace vornix_fuzz {

namespace {

const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
const char kStatusPrefix[] = "HTTP/1.1 ";

// The value of header line name in header (lines ending "\r\n"), or npos.
std::string::size_type FindHeader(const std::string& header, const char* name) {
    const std::string::size_type nameLength = std::char_traits<char>::length(name);
    std::string::size_type at = 0;
    while ((at = header.find("\r\n", at)) != std::string::npos) {
        // Matching starts after a line end, so the status line is never taken for a header. Only
        // the start of the line is compared, which is why callers pass the name with its colon and
        // blank.
        at += 2;
        if (strncasecmp(header.c_str() + at, name, nameLength) == 0) return at + nameLength;
    }
    return std::string::npos;
}

}  // namespace

std::string CheckServerOutput(const std::string& output) {
    std::string::size_type at = 0;
    int responses = 0;
    while (at < output.size()) {
        // sizeof counts the terminating zero, hence the - 1. An interim response has no body and
        // does not count towards the limit.
        if (output.compare(at, sizeof kContinue - 1, kContinue) == 0) {
            at += sizeof kContinue - 1;
            continue;
        }
        if (output.compare(at, sizeof kStatusPrefix - 1, kStatusPrefix) != 0) {
            return "response " + std::to_string(responses) + " has no HTTP/1.1 status line";
        }
        const std::string::size_type headerEnd = output.find("\r\n\r\n", at);
        if (headerEnd == std::string::npos) return "a response header has no end";
        // The + 2 keeps the last line's "\r\n", which both value checks below need even when their
        // header comes last.
        const std::string header = output.substr(at, headerEnd + 2 - at);
        const std::string::size_type lengthAt = FindHeader(header, "Content-Length: ");
        if (lengthAt == std::string::npos) return "a response has no Content-Length";
        char* lengthEnd = nullptr;
        const unsigned long length = std::strtoul(header.c_str() + lengthAt, &lengthEnd, 10);
        if (lengthEnd == header.c_str() + lengthAt || *lengthEnd != '\r') {
            return "a Content-Length is not a number";
        }
        const std::string::size_type bodyStart = headerEnd + 4;
        // bodyStart cannot exceed the output size, because the four bytes before it were found, so
        // the subtraction cannot wrap. Adding length to bodyStart instead could overflow.
        if (output.size() - bodyStart < length) return "a body is shorter than its Content-Length";
        at = bodyStart + length;
        // The count goes up first, so response 100 passes and response 101 fails.
        if (++responses > kMostResponsesPerConnection)
            return "more responses than requests allowed";
        const std::string::size_type connectionAt = FindHeader(header, "Connection: ");
        if (connectionAt == std::string::npos) return "a response has no Connection line";
        if (header.compare(connectionAt, 7, "close\r\n") == 0 && at != output.size()) {
            return "bytes follow a response that closed the connection";
        }
    }
    return std::string();
}

void RequireWellFramed(const std::string& output) {
    const std::string problem = CheckServerOutput(output);
    if (problem.empty()) return;
    std::fprintf(stderr, "server output is not well framed: %s\n--- output ---\n%s\n--- end ---\n",
                 problem.c_str(), output.c_str());
    std::abort();
}

}  // namespace vornix_fuzz
