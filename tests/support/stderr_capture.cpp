#include "tests/support/stderr_capture.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <sys/stat.h>
#  include <windows.h>
#else
#  include <stdlib.h>
#  include <unistd.h>
#endif

#include <cstdio>
#include <stdexcept>

namespace vornix_test {

#if defined(_WIN32)

// Windows has no pread: text() opens the file anew, so that reading never
// moves the write position that descriptor 2 shares with capture_.
StderrCapture::StderrCapture() {
    char directory[MAX_PATH];
    char name[MAX_PATH];
    if (GetTempPathA(sizeof directory, directory) == 0 ||
        GetTempFileNameA(directory, "vxe", 0, name) == 0) {
        throw std::runtime_error("no temporary file name");
    }
    path_ = name;
    capture_ = _open(name, _O_RDWR | _O_BINARY | _O_TRUNC, _S_IREAD | _S_IWRITE);
    if (capture_ < 0) throw std::runtime_error("cannot open " + path_);
    std::fflush(stderr);
    saved_ = _dup(2);
    if (saved_ < 0 || _dup2(capture_, 2) < 0) throw std::runtime_error("dup2 failed");
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    if (saved_ >= 0) {
        _dup2(saved_, 2);
        _close(saved_);
    }
    if (capture_ >= 0) _close(capture_);
    DeleteFileA(path_.c_str());
}

std::string StderrCapture::text() const {
    std::fflush(stderr);
    std::string text;
    const int reader = _open(path_.c_str(), _O_RDONLY | _O_BINARY);
    if (reader < 0) return text;
    char chunk[4096];
    for (;;) {
        const int n = _read(reader, chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    _close(reader);
    return text;
}

#else

StderrCapture::StderrCapture() {
    char pattern[] = "/tmp/vornix-stderr-XXXXXX";
    capture_ = mkstemp(pattern);
    if (capture_ < 0) throw std::runtime_error("mkstemp failed");
    unlink(pattern);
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
        ssize_t n = pread(capture_, chunk, sizeof chunk, at);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

#endif

}  // namespace vornix_test
