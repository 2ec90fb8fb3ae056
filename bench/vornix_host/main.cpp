// vornix_bench_host: a host that loads libvornix.so with dlopen, gives it
// four callbacks that return a constant and runs Listen on its main thread.
// SIGINT, SIGTERM or SIGUSR1 make it call Stop; it then prints how long
// Stop took and how long it was from calling Stop to Listen returning.
//
//   vornix_bench_host /path/to/libvornix.so      (Vornix.ini beside it)
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "vornix.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kResult = 1;
constexpr auto kListenReturnLimit = std::chrono::seconds(10);

std::int32_t HelloWorld() {
    return kResult;
}
std::int32_t AddMessage(sKOVAMessage*) {
    return kResult;
}
std::int32_t RemoveMessage(std::uint32_t) {
    return kResult;
}
std::int32_t RemoveAllMessages() {
    return kResult;
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// What the stopping thread and the Listen thread tell each other.
struct StopTiming {
    std::mutex mutex;
    std::condition_variable listenReturned;
    bool returned = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s /path/to/libvornix.so\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    auto init = reinterpret_cast<decltype(&::Init)>(dlsym(library, "Init"));
    auto listen = reinterpret_cast<decltype(&::Listen)>(dlsym(library, "Listen"));
    auto stop = reinterpret_cast<decltype(&::Stop)>(dlsym(library, "Stop"));
    auto portNumber = reinterpret_cast<decltype(&::GetPortNumber)>(dlsym(library, "GetPortNumber"));
    if (init == nullptr || listen == nullptr || stop == nullptr || portNumber == nullptr) {
        std::fprintf(stderr, "libvornix.so lacks an export\n");
        return 1;
    }
    // Signals go to the stopping thread only; the library's threads inherit
    // the mask from the main thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const std::int32_t initResult = init(HelloWorld, AddMessage, RemoveMessage, RemoveAllMessages);
    if (initResult != VORNIX_OK) {
        std::fprintf(stderr, "Init returned %d\n", initResult);
        return 1;
    }
    StopTiming timing;
    std::atomic<bool> stopRequested{false};
    Clock::time_point stopCalled;
    Clock::time_point stopReturned;
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        stopRequested.store(true);
        stopCalled = Clock::now();
        stop();
        stopReturned = Clock::now();
        std::unique_lock<std::mutex> lock(timing.mutex);
        if (!timing.listenReturned.wait_for(lock, kListenReturnLimit,
                                            [&] { return timing.returned; })) {
            std::printf("stop stop_ms=%.3f stop_to_listen_return_ms=timeout\n",
                        Milliseconds(stopReturned - stopCalled));
            std::fflush(stdout);
            _exit(3);
        }
    });
    std::printf("listening port=%d\n", portNumber());
    std::fflush(stdout);
    const std::int32_t listenResult = listen();
    const Clock::time_point listenEnd = Clock::now();
    if (!stopRequested.load()) {
        // Listen ended by itself (an accept error): nobody will signal.
        std::printf("stop listen_result=%d without Stop\n", listenResult);
        std::fflush(stdout);
        _exit(1);
    }
    {
        std::lock_guard<std::mutex> lock(timing.mutex);
        timing.returned = true;
    }
    timing.listenReturned.notify_one();
    stopper.join();
    std::printf("stop stop_ms=%.3f stop_to_listen_return_ms=%.3f listen_result=%d\n",
                Milliseconds(stopReturned - stopCalled), Milliseconds(listenEnd - stopCalled),
                listenResult);
    return 0;
}
