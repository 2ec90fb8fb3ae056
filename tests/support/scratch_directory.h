// Temporary files for tests: a directory removed with everything in it when
// the object goes, and a guard that restores the current directory.
#ifndef VORNIX_TESTS_SUPPORT_SCRATCH_DIRECTORY_H
#define VORNIX_TESTS_SUPPORT_SCRATCH_DIRECTORY_H

#include <string>

namespace vornix_test {

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes bytes as the file name (replacing it) and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// Changes the current directory and changes it back when the object goes.
// The current directory is process-wide: use it only in tests that run
// alone in their process (ctest runs each test as its own process).
class WorkingDirectoryGuard {
public:
    explicit WorkingDirectoryGuard(const std::string& directory);
    ~WorkingDirectoryGuard();
    WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
    WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

private:
    std::string previous_;
};

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_SCRATCH_DIRECTORY_H
