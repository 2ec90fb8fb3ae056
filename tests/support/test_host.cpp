/*
 * Runs the library's blocking Listen on a thread of its own and supplies what tests need around
 * it: ini text, SOAP 1.1 requests, trace paths, a gate and polling. HostUnderTest ties these
 * together by loading the library with a free port and a trace file, and call() makes one request
 * over a new connection. ListenThread hands Listen's return value over through a future and keeps
 * calling Stop on destruction until Listen has returned.
 */
#include "tests/support/test_host.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "tests/support/loopback_client.h"

namespace vornix_test {

namespace {
constexpr auto kStopRetryWait = std::chrono::milliseconds(2000);
constexpr int kStopAttempts = 30;
}  // namespace

ListenThread::ListenThread(LoadedLibrary& library) : library_(library) {
    std::packaged_task<std::int32_t()> task([&library] { return library.Listen(); });
    // The future has to be taken before the task is moved into the thread.
    result_ = task.get_future();
    thread_ = std::thread(std::move(task));
}

ListenThread::~ListenThread() {
    // Stop is repeated every 2000 ms while Listen has not returned, 30 times at most, which is
    // about 60 s. After that join waits without a limit.
    for (int attempt = 0; attempt < kStopAttempts && !returnedWithin(std::chrono::milliseconds(0));
         ++attempt) {
        library_.Stop();
        if (returnedWithin(kStopRetryWait)) break;
    }
    thread_.join();
}

bool ListenThread::returnedWithin(std::chrono::milliseconds timeout) {
    // A future's get() works only once, so the value is kept in value_ and have_ answers later
    // calls.
    if (have_) return true;
    if (result_.wait_for(timeout) != std::future_status::ready) return false;
    value_ = result_.get();
    have_ = true;
    return true;
}

std::int32_t ListenThread::result() {
    // Waits in slices of one second, with no overall limit.
    while (!returnedWithin(std::chrono::milliseconds(1000))) {
    }
    return value_;
}

TraceFile::TraceFile() {
    static std::atomic<int> counter{0};
    // The process id separates test processes running at once and the counter separates objects in
    // one process, as in vornix-trace-4711-0.txt. No file is created here.
    path_ = "/tmp/vornix-trace-" + std::to_string(getpid()) + "-" +
            std::to_string(counter.fetch_add(1)) + ".txt";
}

TraceFile::~TraceFile() { std::remove(path_.c_str()); }

void Gate::open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
}

bool Gate::wait(std::chrono::milliseconds timeout) {
    // Counted before blocking, so a test can see that a caller has reached the gate; callers that
    // find it open count too.
    arrived_.fetch_add(1);
    std::unique_lock<std::mutex> lock(mutex_);
    return opened_.wait_for(lock, timeout, [this] { return open_; });
}

std::string ServerIni(int port, int maxConnections, int timeoutSeconds,
                      const std::string& tracePath) {
    std::string text = "[SOAP]\nPORT=" + std::to_string(port) +
                       "\nMAX_CONNEXION=" + std::to_string(maxConnections) +
                       "\nBACK_LOG=100\nTIMEOUT=" + std::to_string(timeoutSeconds) + "\n";
    if (!tracePath.empty()) text += "[DEBUG]\nDEBUG_MODE=FILE\nDEBUG_FILE=" + tracePath + "\n";
    return text;
}

// content is inserted as it stands, so it must already be well-formed, escaped XML.
std::string Soap11Request(const std::string& element, const std::string& content) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns=\"urn:telecomm\">"
           "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
           "<ns:" + element + ">" + content + "</ns:" + element + ">"
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string ReturnCodeOf(const std::string& reply) {
    const std::string open = "<nReturnCode>";
    const std::size_t start = reply.find(open);
    if (start == std::string::npos) return "";
    const std::size_t end = reply.find("</nReturnCode>", start);
    if (end == std::string::npos) return "";
    // For <nReturnCode>-3</nReturnCode> start is 0, the opening tag 13 long and end 15, which
    // leaves the 2 characters "-3".
    return reply.substr(start + open.size(), end - start - open.size());
}

HostUnderTest::HostUnderTest(int maxConnections, int timeoutSeconds)
    : port(FreePort()), library(ServerIni(port, maxConnections, timeoutSeconds, trace.path())) {}

std::string HostUnderTest::call(const std::string& element, const std::string& content) {
    LoopbackConnection connection(port);
    if (!connection.send(HttpPost(Soap11Request(element, content), "Connection: close\r\n")))
        return "";
    return connection.readHttpResponse();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so it runs at least once even with a zero
    // timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::size_t CountOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    // Matches do not overlap: "aa" is found twice in "aaaa". needle must not be empty, or the
    // position would not advance.
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace vornix_test
