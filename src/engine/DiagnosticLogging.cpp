/*
 * Writes the program's log lines to files, keeps a second, optional diagnostic log, and sends logs
 * to the support service. EngineLogFiles holds the log folder and the diagnostic file under one
 * mutex, and every line written through it goes to the standard log and, while one is set, to the
 * diagnostic log too. OVDiagnosticLogging keeps whether diagnostic logging runs, for which
 * component and why, in a property list inside the log folder, reloading it whenever that folder
 * changes. Both logging classes pack files on a thread of their own, then post to the main run
 * loop to upload them and report progress and the result to their delegates.
 */
#include "engine/DiagnosticLogging.h"

#include "engine/EngineContext.h"
#include "engine/LogPackage.h"
#include "engine/PhoneService.h"
#include "engine/SupportServiceClient.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kStateFile = "diagnostic-logging.plist";

// "2026-12-12 17:20:01.123 " in local time.
std::string stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm parts{};
    localtime_r(&seconds, &parts);
    // Room for any value of the fields, not only a date's.
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis));
    return text;
}

// Local time as YYYYMMDDHHMMSS with a dash after the date, used to name a new diagnostic log so
// that each start gets its own file.
std::string fileDate() {
    const std::time_t seconds = std::time(nullptr);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// Once the context has a phone, the folder is its user settings folder plus "Logs", and the shared
// EngineLogFiles is pointed there as well, so later writes land in it; until then the folder last
// given to the files is used, or an empty path when there is none.
fs::path logFolderOf(const std::shared_ptr<EngineContext>& context,
                     const std::shared_ptr<EngineLogFiles>& files) {
    if (const auto phone = context ? context->phone() : nullptr) {
        fs::path folder = fs::path(phone->getUserSettingFolder()) / "Logs";
        if (files)
            files->setFolder(folder);
        return folder;
    }
    return files ? files->folder() : fs::path();
}

// Joins the packers that have finished; the rest are joined when their owner goes.
void collectFinished(std::vector<std::thread>& threads, bool all) {
    // With all false this does nothing; with all true it waits for every packing thread, including
    // any still running, and empties the list, which is why the destructors can block until
    // packing ends.
    if (!all)
        return;
    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();
    threads.clear();
}

} // namespace

void EngineLogFiles::setFolder(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    folder_ = folder;
}

fs::path EngineLogFiles::folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

fs::path EngineLogFiles::standardLog() const {
    std::lock_guard lock(mutex_);
    return folder_.empty() ? fs::path() : folder_ / standardLogName;
}

void EngineLogFiles::setDiagnosticLog(const fs::path& file) {
    std::lock_guard lock(mutex_);
    diagnostic_ = file;
}

fs::path EngineLogFiles::diagnosticLog() const {
    std::lock_guard lock(mutex_);
    return diagnostic_;
}

// Called with the mutex held by write or writeDetail; a file that cannot be opened loses the line
// without any error being reported.
void EngineLogFiles::append(const fs::path& file, std::string_view line) {
    std::string text = stamp();
    text.append(line);
    // The stamp is never empty, so back() is always valid here; the newline is added only when the
    // line lacks one.
    if (text.back() != '\n')
        text.push_back('\n');
    // The log holds addresses, names and call details: the user's alone, whatever the umask;
    // a file an older version left open to others is closed to them.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat info {};
    // Keeps only the owner's read and write bits; mode 0600 in open applies only when the file is
    // created.
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0)
        ::fchmod(fd, info.st_mode & 0600);
    // A write can take only part of the text: it goes on from the offset reached, retries when
    // interrupted by a signal, and gives up on any other error or a write of zero bytes.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    ::close(fd);
}

void EngineLogFiles::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    // Before any folder is known nothing is written, not even to a diagnostic log that is set.
    if (folder_.empty())
        return;
    std::error_code error;
    platform::createPrivateFolder(folder_);
    const fs::path standard = folder_ / standardLogName;
    // When the file is missing, file_size sets the error and returns the largest value, which is
    // above any limit, so the error check is what prevents the rename; a log above the limit
    // becomes the ".1" file and a fresh one is begun.
    if (fs::file_size(standard, error) > standardLogLimit && !error)
        fs::rename(standard, fs::path(standard.string() + ".1"), error);
    append(standard, line);
    if (!diagnostic_.empty())
        append(diagnostic_, line);
}

void EngineLogFiles::writeDetail(std::string_view line) {
    // Detail lines go only to the diagnostic log, never to the standard one.
    std::lock_guard lock(mutex_);
    if (!diagnostic_.empty())
        append(diagnostic_, line);
}

std::string_view OVDiagnosticLogging::componentName(Component component) {
    switch (component) {
    case Component::app:
        return "application";
    case Component::audio:
        return "audio";
    case Component::device:
        return "device";
    case Component::messaging:
        return "messaging";
    case Component::contacts:
        return "contacts";
    case Component::voiceMail:
        return "voicemail";
    case Component::video:
        return "video";
    case Component::all:
        return "all";
    }
    // Reached only by a value outside the enumerators listed.
    return "all";
}

OVDiagnosticLogging::OVDiagnosticLogging(std::shared_ptr<EngineContext> context,
                                         std::shared_ptr<EngineLogFiles> files)
    : context_(std::move(context)),
      files_(files ? std::move(files) : std::make_shared<EngineLogFiles>()) {}

OVDiagnosticLogging::~OVDiagnosticLogging() {
    collectFinished(packers_, true);
}

fs::path OVDiagnosticLogging::folder() {
    return logFolderOf(context_, files_);
}

void OVDiagnosticLogging::load() {
    // The state is read once for each folder; it is read again only when the folder changes, as
    // when a phone first appears.
    const fs::path where = folder();
    if (where == loadedFrom_)
        return;
    loadedFrom_ = where;
    // Everything is reset before the read, so the state of an earlier folder never carries over
    // when the new folder has no state file or an unreadable one.
    started_ = false;
    file_.clear();
    description_.clear();
    component_ = Component::all;
    if (where.empty())
        return;
    const auto state = platform::Value::readPropertyListFile(where / kStateFile);
    if (!state || !state->isDictionary())
        return;
    const int number = (*state)["component"].intValue();
    // A stored number outside the range from app to all leaves the component at all.
    if (number >= static_cast<int>(Component::app) && number <= static_cast<int>(Component::all))
        component_ = static_cast<Component>(number);
    description_ = (*state)["description"].stringValue();
    file_ = (*state)["file"].stringValue();
    // A start without a file name counts as stopped.
    started_ = (*state)["started"].boolValue() && !file_.empty();
    files_->setDiagnosticLog(started_ ? fs::path(file_) : fs::path());
    if (started_)
        files_->writeDetail("Diagnostic logging goes on after a start of the program");
}

void OVDiagnosticLogging::save() {
    const fs::path where = folder();
    if (where.empty())
        return;
    platform::Value state{platform::Value::Dictionary{}};
    state.setObject("started", started_);
    state.setObject("component", static_cast<int>(component_));
    state.setObject("description", description_);
    state.setObject("file", file_);
    platform::createPrivateFolder(where);
    if (!state.writePropertyListFile(where / kStateFile))
        platform::Log("Diagnostic logging: its state cannot be written to " + where.string());
}

bool OVDiagnosticLogging::isLoggingStarted() {
    load();
    return started_;
}

void OVDiagnosticLogging::setLoggingComponent(Component component,
                                              const std::string& description) {
    // Loading first makes save write the stored started flag and file, not the defaults of a state
    // never read.
    load();
    component_ = component;
    description_ = description;
    save();
}

void OVDiagnosticLogging::setLoggingComponent(Component component) {
    load();
    component_ = component;
    save();
}

OVDiagnosticLogging::Component OVDiagnosticLogging::loggingComponent() {
    load();
    return component_;
}

const std::string& OVDiagnosticLogging::loggingDescription() {
    load();
    return description_;
}

void OVDiagnosticLogging::startLogging() {
    load();
    if (started_)
        return;
    // Without a folder the logging still counts as started but gets no file, and save has nowhere
    // to keep that.
    const fs::path where = folder();
    if (!where.empty()) {
        platform::createPrivateFolder(where);
        // For example, audio gives "diagnostic-audio-" plus the fileDate text and ".txt"; the
        // component is fixed in the name at start, so a later change of component does not rename
        // the file.
        file_ = (where / ("diagnostic-" + std::string(componentName(component_)) + "-" +
                          fileDate() + ".txt"))
                    .string();
        files_->setDiagnosticLog(file_);
        files_->writeDetail("Diagnostic logging started for the " +
                            std::string(componentName(component_)) + " part of the program");
        files_->writeDetail("Problem: " + (description_.empty() ? "(none given)" : description_));
    }
    started_ = true;
    save();
    notifyDelegates([](OVDiagnosticLoggingPro& d) { d.ovdlLoggingStartedUpdate(true); });
}

void OVDiagnosticLogging::stopLogging() {
    load();
    if (!started_)
        return;
    // Written before the diagnostic file is cleared, so the stop line still reaches that file.
    files_->writeDetail("Diagnostic logging stopped");
    files_->setDiagnosticLog({});
    started_ = false;
    save();
    notifyDelegates([](OVDiagnosticLoggingPro& d) { d.ovdlLoggingStartedUpdate(false); });
}

std::string OVDiagnosticLogging::loggingDirectory() {
    return folder().string();
}

std::string OVDiagnosticLogging::currentLogFile() {
    load();
    return file_;
}

void OVDiagnosticLogging::record(Component component, std::string_view line) {
    load();
    // A line is kept when the chosen component is all, when the line's component matches it, or
    // when the line is tagged all: with audio chosen, a video line is dropped and an all line is
    // kept.
    if (!started_ || (component_ != Component::all && component != component_ &&
                      component != Component::all))
        return;
    files_->writeDetail("[" + std::string(componentName(component)) + "] " + std::string(line));
}

void OVDiagnosticLogging::sendLogFile(const std::string& path) {
    // While an upload runs a further request is dropped, with no notice to the delegates.
    if (uploading_)
        return;
    uploading_ = true;
    notifyDelegates([](OVDiagnosticLoggingPro& d) { d.ovdlUploadingLogFile(); });
    // The object must be owned by a shared_ptr; otherwise weak_from_this gives an empty pointer
    // and neither progress nor the result ever reaches the delegates.
    std::weak_ptr<OVDiagnosticLogging> weak = weak_from_this();
    auto context = context_;
    auto finish = [weak](bool success, int code) {
        if (auto self = weak.lock()) {
            self->uploading_ = false;
            self->notifyDelegates(
                [&](OVDiagnosticLoggingPro& d) { d.ovdlLogFileUploadComplete(success, code); });
        }
    };
    auto progress = [weak](double sent) {
        if (auto self = weak.lock())
            self->notifyDelegates([&](OVDiagnosticLoggingPro& d) { d.ovdlUploadProgress(sent); });
    };
    packers_.emplace_back([weak, context, path, finish, progress] {
        std::string whyNot;
        const fs::path file(path);
        auto packed = packLogFiles({{file.filename().string(), file}}, &whyNot);
        platform::RunLoop::main().postFromAnyThread([weak, context, finish, progress, whyNot,
                                                     packed = std::move(packed)]() mutable {
            // The upload starts only on the main run loop and only while both this object and the
            // context live; otherwise the result is dropped and uploading_ stays as it was.
            if (!weak.lock() || (context && !context->alive()))
                return;
            if (!packed) {
                platform::Log("Diagnostic logging: the report cannot be sent: " + whyNot);
                finish(false, -4);
                return;
            }
            SupportServiceClient::post(
                context, "/logs/file", "application/gzip", std::move(*packed), progress,
                [finish](SupportReply reply) { finish(reply.accepted(), reply.code()); });
        });
    });
}

OVStandardLogging::OVStandardLogging(std::shared_ptr<EngineContext> context,
                                     std::shared_ptr<EngineLogFiles> files)
    : context_(std::move(context)),
      files_(files ? std::move(files) : std::make_shared<EngineLogFiles>()) {}

OVStandardLogging::~OVStandardLogging() {
    collectFinished(packers_, true);
}

std::string OVStandardLogging::logContent() const {
    const fs::path folder = logFolderOf(context_, files_);
    if (folder.empty())
        return {};
    std::ifstream in(folder / EngineLogFiles::standardLogName, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Only the last shownLimit bytes are shown: a 1500-byte log with a limit of 1000 is read from
    // offset 500.
    const std::streamoff from = size > static_cast<std::streamoff>(shownLimit)
                                    ? size - static_cast<std::streamoff>(shownLimit)
                                    : 0;
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Trimmed to what the read returned, in case the file shrank after its size was taken.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (from > 0) {
        // From the first whole line on.
        const auto newline = text.find('\n');
        // A cut start drops the partial first line; text with no newline at all is kept whole.
        text.erase(0, newline == std::string::npos ? 0 : newline + 1);
    }
    return text;
}

bool OVStandardLogging::canSendLog() const {
    if (uploading_)
        return false;
    const fs::path folder = logFolderOf(context_, files_);
    std::error_code error;
    // A missing file sets the error and an empty one has size 0; either way there is nothing to
    // send.
    return !folder.empty() &&
           fs::file_size(folder / EngineLogFiles::standardLogName, error) > 0 && !error;
}

void OVStandardLogging::setUploading(bool uploading) {
    if (uploading_ == uploading)
        return;
    uploading_ = uploading;
    // Delegates hear the new state only when uploading changes; while it runs canSendLog is false.
    const bool can = canSendLog();
    notifyDelegates([&](OVStandardLoggingPro& d) { d.ovslCanSendLogUpdated(can); });
}

void OVStandardLogging::sendLog() {
    if (!canSendLog())
        return;
    setUploading(true);
    notifyDelegates([](OVStandardLoggingPro& d) { d.ovslUploadingLogFile(); });
    const fs::path folder = logFolderOf(context_, files_);
    // The rotated ".1" file is not sent; the diagnostic log goes along only while one is being
    // written, under its own file name.
    std::vector<std::pair<std::string, fs::path>> files{
        {EngineLogFiles::standardLogName, folder / EngineLogFiles::standardLogName}};
    if (const fs::path diagnostic = files_->diagnosticLog(); !diagnostic.empty())
        files.emplace_back(diagnostic.filename().string(), diagnostic);
    std::weak_ptr<OVStandardLogging> weak = weak_from_this();
    auto context = context_;
    auto finish = [weak](bool success, const std::string& reference) {
        if (auto self = weak.lock()) {
            self->setUploading(false);
            self->notifyDelegates([&](OVStandardLoggingPro& d) {
                d.ovslLogFileUploadComplete(success, reference);
            });
        }
    };
    auto progress = [weak](double sent) {
        if (auto self = weak.lock())
            self->notifyDelegates([&](OVStandardLoggingPro& d) { d.ovslUploadProgress(sent); });
    };
    packers_.emplace_back([weak, context, files, finish, progress] {
        std::string whyNot;
        auto packed = packLogFiles(files, &whyNot);
        platform::RunLoop::main().postFromAnyThread([weak, context, finish, progress, whyNot,
                                                     packed = std::move(packed)]() mutable {
            // As in sendLogFile, a gone object or a context no longer alive ends the work here,
            // before the upload.
            if (!weak.lock() || (context && !context->alive()))
                return;
            if (!packed) {
                platform::Log("Standard log: it cannot be sent: " + whyNot);
                finish(false, {});
                return;
            }
            SupportServiceClient::post(context, "/logs", "application/gzip", std::move(*packed),
                                       progress, [finish](SupportReply reply) {
                                           finish(reply.accepted(), reply.reference);
                                       });
        });
    });
}
