#include "tests/support/debugger_output_capture.h"

#if defined(_WIN32)
#  include <windows.h>

#  include <atomic>
#  include <chrono>
#  include <condition_variable>
#  include <cstring>
#  include <mutex>
#  include <stdexcept>
#  include <thread>
#else
#  include "tests/support/stderr_capture.h"
#endif

namespace vornix_test {

#if defined(_WIN32)

namespace {

// The debug-output buffer protocol: a writer waits for kBufferReady, puts
// its process id and text into the kBuffer mapping, and signals kDataReady.
constexpr const char* kBufferReady = "DBWIN_BUFFER_READY";
constexpr const char* kDataReady = "DBWIN_DATA_READY";
constexpr const char* kBuffer = "DBWIN_BUFFER";
constexpr const char* kWriterLock = "DBWinMutex";
constexpr DWORD kBufferSize = 4096;
// Serialises the captures of concurrent test processes.
constexpr const char* kCaptureLock = "vornix-test-debugger-output-capture";
constexpr DWORD kCaptureLockWaitMs = 120000;
// How long a reader waits for one text before it looks whether to end.
constexpr DWORD kPollMs = 50;
// How long text() waits for the texts before its marker to be read.
constexpr std::chrono::seconds kDrainTimeout{10};

struct Handle {
    HANDLE value = nullptr;
    ~Handle() {
        if (value != nullptr) CloseHandle(value);
    }
};

}  // namespace

struct DebuggerOutputCapture::Reader {
    Handle captureLock;
    Handle writerLock;
    Handle bufferReady;
    Handle dataReady;
    Handle mapping;
    const char* view = nullptr;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;  // guarded by mutex
    std::thread thread;

    void run() {
        const DWORD self = GetCurrentProcessId();
        SetEvent(bufferReady.value);
        while (!stop.load()) {
            if (WaitForSingleObject(dataReady.value, kPollMs) != WAIT_OBJECT_0) continue;
            DWORD writer = 0;
            std::memcpy(&writer, view, sizeof writer);
            const char* message = view + sizeof writer;
            const std::size_t length = strnlen(message, kBufferSize - sizeof writer);
            if (writer == self) {
                std::lock_guard<std::mutex> lock(mutex);
                text.append(message, length);
                changed.notify_all();
            }
            SetEvent(bufferReady.value);
        }
    }
};

DebuggerOutputCapture::DebuggerOutputCapture() : reader_(new Reader) {
    Reader& r = *reader_;
    r.captureLock.value = CreateMutexA(nullptr, FALSE, kCaptureLock);
    if (r.captureLock.value == nullptr) throw std::runtime_error("no capture lock");
    const DWORD waited = WaitForSingleObject(r.captureLock.value, kCaptureLockWaitMs);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        throw std::runtime_error("another capture holds the debugger output");
    }
    r.writerLock.value = CreateMutexA(nullptr, FALSE, kWriterLock);
    r.bufferReady.value = CreateEventA(nullptr, FALSE, FALSE, kBufferReady);
    r.dataReady.value = CreateEventA(nullptr, FALSE, FALSE, kDataReady);
    r.mapping.value =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, kBuffer);
    if (r.mapping.value != nullptr) {
        r.view = static_cast<const char*>(MapViewOfFile(r.mapping.value, FILE_MAP_READ, 0, 0, 0));
    }
    if (r.bufferReady.value == nullptr || r.dataReady.value == nullptr || r.view == nullptr) {
        ReleaseMutex(r.captureLock.value);
        throw std::runtime_error("cannot open the debug-output buffer");
    }
    // The events may survive an earlier capture, still signalled: start from
    // "nothing written, nobody may write" so that the reader's first signal
    // is the only one, and no text is overwritten before it is read.
    ResetEvent(r.bufferReady.value);
    ResetEvent(r.dataReady.value);
    r.thread = std::thread([&r] { r.run(); });
}

DebuggerOutputCapture::~DebuggerOutputCapture() {
    reader_->stop.store(true);
    reader_->thread.join();
    UnmapViewOfFile(reader_->view);
    ReleaseMutex(reader_->captureLock.value);
}

std::string DebuggerOutputCapture::text() const {
    // The texts are read in the order they were written: once a marker sent
    // now has been read, everything sent before it has been read too.
    static std::atomic<unsigned> markers{0};
    const std::string marker = "\x01vornix-capture-marker-" + std::to_string(markers++) + "\x01";
    OutputDebugStringA(marker.c_str());
    Reader& r = *reader_;
    std::unique_lock<std::mutex> lock(r.mutex);
    r.changed.wait_for(lock, kDrainTimeout,
                       [&] { return r.text.find(marker) != std::string::npos; });
    const std::size_t at = r.text.find(marker);
    if (at != std::string::npos) r.text.erase(at, marker.size());
    return r.text;
}

#else  // POSIX: the debugger output is standard error.

struct DebuggerOutputCapture::Reader {
    StderrCapture capture;
};

DebuggerOutputCapture::DebuggerOutputCapture() : reader_(new Reader) {}

DebuggerOutputCapture::~DebuggerOutputCapture() = default;

std::string DebuggerOutputCapture::text() const {
    return reader_->capture.text();
}

#endif

}  // namespace vornix_test
