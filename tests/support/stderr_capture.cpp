/*
 * Points descriptor 2 at a temporary file, reads that file back on demand and restores the saved
 * descriptor at the end.
 */
#include "tests/support/stderr_capture.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace vornix_test {

StderrCapture::StderrCapture() {
    char pattern[] = "/tmp/vornix-stderr-XXXXXX";
    capture_ = mkstemp(pattern);
    if (capture_ < 0) throw std::runtime_error("mkstemp failed");
    // The open descriptor keeps the file alive, so no name is left behind.
    unlink(pattern);
    // Text buffered earlier must still reach the old target.
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(capture_, STDERR_FILENO) < 0) throw std::runtime_error("dup2 failed");
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    if (saved_ >= 0) {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    if (capture_ >= 0) close(capture_);
}

std::string StderrCapture::text() const {
    std::fflush(stderr);
    std::string text;
    char chunk[4096];
    off_t at = 0;
    for (;;) {
        // pread leaves the file offset alone; descriptor 2 shares it, and moving it would misplace
        // later writes.
        ssize_t n = pread(capture_, chunk, sizeof chunk, at);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

}  // namespace vornix_test
