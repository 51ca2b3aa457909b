// GLib's messages, and the texts of g_print and g_printerr, reach the program's log and never
// standard output or error themselves, which a reader that takes nothing would hold the printing
// thread on. Each case in a child process: GLib takes one writer a process.
#include "platform/foundation/Log.h"
#include "platform/system/GLibMessages.h"

#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TEST(GLibMessagesTest, MessagesAndPrintsGoThroughTheLogAndNothingElseToStandardError) {
    int printed[2], logged[2];
    ASSERT_EQ(::pipe2(printed, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(logged, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(printed[1], STDOUT_FILENO);
        ::dup2(printed[1], STDERR_FILENO);
        ::unsetenv("G_MESSAGES_DEBUG");
        std::string lines;
        platform::setLogSink([&lines](std::string_view line) {
            lines.append(line);
            lines += '|';
        });
        platform::sendGLibMessagesToLog();
        g_warning("a warning of %d", 7);
        g_message("a message");
        g_debug("a debug line nobody asked for");
        g_printerr("printed to standard error");
        g_print("printed to standard output");
        [[maybe_unused]] auto written = ::write(logged[1], lines.data(), lines.size());
        ::_exit(0);
    }
    ::close(printed[1]);
    ::close(logged[1]);
    const std::string log = readAll(logged[0]);
    const std::string direct = readAll(printed[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(printed[0]);
    ::close(logged[0]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(direct, "") << "printed past the log";
    for (const char* text : {"WARNING **: ", "a warning of 7|", "a message|",
                             "printed to standard error|", "printed to standard output|"})
        EXPECT_NE(log.find(text), std::string::npos) << text << " in: " << log;
    EXPECT_EQ(log.find("a debug line"), std::string::npos)
        << "debug messages are left out as GLib's own writer leaves them out: " << log;
}

} // namespace
