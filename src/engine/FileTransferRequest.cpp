/*
 * Moves files between the user and a remote address in timed steps posted on the engine context,
 * in both directions. An incoming request fetches each offered file's content from the backend up
 * front. Once accepted, it writes that content into hidden ".part" files in the chosen folder,
 * then renames them over their targets, keeping any replaced file under a ".keep" name until all
 * succeed. An outgoing request reads local files step by step into contents_ and hands them to the
 * backend at the end. run_ changes at every start and end, so a step posted for an earlier run
 * does nothing.
 */
#include "engine/FileTransferRequest.h"

#include "engine/ChatInstances.h"
#include "engine/EngineBackend.h"
#include "engine/EngineContext.h"
#include "engine/VisibleText.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <system_error>
#include <unicode/utf8.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each step of a transfer moves about an eighth of it, and never more than this.
constexpr std::uint64_t largestStep = 4u << 20;

// The longest part of an offered name a temporary name carries: with the marks around it the
// temporary name stays far below the 255 bytes a file name may have.
constexpr std::size_t temporaryNameBytes = 96;

// utf8Prefix cuts at a character's start, so the temporary name never ends in half a UTF-8
// sequence.
std::string shortenedName(const std::string& name) {
    return std::string(platform::text_encoding::utf8Prefix(name, temporaryNameBytes));
}

// Why a write or rename failed, in words the user can act on.
std::string reasonFor(int error, const std::string& name) {
    // Any error not listed here falls through to the system's message, prefixed with the file's
    // name.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "The disk is full.";
    case EFBIG:
        return "The file \"" + name + "\" is too large for the disk.";
    case EACCES:
    case EPERM:
    case EROFS:
        return "The folder cannot be written to.";
    case EISDIR:
        return "A folder named \"" + name + "\" is in the way.";
    case ENAMETOOLONG:
        return "The name \"" + name + "\" is too long for the disk.";
    default:
        return name + ": " + std::strerror(error);
    }
}

// The process id in a temporary name this class gives: ".<name>.<pid>-<n>.part" or
// ".<name>.<pid>-<n>.keep".
std::optional<pid_t> temporaryOwner(const std::string& name, std::string_view suffix) {
    // Example: ".report.pdf.4321-0.part" with suffix ".part" gives the stem ".report.pdf.4321-0".
    // Its last dot leaves the tail "4321-0", and the owner is 4321.
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::string stem = name.substr(0, name.size() - suffix.size());
    const auto dot = stem.rfind('.');
    // A dot at 0 is the leading one, so the name holds no pid part.
    if (dot == std::string::npos || dot == 0) {
        return std::nullopt;
    }
    const std::string tail = stem.substr(dot + 1);
    const auto dash = tail.find('-');
    // The tail needs digits on both sides of the first dash and nothing but digits and dashes. At
    // most nine pid digits are accepted, so stol cannot overflow.
    if (dash == std::string::npos || dash == 0 || dash > 9 || dash + 1 >= tail.size() ||
        !std::all_of(tail.begin(), tail.end(),
                     [](char c) { return c == '-' || (c >= '0' && c <= '9'); })) {
        return std::nullopt;
    }
    const long pid = std::stol(tail.substr(0, dash));
    // A pid of zero is refused, because kill(0, 0) in removeLeftovers would test the caller's own
    // process group rather than one process.
    return pid > 0 ? std::optional<pid_t>(static_cast<pid_t>(pid)) : std::nullopt;
}

std::uint64_t sizeOf(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    // A file whose size cannot be read counts as empty.
    return error ? 0 : size;
}

} // namespace

namespace {

// The longest extension kept whole when a name is cut; a longer tail after the last dot is
// part of the name.
constexpr std::size_t longestKeptExtension = 32;

// The name's extension (".pdf"), or "" when it has none or only a dot at its start.
std::string_view extensionOf(std::string_view name) {
    // Example: "archive.tar.gz" gives ".gz", and ".profile" gives "". A tail longer than 32 bytes,
    // dot included, is treated as part of the name.
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > longestKeptExtension) {
        return {};
    }
    return name.substr(dot);
}

// The stem with `tail` (" (2)" and the extension) after it, the stem cut at a character's
// start so that the whole fits in `mostBytes`.
std::string fittedName(std::string_view stem, std::string_view tail, std::size_t mostBytes) {
    // Trailing spaces left by the cut are dropped, and a stem cut down to nothing becomes "file".
    const std::size_t room = mostBytes > tail.size() ? mostBytes - tail.size() : 0;
    std::string name(platform::text_encoding::utf8Prefix(stem, room));
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return (name.empty() ? std::string("file") : name) + std::string(tail);
}

// The name given a number (" (2)") before its extension, within the limit.
std::string numberedName(const std::string& name, int n, std::size_t mostBytes) {
    // Example: "notes.txt" with n = 2 gives "notes (2).txt", and a name without an extension gets
    // the number at its end.
    const std::string_view extension = extensionOf(name);
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    return fittedName(stem, " (" + std::to_string(n) + ")" + std::string(extension), mostBytes);
}

} // namespace

std::string FileTransferRequest::safeFileName(std::string_view offered, std::size_t mostBytes) {
    // The limit is held between 16 bytes and NAME_MAX, whatever the caller passes.
    mostBytes = std::clamp<std::size_t>(mostBytes, 16, NAME_MAX);
    // Only the part after the last slash or backslash counts, so either kind of path separator
    // leaves just the final name.
    const auto slash = offered.find_last_of("/\\");
    const std::string name = visible_text::safeNamePart(
        slash == std::string_view::npos ? offered : offered.substr(slash + 1));
    if (name.empty()) {
        return "file";
    }
    if (name.size() <= mostBytes) {
        return name;
    }
    // A name that is too long is cut in its stem, so its extension survives whole.
    const std::string_view extension = extensionOf(name);
    return fittedName(std::string_view(name).substr(0, name.size() - extension.size()), extension,
                      mostBytes);
}

std::size_t FileTransferRequest::nameLimitOf(const std::filesystem::path& folder) {
    // pathconf gives the limit of the folder's own file system. A failure or "no limit" (-1) falls
    // back to NAME_MAX.
    const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return most > 0 ? std::min<std::size_t>(static_cast<std::size_t>(most), NAME_MAX) : NAME_MAX;
}

void FileTransferRequest::nameItems(std::size_t mostBytes) {
    // Two offered names may come down to the same file name ("a/x" and "b/x"); the later ones
    // get a number, so that no file of the offer replaces another.
    std::set<std::string> taken;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // Names are rebuilt from offered_ on every call, so a second call with a smaller limit
        // recomputes each of them instead of cutting names that already carry a number.
        const std::string safe = safeFileName(offered_[i], mostBytes);
        std::string name = safe;
        // Example: offers "a/x", "b/x" and "c/x" become "x", "x (2)" and "x (3)". n keeps counting
        // past any numbered name that is already taken.
        for (int n = 2; taken.contains(name); ++n) {
            name = numberedName(safe, n, mostBytes);
        }
        taken.insert(name);
        items_[i].name = std::move(name);
    }
}

FileTransferRequest::FileTransferRequest(std::shared_ptr<EngineContext> context,
                                         std::string remoteAddress, std::string remoteDisplayName,
                                         std::vector<std::string> offeredNames)
    : context_(std::move(context)), incoming_(true), remoteAddress_(std::move(remoteAddress)),
      remoteDisplayName_(std::move(remoteDisplayName)), offered_(std::move(offeredNames)) {
    for (const auto& offered : offered_) {
        // All content is fetched here, and its byte count becomes the item's size. Without a
        // context every item is empty.
        std::string content =
            context_ ? context_->backend()->offeredFileContent(remoteAddress_, offered) : "";
        items_.push_back(FileTransferItem{{}, content.size(), 0, {}});
        contents_.push_back(std::move(content));
    }
    // Uses NAME_MAX until accept learns the chosen folder's own limit.
    nameItems(NAME_MAX);
    state_ = stateWaitingForUser;
}

FileTransferRequest::FileTransferRequest(std::shared_ptr<EngineContext> context,
                                         std::string remoteAddress, std::string remoteDisplayName,
                                         std::vector<std::filesystem::path> files)
    : context_(std::move(context)), incoming_(false), remoteAddress_(std::move(remoteAddress)),
      remoteDisplayName_(std::move(remoteDisplayName)) {
    for (auto& file : files) {
        // The item takes the file's own name and its current size. start measures the size again
        // before sending, and contents_ gets one empty string per file for moveOutgoing to fill.
        items_.push_back(
            FileTransferItem{file.filename().string(), sizeOf(file), 0, std::move(file)});
        contents_.emplace_back();
    }
    state_ = stateWaitingForRemote;
}

FileTransferRequest::~FileTransferRequest() {
    setRemoteInstanceOf(*this, {});
    // Temporary files left by an unfinished run are removed when the request is destroyed.
    removeTemporaryFiles();
}

std::uint64_t FileTransferRequest::totalBytes() const {
    std::uint64_t total = 0;
    for (const auto& item : items_) {
        total += item.size;
    }
    return total;
}

std::uint64_t FileTransferRequest::transferredBytes() const {
    std::uint64_t total = 0;
    for (const auto& item : items_) {
        total += item.transferred;
    }
    return total;
}

double FileTransferRequest::progress() const {
    const auto total = totalBytes();
    if (total == 0) {
        // With nothing to move, progress stays at 0 and becomes 1 only on completion.
        return state_ == stateCompleted ? 1.0 : 0.0;
    }
    return static_cast<double>(transferredBytes()) / static_cast<double>(total);
}

FileTransferRequestPro* FileTransferRequest::delegate() const {
    FileTransferRequestPro* first = nullptr;
    // Returns the first delegate forEach visits, or null when there is none.
    delegates().forEach([&](FileTransferRequestPro& d) {
        if (!first) {
            first = &d;
        }
    });
    return first;
}

void FileTransferRequest::setState(int state) {
    // Setting the current state again tells nobody.
    if (state == state_) {
        return;
    }
    state_ = state;
    // self keeps the request alive while the delegates run, even if one of them drops its own
    // reference.
    auto self = shared_from_this();
    notifyDelegates([&](FileTransferRequestPro& d) { d.fileTransferStateChanged(self); });
}

void FileTransferRequest::accept(const std::string& folder) {
    if (!incoming_ || state_ != stateWaitingForUser || !context_) {
        return;
    }
    folder_ = folder;
    // A file system that takes shorter names than most (NAME_MAX) has them cut further.
    if (const auto most = nameLimitOf(folder); most < NAME_MAX) {
        nameItems(most);
    }
    std::weak_ptr<FileTransferRequest> weak = weak_from_this();
    // The start is posted rather than run here. The weak pointer and the state check drop it if
    // the request is gone or has left stateWaitingForUser in the meantime.
    context_->post([weak] {
        if (auto self = weak.lock(); self && self->state_ == stateWaitingForUser) {
            self->start();
        }
    });
}

void FileTransferRequest::decline() {
    if (!incoming_ || state_ != stateWaitingForUser || !context_) {
        return;
    }
    std::weak_ptr<FileTransferRequest> weak = weak_from_this();
    context_->post([weak] {
        if (auto self = weak.lock(); self && self->state_ == stateWaitingForUser) {
            self->setState(stateDeclined);
        }
    });
}

void FileTransferRequest::cancel() {
    if (!isActive() || !context_) {
        return;
    }
    std::weak_ptr<FileTransferRequest> weak = weak_from_this();
    context_->post([weak] {
        if (auto self = weak.lock(); self && self->isActive()) {
            self->endWith(stateCancelled);
        }
    });
}

void FileTransferRequest::remoteAnswered(bool accepted) {
    // Only an outgoing request still waiting for the remote takes its answer, so a late or
    // repeated answer is ignored.
    if (incoming_ || state_ != stateWaitingForRemote) {
        return;
    }
    if (accepted) {
        start();
    } else {
        setState(stateDeclined);
    }
}

void FileTransferRequest::abort() {
    // Unlike cancel, this ends the request at once, without posting.
    if (isActive()) {
        endWith(stateCancelled);
    }
}

fs::path FileTransferRequest::temporaryPath(std::size_t index, std::string_view suffix) const {
    const fs::path folder(folder_);
    // Builds the name ".<shortened name>.<pid>-<n><suffix>", counting n up from 0. Example: item
    // "x" in process 4321 gives ".x.4321-0.part", or ".x.4321-1.part" when the first is taken.
    const std::string stem =
        "." + shortenedName(items_[index].name) + "." + std::to_string(::getpid()) + "-";
    for (unsigned n = 0;; ++n) {
        auto candidate = folder / (stem + std::to_string(n) + std::string(suffix));
        std::error_code error;
        // symlink_status treats even a dangling link as taken, and a path already held in
        // temporaries_ is skipped as well.
        if (!fs::exists(fs::symlink_status(candidate, error)) &&
            std::find(temporaries_.begin(), temporaries_.end(), candidate) == temporaries_.end()) {
            return candidate;
        }
    }
}

std::vector<fs::path> FileTransferRequest::removeLeftovers(const fs::path& folder) {
    // Removes the temporary files in the folder whose owning process has ended, and returns their
    // paths sorted.
    std::vector<fs::path> removed;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return removed;
    }
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        const auto part = temporaryOwner(name, ".part");
        const auto keep = part ? std::nullopt : temporaryOwner(name, ".keep");
        const auto pid = part ? part : keep;
        // Signal 0 only tests whether the pid exists. A file is removed only when that test fails
        // with ESRCH, so files of this process, of running processes, and of pids not permitted to
        // be signalled (EPERM) are kept.
        if (!pid || *pid == ::getpid() || ::kill(*pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat info {};
        // lstat keeps links and non-regular entries from being followed or removed.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // A kept original is a second name of a file still in place; the only name of one
        // is never removed.
        if (keep && info.st_nlink < 2) {
            continue;
        }
        if (fs::remove(entry.path(), error)) {
            removed.push_back(entry.path());
        }
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

void FileTransferRequest::start() {
    // A new run number voids steps posted by an earlier run, and every item counts from zero
    // again.
    ++run_;
    current_ = 0;
    for (auto& item : items_) {
        item.transferred = 0;
    }
    if (incoming_) {
        std::error_code error;
        if (folder_.empty() || !fs::is_directory(folder_, error)) {
            endWith(stateFailed);
            return;
        }
        // Every file gets its temporary name before anything moves, so that an empty file
        // also arrives and two files never share one.
        temporaries_.clear();
        failureReason_.clear();
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const auto path = temporaryPath(i, ".part");
            // O_EXCL creates a fresh file and never opens an existing one, and 0600 keeps it
            // readable only by the user.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                failureReason_ = reasonFor(errno, items_[i].name);
                endWith(stateFailed);
                return;
            }
            ::close(fd);
            temporaries_.push_back(path);
        }
    } else {
        // The files are read as they go; one that is gone by now fails the transfer at once.
        for (auto& item : items_) {
            std::error_code error;
            if (!fs::is_regular_file(item.source, error)) {
                endWith(stateFailed);
                return;
            }
            item.size = sizeOf(item.source);
        }
    }
    // When the backend asks for broken transfers, the run fails once half of the total bytes have
    // moved.
    breakAt_ = context_ && context_->backend()->fileTransferBreaks()
                   ? std::optional<std::uint64_t>(totalBytes() / 2)
                   : std::nullopt;
    setState(stateTransferring);
    const unsigned run = run_;
    std::weak_ptr<FileTransferRequest> weak = weak_from_this();
    context_->post(context_->backend()->latency("fileTransferStep"), [weak, run] {
        if (auto self = weak.lock(); self && self->run_ == run) {
            self->step();
        }
    });
}

void FileTransferRequest::step() {
    if (state_ != stateTransferring) {
        return;
    }
    const auto total = totalBytes();
    // The budget is an eighth of the total, rounded up, at least 1 and at most 4 MiB. Example: 10
    // 000 bytes gives 1250 per step, which is eight steps, while 100 MiB gives 4 MiB per step.
    const std::uint64_t budget = std::clamp<std::uint64_t>((total + 7) / 8, 1, largestStep);
    // Example: with a total of 1000, breakAt_ is 500. After four steps of 125 bytes the fifth step
    // fails before it moves anything.
    if (breakAt_ && transferredBytes() >= *breakAt_ && total > 0) {
        endWith(stateFailed);
        return;
    }
    if (!(incoming_ ? moveIncoming(budget) : moveOutgoing(budget))) {
        endWith(stateFailed);
        return;
    }
    auto self = shared_from_this();
    notifyDelegates([&](FileTransferRequestPro& d) { d.totalProgressUpdated(self); });
    // A delegate may have ended the request during the notification, so the state is checked again
    // before continuing.
    if (state_ != stateTransferring) {
        return;
    }
    // All items have moved; incoming files are put in place only now, so a failure before this
    // point leaves the folder's named files untouched.
    if (current_ >= items_.size()) {
        if (incoming_) {
            if (!finishIncoming()) {
                endWith(stateFailed);
                return;
            }
        } else {
            finishOutgoing();
        }
        setState(stateCompleted);
        return;
    }
    const unsigned run = run_;
    std::weak_ptr<FileTransferRequest> weak = weak_from_this();
    context_->post(context_->backend()->latency("fileTransferStep"), [weak, run] {
        if (auto request = weak.lock(); request && request->run_ == run) {
            request->step();
        }
    });
}

bool FileTransferRequest::moveIncoming(std::uint64_t budget) {
    while (budget > 0 && current_ < items_.size()) {
        auto& item = items_[current_];
        const auto& content = contents_[current_];
        // Example: a budget of 1250 over items of 1000 and 600 bytes writes the remaining 1000
        // bytes of the first item and 250 of the second in one step.
        const auto count = std::min<std::uint64_t>(budget, item.size - item.transferred);
        if (count > 0) {
            // Each step reopens the temporary file in append mode, so writing continues where the
            // previous step stopped.
            const int fd = ::open(temporaries_[current_].c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0) {
                failureReason_ = reasonFor(errno, item.name);
                return false;
            }
            const char* data = content.data() + item.transferred;
            std::uint64_t left = count;
            while (left > 0) {
                const ssize_t wrote = ::write(fd, data, static_cast<std::size_t>(left));
                // A write interrupted by a signal is retried.
                if (wrote < 0 && errno == EINTR) {
                    continue;
                }
                if (wrote <= 0) {
                    // A write that returns 0 is reported as a full disk.
                    failureReason_ = reasonFor(wrote < 0 ? errno : ENOSPC, item.name);
                    ::close(fd);
                    return false;
                }
                data += wrote;
                left -= static_cast<std::uint64_t>(wrote);
            }
            if (::close(fd) != 0) {
                failureReason_ = reasonFor(errno, item.name);
                return false;
            }
            item.transferred += count;
            budget -= count;
        }
        // An empty item passes here at once, so current_ moves past it without opening its file.
        if (item.transferred >= item.size) {
            ++current_;
        }
    }
    return true;
}

bool FileTransferRequest::moveOutgoing(std::uint64_t budget) {
    while (budget > 0 && current_ < items_.size()) {
        auto& item = items_[current_];
        const auto count = std::min<std::uint64_t>(budget, item.size - item.transferred);
        if (count > 0) {
            // The file is reopened on each step and read from the offset already sent. A file
            // shortened in the meantime gives a short read and fails the run.
            std::ifstream in(item.source, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(item.transferred));
            std::string chunk(count, '\0');
            in.read(chunk.data(), static_cast<std::streamsize>(count));
            if (!in || in.gcount() != static_cast<std::streamsize>(count)) {
                return false;
            }
            contents_[current_] += chunk;
            item.transferred += count;
            budget -= count;
        }
        if (item.transferred >= item.size) {
            ++current_;
        }
    }
    return true;
}

bool FileTransferRequest::finishIncoming() {
    // Every target is looked at before the first file moves: one that cannot be replaced (a
    // folder of that name) fails the transfer with nothing changed.
    for (const auto& item : items_) {
        const auto target = fs::path(folder_) / item.name;
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            failureReason_ = reasonFor(EISDIR, item.name);
            return false;
        }
    }
    // A file replaced keeps a second name until every file is in place, so that a failure
    // part way puts the old files back.
    std::vector<fs::path> targets;
    std::vector<fs::path> kept(items_.size());
    // Undoes the renames done so far, in reverse order. A target that had a kept original gets it
    // back by rename, and a new target is removed. After that, every kept name still present is
    // removed.
    const auto rollBack = [&] {
        std::error_code ignored;
        for (std::size_t i = targets.size(); i-- > 0;) {
            if (!kept[i].empty()) {
                fs::rename(kept[i], targets[i], ignored);
            } else {
                fs::remove(targets[i], ignored);
            }
        }
        for (const auto& path : kept) {
            if (!path.empty()) {
                fs::remove(path, ignored);
            }
        }
    };
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto target = fs::path(folder_) / items_[i].name;
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0) {
            const auto keep = temporaryPath(i, ".keep");
            // The link gives the existing target a second name, so after the rename replaces it,
            // the old content still exists under the ".keep" name.
            if (::link(target.c_str(), keep.c_str()) != 0) {
                failureReason_ = reasonFor(errno, items_[i].name);
                rollBack();
                return false;
            }
            kept[i] = keep;
        }
        if (::rename(temporaries_[i].c_str(), target.c_str()) != 0) {
            failureReason_ = reasonFor(errno, items_[i].name);
            std::error_code ignored;
            // This target was not replaced, so its kept link is dropped here instead of being
            // renamed back. targets holds only the items before i.
            if (!kept[i].empty()) {
                fs::remove(kept[i], ignored);
                kept[i].clear();
            }
            rollBack();
            return false;
        }
        targets.push_back(target);
    }
    std::error_code ignored;
    // Once every rename has succeeded the kept names go, and with them the replaced files' old
    // content.
    for (const auto& path : kept) {
        if (!path.empty()) {
            fs::remove(path, ignored);
        }
    }
    // The temporaries now are the targets, so this list is cleared to keep removeTemporaryFiles
    // from deleting the delivered files.
    temporaries_.clear();
    return true;
}

void FileTransferRequest::finishOutgoing() {
    if (!context_) {
        return;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // Each file goes to the backend under its own name, with the full content read by
        // moveOutgoing.
        context_->backend()->fileDelivered(remoteAddress_, items_[i].name, contents_[i]);
    }
}

void FileTransferRequest::endWith(int state) {
    // A new run number voids any step still posted for the run that ends here.
    ++run_;
    removeTemporaryFiles();
    // Outgoing content read so far is dropped. Incoming content stays as it was fetched at
    // construction.
    if (!incoming_) {
        for (auto& content : contents_) {
            content.clear();
        }
    }
    setState(state);
}

void FileTransferRequest::removeTemporaryFiles() {
    for (const auto& path : temporaries_) {
        std::error_code error;
        // The error is ignored, so a temporary file that is already gone does not stop the
        // cleanup.
        fs::remove(path, error);
    }
    temporaries_.clear();
}
