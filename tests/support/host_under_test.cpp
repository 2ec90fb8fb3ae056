/*
 * Runs a loaded library the way a host program does and drives it from the test's thread.
 * HostUnderTest picks a port, writes the settings, calls Init and sends requests; ListenThread
 * keeps the blocking Listen on a second thread, whose outcome comes back through a future. Stop is
 * repeated until that future is ready or the limit is reached, because one call may come too early
 * to count. Gate and WaitUntil let a test line up its threads with bounded waits.
 */
#include "tests/support/host_under_test.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/syscall.h>
#  include <unistd.h>
#endif

#include <atomic>
#include <fstream>
#include <cstdio>
#include <cstdlib>

#include "tests/support/loopback_client.h"
#include "tests/support/message_context.h"
#include "tests/support/wire_messages.h"

namespace vornix_test {

namespace {
// The destructor gives Listen at most 30 waits of 2000 ms, so 60 s, before it goes on to join;
// kStopInterval paces stopWithin.
constexpr auto kStopRetryWait = std::chrono::milliseconds(2000);
constexpr auto kStopInterval = std::chrono::milliseconds(50);
constexpr int kStopAttempts = 30;
#if defined(_WIN32)
// Windows shows no other thread's system call: Listen is taken to be in its
// accept this long after its thread started (its steps before the accept
// take microseconds).
constexpr auto kAcceptSettleTime = std::chrono::milliseconds(300);

long CurrentThreadNumber() {
    return static_cast<long>(GetCurrentThreadId());
}
#else
// The kernel's thread id is needed, as it names the thread's directory under /proc/self/task;
// std::thread::id does not portably give it.
long CurrentThreadNumber() {
    return static_cast<long>(syscall(SYS_gettid));
}
#endif
}  // namespace

ListenThread::ListenThread(LoadedLibrary& library) : library_(library) {
    std::packaged_task<std::int32_t()> task([this, &library] {
        threadId_.store(CurrentThreadNumber());
        return library.Listen();
    });
    result_ = task.get_future();
    thread_ = std::thread(std::move(task));
}

ListenThread::~ListenThread() {
    if (!thread_.joinable()) return;  // stopWithin has joined or let it go
    for (int attempt = 0; attempt < kStopAttempts && !returnedWithin(std::chrono::milliseconds(0));
         ++attempt) {
        library_.Stop();
        if (returnedWithin(kStopRetryWait)) break;
    }
    thread_.join();
}

bool ListenThread::returnedWithin(std::chrono::milliseconds timeout) {
    if (have_) return true;
    if (result_.wait_for(timeout) != std::future_status::ready) return false;
    // A future gives its value once only, so the value is kept and have_ answers later calls.
    // Neither field is locked: ask from one thread.
    value_ = result_.get();
    have_ = true;
    return true;
}

bool ListenThread::waitingForConnectionWithin(std::chrono::milliseconds timeout) {
#if defined(_WIN32)
    if (!WaitUntil([this] { return threadId_.load() != 0; }, timeout)) return false;
    std::this_thread::sleep_for(kAcceptSettleTime);
    return !returnedWithin(std::chrono::milliseconds(0));
#else
    return WaitUntil(
        [this] {
            const long id = threadId_.load();
            if (id == 0) return false;
            // The first field is the number of the system call the thread
            // sleeps in; the engine waits for connections with select or poll.
            const std::string call = ReadFile("/proc/self/task/" + std::to_string(id) + "/syscall");
            const long number = std::strtol(call.c_str(), nullptr, 10);
            // The file holds the word running while the thread is not blocked, and reads as empty
            // once the thread is gone; neither counts as waiting.
            return !call.empty() && call[0] != 'r' &&
                   (number == SYS_select || number == SYS_pselect6 || number == SYS_poll ||
                    number == SYS_ppoll);
        },
        timeout);
#endif
}

std::int32_t ListenThread::stopWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        library_.Stop();
    } while (!returnedWithin(kStopInterval) && std::chrono::steady_clock::now() < deadline);
    if (!returnedWithin(std::chrono::milliseconds(0))) {
        // Detaching leaves thread_ not joinable, which tells the destructor to do nothing more.
        thread_.detach();
        return -1;
    }
    thread_.join();
    return value_;
}

std::int32_t ListenUntilStopped(LoadedLibrary& library, std::chrono::milliseconds limit) {
    ListenThread listen(library);
    return listen.stopWithin(limit);
}

std::int32_t ListenThread::result() {
    while (!returnedWithin(std::chrono::milliseconds(1000))) {
    }
    return value_;
}

void Gate::open() {
    // open_ changes under the mutex, so a waiter cannot miss the notification between its check
    // and its sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
}

bool Gate::wait(std::chrono::milliseconds timeout) {
    // Counted before the wait, so arrived() already includes callers still held here, and goes on
    // including those that timed out.
    arrived_.fetch_add(1);
    std::unique_lock<std::mutex> lock(mutex_);
    return opened_.wait_for(lock, timeout, [this] { return open_; });
}

std::string ServerIni(int port, int maxConnections, int timeoutSeconds) {
    return "[SOAP]\nPORT=" + std::to_string(port) +
           "\nMAX_CONNEXION=" + std::to_string(maxConnections) +
           "\nBACK_LOG=100\nTIMEOUT=" + std::to_string(timeoutSeconds) + "\n";
}

std::string OperationRequest(const std::string& name, const std::string& content) {
    return Soap11Request("<ns:" + name + ">" + content + "</ns:" + name + ">");
}

std::string ReturnCodeOf(const std::string& reply) {
    return ElementText(reply, "nReturnCode");
}

// Members are initialised in the order of their declaration: port must stay before traced, whose
// settings text uses it, and traced before library.
HostUnderTest::HostUnderTest(int maxConnections_, int timeoutSeconds_)
    : maxConnections(maxConnections_),
      timeoutSeconds(timeoutSeconds_),
      port(FreePort()),
      traced(ServerIni(port, maxConnections, timeoutSeconds)),
      library(traced.library()) {}

std::int32_t HostUnderTest::Init(HelloWorldCallback hello, AddMessageCallback add,
                                 RemoveMessageCallback remove,
                                 RemoveAllMessagesCallback removeAll) {
    constexpr int kAttempts = 5;
    std::int32_t result = library.Init(hello, add, remove, removeAll);
    // The first Init counts as attempt 0, so at most four more follow.
    for (int attempt = 1; attempt < kAttempts && result == VORNIX_BIND_IMPOSSIBLE; ++attempt) {
        port = FreePort();
        traced.writeIni(ServerIni(port, maxConnections, timeoutSeconds));
        // Opening with trunc and closing at once empties the file, which drops the lines of the
        // failed Init.
        std::ofstream(traced.tracePath(), std::ios::trunc);
        result = library.Init(hello, add, remove, removeAll);
    }
    return result;
}

std::string HostUnderTest::call(const std::string& element, const std::string& content) {
    LoopbackConnection connection(port);
    if (!connection.send(HttpPost(OperationRequest(element, content), "Connection: close\r\n")))
        return "";
    return connection.readHttpResponse();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // The deadline is checked only after condition has failed, so even a zero timeout tests it
        // once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Matches do not overlap: aa is found once in aaa. needle must not be empty, or the search would
// never move on.
std::size_t CountOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace vornix_test

// Leak checking in sanitizer builds: the loaded library's C++ runtime gives
// the main thread a block of the library's thread-local storage while the
// library unloads, and the leak checker of this toolchain misreads that
// block at exit and crashes ("Tracer caught signal 11").  Thread-local
// storage is left out of its scan of roots; heap leaks are still found.
extern "C" const char* __lsan_default_options() {
    // The leak checker finds this function by its exact name, hence the C linkage.
    return "use_tls=0";
}
