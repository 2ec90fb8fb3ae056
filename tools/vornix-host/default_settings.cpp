/*
 * Supplies a default settings text and puts it on disk only where no file of that name exists. The
 * work runs from an existence test through an exclusive create and a complete write to a checked
 * close. A failure after the create deletes the new file, so that a later start does not find a
 * half-written one and report it as present.
 */
#include "default_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vornix_host {

const char kDefaultSettings[] =
    "; Written by vornix-host: the settings of the libvornix beside this file.\n"
    "[SOAP]\n"
    "PORT=8085\n"
    "MAX_CONNEXION=100\n"
    "BACK_LOG=100\n"
    "TIMEOUT=10\n"
    "\n"
    "[DEBUG]\n"
    "DEBUG_MODE=NO_DEBUG\n";

namespace {

// Owns a file descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; false when the close reported an error.
    bool close() {
        const int fd = fd_;
        // Cleared before the close, so that the destructor does not close the same number again.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the data: if 60 of 150 bytes went out, the next round
        // starts at byte 60 with 90 left.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

SettingsOutcome EnsureSettingsFile(const std::string& directory) {
    const std::string path = directory + "/" + kSettingsFileName;
    // Only a shortcut. If another process creates the file after this test, O_EXCL makes the open
    // fail with EEXIST, which counts as present too.
    if (::access(path.c_str(), F_OK) == 0) return SettingsOutcome::kPresent;
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        return errno == EEXIST ? SettingsOutcome::kPresent : SettingsOutcome::kFailed;
    }
    const bool written = WriteAll(file.get(), kDefaultSettings, std::strlen(kDefaultSettings));
    // The close comes first in the condition so that it runs even after a failed write; it can
    // itself report a write error that surfaced late.
    if (!file.close() || !written) {
        ::unlink(path.c_str());
        return SettingsOutcome::kFailed;
    }
    return SettingsOutcome::kWritten;
}

}  // namespace vornix_host
