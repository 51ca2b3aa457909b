// A termination signal ends the program even while its main thread is busy with one long task
// that never returns to the run loop, and the stores it was writing stay whole.

#include "engine/SqliteOpening.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Application.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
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

// A main thread stuck where it never takes the quit up, and two signals one after the other:
// the second ends the program at once, and the log says why. Standard error full to the brim,
// nobody draining it, with the main thread's last line waiting to be written, holds neither the
// main thread nor the end.
TEST(BusyMainThreadSignal, ASecondSignalEndsTheProgramAtOnceWhateverTheLog) {
    const struct {
        const char* name;
        bool full;
    } cases[] = {
        {"standard error read", false},
        {"standard error full, nobody reads it", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int errors[2], ready[2], stuck[2];
        ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(stuck), 0);
        if (c.full) {
            // Filled through a non-blocking moment; the program gets a blocking pipe.
            ASSERT_EQ(::fcntl(errors[1], F_SETFL, O_NONBLOCK), 0);
            const std::string block(4096, '#');
            while (::write(errors[1], block.data(), block.size()) > 0) {
            }
            ASSERT_EQ(errno, EAGAIN);
            ASSERT_EQ(::fcntl(errors[1], F_SETFL, 0), 0);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(errors[1], STDERR_FILENO);
            platform::RunLoop::resetMain();
            platform::Application::sharedApplication().handleTerminationSignals();
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(ready[1], &byte, 1);
            platform::Log("The main thread's last line before it is stuck.");
            char never = 0;
            [[maybe_unused]] const auto got = ::read(stuck[0], &never, 1);
            ::_exit(3);
        }
        ::close(errors[1]);
        ::close(ready[1]);
        ::close(stuck[0]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);

        // Signals keep coming until it ends: two sent at once may arrive as one. A bound for a
        // failure, not a measure: the second that arrives ends it at once.
        int status = 0;
        pid_t ended = 0;
        for (int round = 0; round < 600 && ended == 0; ++round) {
            ::kill(child, SIGTERM);
            ::poll(nullptr, 0, 100);
            ended = ::waitpid(child, &status, WNOHANG);
        }
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        std::string log;
        if (!c.full) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;)
                log.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(errors[0]);
        ::close(stuck[1]);

        ASSERT_EQ(ended, child) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
        if (!c.full) {
            EXPECT_NE(log.find("A second signal (15) came before the program took up the quit "
                               "for signal 15; it ends now.\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find("busy"), std::string::npos) << log;
        }
    }
}

} // namespace
