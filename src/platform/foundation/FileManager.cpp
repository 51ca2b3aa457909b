/*
 * Carries out the home-folder lookups, private folder creation, write checks, process start-up
 * guards and FileManager's file operations declared in FileManager.h. writeAtomically writes a
 * temporary "<name>.tmp-<pid>-<n>", asks the HeldDiskSyncs singleton whether its fsync may wait,
 * then renames it over the target. removeStaleTemporaryFiles parses those same names to find the
 * temporaries of dead processes. Shared state is the atomic name counter and the HeldDiskSyncs
 * object, whose mutex guards the hold, the waiting files and the one syncing thread.
 */
#include "platform/foundation/FileManager.h"

#include "platform/foundation/DiskSyncs.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// An unset variable and one set to empty text both give nullopt, so callers fall back to their
// defaults alike.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// The XDG rules ignore a relative path in these variables.
std::optional<fs::path> absoluteEnvironmentPath(const char* name) {
    auto value = environment(name);
    // Only a leading '/' counts: "data" or "~/data" gives nullopt.
    if (!value || (*value)[0] != '/')
        return std::nullopt;
    return fs::path(*value);
}

// A null `error` means the caller wants no text.
void setError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

std::string describe(const std::error_code& code, const fs::path& path) {
    return path.string() + ": " + code.message();
}

// Whether `from` is there (a link counts as itself) and `to` is not, as a copy or a move
// needs; false with the reason in `error` otherwise.
bool sourceAndFreeTarget(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code code;
    // With an error code, a failed lookup yields a status that exists() calls missing, so an
    // unreadable source is reported as missing and an unreadable target counts as free.
    if (!fs::exists(fs::symlink_status(from, code))) {
        setError(error, describe(std::make_error_code(std::errc::no_such_file_or_directory), from));
        return false;
    }
    if (fs::exists(fs::symlink_status(to, code))) {
        setError(error, describe(std::make_error_code(std::errc::file_exists), to));
        return false;
    }
    return true;
}

// The process id in a name writeAtomically gave its temporary file: "<name>.tmp-<pid>-<n>".
std::optional<pid_t> temporaryFileOwner(const std::string& name) {
    // "settings.plist.tmp-4211-3" gives mark at ".tmp-", tail "4211-3", dash 4, pid 4211; rfind
    // takes the last ".tmp-", and mark 0 rejects a name with nothing before it.
    const std::size_t mark = name.rfind(".tmp-");
    if (mark == std::string::npos || mark == 0)
        return std::nullopt;
    const std::string tail = name.substr(mark + 5);
    const std::size_t dash = tail.find('-');
    // A missing pid or counter fails; at most nine pid digits keep stol within a 32-bit long.
    if (dash == std::string::npos || dash == 0 || dash + 1 >= tail.size() || dash > 9)
        return std::nullopt;
    const auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(),
                           [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    if (!digits(std::string_view(tail).substr(0, dash)) ||
        !digits(std::string_view(tail).substr(dash + 1)))
        return std::nullopt;
    const long pid = std::stol(tail.substr(0, dash));
    // A pid of all zeros is rejected.
    if (pid <= 0)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

// A process we may not signal (another user's) still runs; only "no such process" is gone.
bool processIsRunning(pid_t pid) {
    // Our own temporaries may still be renamed, so this process counts as running; signal 0 only
    // asks whether the pid exists, EPERM meaning it does.
    if (pid == getpid())
        return true;
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size())
        return false;
    // Compares byte by byte from the end with ASCII case folding: "Data.DB" ends with ".db".
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

fs::path homeDirectory() {
    // HOME first, then the password database, and "/" when neither gives a folder.
    if (auto home = environment("HOME"))
        return fs::path(*home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return fs::path(entry->pw_dir);
    return fs::path("/");
}

fs::path applicationSupportDirectory() {
    if (auto path = absoluteEnvironmentPath("XDG_DATA_HOME"))
        return *path;
    return homeDirectory() / ".local" / "share";
}

fs::path preferencesDirectory() {
    if (auto path = absoluteEnvironmentPath("XDG_CONFIG_HOME"))
        return *path;
    return homeDirectory() / ".config";
}

std::optional<fs::path> userDirectory(std::string_view name) {
    const std::string key = "XDG_" + std::string(name) + "_DIR";
    if (auto path = absoluteEnvironmentPath(key.c_str()))
        return path;
    // The first line starting with "KEY=" decides: quotes are removed and a leading "$HOME"
    // replaced, so "$HOME/Dokumente" with HOME=/home/u gives /home/u/Dokumente; an empty or
    // relative value gives nullopt without looking at later lines.
    std::ifstream in(preferencesDirectory() / "user-dirs.dirs");
    std::string line;
    while (in && std::getline(in, line)) {
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = homeDirectory().string() + value.substr(5);
        if (value.empty() || value[0] != '/')
            return std::nullopt;
        return fs::path(value);
    }
    return std::nullopt;
}

fs::path desktopDirectory() {
    if (auto path = userDirectory("DESKTOP"))
        return *path;
    return homeDirectory() / "Desktop";
}

fs::path documentsDirectory() {
    if (auto path = userDirectory("DOCUMENTS"))
        return *path;
    return homeDirectory() / "Documents";
}

namespace {

// Whether the folder is one only the user can enter: a folder (not a link to one), the user's,
// with no rights for anyone else.
bool isPrivateFolder(const fs::path& folder) {
    struct stat info {};
    // lstat, so a link to a folder fails S_ISDIR; any group or other bit fails the check.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

fs::path runtimeDirectory() {
    if (auto path = absoluteEnvironmentPath("XDG_RUNTIME_DIR"))
        return *path;
    // The temporary folder is everyone's: another user could take a name there first. A
    // folder of the user's own inside it is used, made with no rights for others, and one of
    // that name that is not the user's own is passed over.
    std::error_code code;
    fs::path temp = fs::temp_directory_path(code);
    // On failure "/tmp" is used.
    if (code)
        temp = "/tmp";
    const std::string base = "runtime-" + std::to_string(::getuid());
    // Tries "runtime-<uid>", then "-1" to "-7"; mkdir's outcome is ignored because isPrivateFolder
    // alone decides, so a name another user holds, or one with open rights, is skipped.
    for (int n = 0; n < 8; ++n) {
        const fs::path folder = temp / (n == 0 ? base : base + "-" + std::to_string(n));
        ::mkdir(folder.c_str(), 0700);
        if (isPrivateFolder(folder))
            return folder;
    }
    // After eight refusals, ~/.cache/runtime-<uid> is returned whether or not it could be made.
    const fs::path own = homeDirectory() / ".cache" / base;
    createPrivateFolder(own);
    return own;
}

bool createMissingPrivateFolders(const fs::path& folder, std::string* error) {
    // Each folder made on the way gets 0700, whatever the umask lets through; folders that
    // are there already are left as they are.
    fs::path made;
    // For "/home/u/a" the parts are "/", "home", "u", "a", so `made` grows one folder at a time;
    // EEXIST is accepted for each.
    for (const auto& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            setError(error, made.string() + ": " + std::strerror(errno));
            return false;
        }
    }
    struct stat info {};
    // An existing file among the parts ends up here as "not a folder" (a file in the middle makes
    // the next mkdir fail instead); stat follows links, so a link to a folder passes.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        setError(error, folder.string() + ": not a folder");
        return false;
    }
    return true;
}

bool createPrivateFolder(const fs::path& folder, std::string* error) {
    if (!createMissingPrivateFolders(folder, error))
        return false;
    // The last folder is the program's own: others' rights are taken from it.
    struct stat info {};
    // A stat failure after the folder was made still answers true.
    if (::stat(folder.c_str(), &info) != 0)
        return true;
    // Only the user's own folder is changed; masking with 0700 keeps the owner's bits and drops
    // the rest, setgid and sticky included.
    if (info.st_uid == ::getuid() && (info.st_mode & 077) != 0)
        ::chmod(folder.c_str(), info.st_mode & 0700);
    return true;
}

std::optional<WriteDenial> writeDenial(const fs::path& folder, const fs::path& file) {
    const auto denied = [](const fs::path& path) -> std::optional<WriteDenial> {
        // Other failures, such as a full disk or a leftover probe of the same name (EEXIST), are
        // not denials.
        if (errno != EACCES && errno != EPERM && errno != EROFS)
            return std::nullopt;
        return WriteDenial{path, std::strerror(errno)};
    };
    std::error_code code;
    // Walks up to the nearest existing folder: for missing "/a/b/c" under existing "/a" the probe
    // is "/a/.write-check-<pid>"; the loop stops at the root.
    fs::path existing = folder;
    while (!existing.empty() && !fs::exists(existing, code) && existing.has_parent_path() &&
           existing.parent_path() != existing)
        existing = existing.parent_path();
    // A file of a name nobody else uses, made and removed at once.
    const fs::path probe = existing / (".write-check-" + std::to_string(::getpid()));
    // O_EXCL, so an existing entry of that name is never opened nor unlinked.
    const int made = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0) {
        if (auto denial = denied(existing))
            return denial;
    } else {
        ::close(made);
        ::unlink(probe.c_str());
    }
    // Opened for writing without O_CREAT or O_TRUNC: nothing is made and the contents stay as they
    // were.
    if (!file.empty() && fs::exists(file, code)) {
        const int opened = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (opened < 0)
            return denied(file);
        ::close(opened);
    }
    return std::nullopt;
}

void restrictToOwner(const fs::path& file) {
    struct stat info {};
    // lstat and S_ISREG keep links out; the 0600 mask also drops the owner's execute and special
    // bits.
    if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 077) != 0)
        ::chmod(file.c_str(), info.st_mode & 0600);
}

fs::path expandTilde(const std::string& path) {
    // "~" gives home, "~/" and "~/x" home and home/x, "~bob/x" that user's home plus "x"; an
    // unknown user leaves the text unchanged.
    if (path.empty() || path[0] != '~')
        return fs::path(path);
    const std::size_t slash = path.find('/');
    const std::string user =
        path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    fs::path home;
    if (user.empty()) {
        home = homeDirectory();
    } else {
        const passwd* entry = getpwnam(user.c_str());
        if (!entry || !entry->pw_dir)
            return fs::path(path);
        home = entry->pw_dir;
    }
    if (slash == std::string::npos || slash + 1 >= path.size())
        return home;
    return home / path.substr(slash + 1);
}

fs::path asideName(const fs::path& file, std::string_view tag) {
    // "<name>.<tag>-<local date and time, 2026-12-13-104512>[-n]": the date a person looking
    // at the folder reads at once.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d-%H%M%S", &parts);
    const std::string base = file.filename().string() + "." + std::string(tag) + "-" + date;
    fs::path candidate = file.parent_path() / base;
    std::error_code code;
    // Numbering starts at -2; symlink_status makes a dangling link count as taken. The name is
    // only checked, not reserved.
    for (int n = 2; fs::exists(fs::symlink_status(candidate, code)); ++n)
        candidate = file.parent_path() / (base + "-" + std::to_string(n));
    return candidate;
}

void openClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // F_GETFD fails with EBADF only on a closed descriptor; other failures leave it alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: `fd` itself, those below it being open by now.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // dup2 covers an open that returned another number; a failed open leaves the descriptor
        // closed.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void ignoreFileSizeLimitSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

namespace {

// Does nothing: its job is that SIGPIPE no longer ends the process.
extern "C" void onBrokenPipe(int /*signo*/) {}

} // namespace

void ignoreBrokenPipeSignal() {
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes other system calls the signal interrupts resume rather than fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

FileManager& FileManager::defaultManager() {
    // Made on the first call, then shared.
    static FileManager manager;
    return manager;
}

bool FileManager::fileExistsAtPath(const fs::path& path, bool* isDirectory) const {
    std::error_code code;
    // status follows links: a dangling link or a failed lookup answers false.
    const fs::file_status status = fs::status(path, code);
    const bool exists = !code && fs::exists(status);
    if (isDirectory)
        *isDirectory = exists && fs::is_directory(status);
    return exists;
}

bool FileManager::createDirectoryAtPath(const fs::path& path, bool withIntermediateDirectories,
                                        std::string* error) const {
    std::error_code code;
    if (withIntermediateDirectories) {
        // An existing folder is success; an existing file at the path gives "not a directory".
        fs::create_directories(path, code);
        if (!code && fs::is_directory(path, code))
            return true;
        if (!code)
            code = std::make_error_code(std::errc::not_a_directory);
    } else {
        // An existing folder is an error unless intermediates were asked for.
        if (fs::create_directory(path, code) && !code)
            return true;
        // create_directory reports an existing path by returning false without an error code.
        if (!code)
            code = std::make_error_code(std::errc::file_exists);
    }
    setError(error, describe(code, path));
    return false;
}

bool FileManager::copyItemAtPath(const fs::path& from, const fs::path& to,
                                 std::string* error) const {
    if (!sourceAndFreeTarget(from, to, error))
        return false;
    std::error_code code;
    const auto status = fs::symlink_status(from, code);
    // Links inside a folder are copied as links, not followed; removing `to` on failure only
    // touches what this call made, since the target was checked missing.
    if (fs::is_directory(status)) {
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, code);
        if (code) {
            // Leave nothing half-copied behind.
            std::error_code ignored;
            fs::remove_all(to, ignored);
        }
    } else if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, code);
    } else {
        fs::copy_file(from, to, fs::copy_options::none, code);
    }
    if (code) {
        setError(error, describe(code, to));
        return false;
    }
    return true;
}

bool FileManager::moveItemAtPath(const fs::path& from, const fs::path& to,
                                 std::string* error) const {
    if (!sourceAndFreeTarget(from, to, error))
        return false;
    std::error_code code;
    fs::rename(from, to, code);
    // Across file systems the item is copied then the source removed; a failed copy leaves the
    // source in place, and a failed removal reports `from`.
    if (code == std::errc::cross_device_link) {
        if (!copyItemAtPath(from, to, error))
            return false;
        code.clear();
        fs::remove_all(from, code);
    }
    if (code) {
        setError(error, describe(code, from));
        return false;
    }
    return true;
}

bool FileManager::removeItemAtPath(const fs::path& path, std::string* error) const {
    std::error_code code;
    // symlink_status lets a dangling link be removed; remove_all removes a link, not its target.
    if (!fs::exists(fs::symlink_status(path, code))) {
        setError(error, describe(std::make_error_code(std::errc::no_such_file_or_directory), path));
        return false;
    }
    fs::remove_all(path, code);
    if (code) {
        setError(error, describe(code, path));
        return false;
    }
    return true;
}

std::optional<std::string> FileManager::contentsAtPath(const fs::path& path) const {
    std::error_code code;
    if (fs::is_directory(path, code))
        return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Read straight into the string, sized from the file (one more byte, so that the read
    // finding the end needs no growth); files whose size is not known grow as they are read.
    struct stat info {};
    std::size_t room = 4096;
    // A 1000-byte file gets room 1001: the second read has 1 byte of room and returns 0, no
    // growth. Pipes and files reporting size 0 start at 4096 and double.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        room = static_cast<std::size_t>(info.st_size) + 1;
    std::string contents(room, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == contents.size())
            contents.resize(contents.size() * 2);
        const ssize_t got = ::read(fd, contents.data() + used, contents.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    contents.resize(used);
    return contents;
}

namespace {

// The files written while disk syncs are held, synced when the hold ends: on a thread of
// their own when it is released (the main thread goes on with the window), at once when it
// ran out, and at a normal exit by the destructor.
struct HeldDiskSyncs {
    // Guards every other member, the thread handle included.
    std::mutex lock;
    bool held = false;
    // The end of the hold; looked at only by defer.
    std::chrono::steady_clock::time_point until;
    // Targets waiting for their sync, each once.
    std::vector<fs::path> files;
    // At most one background sync; joined before another starts or the list is synced in place.
    std::thread syncing;

    ~HeldDiskSyncs() { release(false); }

    // Whether the write of `path` leaves its sync for later (and notes it).
    bool defer(const fs::path& path) {
        {
            // Within the hold the path is noted and its own fsync skipped.
            std::lock_guard<std::mutex> guard(lock);
            if (held && std::chrono::steady_clock::now() < until) {
                if (std::find(files.begin(), files.end(), path) == files.end())
                    files.push_back(path);
                return true;
            }
            // No hold and nothing waiting: the write syncs as usual.
            if (!held && files.empty())
                return false;
        }
        // The hold ran out: the waiting files are synced now, on this thread, outside the lock
        // release takes, and this write still syncs its own file.
        release(false);
        return false;
    }

    // Joining under the lock means a release never overlaps the previous background sync, and the
    // destructor waits for it.
    void release(bool inBackground) {
        std::vector<fs::path> waiting;
        {
            std::lock_guard<std::mutex> guard(lock);
            held = false;
            waiting.swap(files);
            if (syncing.joinable())
                syncing.join();
            if (inBackground && !waiting.empty()) {
                // The thread owns the moved list, so later defer calls never touch it.
                syncing = std::thread([waiting = std::move(waiting)] { syncAll(waiting); });
                return;
            }
        }
        syncAll(waiting);
    }

    // Each file is synced, then each distinct parent once: two files in one folder take three
    // fsyncs.
    static void syncAll(const std::vector<fs::path>& waiting) {
        std::vector<fs::path> folders;
        for (const fs::path& file : waiting) {
            syncPath(file);
            fs::path folder = file.parent_path();
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(std::move(folder));
        }
        // The renames are the folders' entries.
        for (const fs::path& folder : folders)
            syncPath(folder);
    }

    static void syncPath(const fs::path& path) {
        // A path gone since then is skipped; fsync's result is not looked at.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::fsync(fd);
        ::close(fd);
    }
};

HeldDiskSyncs& heldDiskSyncs() {
    // A function-local static: its destructor syncs what is still waiting at a normal exit.
    static HeldDiskSyncs held;
    return held;
}

} // namespace

void holdDiskSyncs(double seconds) {
    HeldDiskSyncs& held = heldDiskSyncs();
    std::lock_guard<std::mutex> guard(held.lock);
    held.held = true;
    // Negative seconds count as zero, a hold the next write ends; calling again moves the end
    // without syncing.
    held.until = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(std::max(0.0, seconds)));
}

void releaseDiskSyncs() {
    heldDiskSyncs().release(true);
}

bool FileManager::writeAtomically(const fs::path& path, const std::string& contents,
                                  std::string* error, mode_t mode) const {
    // Atomic, so threads writing the same path take different names, as "settings.json.tmp-4211-0"
    // and "-1".
    static std::atomic<unsigned> counter{0};
    fs::path temp = path;
    temp += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);

    // O_EXCL fails on any existing entry of that name, a link included, rather than writing
    // through it.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        setError(error, temp.string() + ": " + std::strerror(errno));
        return false;
    }
    const char* data = contents.data();
    std::size_t left = contents.size();
    int failure = 0;
    // Short writes continue from where they stopped; EINTR retries.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // The data must be on disk before the rename makes it the file, unless the launch holds
    // the syncs back (the file is synced when the hold ends).
    if (!failure && !heldDiskSyncs().defer(path) && ::fsync(fd) != 0)
        failure = errno;
    // A close error counts too, but the first failure is the one reported.
    if (::close(fd) != 0 && !failure)
        failure = errno;
    // The temporary goes; the target is untouched.
    if (failure) {
        setError(error, path.string() + ": " + std::strerror(failure));
        ::unlink(temp.c_str());
        return false;
    }
    std::error_code code;
    // The rename replaces the target in one step, leaving the temporary's mode on the file.
    fs::rename(temp, path, code);
    if (code) {
        setError(error, describe(code, path));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::vector<fs::path>
FileManager::removeStaleTemporaryFiles(const fs::path& folder, std::string_view prefix,
                                       const std::vector<std::string>& suffixes) const {
    // "prefs.json.tmp-999-2" with suffixes {".JSON"} has base "prefs.json", which matches; it is
    // removed when process 999 is gone. An empty prefix matches every name.
    std::vector<fs::path> removed;
    std::error_code code;
    fs::directory_iterator it(folder, code);
    // An unreadable or missing folder gives an empty list.
    if (code)
        return removed;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        const std::optional<pid_t> pid = temporaryFileOwner(name);
        if (!pid)
            continue;
        const std::string base = name.substr(0, name.rfind(".tmp-"));
        if (!suffixes.empty() &&
            std::none_of(suffixes.begin(), suffixes.end(), [&](const std::string& suffix) {
                return endsWithIgnoringCase(base, suffix);
            }))
            continue;
        std::error_code status;
        // symlink_status, so an entry of that name that is a link or folder is neither followed
        // nor removed.
        if (!fs::is_regular_file(entry.symlink_status(status)) || processIsRunning(*pid))
            continue;
        if (fs::remove(entry.path(), status))
            removed.push_back(entry.path());
    }
    // Sorted, since directory order is unspecified.
    std::sort(removed.begin(), removed.end());
    return removed;
}

} // namespace platform
