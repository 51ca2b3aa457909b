/*
 * Decides which local content an address may reach and finds it. Addresses are first put in the
 * form the view reads. file URLs are turned into paths, and "resource:" names are checked against
 * a small character set. isOwnResourceURL combines both to test for a place inside the main
 * bundle's resource folder. ownResourceFile maps a name to a file through a listing of the bundle,
 * built under a lock and shared. LocalFileLoader runs readLocalFile on a BackgroundJob.
 */
#include "platform/web/LocalResource.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/HTMLDocument.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Example: "  da\tta: " loses its outer blanks and the inner tab, giving "data:".
std::string addressAsRead(std::string_view address) {
    const auto outer = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!address.empty() && outer(address.front()))
        address.remove_prefix(1);
    while (!address.empty() && outer(address.back()))
        address.remove_suffix(1);
    std::string read;
    read.reserve(address.size());
    for (char c : address)
        if (c != '\t' && c != '\n' && c != '\r')
            read += c;
    return read;
}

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

std::optional<std::string> ownResourceName(std::string_view url) {
    static constexpr std::string_view scheme = "resource:";
    // The <= check also rejects "resource:" with an empty name.
    if (url.size() <= scheme.size() || lowercase(url.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    const std::string_view name = url.substr(scheme.size());
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
    // A name made only of dots, such as "." or "..", is refused. Other names cannot hold a slash,
    // so they stay inside one folder.
    if (!plain || name.find_first_not_of('.') == std::string_view::npos)
        return std::nullopt;
    return std::string(name);
}

std::string ownResourceURL(std::string_view fileName) {
    std::string url = "resource:" + std::string(fileName);
    // The built URL goes back through ownResourceName, so an unusable name gives "" rather than an
    // address.
    return ownResourceName(url) ? url : std::string();
}

bool isOwnResourceURL(std::string_view url) {
    if (ownResourceName(url))
        return true;
    const std::optional<std::string> path = pathFromFileURL(url);
    if (!path)
        return false;
    const std::filesystem::path root = Bundle::mainBundle().resourcePath();
    if (root.empty())
        return false;
    std::error_code code;
    // Both sides are only normalised lexically, so the answer does not depend on which files
    // exist.
    const std::filesystem::path base = std::filesystem::absolute(root, code).lexically_normal();
    if (code)
        return false;
    const std::filesystem::path wanted = std::filesystem::path(*path).lexically_normal();
    const auto relative = wanted.lexically_relative(base);
    // Example with root "/r": "/r/html/../a.png" becomes "/r/a.png", relative "a.png", true.
    // "/r/../x" gives "../x", false. "/r" itself gives ".", false.
    return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute() &&
           relative.string() != ".";
}

std::optional<std::filesystem::path> ownResourceFile(std::string_view name) {
    namespace fs = std::filesystem;
    using Listing = std::map<std::string, fs::path, std::less<>>;
    // These statics are guarded by mutex. The listing is rebuilt only when the bundle's resource
    // path changes.
    static std::mutex mutex;
    static fs::path listedBundle;
    static std::shared_ptr<const Listing> listed;
    std::shared_ptr<const Listing> listing;
    {
        const std::lock_guard lock(mutex);
        const fs::path& bundle = Bundle::mainBundle().resourcePath();
        if (!listed || listedBundle != bundle) {
            // As the bundle searches: the top, then images/, sounds/ and html/; in a folder an
            // exact name before a name less its extension, and of two files with the same
            // stem the first in order.
            Listing made;
            std::error_code code;
            for (const char* folder : {"", "images", "sounds", "html"}) {
                std::vector<fs::path> files;
                // A missing folder sets code and yields no entries instead of throwing.
                for (const auto& entry : fs::directory_iterator(bundle / folder, code))
                    if (entry.is_regular_file(code))
                        files.push_back(entry.path());
                std::sort(files.begin(), files.end());
                Listing stems;
                for (const fs::path& file : files) {
                    // try_emplace keeps the first entry for a key, so earlier folders win, and a
                    // folder's exact names come before its stems.
                    made.try_emplace(file.filename().string(), file);
                    if (file.has_extension())
                        stems.try_emplace(file.stem().string(), file);
                }
                // Example: images/ holding Happy.png and Happy.svg maps "Happy" to Happy.png,
                // since sorted order lists it first.
                for (auto& [stem, file] : stems)
                    made.try_emplace(stem, file);
            }
            listed = std::make_shared<const Listing>(std::move(made));
            listedBundle = bundle;
        }
        // Copying the shared_ptr lets the lookup below run outside the lock, even if another
        // thread rebuilds the listing.
        listing = listed;
    }
    // Names with a slash or only dots are refused here, whatever the listing holds.
    if (!ownResourceName("resource:" + std::string(name)))
        return std::nullopt;
    if (const auto found = listing->find(name); found != listing->end())
        return found->second;
    return std::nullopt;
}

LocalFileLoader::LocalFileLoader(std::string path, std::size_t maxBytes, Completion completion)
    : job_([path = std::move(path), maxBytes](const std::atomic<bool>&) {
          return readLocalFile(path, maxBytes);
      },
           std::move(completion)) {}

} // namespace platform
