// An open file descriptor's one owner: closed when the owner goes, handed on by
// moving. Close() is there for the callers that must hear close()'s error.
#pragma once

#include <utility>

namespace kavro {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();

    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Get() const { return fd_; }

    // 0, or the errno close() left; the descriptor is gone either way.
    int Close();

private:
    int fd_ = -1;
};

}  // namespace kavro
