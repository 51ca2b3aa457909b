// The engine's databases stay whole while other programs read them (a backup tool, someone's
// sqlite3 shell): their write-ahead log must stay with the running program, so that what it
// writes after another program has come and gone still reaches the file.

#include "engine/ConversationService.h"
#include "engine/EngineStore.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/SettingsTreeStore.h"
#include "engine/SqliteOpening.h"
#include "engine/EngineTestSupport.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace engine_test {
namespace {

namespace fs = std::filesystem;

// What `sql` (one number) reads through the sqlite3 shell, a program of its own that opens
// and closes the file as a support person or a backup tool would; -1 when it could not.
long long countInAnotherProgram(const fs::path& file, const std::string& sql) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string path = file.string();
    const std::string timeout = ".timeout 5000";
    char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>("-cmd"),
                    const_cast<char*>(timeout.c_str()), const_cast<char*>(path.c_str()),
                    const_cast<char*>(sql.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "sqlite3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || out.empty())
        return -1;
    return std::stoll(out);
}

class StoreLockingTest : public EngineTest {
public:
    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    void placeAndEndACall(const std::string& address) {
        const auto calls = phone()->getConversationService();
        auto call = calls->audioConversation(address, -1);
        ASSERT_TRUE(call);
        pass(2);
        call->end();
        pass(0.5);
    }
    void commitSetting(const std::string& value) {
        phone()->getPreferenceSettings()->sub("webBrowser")->sub("title1")->setStringSetting(
            value, true);
    }
};

// Every store the running program writes: a write, a reader in another process, a second
// write; then the second write must be in the file for any newcomer, with the program still
// running (a crash from here on would lose nothing).
TEST_F(StoreLockingTest, AnotherProgramReadingLeavesTheRunningProgramsWritesReachingTheFile) {
    startSession();
    const struct {
        const char* label;
        fs::path file;
        std::string count;
        std::function<void(StoreLockingTest&, int)> write;
    } stores[] = {
        {"the engine's database (calls)", settingsFolder / EngineStore::fileName,
         "SELECT count(*) FROM call_history",
         [](StoreLockingTest& test, int n) {
             test.placeAndEndACall("sip:caller" + std::to_string(n) + "@x.example");
         }},
        {"the settings file", settingsFolder / SettingsTreeStore::fileName,
         "SELECT count(*) FROM leaves WHERE value LIKE '%Intranet-2%'",
         [](StoreLockingTest& test, int n) {
             test.commitSetting("Intranet-" + std::to_string(n));
         }},
    };
    for (const auto& store : stores) {
        SCOPED_TRACE(store.label);
        fs::path wal = store.file;
        wal += "-wal";
        store.write(*this, 1);
        const long long afterFirst = countInAnotherProgram(store.file, store.count);
        ASSERT_GE(afterFirst, 0) << "the sqlite3 shell (installed by scripts/setup) read the file";
        EXPECT_TRUE(fs::exists(wal)) << "the running program's log stays where it is";
        store.write(*this, 2);
        EXPECT_EQ(countInAnotherProgram(store.file, store.count), afterFirst + 1)
            << "the second write reached the file that others see";
    }
}

} // namespace
} // namespace engine_test

namespace {

// One value of a statement that answers one row.
std::string firstValue(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

} // namespace

// A store made anew is made without waiting for the disk; after that it is kept as any other:
// in the log, synced at its checkpoints, and what was committed in it outlives a kill.
TEST(StoreOpening, AStoreMadeAnewKeepsItsCommitsThroughAKillAndSyncsLikeAnOlderOne) {
    foundation_test::TempDir tmp;
    const std::string file = (tmp.path() / "made.sqlite").string();
    const char* schema = "CREATE TABLE IF NOT EXISTS kept(value TEXT);";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        SqliteOpening opening = SqliteOpening::open(file, schema);
        const bool written =
            opening.db && sqlite3_exec(opening.db, "INSERT INTO kept VALUES('saved')", nullptr,
                                       nullptr, nullptr) == SQLITE_OK;
        const char answer = written ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    EXPECT_EQ(answer, 'y');
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {{"the killed program's store, opened again", file},
                          {"a store made anew", (tmp.path() / "fresh.sqlite").string()}};
    for (const Case& c : cases) {
        SqliteOpening opening = SqliteOpening::open(c.file, schema, 1000, true);
        ASSERT_NE(opening.db, nullptr) << c.what << ": " << opening.error;
        EXPECT_EQ(firstValue(opening.db, "PRAGMA journal_mode"), "wal") << c.what;
        // NORMAL: the log is synced at its checkpoints.
        EXPECT_EQ(firstValue(opening.db, "PRAGMA synchronous"), "1") << c.what;
        if (c.file == file)
            EXPECT_EQ(firstValue(opening.db, "SELECT value FROM kept"), "saved") << c.what;
        sqlite3_close(opening.db);
    }
}
