#pragma once

#include "engine/DelegateList.h"
#include "platform/foundation/Object.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class EngineContext;

// The engine's log files in the folder "Logs" of its settings folder: the standard log
// ("Lumiq.log"), which every line of the program's log reaches, and while diagnostic logging
// runs, that session's diagnostic log ("diagnostic-<component>-<date>.txt"), which receives the
// same lines and the engine's detailed records. Lines may come from any thread.
class EngineLogFiles {
public:
    static constexpr const char* standardLogName = "Lumiq.log";
    // The standard log starts again (the old one kept as "Lumiq.log.1") past this size.
    static constexpr std::uintmax_t standardLogLimit = 64ull * 1024 * 1024;

    void setFolder(const std::filesystem::path& folder);
    std::filesystem::path folder() const;
    std::filesystem::path standardLog() const;
    void setDiagnosticLog(const std::filesystem::path& file);
    std::filesystem::path diagnosticLog() const;

    // One line of the program's log: to the standard log and the diagnostic log.
    void write(std::string_view line);
    // One detailed record: to the diagnostic log alone.
    void writeDetail(std::string_view line);

private:
    void append(const std::filesystem::path& file, std::string_view line);
    mutable std::mutex mutex_;
    std::filesystem::path folder_;
    std::filesystem::path diagnostic_;
};

class OVDiagnosticLoggingPro {
public:
    virtual ~OVDiagnosticLoggingPro() = default;
    virtual void ovdlLoggingStartedUpdate(bool /*started*/) {}
    // The advanced report was sent (or not); the code is the service's HTTP status, or -1
    // unreachable, -2 too slow, -3 unreadable, -4 the file could not be read.
    virtual void ovdlLogFileUploadComplete(bool /*success*/, int /*code*/) {}
    virtual void ovdlUploadingLogFile() {}
    // The share of the packed report sent so far, 0 to 1.
    virtual void ovdlUploadProgress(double /*sent*/) {}
};

// Advanced (diagnostic) logging, which the user starts for a problem: the problem's part of
// the program is logged in detail to a file of its own until the user stops it. The state
// (started, part, problem, file) is kept in "diagnostic-logging.plist" of the log folder, so
// it survives the restart that logging the start of the program needs.
class OVDiagnosticLogging : public platform::Object,
                            public DelegatingService<OVDiagnosticLoggingPro>,
                            public std::enable_shared_from_this<OVDiagnosticLogging> {
public:
    // The parts of the program a problem can be in; their numbers are kept in the state file.
    enum class Component : int { app = 1, audio, device, messaging, contacts, voiceMail, video, all };
    static constexpr Component appComponentApp = Component::app;
    static constexpr Component appComponentAudio = Component::audio;
    static constexpr Component appComponentDevice = Component::device;
    static constexpr Component appComponentMessaging = Component::messaging;
    static constexpr Component appComponentContacts = Component::contacts;
    static constexpr Component appComponentVoiceMail = Component::voiceMail;
    static constexpr Component appComponentVideo = Component::video;
    static constexpr Component appComponentAll = Component::all;
    static std::string_view componentName(Component component);

    explicit OVDiagnosticLogging(std::shared_ptr<EngineContext> context = nullptr,
                                 std::shared_ptr<EngineLogFiles> files = nullptr);
    ~OVDiagnosticLogging() override;

    bool isLoggingStarted();
    void setLoggingComponent(Component component, const std::string& description);
    void setLoggingComponent(Component component);
    Component loggingComponent();
    const std::string& loggingDescription();
    // Opens the diagnostic log (its heading names the part and the problem) and tells the
    // delegates; the state file remembers it.
    void startLogging();
    void stopLogging();
    std::string loggingDirectory();
    // The file of the session that runs or ran last ("" before any).
    std::string currentLogFile();
    // Packs the file and posts it to the support service ("/logs/file"); the delegates hear
    // ovdlUploadingLogFile, then ovdlLogFileUploadComplete. Reading and packing run off the
    // main thread.
    void sendLogFile(const std::string& path);
    bool isUploading() const { return uploading_; }

    // Engine side: a detailed record of a part of the program, kept while logging runs for
    // that part (or for all of them).
    void record(Component component, std::string_view line);

private:
    void load();
    void save();
    std::filesystem::path folder();
    std::shared_ptr<EngineContext> context_;
    std::shared_ptr<EngineLogFiles> files_;
    std::filesystem::path loadedFrom_;
    bool started_ = false;
    Component component_ = Component::all;
    std::string description_;
    std::string file_;
    bool uploading_ = false;
    std::vector<std::thread> packers_;
};

class OVStandardLoggingPro {
public:
    virtual ~OVStandardLoggingPro() = default;
    // success, and the reference the service gave the log.
    virtual void ovslLogFileUploadComplete(bool /*success*/, const std::string& /*reference*/) {}
    virtual void ovslUploadingLogFile() {}
    // The share of the packed log sent so far, 0 to 1.
    virtual void ovslUploadProgress(double /*sent*/) {}
    virtual void ovslCanSendLogUpdated(bool /*canSend*/) {}
};

// The standard log, always kept: shown to the user and sent to support on request.
class OVStandardLogging : public platform::Object,
                          public DelegatingService<OVStandardLoggingPro>,
                          public std::enable_shared_from_this<OVStandardLogging> {
public:
    // At most this much of the end of the log is shown (the last two thousand lines or so,
    // laid out at once); sending takes the whole file.
    static constexpr std::size_t shownLimit = 128 * 1024;

    explicit OVStandardLogging(std::shared_ptr<EngineContext> context = nullptr,
                               std::shared_ptr<EngineLogFiles> files = nullptr);
    ~OVStandardLogging() override;

    // The log's text (its end when it is longer than shownLimit, from a whole line on).
    std::string logContent() const;
    // There is a log and it is not being sent.
    bool canSendLog() const;
    // Packs the log (and the diagnostic log of the session, when there is one) and posts it
    // to the support service ("/logs").
    void sendLog();
    bool isUploading() const { return uploading_; }

private:
    void setUploading(bool uploading);
    std::shared_ptr<EngineContext> context_;
    std::shared_ptr<EngineLogFiles> files_;
    bool uploading_ = false;
    std::vector<std::thread> packers_;
};
