#include "platform/web/LocalResource.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/HTMLDocument.h"

#include <filesystem>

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

LocalFileLoader::LocalFileLoader(std::string path, std::size_t maxBytes, Completion completion)
    : job_([path = std::move(path), maxBytes](const std::atomic<bool>&) {
          return readLocalFile(path, maxBytes);
      },
           std::move(completion)) {}

} // namespace platform
