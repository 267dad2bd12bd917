#pragma once

#include "platform/files/FileSystem.h"

#include <utility>

namespace qs {

// Owns one open descriptor of the current FileSystem and closes it when it goes away.
// closeChecked() reports the close's own failure (a late write error on some file systems),
// which matters for files that were written.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Hands the descriptor to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    void reset()
    {
        if (fd_ >= 0)
            FileSystem::current().close(std::exchange(fd_, -1));
    }
    // Closes now; answers the close's result (0, or -1 with errno set).
    int closeChecked()
    {
        if (fd_ < 0)
            return 0;
        return FileSystem::current().close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

} // namespace qs
