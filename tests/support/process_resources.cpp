#include "tests/support/process_resources.h"

#include <malloc.h>

#include <filesystem>
#include <thread>

namespace vornix_test {

namespace {

std::size_t EntriesOf(const char* directory) {
    std::size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

}  // namespace

ProcessResources ProcessResources::Now() {
    ProcessResources now;
    // The directory listing holds a descriptor of its own while it reads.
    now.openDescriptors = EntriesOf("/proc/self/fd") - 1;
    now.threads = EntriesOf("/proc/self/task");
    const struct mallinfo2 heap = mallinfo2();
    now.heapInUse = heap.uordblks + heap.hblkhd;
    return now;
}

std::string ProcessResources::describe() const {
    return std::to_string(openDescriptors) + " descriptors, " + std::to_string(threads) +
           " threads, " + std::to_string(heapInUse) + " heap bytes in use";
}

ProcessResources SettledResources(const ProcessResources& baseline,
                                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    ProcessResources now = ProcessResources::Now();
    while ((now.threads > baseline.threads || now.openDescriptors > baseline.openDescriptors) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = ProcessResources::Now();
    }
    return now;
}

}  // namespace vornix_test
