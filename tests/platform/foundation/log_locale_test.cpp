#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TestSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using foundation_test::ScopedEnv;

namespace {

TEST(LogTest, SinkReceivesLinesAsGiven) {
    std::vector<std::string> lines;
    platform::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    platform::Log("plain line");
    platform::Logf("value %d of %@", 3, "four");
    platform::setLogSink(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"plain line", "value 3 of four"}));
}

TEST(LogTest, WritesOneLineToStandardError) {
    testing::internal::CaptureStderr();
    platform::Log("to stderr");
    platform::Log("already ended\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\nalready ended\n");
}

// A pipe nobody reads as standard error: the logger never waits for it. What the pipe cannot
// take waits and comes out whole and in order once it is read; past 1 MB waiting the lines are
// dropped, and their count is the last line at exit.
TEST(LogTest, AStandardErrorNobodyReadsNeverHoldsTheLogger) {
    const struct {
        const char* name;
        int lines;
        bool dropsSome;
    } cases[] = {
        {"more than the pipe holds", 5'000, false},
        {"more than may wait", 60'000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int errors[2], done[2], go[2];
        ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(errors[1], STDERR_FILENO);
            for (int i = 1; i <= c.lines; ++i)
                platform::Log("line " + std::to_string(i) + " of the log, nobody reads it yet");
            const char byte = 1;
            [[maybe_unused]] auto written = ::write(done[1], &byte, 1);
            char answer = 0;
            [[maybe_unused]] auto got = ::read(go[0], &answer, 1);
            // exit(), not _exit(): what waits is written at exit.
            std::exit(0);
        }
        ::close(errors[1]);
        ::close(done[1]);
        ::close(go[0]);
        // A bound for a failure, not a measure: the lines take no time at all.
        pollfd entry{done[0], POLLIN, 0};
        const bool logged = ::poll(&entry, 1, 60'000) == 1;
        if (!logged)
            ::kill(child, SIGKILL);
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(go[1], &byte, 1);
        std::string text;
        char buffer[65536];
        for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        for (int fd : {errors[0], done[0], go[1]})
            ::close(fd);
        ASSERT_TRUE(logged) << "logging waited for a reader";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        std::istringstream lines(text);
        std::string line;
        int expected = 1;
        while (std::getline(lines, line) && line.rfind("line ", 0) == 0) {
            ASSERT_EQ(line,
                      "line " + std::to_string(expected) + " of the log, nobody reads it yet");
            ++expected;
        }
        const int whole = expected - 1;
        if (c.dropsSome) {
            EXPECT_EQ(line, std::to_string(c.lines - whole) +
                                " lines of the log were dropped: standard error took nothing "
                                "for a while.");
            EXPECT_GT(whole, 0);
            EXPECT_FALSE(std::getline(lines, line)) << line;
        } else {
            EXPECT_EQ(whole, c.lines);
            EXPECT_TRUE(lines.eof()) << line;
        }
    }
}

// A descriptor 2 that is not open for writing is no standard error: the read end of a pipe that
// took the number of a closed one gets nothing, written to it or to what its path opens anew
// (the pipe's write end), neither from the log nor from a line written at once.
TEST(LogTest, NothingIsWrittenToADescriptorTwoNotOpenForWriting) {
    int taken[2], done[2];
    ASSERT_EQ(::pipe2(taken, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(taken[0], STDERR_FILENO);
        platform::Log("Engine initialisation");
        platform::LogAtOnce("nothing here either");
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(done[1], &byte, 1);
        ::_exit(0);
    }
    ::close(done[1]);
    char byte = 0;
    EXPECT_EQ(::read(done[0], &byte, 1), 1) << "the child ended before it logged";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Whatever the child wrote is in the pipe by now.
    pollfd entry{taken[0], POLLIN, 0};
    EXPECT_EQ(::poll(&entry, 1, 0), 0) << "the log wrote into the pipe";
    for (int fd : {taken[0], taken[1], done[0]})
        ::close(fd);
}

TEST(LocaleTest, IdentifierComesFromTheEnvironment) {
    const struct {
        std::optional<std::string> lcAll;
        std::optional<std::string> lcMessages;
        std::optional<std::string> lang;
        const char* expected;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "en_US"},
        {std::nullopt, std::nullopt, "fr_CA.UTF-8", "fr_CA"},
        {std::nullopt, "de_DE@euro", "fr_CA.UTF-8", "de_DE"},
        {"pt_BR.utf8", "de_DE", "fr_CA", "pt_BR"},
        {"C", std::nullopt, "fr_CA", "en_US"},
        {"", std::nullopt, "POSIX", "en_US"},
        {std::nullopt, std::nullopt, "C.UTF-8", "en_US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnv all("LC_ALL", c.lcAll);
        ScopedEnv messages("LC_MESSAGES", c.lcMessages);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(platform::currentLocaleIdentifier(), c.expected);
    }
}

TEST(LocaleTest, OverrideWinsUntilCleared) {
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    platform::setCurrentLocaleIdentifier("fr_CA");
    EXPECT_EQ(platform::currentLocaleIdentifier(), "fr_CA");
    platform::setCurrentLocaleIdentifier("");
    EXPECT_EQ(platform::currentLocaleIdentifier(), "de_DE");
}

} // namespace
