/*
 * Takes a reading of the process's descriptors, threads and heap use, with one implementation for
 * Windows and one for Linux. SettledResources repeats the reading until threads and descriptors
 * have fallen back to a baseline or time is up.
 */
#include "tests/support/process_resources.h"

#if defined(_WIN32)
#  include <windows.h>
#  include <malloc.h>
#  include <tlhelp32.h>
#else
#  include <malloc.h>
#endif

#include <filesystem>
#include <thread>

namespace vornix_test {

#if defined(_WIN32)
// Windows: the process's handles stand for its descriptors, the threads are
// counted in a system snapshot, and the heap in use is what the C runtime's
// heap walk finds in use.
std::size_t ThreadsOfThisProcess() {
    // A thread snapshot covers the whole system whatever process id is passed, so the loop has to
    // filter by owner.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    std::size_t count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

std::size_t HeapInUse() {
    std::size_t used = 0;
    // The zeroed entry makes the walk start at the first heap block. The loop ends at the end of
    // the heap and equally on an error, with the sum reached so far.
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) used += entry._size;
    }
    return used;
}

ProcessResources ProcessResources::Now() {
    ProcessResources now;
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    now.openDescriptors = handles;
    now.threads = ThreadsOfThisProcess();
    now.heapInUse = HeapInUse();
    return now;
}
#else
namespace {

// With the error_code overloads a listing problem ends the count instead of throwing.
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
    // uordblks leaves out large blocks that the allocator maps separately; hblkhd adds those.
    now.heapInUse = heap.uordblks + heap.hblkhd;
    return now;
}
#endif

std::string ProcessResources::describe() const {
    return std::to_string(openDescriptors) + " descriptors, " + std::to_string(threads) +
           " threads, " + std::to_string(heapInUse) + " heap bytes in use";
}

ProcessResources SettledResources(const ProcessResources& baseline,
                                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    ProcessResources now = ProcessResources::Now();
    // Heap use is not waited for, since it may rightly stay above the baseline. At least one
    // reading is taken even with a zero timeout, and the 10 ms sleep can carry the last one
    // slightly past the deadline.
    while ((now.threads > baseline.threads || now.openDescriptors > baseline.openDescriptors) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = ProcessResources::Now();
    }
    return now;
}

}  // namespace vornix_test
