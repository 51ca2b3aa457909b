#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// Folders of the user's home, after Linux's conventions: the application support
// folder is $XDG_DATA_HOME (default ~/.local/share) and
// the preferences folder is $XDG_CONFIG_HOME (default ~/.config).
std::filesystem::path homeDirectory();
std::filesystem::path applicationSupportDirectory();
std::filesystem::path preferencesDirectory();
std::filesystem::path desktopDirectory();
// A folder the user's XDG folders name: $XDG_<NAME>_DIR, else its line in
// ~/.config/user-dirs.dirs (XDG_DOCUMENTS_DIR="$HOME/Dokumente"); nullopt when neither names
// one. `name` is "DESKTOP", "DOCUMENTS" and the like.
std::optional<std::filesystem::path> userDirectory(std::string_view name);
// The documents folder the XDG folders name, else ~/Documents.
std::filesystem::path documentsDirectory();
// The runtime folder for sockets: $XDG_RUNTIME_DIR, else a folder of the user's own (mode
// 0700) inside the temporary folder, made when missing.
std::filesystem::path runtimeDirectory();
// Makes the folder and any missing folder on its way with mode 0700 whatever the umask, and
// takes others' rights from the folder itself when it is the user's; false (and why) when it
// cannot be had.
bool createPrivateFolder(const std::filesystem::path& folder, std::string* error = nullptr);
// Makes the missing folders of the path with mode 0700 whatever the umask, for folders of the
// user's that the program makes only when they are not there (a downloads folder): those
// already there are left as they are. False (and why) when it is not a folder in the end.
bool createMissingPrivateFolders(const std::filesystem::path& folder, std::string* error = nullptr);
// Takes every right of others from a regular file of the user's (a database, a settings file).
void restrictToOwner(const std::filesystem::path& file);

// A place the program may not write to, and the system's words for why ("Permission denied",
// "Read-only file system").
struct WriteDenial {
    std::filesystem::path path;
    std::string reason;
};
// Whether the folder (or, while it is missing, the folder it would be made in) and the file
// in it, when there is one, may be written; found by writing, not by reading permission bits,
// so that the answer holds for every user (a superuser without the right to override them
// included). Only a refusal for want of permission or a read-only file system is a denial.
std::optional<WriteDenial> writeDenial(const std::filesystem::path& folder,
                                       const std::filesystem::path& file = {});
// "~" and "~/..." expanded to the home folder.
std::filesystem::path expandTilde(const std::string& path);
// A name next to `file` that nothing uses yet, for keeping a damaged file out of the way:
// "<name>.<tag>-<local date and time, 2026-12-13-104512>[-n]".
std::filesystem::path asideName(const std::filesystem::path& file, std::string_view tag);
// Standard input, output and error each opened on /dev/null when the process started with it
// closed (a launcher, a daemonising wrapper, a shell's "2>&-"): else the next file or pipe
// opened would take its number, and whatever writes to standard error would write into it.
// Called before anything else opens a file.
void openClosedStandardDescriptors();
// A write past the file-size limit (ulimit -f) kills the process with SIGXFSZ by default;
// ignored, the write fails with EFBIG and is reported like any other failed write.
void ignoreFileSizeLimitSignal();
// A write to a pipe or socket whose reader has gone (standard error piped to a reader that
// quit) kills the process with SIGPIPE by default; caught and let go, the write fails with
// EPIPE instead. A handler that does nothing rather than SIG_IGN: programs started from here
// get the default back when they exec.
void ignoreBrokenPipeSignal();

class FileManager {
public:
    static FileManager& defaultManager();

    bool fileExistsAtPath(const std::filesystem::path& path, bool* isDirectory = nullptr) const;
    bool createDirectoryAtPath(const std::filesystem::path& path, bool withIntermediateDirectories,
                               std::string* error = nullptr) const;
    // Copies a file or a whole folder; fails when the destination exists.
    bool copyItemAtPath(const std::filesystem::path& from, const std::filesystem::path& to,
                        std::string* error = nullptr) const;
    bool moveItemAtPath(const std::filesystem::path& from, const std::filesystem::path& to,
                        std::string* error = nullptr) const;
    bool removeItemAtPath(const std::filesystem::path& path, std::string* error = nullptr) const;
    std::optional<std::string> contentsAtPath(const std::filesystem::path& path) const;
    // Writes through a temporary file "<name>.tmp-<pid>-<n>" and a rename. A new file gets
    // `mode` (less the umask); a file replaced keeps no mode of its own, so callers asking
    // for 0600 get it also when an older file was more open.
    bool writeAtomically(const std::filesystem::path& path, const std::string& contents,
                         std::string* error = nullptr, mode_t mode = 0644) const;
    // Removes the temporary files writeAtomically leaves in `folder` when its process dies
    // between writing and renaming: regular files named "<name>.tmp-<pid>-<n>" whose process
    // no longer runs. Those of running processes (this one included) are kept, since they
    // may still be renamed. With `prefix`, only names starting with it are looked at; with
    // `suffixes`, only those whose <name> ends with one of them (compared without regard to
    // case). Answers the paths removed.
    std::vector<std::filesystem::path>
    removeStaleTemporaryFiles(const std::filesystem::path& folder, std::string_view prefix = {},
                              const std::vector<std::string>& suffixes = {}) const;
};

} // namespace platform
