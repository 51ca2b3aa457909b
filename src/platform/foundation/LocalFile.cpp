#include "platform/foundation/LocalFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// What a failed stat or open of the path says of it.
LocalReadResult::Status statusForError(int error) {
    return error == ENOENT || error == ENOTDIR ? LocalReadResult::Status::Missing
                                               : LocalReadResult::Status::Failed;
}

} // namespace

LocalReadResult readLocalFile(const std::string& path, std::size_t maxBytes) {
    LocalReadResult result;
    // Only a regular file is opened: opening a FIFO or a device has effects of its own (a
    // writer waiting on the FIFO would be let through, then see its reader gone).
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        result.status = statusForError(errno);
        return result;
    }
    if (!S_ISREG(before.st_mode)) {
        result.status = LocalReadResult::Status::NotRegularFile;
        return result;
    }
    // Without blocking, and checked again once open: the path may have been replaced since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.status = statusForError(errno);
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        result.status = LocalReadResult::Status::NotRegularFile;
        return result;
    }
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        result.status = LocalReadResult::Status::TooLarge;
        return result;
    }
    result.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            result.bytes.clear();
            result.status = LocalReadResult::Status::Failed;
            return result;
        }
        if (got == 0)
            break;
        if (result.bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            ::close(fd);
            result.bytes.clear();
            result.status = LocalReadResult::Status::TooLarge;
            return result;
        }
        result.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    result.status = LocalReadResult::Status::Loaded;
    return result;
}

} // namespace platform
