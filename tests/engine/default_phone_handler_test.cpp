#include "engine/DefaultPhoneHandler.h"
#include "platform/foundation/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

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
    std::filesystem::copy_file(std::filesystem::path(LUMIQ_SOURCE_DIR) / "resources" / "lumiq.desktop",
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

} // namespace
