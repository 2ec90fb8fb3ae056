// What a process holds that a server must give back: open descriptors,
// threads, and heap memory in use.  Read from /proc/self and the process's
// allocator (which libvornix.so shares: its static C++ runtime allocates
// through the process's malloc).
#ifndef VORNIX_TESTS_SUPPORT_PROCESS_RESOURCES_H
#define VORNIX_TESTS_SUPPORT_PROCESS_RESOURCES_H

#include <chrono>
#include <cstddef>
#include <string>

namespace vornix_test {

struct ProcessResources {
    std::size_t openDescriptors = 0;  // entries of /proc/self/fd
    std::size_t threads = 0;          // entries of /proc/self/task
    std::size_t heapInUse = 0;        // bytes the allocator has handed out and not got back

    // Reads them now.  Thread safe.
    static ProcessResources Now();
    std::string describe() const;
};

// Reads the resources until threads and descriptors are back to at most
// baseline's counts or the timeout passes, and returns the last reading:
// threads that have been joined may still be leaving the kernel's list for
// a moment.
ProcessResources SettledResources(const ProcessResources& baseline,
                                  std::chrono::milliseconds timeout);

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_PROCESS_RESOURCES_H
