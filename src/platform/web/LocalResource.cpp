#include "platform/web/LocalResource.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/HTMLDocument.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> pathFromFileURL(std::string_view url) {
    if (url.size() < 5 || lowercase(url.substr(0, 5)) != "file:")
        return std::nullopt;
    std::string_view rest = url.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && lowercase(host) != "localhost")
            return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest.front() != '/')
        return std::nullopt;
    std::string path = percentDecoded(rest);
    // A NUL would cut the path short where the system reads it.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

bool isOwnResourceURL(std::string_view url) {
    const std::optional<std::string> path = pathFromFileURL(url);
    if (!path)
        return false;
    const std::filesystem::path root = Bundle::mainBundle().resourcePath();
    if (root.empty())
        return false;
    std::error_code code;
    const std::filesystem::path base = std::filesystem::absolute(root, code).lexically_normal();
    if (code)
        return false;
    const std::filesystem::path wanted = std::filesystem::path(*path).lexically_normal();
    const auto relative = wanted.lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute() &&
           relative.string() != ".";
}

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

LocalFileLoader::LocalFileLoader(std::string path, std::size_t maxBytes, Completion completion)
    : job_([path = std::move(path), maxBytes](const std::atomic<bool>&) {
          return readLocalFile(path, maxBytes);
      },
           std::move(completion)) {}

} // namespace platform
