#include "tests/support/scratch_directory.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vornix_test {

ScratchDirectory::ScratchDirectory() {
    char pattern[] = "/tmp/vornix-scratch-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::write(const std::string& name, const std::string& bytes) const {
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

WorkingDirectoryGuard::WorkingDirectoryGuard(const std::string& directory)
    : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(directory);
}

WorkingDirectoryGuard::~WorkingDirectoryGuard() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace vornix_test
