// Captures the library's debugger output (platform::WriteDebuggerOutput)
// while the object lives: standard error on POSIX; on Windows the texts that
// this process hands to OutputDebugStringA, read back through the system's
// debug-output buffer (DBWIN_BUFFER) as a debug monitor reads them.
//
// Windows: one capture at a time on the machine (a named lock serialises
// captures of parallel test processes); texts of other processes are left
// out.  Create the capture before the library writes anything.
#ifndef VORNIX_TESTS_SUPPORT_DEBUGGER_OUTPUT_CAPTURE_H
#define VORNIX_TESTS_SUPPORT_DEBUGGER_OUTPUT_CAPTURE_H

#include <memory>
#include <string>

namespace vornix_test {

class DebuggerOutputCapture {
public:
    DebuggerOutputCapture();
    ~DebuggerOutputCapture();
    DebuggerOutputCapture(const DebuggerOutputCapture&) = delete;
    DebuggerOutputCapture& operator=(const DebuggerOutputCapture&) = delete;

    // Everything this process sent to the debugger output since the capture
    // began, in order.  Called from the thread that made the capture.
    std::string text() const;

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
};

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_DEBUGGER_OUTPUT_CAPTURE_H
