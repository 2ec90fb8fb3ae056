// Runs the library's Listen on a thread of its own and stops it for sure.
//
// A Stop that comes before Listen has entered its accept loop is lost:
// Listen clears the stop request when it starts.  So stopping means calling
// Stop until Listen has returned, with a pause between the calls.
#ifndef VORNIX_HOST_LISTEN_RUNNER_H
#define VORNIX_HOST_LISTEN_RUNNER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "library_loader.h"

namespace vornix_host {

// How long stopping waits for Listen to return before it calls Stop again.
constexpr std::chrono::milliseconds kStopRetryInterval{500};

class ListenRunner {
public:
    // Starts Listen on a new thread.  onReturn runs on that thread once
    // Listen has returned; it must be thread safe.
    ListenRunner(LoadedVornix& library, std::function<void()> onReturn);
    // Stops Listen if it still runs and waits for the thread.
    ~ListenRunner();
    ListenRunner(const ListenRunner&) = delete;
    ListenRunner& operator=(const ListenRunner&) = delete;

    // True once Listen has returned.  Thread safe.
    bool returned() const;
    // Calls Stop until Listen has returned, then waits for the thread and
    // gives Listen's status code.  Call from one thread (not the signal
    // handler: Stop is no async-signal-safe function).  onRetry is called
    // before each further Stop.
    std::int32_t stop(const std::function<void()>& onRetry);
    // Waits for Listen to return by itself and gives its status code.
    std::int32_t join();

private:
    bool waitForReturn(std::chrono::milliseconds timeout);

    LoadedVornix& library_;
    mutable std::mutex mutex_;
    std::condition_variable returnedCondition_;
    bool returned_ = false;
    std::int32_t result_ = 0;
    std::thread thread_;
};

}  // namespace vornix_host

#endif  // VORNIX_HOST_LISTEN_RUNNER_H
