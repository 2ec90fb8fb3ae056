/*
 * Creates uniquely named temporary directories, writes files into them and removes them again, and
 * switches the current directory for the life of a guard object. Setting up throws on failure,
 * while the destructors ignore errors because they must not throw.
 */
#include "tests/support/scratch_directory.h"

#if defined(_WIN32)
#  include <windows.h>

#  include <atomic>
#  include <random>
#else
#  include <stdlib.h>
#  include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vornix_test {

#if defined(_WIN32)
std::string MakeTemporaryDirectory(const std::string& prefix) {
    // Windows has no mkdtemp: try fresh names until one can be created.
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // Creation fails if the name exists, so success means the directory is new and belongs to this
    // call. The process id separates processes, the counter separates calls within one, and the
    // random part helps against leftovers from an earlier process with the same id.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(counter++) + "-" +
                                 std::to_string(entropy() % 100000);
        if (CreateDirectoryA((base / name).string().c_str(), nullptr))
            return (base / name).string();
    }
    throw std::runtime_error("cannot create a temporary directory");
}
#else
std::string MakeTemporaryDirectory(const std::string& prefix) {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and pattern
    // then holds the real path.
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}
#endif

ScratchDirectory::ScratchDirectory() : path_(MakeTemporaryDirectory("vornix-scratch-")) {}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::write(const std::string& name, const std::string& bytes) const {
    const std::string path = file(name);
    // Binary mode keeps line ends as given, where Windows text mode would turn "\n" into "\r\n".
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

// The old directory is saved before the change. If the change throws, the destructor does not run,
// and nothing needs restoring.
WorkingDirectoryGuard::WorkingDirectoryGuard(const std::string& directory)
    : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(directory);
}

WorkingDirectoryGuard::~WorkingDirectoryGuard() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace vornix_test
