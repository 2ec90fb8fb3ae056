/*
 * Runs the blocking Listen call on a worker thread and passes its result back through fields
 * guarded by a mutex. Stopping repeats the library's Stop until the worker has flagged its return,
 * then joins the thread.
 */
#include "listen_runner.h"

#include <utility>

namespace vornix_host {

ListenRunner::ListenRunner(LoadedVornix& library, std::function<void()> onReturn)
    : library_(library) {
    thread_ = std::thread([this, onReturn = std::move(onReturn)] {
        const std::int32_t result = library_.Listen();
        {
            // The lock ends before onReturn runs, and the flag is set by then, so whoever onReturn
            // wakes can call returned() and see true.
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = result;
            returned_ = true;
        }
        returnedCondition_.notify_all();
        onReturn();
    });
}

ListenRunner::~ListenRunner() {
    if (thread_.joinable()) stop([] {});
}

bool ListenRunner::returned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return returned_;
}

bool ListenRunner::waitForReturn(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wakeups and a Listen that returned before the wait began.
    return returnedCondition_.wait_for(lock, timeout, [this] { return returned_; });
}

std::int32_t ListenRunner::stop(const std::function<void()>& onRetry) {
    if (!returned()) {
        library_.Stop();
        while (!waitForReturn(kStopRetryInterval)) {
            onRetry();
            library_.Stop();
        }
    }
    return join();
}

std::int32_t ListenRunner::join() {
    // A thread can be joined only once; later calls skip this and just read the result.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return result_;
}

}  // namespace vornix_host
