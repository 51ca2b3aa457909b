/*
 * Starts the program against storage faults and checks what it tells the user and what it leaves
 * on disk. The faults are half-written temporary files left by dead processes, a store that is not
 * a database, a damaged settings file, a data folder that cannot be written, and settings saves
 * that fail. Tests launch through the sign-in fixture. A presentation hook answers
 * application-modal alerts and records their text and buttons, so each case can choose a way out
 * and then inspect the outcome. A capability guard makes permission denials hold even for a
 * superuser, and moveStoreAside is also tested on its own.
 */
#include "app/base/StorageAlerts.h"
#include "app/base/TemporaryLeftovers.h"
#include "app/core/SignInTestSupport.h"
#include "engine/EngineStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/kit/Panel.h"

#include <functional>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace app_test {
namespace {

namespace fs = std::filesystem;

struct ShownAlert {
    std::string message;
    std::string information;
    std::vector<std::string> buttons;
};

// Answers every application-modal alert with the button of the given title (the first
// when it has none of that title), keeping what it showed; `beforeAnswering` is what the user
// does first.
std::vector<ShownAlert>& answerModalAlertsWith(std::string title,
                                               std::function<void()> beforeAnswering = {}) {
    // Static, so the hook installed below can reach it without a capture and the caller reads the
    // same vector; each call clears what earlier calls recorded.
    static std::vector<ShownAlert> shown;
    shown.clear();
    platform::Alert::setPresentationHook([title, beforeAnswering](platform::Alert& alert) {
        // Alerts shown as sheets are left alone: only alerts with no window, or with a window that
        // is not a sheet, are recorded and answered.
        if (alert.window() && alert.window()->isSheet())
            return;
        ShownAlert record{alert.messageText(), alert.informativeText(), {}};
        // Defaults to the first button, and a later matching title overwrites it; for example,
        // buttons {"Quit", "Start Afresh"} with the title "Start Afresh" give 1, and with "OK"
        // give 0.
        std::size_t press = 0;
        for (std::size_t i = 0; i < alert.buttons().size(); ++i) {
            record.buttons.push_back(alert.buttons()[i]->title());
            if (record.buttons.back() == title)
                press = i;
        }
        shown.push_back(std::move(record));
        // Runs before the press, so a test can change the world, such as restoring permissions,
        // before the program acts on the answer.
        if (beforeAnswering)
            beforeAnswering();
        alert.pressButtonForTesting(press);
    });
    return shown;
}

class StorageFailuresTest : public SignInTest {
protected:
    fs::path storeFile() const { return settingsFolder() / EngineStore::fileName; }
};

// While it lives, the calling thread obeys file permissions as every user does, a superuser
// included: the rights to override them leave the thread's effective set, and come back after.
class PermissionsBite {
public:
    PermissionsBite() {
        // capget fills saved_ with the thread's current sets; if it fails, nothing is lowered and
        // the destructor restores nothing.
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        // Both data words are copied. Only the first word's effective set is cleared, because both
        // capability numbers lie below 32.
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // Records whether capset succeeded, so the destructor restores the sets only if they were
        // actually changed.
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~PermissionsBite() {
        if (lowered_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionsBite(const PermissionsBite&) = delete;
    PermissionsBite& operator=(const PermissionsBite&) = delete;

private:
    // Version 3 headers go with two data structs; pid 0 names the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

TEST_F(StorageFailuresTest, LeftoverTemporaryFilesAreRemovedAtStartOthersKept) {
    // Forks a child that exits at once and is reaped, so its pid names a process known to be gone;
    // getppid below names a process that is still running.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    // For example, pid 4242 gives ".tmp-4242-3" as the suffix.
    const std::string dead = ".tmp-" + std::to_string(ended) + "-3";
    const std::string live = ".tmp-" + std::to_string(getppid()) + "-3";
    const fs::path exportFolder = tmp / "home" / "exports";
    const fs::path config = tmp / "config";

    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // Stores the export folder in the defaults, so the next start knows to clean it; synchronize
    // puts it on disk before startOver.
    defaults.setString(lastExportFolderKey, exportFolder.string());
    ASSERT_TRUE(defaults.synchronize());
    // Files of known kinds whose owner is dead are removed. A living owner's file, another
    // program's file and an image are kept, even when their owner is dead.
    const struct {
        fs::path file;
        bool removed;
    } cases[] = {
        {settingsFolder() / ("InternalContacts.csv" + dead), true},
        {settingsFolder() / ("InternalContacts.csv" + live), false},
        {config / ("defaults.plist" + dead), true},
        {config / ("defaults.plist" + live), false},
        {config / ("another-program.conf" + dead), false},
        {exportFolder / ("Alice Smith.vcf" + dead), true},
        {exportFolder / ("output.csv" + dead), true},
        {exportFolder / ("output.csv" + live), false},
        {exportFolder / ("holiday.jpg" + dead), false},
    };
    for (const auto& c : cases)
        writeFile(c.file, "half written");

    startOver();
    launch();
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(c.file), !c.removed) << c.file;
    EXPECT_TRUE(logged("left behind by a write that never finished"));
}

// Receives cut off by a killed process leave temporary files in the transfer folder; the next
// start removes them, and nothing else there.
TEST_F(StorageFailuresTest, FilesOfReceivesCutOffAreRemovedAtStart) {
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    const fs::path downloads = tmp / "home" / "Downloads";
    // A cut-off receive's name: hidden, carrying the dead pid, and ending in ".part".
    const fs::path cut = downloads / (".film.mkv." + std::to_string(ended) + "-0.part");
    // A ".part" file without that pattern belongs to the user and must survive.
    const fs::path mine = downloads / "film.part";
    writeFile(cut, "half received");
    writeFile(mine, "the user's");

    startOver();
    launch();
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_TRUE(logged("left behind by a file transfer that never finished"));
}

TEST_F(StorageFailuresTest, AStoreThatCannotBeOpenedShowsWhyAndOffersAWayOut) {
    // 4096 bytes of 'x' are not an SQLite database, which yields the "file is not a database" text
    // checked below.
    const std::string damaged(4096, 'x');
    const struct {
        const char* answer;
        bool startsAfresh;
    } cases[] = {{"Quit", false}, {"Start Afresh", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each round starts clean, so a file set aside in an earlier round is not counted in this
        // one.
        startClean();
        writeFile(storeFile(), damaged);
        auto& shown = answerModalAlertsWith(c.answer);
        launch();

        ASSERT_GE(shown.size(), 1u);
        EXPECT_EQ(shown[0].message, "Lumiq could not be started correctly");
        EXPECT_NE(shown[0].information.find(storeFile().string()), std::string::npos)
            << shown[0].information;
        EXPECT_NE(shown[0].information.find("file is not a database"), std::string::npos)
            << shown[0].information;
        EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Quit", "Start Afresh"}));

        std::vector<fs::path> aside;
        // Collects the files that were moved aside, recognised by ".damaged-" in their name.
        for (const auto& entry : fs::directory_iterator(settingsFolder()))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos)
                aside.push_back(entry.path());
        if (c.startsAfresh) {
            // After "Start Afresh" no further alert appears, and the start reaches the login view
            // with the old bytes kept aside.
            EXPECT_EQ(shown.size(), 1u);
            EXPECT_FALSE(app().isTerminated());
            EXPECT_TRUE(engine().initialized());
            EXPECT_EQ(view(), "login");
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(foundation_test::readFile(aside[0]), damaged);
        } else {
            EXPECT_TRUE(app().isTerminated());
            EXPECT_NE(app().exitStatus(), 0);
            EXPECT_TRUE(aside.empty());
            EXPECT_EQ(foundation_test::readFile(storeFile()), damaged) << "left as it was";
        }
    }
}

// A damaged settings file: the program starts with its defaults and says so once, naming the
// file kept aside; the next start says nothing more.
TEST_F(StorageFailuresTest, ADamagedSettingsFileIsToldOnceAndTheProgramStarts) {
    const fs::path settingsFile = settingsFolder() / "settings.sqlite";
    // 3000 bytes of 'x' stand where a settings database should be.
    writeFile(settingsFile, std::string(3000, 'x'));
    auto& shown = answerModalAlertsWith("OK");
    launch();
    settle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Settings Reset");
    EXPECT_NE(shown[0].information.find("settings.sqlite.damaged-"), std::string::npos)
        << shown[0].information;
    EXPECT_NE(shown[0].information.find("not a database"), std::string::npos)
        << shown[0].information;
    EXPECT_EQ(view(), "login") << "the program goes on to sign-in";

    // The first start wrote a sound settings file, so this start has nothing to report.
    startOver();
    launch();
    settle();
    EXPECT_EQ(shown.size(), 1u) << "told once: the next start finds a sound file";
}

TEST(StoreMoveAside, KeepsTheDamagedStoreAndItsJournalNextToTheFreshOne) {
    TempDir dir;
    const fs::path file = dir / EngineStore::fileName;
    const std::string damaged(4096, 'x');
    writeFile(file, damaged);
    // The journal sits next to the store under the store's name plus "-journal".
    writeFile(dir / "engine.sqlite-journal", "an old journal");

    std::string error;
    const auto aside = StorageAlerts::moveStoreAside(file, &error);
    ASSERT_TRUE(aside) << error;
    EXPECT_EQ(aside->parent_path(), dir.path());
    // rfind with position 0 succeeds only at the start, so this is a prefix test.
    EXPECT_EQ(aside->filename().string().rfind("engine.sqlite.damaged-", 0), 0u);
    EXPECT_EQ(foundation_test::readFile(*aside), damaged) << "nothing of the old store is lost";
    // The journal moves with the store and keeps the same "-journal" suffix on the new name.
    EXPECT_EQ(foundation_test::readFile(aside->string() + "-journal"), "an old journal");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(dir / "engine.sqlite-journal")) << "it must not meet a new store";

    // A second damaged store, moved aside straight away, within the same second as the first.
    writeFile(file, damaged);
    const auto second = StorageAlerts::moveStoreAside(file);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *aside) << "a second move in the same second gets its own name";
    // A missing file gives no path and leaves a reason in the error.
    EXPECT_FALSE(StorageAlerts::moveStoreAside(dir / "missing.sqlite", &error));
    EXPECT_FALSE(error.empty());
}

// A data folder the user may not write: the start says so and where, and tries again once the
// user has seen to it; nothing is set aside, for a permission is no damage.
TEST_F(StorageFailuresTest, AReadOnlyDataFolderIsToldWithWhereAndTriedAgainNeverSetAside) {
    // The first launch creates the store, so later rounds find one to protect.
    launch();
    ASSERT_TRUE(engine().initialized());
    std::string kept;
    // Owner read and search only: files can be listed and read but not created.
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec;
    const struct {
        const char* answer;
        bool starts;
    } cases[] = {{"Quit", false}, {"Try Again", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        startOver();
        // Read once the store was closed: its log is then written into the file.
        if (kept.empty())
            kept = foundation_test::readFile(storeFile());
        fs::permissions(settingsFolder(), readOnly, fs::perm_options::replace);
        // Stays in force for the rest of this round, so even a superuser's writes are refused.
        PermissionsBite bite;
        // If the folder can still be written, the denial would not hold; write access is restored
        // and the test is skipped.
        if (!platform::writeDenial(settingsFolder())) {
            fs::permissions(settingsFolder(), fs::perms::owner_all, fs::perm_options::replace);
            GTEST_SKIP() << "file permissions cannot be made to hold for this user";
        }
        // Before trying again, the user makes the folder writable.
        auto& shown = answerModalAlertsWith(c.answer, [&] {
            if (c.starts)
                fs::permissions(settingsFolder(), fs::perms::owner_all, fs::perm_options::replace);
        });
        launch();

        ASSERT_GE(shown.size(), 1u);
        EXPECT_EQ(shown[0].message, "Lumiq cannot write its data folder");
        EXPECT_NE(shown[0].information.find(settingsFolder().string() + " cannot be written"),
                  std::string::npos)
            << shown[0].information;
        EXPECT_NE(shown[0].information.find("Permission denied"), std::string::npos)
            << shown[0].information;
        EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Quit", "Try Again"}));
        if (c.starts) {
            EXPECT_EQ(shown.size(), 1u) << "tried again, the start goes on";
            EXPECT_TRUE(engine().initialized());
            EXPECT_EQ(view(), "login");
        } else {
            EXPECT_TRUE(app().isTerminated());
            EXPECT_NE(app().exitStatus(), 0);
            EXPECT_EQ(foundation_test::readFile(storeFile()), kept) << "the store is as it was";
        }
        // Restores write access so the next round and the fixture's cleanup can change the folder.
        fs::permissions(settingsFolder(), fs::perms::owner_all, fs::perm_options::replace);
        for (const auto& entry : fs::directory_iterator(settingsFolder()))
            EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos)
                << entry.path();
    }
}

TEST_F(StorageFailuresTest, SettingsThatCannotBeSavedAreToldOnce) {
    launch();
    auto& shown = answerModalAlertsWith("OK");
    // The defaults' folder becomes a plain file: every save fails, as on a full disk.
    const fs::path config = tmp / "config";
    // Replacing the folder with a plain file makes every write beneath it fail with "Not a
    // directory".
    fs::remove_all(config);
    writeFile(config, "in the way");

    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // Three changes, each followed by a settle, must still raise only one alert.
    for (int i = 0; i < 3; ++i) {
        defaults.setInteger("attempt", i);
        settle();
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Settings Not Saved");
    EXPECT_NE(shown[0].information.find("defaults.plist"), std::string::npos)
        << shown[0].information;
    EXPECT_NE(shown[0].information.find("Not a directory"), std::string::npos)
        << shown[0].information;
    // Removes the blocking file so the defaults folder can be made again after this test.
    fs::remove(config);
}

} // namespace
} // namespace app_test
