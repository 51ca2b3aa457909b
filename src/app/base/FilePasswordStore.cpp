/*
 * Keeps one password as the whole contents of a single file, at the path given at construction or,
 * when that path is empty, at a default path under the application support folder. Reading
 * requires a regular file, narrows a mode open to group or others down to 0600, then returns the
 * contents; an empty file reads as no password. Writing first makes the private parent folder,
 * then writes the file atomically with mode 0600. Removing deletes the file and reports any error
 * as text.
 */
#include "app/base/FilePasswordStore.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace fs = std::filesystem;

// The default path is recomputed on each call. Example: with support directory S, a "CompanyName"
// value C and bundle name B, the file is S/C/B/remembered-password.
fs::path FilePasswordStore::defaultFile() {
    const auto& bundle = platform::Bundle::mainBundle();
    const std::string company = bundle.objectForInfoDictionaryKey("CompanyName").stringValue();
    return platform::applicationSupportDirectory() / company / bundle.bundleName() /
           "remembered-password";
}

fs::path FilePasswordStore::file() const {
    // An empty stored path stands for the default file.
    return file_.empty() ? defaultFile() : file_;
}

std::string FilePasswordStore::description() const {
    return "the file " + file().string() + " (readable by its owner only)";
}

std::optional<std::string> FilePasswordStore::password() {
    const fs::path path = file();
    // lstat does not follow a symbolic link, so a link, a folder or a missing file at the path all
    // give no password.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // A copy restored from a backup, or written by hand, may be open to others.
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0600) != 0)
        platform::Logf("Warning: %@ is readable by others and cannot be changed: %@", path.string(),
                       std::strerror(errno));
    // The read goes ahead even when the mode could not be narrowed; the logged warning is the only
    // trace.
    auto contents = platform::FileManager::defaultManager().contentsAtPath(path);
    // A failed read and an empty file both count as no password, so a saved empty string cannot be
    // told apart from none.
    if (!contents || contents->empty())
        return std::nullopt;
    return contents;
}

bool FilePasswordStore::setPassword(const std::string& password, std::string* error) {
    const fs::path path = file();
    // Holds the message of whichever step fails; the write is not tried when the folder cannot be
    // made.
    std::string failure;
    // The folder is the user's alone too (the account secrets have one of their own), whatever
    // the umask.
    if (!platform::createPrivateFolder(path.parent_path(), &failure) ||
        !platform::FileManager::defaultManager().writeAtomically(path, password, &failure, 0600)) {
        // The error pointer may be null; such a caller only gets false.
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool FilePasswordStore::removePassword(std::string* error) {
    std::error_code code;
    // The error_code overload does not throw, and a file that is already gone sets no error, so
    // removing twice still succeeds.
    fs::remove(file(), code);
    // The path in the message is computed again, so it follows the default lookup at this moment.
    if (code && error)
        *error = file().string() + ": " + code.message();
    return !code;
}
