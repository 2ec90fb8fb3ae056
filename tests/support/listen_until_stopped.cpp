/*
 * Keeps Listen on a second thread and repeats Stop from the caller's thread, with a wait of up to
 * 50 ms on the future after each, until a result or the deadline comes.
 */
#include "tests/support/listen_until_stopped.h"

#include <future>
#include <memory>
#include <thread>

namespace vornix_test {

namespace {
constexpr std::chrono::milliseconds kStopInterval(50);
}  // namespace

std::int32_t ListenUntilStopped(LoadedLibrary& library, std::chrono::milliseconds limit) {
    auto listen = library.Listen;
    std::packaged_task<std::int32_t()> task([listen] { return listen(); });
    std::future<std::int32_t> result = task.get_future();
    std::thread listener(std::move(task));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        library.Stop();
    } while (result.wait_for(kStopInterval) != std::future_status::ready &&
             std::chrono::steady_clock::now() < deadline);
    if (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        // A std::thread destroyed while joinable would end the program, so the thread is let go
        // first.
        listener.detach();
        return -1;
    }
    listener.join();
    return result.get();
}

}  // namespace vornix_test
