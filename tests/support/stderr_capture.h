// Captures what is written to standard error (file descriptor 2), where the
// library's debugger output goes on POSIX, while the object lives.
#ifndef VORNIX_TESTS_SUPPORT_STDERR_CAPTURE_H
#define VORNIX_TESTS_SUPPORT_STDERR_CAPTURE_H

#include <string>

namespace vornix_test {

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written to descriptor 2 since the capture began.
    std::string text() const;

private:
    int saved_ = -1;
    int capture_ = -1;
};

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_STDERR_CAPTURE_H
