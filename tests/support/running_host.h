// A test host that serves: a fresh copy of libvornix.so loaded with its own
// Vornix.ini, Init with the given callbacks, and Listen running on a thread
// of the host's own until Stop.  The destructor stops and joins a Listen
// that is still running, so the library is never unloaded under it.
#ifndef VORNIX_TESTS_SUPPORT_RUNNING_HOST_H
#define VORNIX_TESTS_SUPPORT_RUNNING_HOST_H

#include <chrono>
#include <cstdint>
#include <future>
#include <string>

#include "tests/support/loaded_library.h"
#include "vornix.h"

namespace vornix_test {

struct HostCallbacks {
    HelloWorldCallback helloWorld = nullptr;
    AddMessageCallback addMessage = nullptr;
    RemoveMessageCallback removeMessage = nullptr;
    RemoveAllMessagesCallback removeAllMessages = nullptr;
};

class RunningHost {
public:
    // settings are [SOAP] lines besides PORT ("MAX_CONNEXION=100\n"...);
    // otherSections follow the [SOAP] section in Vornix.ini and are there
    // at load ("[DEBUG]\nDEBUG_MODE=FILE\n"...).
    RunningHost(const std::string& settings, const HostCallbacks& callbacks,
                const std::string& otherSections = "");
    ~RunningHost();
    RunningHost(const RunningHost&) = delete;
    RunningHost& operator=(const RunningHost&) = delete;

    // Init (on a free port, retried when another test took it first) and
    // Listen on a new thread.  Returns Init's status.
    std::int32_t start();
    // Stop, then waits at most within for Listen to return.  True when it
    // returned in time; its status is then in listenResult().
    bool stopWithin(std::chrono::milliseconds within);
    std::int32_t listenResult() const { return listenResult_; }
    bool listening() const { return listen_.valid(); }

    int port() const { return port_; }
    LoadedLibrary& library() { return library_; }

private:
    LoadedLibrary library_;
    std::string settings_;
    std::string otherSections_;
    HostCallbacks callbacks_;
    int port_ = 0;
    std::future<std::int32_t> listen_;
    std::int32_t listenResult_ = -1;
};

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_RUNNING_HOST_H
