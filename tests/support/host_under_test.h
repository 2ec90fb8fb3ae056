// Pieces of a test host around a LoadedLibrary: a thread that runs Listen,
// settings files with a trace file, raw SOAP requests and a bounded wait.
#ifndef VORNIX_TESTS_SUPPORT_TEST_HOST_H
#define VORNIX_TESTS_SUPPORT_TEST_HOST_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/loaded_library.h"
#include "tests/support/traced_host.h"

namespace vornix_test {

// Runs Listen of library on a thread of its own from construction on.  The
// destructor makes sure Listen ends: it calls Stop until Listen has
// returned, so a failing test cannot leave the thread behind.
class ListenThread {
public:
    explicit ListenThread(LoadedLibrary& library);
    ~ListenThread();
    ListenThread(const ListenThread&) = delete;
    ListenThread& operator=(const ListenThread&) = delete;

    // True when Listen has returned within timeout.
    bool returnedWithin(std::chrono::milliseconds timeout);
    // Listen's result; waits for it (bounded by the destructor's rule).
    std::int32_t result();
    // True when, within timeout, the thread sleeps in the system call that
    // waits for a connection: Listen is then blocked in its accept, and a
    // connection made now is accepted in the current turn of its loop.
    bool waitingForConnectionWithin(std::chrono::milliseconds timeout);

private:
    LoadedLibrary& library_;
    std::atomic<long> threadId_{0};
    std::future<std::int32_t> result_;
    std::thread thread_;
    std::int32_t value_ = 0;
    bool have_ = false;
};

// A gate that host callbacks wait at, across threads.  Waits are bounded:
// a callback never blocks a worker for longer than the timeout.
class Gate {
public:
    // Opens the gate for every waiter, now and later.
    void open();
    // Counts the caller as arrived and waits until the gate is open or
    // timeout has passed; true when it was opened.
    bool wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    // Number of callers that have arrived so far.
    int arrived() const { return arrived_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::atomic<int> arrived_{0};
};

// Vornix.ini text: [SOAP] with the port, MAX_CONNEXION and TIMEOUT
// (BACK_LOG 100).
std::string ServerIni(int port, int maxConnections, int timeoutSeconds);

// A SOAP 1.1 request whose Body holds the element <ns:name> with content.
std::string OperationRequest(const std::string& name, const std::string& content = "");

// The text of the first <nReturnCode> element in a reply; empty when none.
std::string ReturnCodeOf(const std::string& reply);

// A library loaded with its own port (TIMEOUT and MAX_CONNEXION as given)
// and its own trace file.
struct HostUnderTest {
    explicit HostUnderTest(int maxConnections = 100, int timeoutSeconds = 1);

    // library.Init with these callbacks.  The port was free when it was
    // chosen, but tests of other processes bind ports too: when Init gives
    // 515 because another program took the port meanwhile, a new free port
    // is chosen, the settings rewritten, the trace emptied and Init called
    // again, a few times at most.  Any other result is returned as it is.
    std::int32_t Init(HelloWorldCallback hello, AddMessageCallback add,
                      RemoveMessageCallback remove, RemoveAllMessagesCallback removeAll);

    std::string trace() const { return traced.trace(); }

    int maxConnections;
    int timeoutSeconds;
    int port;
    TracedHost traced;
    LoadedLibrary& library;

    // Sends one request for element on a connection of its own, with
    // "Connection: close", and returns the whole reply (empty when none came).
    std::string call(const std::string& element, const std::string& content = "");
};

// Polls condition every few milliseconds until it holds or timeout passes.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Counts the occurrences of needle in text.
std::size_t CountOf(const std::string& text, const std::string& needle);

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_TEST_HOST_H
