#include "BuildPaths.h"
#include "ChildProcess.h"
#include "platform/foundation/BinaryPlistBytes.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using foundation_test::TempDir;
using foundation_test::writeFile;
namespace fs = std::filesystem;

namespace {

const double kTimeout = 20.0;

// What SQLite's integrity check says of the database: "ok" for a whole one.
std::string integrityOf(const fs::path& store) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot be opened";
    }
    std::string verdict = "cannot be checked";
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW)
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
    sqlite3_close(db);
    return verdict;
}

// Runs the real program headless on a bundle of the test's making, with home and settings
// in a temporary folder.
class ExecutableTest : public ::testing::Test {
protected:
    fs::path copyResources() { return copyResources(tmp.path()); }
    static fs::path copyResources(const fs::path& folder) {
        const fs::path bundle = folder / "bundle";
        fs::create_directories(bundle);
        fs::copy(build_paths::resourcesDir(), bundle,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return bundle;
    }
    // Changes the brand dictionary of a bundle in place.
    static void changeBrand(const fs::path& bundle,
                            const std::function<void(platform::Value&)>& change) {
        auto brand = platform::Value::readPropertyListFile(bundle / "brand.plist");
        ASSERT_TRUE(brand);
        change(*brand);
        ASSERT_TRUE(brand->writePropertyListFile(bundle / "brand.plist"));
    }
    std::unique_ptr<app_test::ChildProcess>
    launch(const fs::path& bundle, std::vector<std::string> extra = {},
           std::map<std::string, std::string> environment = {},
           const fs::path& standardError = {}, const std::vector<int>& closed = {}) {
        std::vector<std::string> arguments{build_paths::binaryDir() + "/bin/lumiq", "--headless", "--bundle",
                                           bundle.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        environment.insert({{"HOME", (tmp / "home").string()},
                            {"XDG_DATA_HOME", (tmp / "data").string()},
                            {"XDG_CONFIG_HOME", (tmp / "config").string()},
                            {"XDG_RUNTIME_DIR", runtime.path().string()},
                            {"LUMIQ_BUNDLE", bundle.string()}});
        return std::make_unique<app_test::ChildProcess>(std::move(arguments), environment,
                                                        fs::path(), standardError, closed);
    }
    // A snapshot tour that runs side by side with others, with its home, settings, data,
    // runtime folder and pictures ("shots") of its own below `folder`.
    struct TourRun {
        fs::path folder;
        std::unique_ptr<app_test::RuntimeFolder> runtime;
        std::unique_ptr<app_test::ChildProcess> program;
    };
    TourRun startTour(const fs::path& bundle, const fs::path& folder,
                      const std::vector<int>& closed = {}) {
        TourRun run{folder, std::make_unique<app_test::RuntimeFolder>(), nullptr};
        run.program = launch(bundle, {"--snapshots", (folder / "shots").string()},
                             {{"HOME", (folder / "home").string()},
                              {"XDG_DATA_HOME", (folder / "data").string()},
                              {"XDG_CONFIG_HOME", (folder / "config").string()},
                              {"XDG_RUNTIME_DIR", run.runtime->path().string()}},
                             {}, closed);
        return run;
    }
    static bool hasLineStartingWith(const std::string& text, std::string_view prefix) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    TempDir tmp;
    app_test::RuntimeFolder runtime;
};

TEST_F(ExecutableTest, ABundleWithoutAUsableBrandDictionaryEndsWithAFatalError) {
    const struct {
        const char* name;
        std::optional<std::string> brand;
    } cases[] = {
        {"no brand.plist", std::nullopt},
        {"not a property list", "this is not a property list\n"},
        {"root is not a dictionary",
         platform::Value(platform::Value::Array{"a", "b"}).toPropertyList()},
        {"binary list with a NUL in a key", foundation_test::bplist::nulInKey()},
        {"binary list with a date that is not a number", foundation_test::bplist::nanDate()},
    };
    for (const auto& c : cases) {
        const fs::path bundle = copyResources();
        fs::remove(bundle / "brand.plist");
        if (c.brand) {
            writeFile(bundle / "brand.plist", *c.brand);
        }
        auto program = launch(bundle);
        ASSERT_TRUE(program->started());

        const auto status = program->waitForExit(kTimeout);

        ASSERT_TRUE(status) << c.name << ": still running or killed\n" << program->errorOutput();
        EXPECT_NE(*status, 0) << c.name << ": a failure must not report success";
        EXPECT_TRUE(hasLineStartingWith(program->errorOutput(), "FATAL ERROR:"))
            << c.name << "\n"
            << program->errorOutput();
        EXPECT_EQ(program->errorOutput().find("Engine initialisation"), std::string::npos)
            << c.name << ": nothing else of the start-up runs";
    }
}

// A settings file no reader could take is put aside and the program starts without it.
TEST_F(ExecutableTest, AnUnreadableSettingsFileIsPutAsideAndTheProgramStarts) {
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {
        {"binary list with a NUL in a key", foundation_test::bplist::nulInKey()},
        {"binary list with a date that is not a number", foundation_test::bplist::nanDate()},
    };
    const fs::path bundle = copyResources();
    const auto identifier = platform::Value::readPropertyListFile(bundle / "Info.plist")
                                ->objectForKey("CFBundleIdentifier");
    for (const auto& c : cases) {
        fs::remove_all(tmp / "config");
        const fs::path settings = tmp / "config" / (identifier.stringValue() + ".plist");
        writeFile(settings, c.contents);
        auto program = launch(bundle);
        ASSERT_TRUE(program->started());

        ASSERT_TRUE(program->waitForOutput("Engine initialisation completed", kTimeout))
            << c.name << "\n"
            << program->errorOutput();
        program->sendSignal(SIGTERM);
        const auto status = program->waitForExit(kTimeout);

        ASSERT_TRUE(status) << c.name << "\n" << program->errorOutput();
        EXPECT_EQ(*status, 0) << c.name << "\n" << program->errorOutput();
        EXPECT_NE(program->errorOutput().find("could not be read"), std::string::npos)
            << c.name << "\n"
            << program->errorOutput();
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(settings.parent_path()))
            if (entry.path().filename().string().find(".unreadable-") != std::string::npos)
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u) << c.name;
        EXPECT_EQ(foundation_test::readFile(aside[0]), c.contents) << c.name;
    }
}

// The tour signs in with the demo account, pictures each window it passes and ends with 0. It
// signs in three times (the demo user, the address book's, the emergency address's).
TEST_F(ExecutableTest, TheSnapshotTourPicturesEachWindow) {
    const fs::path bundle = copyResources();
    const fs::path shots = tmp / "shots";
    auto program = launch(bundle, {"--snapshots", shots.string()});
    ASSERT_TRUE(program->started());
    // The whole tour passes every window: on a loaded machine that takes minutes.
    auto status = program->waitForExit(900);
    ASSERT_TRUE(status) << program->errorOutput();
    EXPECT_EQ(*status, 0) << program->errorOutput();
    for (const char* name :
         {"login.png", "main-view.png", "contacts-tree.png", "contacts-flat.png",
          "contacts-filter.png", "contacts-nomatch.png", "file-transfer.png",
          "presence-request.png", "contact-editor.png", "main-view-calls.png", "chat.png",
          "archive.png", "chat-rooms.png", "video-call.png", "main-view-wide.png",
          "main-view-call-parties.png", "main-view-dialpad.png", "dialpad-window.png",
          "main-view-busy-call.png", "e911-provision.png", "e911-address-sheet.png",
          "e911-confirmation.png", "e911-disclaimer.png", "e911-confirmation-disclaimer.png",
          "hosted-signin.png", "hosted-check-number.png",
          "hosted-confirmation-code.png", "hosted-recover-failed.png", "hosted-reset.png",
          "hosted-reset-successful.png", "pab-list-tree.png", "pab-list-flat.png",
          "pab-list-filter.png", "favourites.png", "favourites-expanded.png",
          "pab-favourites.png", "troubleshooting-devices.png",
          "troubleshooting-devices-verdict.png", "preferences-devices.png",
          "troubleshooting-audio.png", "troubleshooting-video.png",
          "troubleshooting-diagnostics.png", "troubleshooting-logging-problems.png",
          "troubleshooting-log-sent.png", "troubleshooting-network.png", "feedback.png",
          "feedback-sent.png", "call-recording-saved.png", "file-transfer-folder.png",
          "call-panel-messages-ringing.png", "call-panel-messages-talking.png",
          "call-panel-messages-held.png", "call-panel-withheld-ringing.png",
          "call-panel-withheld-talking.png", "call-panel-withheld-held.png", "update-offer.png"})
        EXPECT_GT(fs::exists(shots / name) ? fs::file_size(shots / name) : 0u, 100u) << name;
    // The sheet of a saved recording hangs inside the main window: no wider than it.
    const auto saved = platform::Image::imageWithContentsOfFile(shots / "call-recording-saved.png");
    const auto main = platform::Image::imageWithContentsOfFile(shots / "main-view.png");
    ASSERT_TRUE(saved && main);
    EXPECT_LE(saved->size().width, main->size().width);
}

// A sign-in that never gets through ends the tour with 1 and the reason: the demo user's
// password no longer works, and the tour stops at the login view.
TEST_F(ExecutableTest, TheSnapshotTourSaysWhenAStepFails) {
    const fs::path bundle = copyResources();
    auto demo = platform::Value::readPropertyListFile(bundle / "engine" / "demo.plist");
    ASSERT_TRUE(demo);
    platform::Value users = (*demo)["users"];
    platform::Value alice = users[0];
    alice.setObject("password", platform::Value("changed"));
    auto list = *users.array();
    list[0] = alice;
    demo->setObject("users", platform::Value(list));
    ASSERT_TRUE(demo->writePropertyListFile(bundle / "engine" / "demo.plist"));
    const fs::path failed = tmp / "failed";
    auto program = launch(bundle, {"--snapshots", failed.string()});
    const auto status = program->waitForExit(90);
    ASSERT_TRUE(status) << program->errorOutput();
    EXPECT_EQ(*status, 1);
    EXPECT_NE(program->errorOutput().find("Snapshot tour failed: the sign-in"), std::string::npos)
        << program->errorOutput();
    EXPECT_TRUE(fs::exists(failed / "login.png"));
    EXPECT_FALSE(fs::exists(failed / "main-view.png"));
}

// Brand values the program cannot use (a module list that is empty, a number or a text) are
// logged and the defaults stand in: the whole tour passes under the address checks, as it does
// with the shipped brand. Each value is an entry of its own, in folders of its own.
class ExecutableBrandModulesTest : public ExecutableTest,
                                   public ::testing::WithParamInterface<const char*> {
protected:
    // The main window's modules as the case names them.
    static platform::Value modules(std::string_view name) {
        if (name == "an_empty_list")
            return platform::Value(platform::Value::Array{});
        if (name == "a_number")
            return platform::Value(12);
        return platform::Value("calls");
    }
};

TEST_P(ExecutableBrandModulesTest, TheTourPassesWithBrandValuesThatCannotBeUsed) {
    const fs::path folder = tmp / "run";
    const fs::path bundle = copyResources(folder);
    ASSERT_NO_FATAL_FAILURE(changeBrand(bundle, [&](platform::Value& brand) {
        platform::Value frame = brand["MainWindowFrame"];
        frame.setObject("Modules", modules(GetParam()));
        brand.setObject("MainWindowFrame", std::move(frame));
    }));
    TourRun run = startTour(bundle, folder);
    ASSERT_TRUE(run.program->started());
    const auto status = run.program->waitForExit(1800);
    ASSERT_TRUE(status) << run.program->errorOutput();
    EXPECT_EQ(*status, 0) << run.program->errorOutput();
    EXPECT_NE(run.program->errorOutput().find("MainWindowFrame/Modules"), std::string::npos);
    for (const char* name : {"main-view.png", "main-view-calls.png", "call-recording-saved.png",
                             "file-transfer-folder.png"})
        EXPECT_TRUE(fs::exists(run.folder / "shots" / name)) << name;
}

// One entry a value, so that the tours run side by side.
INSTANTIATE_TEST_SUITE_P(Modules, ExecutableBrandModulesTest,
                         ::testing::Values("an_empty_list", "a_number", "a_text"),
                         [](const auto& info) { return std::string(info.param); });

// Every text of the brand 100,000 characters long: each is cut to 1 KB when the brand is read,
// with a log line, and the tour runs as with the shipped brand (its dial pad labels took
// minutes to lay out). A section given as a text ("MainWindowFrame") falls back whole to its
// defaults, so that the main view and the floating dial pad are pictured. One entry a brand,
// so that the tours run side by side.
class ExecutableBrandShapeTest : public ExecutableTest,
                                 public ::testing::WithParamInterface<const char*> {
protected:
    static platform::Value lengthened(const platform::Value& value) {
        if (value.isString()) {
            std::string text = *value.string();
            text.resize(100000, 'W');
            return platform::Value(std::move(text));
        }
        if (const auto* array = value.array()) {
            platform::Value::Array out;
            for (const auto& element : *array)
                out.push_back(lengthened(element));
            return platform::Value(std::move(out));
        }
        if (const auto* dictionary = value.dictionary()) {
            platform::Value::Dictionary out;
            for (const auto& [key, element] : *dictionary)
                out.emplace(key, lengthened(element));
            return platform::Value(std::move(out));
        }
        return value;
    }
};

TEST_P(ExecutableBrandShapeTest, TheTourPassesWithBrandTextsOfAnyLengthAndASectionOfTheWrongType) {
    const bool longTexts = std::string_view(GetParam()) == "texts_of_100000_characters";
    const char* logged =
        longTexts ? "Warning: the brand's /BaseWindow/Gradient is 100000 bytes long; only its "
                    "first 1024 bytes are used."
                  : "Warning: the brand's MainWindowFrame is a text, not a section of keys; its "
                    "defaults are used.";
    const fs::path folder = tmp / "run";
    const fs::path bundle = copyResources(folder);
    ASSERT_NO_FATAL_FAILURE(changeBrand(bundle, [&](platform::Value& brand) {
        if (longTexts)
            brand = lengthened(brand);
        else
            brand.setObject("MainWindowFrame", platform::Value("a text"));
    }));
    TourRun run = startTour(bundle, folder);
    ASSERT_TRUE(run.program->started());
    const auto status = run.program->waitForExit(1800);
    ASSERT_TRUE(status) << run.program->errorOutput();
    EXPECT_EQ(*status, 0) << run.program->errorOutput();
    EXPECT_TRUE(hasLineStartingWith(run.program->errorOutput(), logged))
        << run.program->errorOutput().substr(0, 4000);
    for (const char* name : {"main-view.png", "main-view-dialpad.png", "dialpad-window.png",
                             "call-recording-saved.png"})
        EXPECT_TRUE(fs::exists(run.folder / "shots" / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ExecutableBrandShapeTest,
                         ::testing::Values("texts_of_100000_characters",
                                           "the_main_windows_section_as_a_text"),
                         [](const auto& info) { return std::string(info.param); });

// Started with standard input, output or error closed (a launcher, a daemonising wrapper, a
// shell's "2>&-"), the program runs its tour to the end: no pipe or file it opens takes the
// free number and is read or written as one of them (the signal watcher's pipe as standard
// error read its own log lines as signals). Each descriptor is an entry of its own, in
// folders of its own.
struct ClosedDescriptor {
    const char* name;
    int closed;
};

class ExecutableClosedDescriptorTest : public ExecutableTest,
                                       public ::testing::WithParamInterface<ClosedDescriptor> {};

TEST_P(ExecutableClosedDescriptorTest, TheTourPassesWithAStandardDescriptorClosedAtStart) {
    const ClosedDescriptor& c = GetParam();
    const fs::path bundle = copyResources();
    TourRun run = startTour(bundle, tmp / "run", {c.closed});
    ASSERT_TRUE(run.program->started()) << c.name;
    const auto status = run.program->waitForExit(1800);
    ASSERT_TRUE(status) << run.program->errorOutput();
    EXPECT_EQ(*status, 0) << run.program->errorOutput();
    for (const char* name : {"login.png", "main-view.png", "pab-list-tree.png",
                             "troubleshooting-devices-verdict.png", "update-offer.png"})
        EXPECT_GT(fs::exists(run.folder / "shots" / name) ? fs::file_size(run.folder / "shots" / name)
                                                          : 0u,
                  100u)
            << name;
}

// One entry a descriptor, so that the tours run side by side.
INSTANTIATE_TEST_SUITE_P(Closed, ExecutableClosedDescriptorTest,
                         ::testing::Values(ClosedDescriptor{"standard_input", STDIN_FILENO},
                                           ClosedDescriptor{"standard_output", STDOUT_FILENO},
                                           ClosedDescriptor{"standard_error", STDERR_FILENO}),
                         [](const auto& info) { return std::string(info.param.name); });

// A brand whose dial pad keys are far larger than a screen and whose pad's frame margins are
// far below nothing still gives windows that draw: the docked pad is pictured. The floating
// pad's picture cannot be written (a folder has its name), so the tour fails there, while it
// holds the pad's controller: the program ends with 1 and the reason once the step is over,
// not in the middle of it.
TEST_F(ExecutableTest, TheTourFailingOverTheFloatingDialPadEndsWithTheReason) {
    const fs::path bundle = copyResources();
    auto brand = platform::Value::readPropertyListFile(bundle / "brand.plist");
    ASSERT_TRUE(brand);
    platform::Value dialpad = (*brand)["Dialpad"];
    dialpad.setObject("buttonGeometry", platform::Value("size[100000,100000]"));
    dialpad.setObject("Margin", platform::Value("(-100000,-100000,-100000,-100000)"));
    brand->setObject("Dialpad", std::move(dialpad));
    ASSERT_TRUE(brand->writePropertyListFile(bundle / "brand.plist"));
    const fs::path shots = tmp / "shots";
    fs::create_directories(shots / "dialpad-window.png");
    // The program ends during a conference on the server, whose views are left unreleased at
    // the end (a leak of their own): the leak check is off, the address checks stay on.
    auto program = launch(bundle, {"--snapshots", shots.string()},
                          {{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
    ASSERT_TRUE(program->started());
    const auto status = program->waitForExit(900);
    ASSERT_TRUE(status) << program->errorOutput();
    EXPECT_EQ(*status, 1) << program->errorOutput();
    EXPECT_NE(program->errorOutput().find("Snapshot tour failed: the picture " +
                                          (shots / "dialpad-window.png").string() +
                                          " cannot be written"),
              std::string::npos)
        << program->errorOutput();
    const auto docked = platform::Image::imageWithContentsOfFile(shots / "main-view-dialpad.png");
    ASSERT_TRUE(docked);
    EXPECT_GT(docked->size().width, 0);
    EXPECT_FALSE(fs::exists(shots / "main-view-busy-call.png")) << "the tour went no further";
}

TEST_F(ExecutableTest, StartsInitialisesTheEngineAndEndsCleanlyOnASignal) {
    for (int signal : {SIGTERM, SIGINT}) {
        const fs::path bundle = copyResources();
        auto program = launch(bundle);
        ASSERT_TRUE(program->started());

        ASSERT_TRUE(program->waitForOutput("Engine initialisation completed", kTimeout))
            << program->errorOutput();
        program->sendSignal(signal);
        const auto status = program->waitForExit(kTimeout);

        ASSERT_TRUE(status) << "signal " << signal << "\n" << program->errorOutput();
        EXPECT_EQ(*status, 0) << program->errorOutput();
        EXPECT_TRUE(fs::exists(tmp / "data" / "Orvanta" / "Lumiq" / "engine.sqlite"));
    }
}

// Standard error as a FIFO that stops being read once the engine has started: left full (a
// paused pager, a stalled journal) or closed (a reader that has quit). Neither holds nor kills
// the program: a signal still quits in order, with status 0, and the stores read whole.
TEST_F(ExecutableTest, ASignalQuitsInOrderWhenTheLogIsNoLongerRead) {
    const struct {
        const char* name;
        bool readerGoes;
    } cases[] = {
        {"a reader that takes nothing more", false},
        {"a reader that has gone", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bundle = copyResources();
        fs::remove_all(tmp / "data");
        const fs::path fifo = tmp / "errors";
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The reader comes first: the program opens its end for writing.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // The leak checker's summary of the leaks it lets pass is written at exit past the log,
        // by a write that waits: it is not asked for.
        auto program = launch(bundle, {}, {{"LSAN_OPTIONS", "print_suppressions=0"}}, fifo);
        ASSERT_TRUE(program->started());
        std::string log;
        while (log.find("Engine initialisation completed") == std::string::npos) {
            pollfd entry{reader, POLLIN, 0};
            ASSERT_GT(::poll(&entry, 1, static_cast<int>(kTimeout * 1000)), 0) << log;
            char buffer[4096];
            const auto n = ::read(reader, buffer, sizeof buffer);
            ASSERT_GT(n, 0) << "the program ended before its engine started\n" << log;
            log.append(buffer, static_cast<std::size_t>(n));
        }
        int writer = -1;
        if (c.readerGoes) {
            ::close(reader);
        } else {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            // Filled to the last byte: the program's next line finds no room.
            const std::string block(4096, '#');
            std::size_t filled = 0;
            for (;;) {
                const auto n = ::write(writer, block.data(), block.size());
                if (n <= 0)
                    break;
                filled += static_cast<std::size_t>(n);
            }
            ASSERT_EQ(errno, EAGAIN);
            ASSERT_GT(filled, 0u);
        }

        program->sendSignal(SIGTERM);
        const auto status = program->waitForExit(kTimeout);

        EXPECT_TRUE(status) << "still running, or killed by a signal";
        if (status)
            EXPECT_EQ(*status, 0) << "the quit was not the orderly one";
        if (!c.readerGoes) {
            ::close(reader);
            ::close(writer);
        }
        program.reset();
        EXPECT_EQ(integrityOf(tmp / "data" / "Orvanta" / "Lumiq" / "engine.sqlite"), "ok");
        fs::remove_all(bundle);
    }
}

// Standard error a FIFO nobody drains, full before the program starts. The libraries that print
// to standard error themselves (the sound library as the sound output is first opened, GLib and
// those over it) print through the log, which never waits for a reader: the tour gets through
// the device test and every window after it and ends in order, with status 0 and the stores
// whole. (A main thread held in the sound library's own write never got there.)
TEST_F(ExecutableTest, WithStandardErrorFullFromTheStartTheTourRunsToItsEnd) {
    const fs::path bundle = copyResources();
    const fs::path fifo = tmp / "errors";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader comes first (the program opens its end for writing), and never reads.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string block(4096, '#');
    while (::write(writer, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
    const fs::path shots = tmp / "shots";
    // The leak checker's summary of the leaks it lets pass is written at exit past the log, by a
    // write that waits: it is not asked for.
    auto program = launch(bundle, {"--snapshots", shots.string()},
                          {{"LSAN_OPTIONS", "print_suppressions=0"}}, fifo);
    ASSERT_TRUE(program->started());

    const auto status = program->waitForExit(900);

    ASSERT_TRUE(status) << "still running, or killed by a signal";
    EXPECT_EQ(*status, 0);
    for (const char* name : {"troubleshooting-devices.png", "troubleshooting-devices-verdict.png",
                             "preferences-devices.png", "update-offer.png"})
        EXPECT_TRUE(fs::exists(shots / name)) << name;
    ::close(writer);
    ::close(reader);
    EXPECT_EQ(integrityOf(tmp / "data" / "Orvanta" / "Lumiq" / "engine.sqlite"), "ok");
}

// Processes whose command line names the path: what is left of programs started on it.
std::vector<std::string> processesNaming(const fs::path& path) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::replace(text.begin(), text.end(), '\0', ' ');
        if (text.find(path.string()) != std::string::npos)
            found.push_back(pid + ": " + text);
    }
    return found;
}

// With a call up, a termination signal ends the calls and the program without asking anyone.
TEST_F(ExecutableTest, ASignalWithACallUpEndsTheProgramWithoutAsking) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        // A profile without sign-in: the engine starts by itself and the link becomes a call.
        const fs::path bundle = copyResources();
        const fs::path features = bundle / "engine" / "features.plist";
        auto switches = platform::Value::readPropertyListFile(features);
        ASSERT_TRUE(switches);
        switches->setObject("loginEnabled", platform::Value(false));
        ASSERT_TRUE(switches->writePropertyListFile(features));
        auto program = launch(bundle, {"sip:5551234"});
        ASSERT_TRUE(program->started());
        ASSERT_TRUE(program->waitForOutput("Placing an audio call to 5551234", kTimeout))
            << program->errorOutput();

        program->sendSignal(signal);
        const auto status = program->waitForExit(kTimeout);

        ASSERT_TRUE(status) << "still running, or killed\n" << program->errorOutput();
        EXPECT_EQ(*status, 0) << program->errorOutput();
        EXPECT_EQ(processesNaming(bundle), std::vector<std::string>{});
        fs::remove_all(bundle);
    }
}

TEST_F(ExecutableTest, AnEngineThatCannotStartEndsWithAFailureStatus) {
    const fs::path bundle = copyResources();
    writeFile(tmp / "data" / "Orvanta" / "Lumiq", "a file where the settings folder belongs");
    auto program = launch(bundle);

    const auto status = program->waitForExit(kTimeout);

    ASSERT_TRUE(status) << program->errorOutput();
    EXPECT_NE(*status, 0);
    EXPECT_NE(program->errorOutput().find("Engine initialisation failed"), std::string::npos)
        << program->errorOutput();
}

} // namespace
