// A termination signal ends the program even while its main thread is busy with one long task
// that never returns to the run loop, and the stores it was writing stay whole.

#include "engine/SqliteOpening.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Application.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Rewrites the database's one row and the defaults over and over, without ever returning to
// the run loop: the last transaction is left open. Ends with 3 if nothing stopped it after
// `rounds` rounds.
[[noreturn]] void busyWriter(const fs::path& folder, int ready, long rounds) {
    platform::RunLoop::resetMain();
    auto& application = platform::Application::sharedApplication();
    application.handleTerminationSignals();
    auto opening = SqliteOpening::open((folder / "store.sqlite").string(),
                                       "CREATE TABLE IF NOT EXISTS t(n INTEGER);");
    if (!opening.db)
        ::_exit(4);
    sqlite3_exec(opening.db, "INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
    platform::UserDefaults defaults(folder / "defaults.plist");
    defaults.setString("kept", "yes");
    defaults.synchronize();

    SqliteOpening::begin(opening.db);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(opening.db, "UPDATE t SET n = ?;", -1, &update, nullptr);
    for (long i = 0; i < rounds; ++i) {
        sqlite3_bind_int64(update, 1, i + 2);
        sqlite3_step(update);
        sqlite3_reset(update);
        if (i % 1000 == 0)
            defaults.setInteger("round", i);
        if (i % 5000 == 0)
            defaults.synchronize();
        if (i == 1000) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(ready, &byte, 1);
        }
    }
    ::_exit(3);
}

TEST(BusyMainThreadSignal, EndsTheProgramWithItsStoresWhole) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        foundation_test::TempDir folder;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Far more rounds than the signal needs to arrive: ending by itself is a failure.
            busyWriter(folder.path(), ready[1], 100'000'000);
        }
        ::close(ready[1]);
        char byte = 0;
        const auto got = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
        ASSERT_EQ(got, 1) << "the busy writer never got going";

        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << "3: the busy task ran to its end";
        // The open transaction is rolled back; what was committed before it stays.
        auto opening = SqliteOpening::open((folder / "store.sqlite").string(),
                                           "CREATE TABLE IF NOT EXISTS t(n INTEGER);",
                                           SqliteOpening::kPatienceMilliseconds, true);
        ASSERT_NE(opening.db, nullptr) << opening.error;
        EXPECT_EQ(opening.failure, SqliteOpening::Failure::none);
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(opening.db, "SELECT group_concat(n) FROM t;", -1, &read, nullptr);
        ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)), "1");
        sqlite3_finalize(read);
        sqlite3_close(opening.db);
        // The defaults file reads whole, with what was saved before the signal.
        platform::UserDefaults defaults(folder / "defaults.plist");
        EXPECT_EQ(defaults.stringForKey("kept"), "yes");
        EXPECT_GE(defaults.integerForKey("round"), 0);
    }
}

} // namespace
