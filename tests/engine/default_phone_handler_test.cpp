#include "BuildPaths.h"
#include "EngineTestSupport.h"
#include "engine/DefaultPhoneHandler.h"
#include "engine/PhoneService.h"
#include "platform/foundation/TestSupport.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using foundation_test::ScopedEnv;
using foundation_test::TempDir;

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program as the desktop's handler of phone links, in a home of the test's own: only with
// its desktop entry installed, chosen for all three schemes, and cleared without touching what
// the user chose for other links or other programs.
TEST(DefaultPhoneHandler, ChosenAndClearedInTheUsersOwnChoices) {
    TempDir tmp;
    ScopedEnv data("XDG_DATA_HOME", (tmp.path() / "data").string());
    ScopedEnv dirs("XDG_DATA_DIRS", (tmp.path() / "none").string());
    ScopedEnv config("XDG_CONFIG_HOME", (tmp.path() / "config").string());
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::nullopt);
    EXPECT_FALSE(default_phone_handler::desktopEntryInstalled());
    std::filesystem::create_directories(tmp.path() / "data" / "applications");
    std::filesystem::copy_file(std::filesystem::path(build_paths::sourceDir()) / "resources" / "lumiq.desktop",
                               tmp.path() / "data" / "applications" / "lumiq.desktop");
    EXPECT_TRUE(default_phone_handler::desktopEntryInstalled());
    EXPECT_FALSE(default_phone_handler::isDefault()) << "listing the schemes is not being chosen";
    std::filesystem::create_directories(tmp.path() / "config");
    const auto list = tmp.path() / "config" / "mimeapps.list";
    std::ofstream(list) << "[Default Applications]\ntext/html=browser.desktop\n"
                           "x-scheme-handler/tel=other.desktop;\n";
    ASSERT_TRUE(default_phone_handler::makeDefault()) << "xdg-mime (xdg-utils) is needed";
    EXPECT_TRUE(default_phone_handler::isDefault()) << read(list);
    EXPECT_TRUE(default_phone_handler::clearDefault());
    EXPECT_FALSE(default_phone_handler::isDefault());
    const std::string left = read(list);
    EXPECT_NE(left.find("text/html=browser.desktop"), std::string::npos) << left;
    EXPECT_EQ(left.find("lumiq.desktop"), std::string::npos) << left;
}

// A home of the test's own where the desktop knows the program's entry.
struct DesktopHome {
    explicit DesktopHome(const std::filesystem::path& root)
        : data("XDG_DATA_HOME", (root / "data").string()),
          dirs("XDG_DATA_DIRS", (root / "none").string()),
          config("XDG_CONFIG_HOME", (root / "config").string()),
          list(root / "config" / "mimeapps.list") {
        std::filesystem::create_directories(root / "data" / "applications");
        std::filesystem::create_directories(root / "config");
        std::filesystem::copy_file(std::filesystem::path(build_paths::sourceDir()) / "resources" /
                                       "lumiq.desktop",
                                   root / "data" / "applications" / "lumiq.desktop");
    }
    ScopedEnv data, dirs, config;
    std::filesystem::path list;
};

ino_t inodeOf(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Taking the program off the links writes a new list beside the user's and puts it in its
// place: the old file is never cut short (a reader holding it still reads it whole), and when
// the new one cannot be written the user's list stays as it was and the failure is told.
TEST(DefaultPhoneHandler, ClearingReplacesTheListWholeOrLeavesItAsItWas) {
    TempDir tmp;
    DesktopHome home(tmp.path());
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::nullopt);
    const std::string before = "[Default Applications]\ntext/html=browser.desktop\n"
                               "x-scheme-handler/sip=lumiq.desktop;\n"
                               "x-scheme-handler/tel=other.desktop;lumiq.desktop;\n"
                               "x-scheme-handler/callto=lumiq.desktop;\n";

    // No room for the new list (its place is taken): told, and nothing changed.
    std::ofstream(home.list) << before;
    const auto temporary = home.list.string() + ".lumiq-new";
    std::filesystem::create_directories(std::filesystem::path(temporary) / "taken");
    EXPECT_FALSE(default_phone_handler::clearDefault());
    EXPECT_EQ(read(home.list), before);
    std::filesystem::remove_all(temporary);

    // Written: a new file in the list's place; the one a reader holds is whole.
    std::ifstream held(home.list);
    const ino_t old = inodeOf(home.list);
    ASSERT_TRUE(default_phone_handler::clearDefault());
    EXPECT_NE(inodeOf(home.list), old) << "the list is replaced, not rewritten in place";
    EXPECT_FALSE(std::filesystem::exists(temporary));
    std::stringstream heldText;
    heldText << held.rdbuf();
    EXPECT_EQ(heldText.str(), before);
    EXPECT_EQ(read(home.list), "[Default Applications]\ntext/html=browser.desktop\n"
                               "x-scheme-handler/tel=other.desktop;\n");
}

class DefaultPhoneApplicationTest : public engine_test::EngineTest {};

// The desktop's tool may take its time: the request returns at once, the main loop goes on
// meanwhile, and the answer comes on the main loop once the tool is done.
TEST_F(DefaultPhoneApplicationTest, TheDesktopIsAskedOffTheMainThread) {
    DesktopHome home(tmp.path());
    const auto tools = tmp.path() / "bin";
    const auto gate = tmp.path() / "gate";
    const auto asked = tmp.path() / "asked";
    std::filesystem::create_directories(tools);
    // An xdg-mime that waits for the test to open its gate (and gives up after a minute).
    std::ofstream(tools / "xdg-mime")
        << "#!/bin/sh\ntouch '" << asked.string() << "'\ni=0\nwhile [ ! -e '" << gate.string()
        << "' ]; do i=$((i+1)); [ $i -gt 6000 ] && exit 1; sleep 0.01; done\n"
        << "echo \"$3\" >> '" << tmp.path().string() << "/set'\n";
    std::filesystem::permissions(tools / "xdg-mime", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    ScopedEnv withTools("PATH", tools.string() + ":" + (path ? path : "/usr/bin:/bin"));

    auto phone = engine().phoneService();
    std::optional<bool> answer;
    phone->makeUsTheDefaultPhoneApplication([&](bool ok) { answer = ok; });
    bool loopRan = false;
    platform::RunLoop::main().performAfterDelay(0, [&] { loopRan = true; });
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            platform::RunLoop::main().runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(asked) && loopRan; }));
    EXPECT_FALSE(answer) << "no answer while the desktop's tool still runs";

    std::ofstream(gate) << "";
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(read(tmp.path() / "set"),
              "x-scheme-handler/sip\nx-scheme-handler/tel\nx-scheme-handler/callto\n");
}

} // namespace
