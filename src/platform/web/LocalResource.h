#pragma once

#include "platform/foundation/BackgroundJob.h"
#include "platform/foundation/LocalFile.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The local path a file URL names ("file:///a", "file://localhost/a", "file:/a"), without its
// query and fragment, percent escapes decoded; nullopt for another host or no path.
std::optional<std::string> pathFromFileURL(std::string_view url);

// Whether the address is a file URL inside the program's own resources (the main bundle),
// after "." and ".." are resolved: the only local files a received message may show.
bool isOwnResourceURL(std::string_view url);

// One read of a local file on a thread of its own (readLocalFile's rules); the completion runs
// on the main run loop. Destroying the loader abandons the read and the completion never runs.
class LocalFileLoader {
public:
    using Completion = std::function<void(LocalReadResult)>;
    LocalFileLoader(std::string path, std::size_t maxBytes, Completion completion);
    LocalFileLoader(const LocalFileLoader&) = delete;
    LocalFileLoader& operator=(const LocalFileLoader&) = delete;

private:
    BackgroundJob job_;
};

} // namespace platform
