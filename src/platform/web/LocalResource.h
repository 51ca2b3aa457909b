#pragma once

#include "platform/foundation/BackgroundJob.h"
#include "platform/foundation/LocalFile.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An address as the view reads it, read once in this form wherever it is checked: without the
// blanks and control characters before and after it, and without tabs and line breaks inside
// it (a page's reader drops them too, so " data:" and "da&#9;ta:" are read as "data:").
std::string addressAsRead(std::string_view address);

// The local path a file URL names ("file:///a", "file://localhost/a", "file:/a"), without its
// query and fragment, percent escapes decoded; nullopt for another host or no path.
std::optional<std::string> pathFromFileURL(std::string_view url);

// The address of one of the program's own resources (a file of the main bundle's resource
// folders, by its name and extension): "resource:Happy.svg". It says nothing of where the
// program is installed, so markup that names it is the same size everywhere; the web view
// reads it from the bundle. "" for a name that cannot be one (see ownResourceName).
std::string ownResourceURL(std::string_view fileName);
// The file name a "resource:" address names (case of the scheme ignored); nullopt for another
// address, or a name other than letters, digits, '.', '_' and '-' (no folder, no "..").
std::optional<std::string> ownResourceName(std::string_view url);

// Whether the address names one of the program's own resources: a "resource:" address, or a
// file URL inside the main bundle after "." and ".." are resolved (as older transcripts
// hold). The only local files a received message may show.
bool isOwnResourceURL(std::string_view url);
// The file of the program's own resource `name` (a name ownResourceName answers), as the
// bundle's pathForResource(name) finds it, but from a listing of the bundle's resource folders
// made once for each bundle: a name the bundle does not have (from anyone's message) costs no
// search. Safe from any thread.
std::optional<std::filesystem::path> ownResourceFile(std::string_view name);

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
