#include "playback/file_descriptor.h"

#include <cerrno>

#include <unistd.h>

namespace kavro {

FileDescriptor::~FileDescriptor() {
    Close();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int FileDescriptor::Close() {
    if (fd_ < 0) {
        return 0;
    }
    // Not retried on EINTR: Linux has let go of the descriptor whatever close() says.
    return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

}  // namespace kavro
