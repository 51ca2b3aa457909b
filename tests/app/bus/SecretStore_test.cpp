// The desktop's secret store against a real Secret Service: a keyring daemon of our own, its
// login keyring unlocked, on the private session bus CTest gives this program, with a data
// folder of its own, so that no real keyring is read or written. This is where every desktop
// user's remembered password and account passwords go.

#include "BuildPaths.h"
#include "app/base/PasswordStore.h"
#include "app/base/SecretServicePasswordStore.h"
#include "app/preferences/AccountSecretKeeper.h"
#include "engine/SettingBlock.h"
#include "engine/SettingsTreeStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";

bool nameHasOwner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, nullptr);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// A keyring daemon on the session bus, its login keyring made and unlocked with a password
// given on its standard input, as a desktop session's sign-in does. One daemon serves every
// test of the program: the secret store's client library keeps its session with the service
// for the life of the process.
class SecretStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only the private bus of CTest: a desktop session's bus has the user's own keyring.
        if (!std::getenv("LUMIQ_PRIVATE_SESSION_BUS"))
            return;
        const char* base = std::getenv("LUMIQ_TEST_TMP");
        fs::create_directories(base ? base : "/tmp");
        std::string pattern = (fs::path(base ? base : "/tmp") / "secret-store-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            whyNot_ = "no temporary folder";
            return;
        }
        folder_ = pattern;
        for (const auto& [variable, name] :
             {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
              std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"HOME", "home"}}) {
            fs::create_directories(folder_ / name);
            fs::permissions(folder_ / name, fs::perms::owner_all);
            setenv(variable, (folder_ / name).c_str(), 1);
        }
        // The daemon's sockets go in the runtime folder: a short one, wherever the build is.
        runtime_ = std::make_unique<foundation_test::SocketFolder>("keyring");
        if (runtime_->path().empty()) {
            whyNot_ = "no runtime folder";
            return;
        }
        fs::permissions(runtime_->path(), fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime_->path().c_str(), 1);
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus_) {
            whyNot_ = std::string("no session bus: ") + (error ? error->message : "");
            g_clear_error(&error);
            return;
        }
        if (nameHasOwner(bus_, kSecretServiceName)) {
            whyNot_ = "a Secret Service already runs on this bus";
            return;
        }
        if (const std::optional<std::string> why = startKeyring())
            whyNot_ = *why + " (gnome-keyring is installed by scripts/setup)";
    }

    static void TearDownTestSuite() {
        if (keyring_ > 0) {
            kill(keyring_, SIGTERM);
            int status = 0;
            // A daemon that does not end on SIGTERM within two seconds is killed.
            for (int i = 0; i < 200 && waitpid(keyring_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(10ms);
            if (waitpid(keyring_, &status, WNOHANG) == 0) {
                kill(keyring_, SIGKILL);
                waitpid(keyring_, &status, 0);
            }
            keyring_ = -1;
        }
        if (bus_)
            g_object_unref(bus_);
        bus_ = nullptr;
        if (!folder_.empty()) {
            std::error_code ignored;
            fs::remove_all(folder_, ignored);
        }
        runtime_.reset();
    }

    void SetUp() override {
        if (!std::getenv("LUMIQ_PRIVATE_SESSION_BUS"))
            GTEST_SKIP() << "runs only on the private session bus CTest starts for it";
        // On that bus the service must run: a test that cannot reach it fails.
        ASSERT_EQ(whyNot_, "");
        platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
        PasswordStore::setShared(nullptr);
        testFolder_ = folder_ / ("test-" + std::to_string(++tests_));
        fs::create_directories(testFolder_);
    }

    void TearDown() override { PasswordStore::setShared(nullptr); }

    // Starts the daemon and waits until it owns its name on the bus; why not, when it does not.
    static std::optional<std::string> startKeyring() {
        int input[2];
        if (pipe(input) != 0)
            return "no pipe";
        const pid_t pid = fork();
        if (pid < 0)
            return "fork failed";
        if (pid == 0) {
            dup2(input[0], STDIN_FILENO);
            close(input[0]);
            close(input[1]);
            execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock",
                   "--components=secrets", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        const std::string password = "keyring password";
        (void)!write(input[1], password.data(), password.size());
        close(input[1]);
        keyring_ = pid;
        for (int i = 0; i < 300; ++i) {
            if (nameHasOwner(bus_, kSecretServiceName))
                return std::nullopt;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                keyring_ = -1;
                return "gnome-keyring-daemon ended with status " + std::to_string(status);
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::string(kSecretServiceName) + " was not on the bus after 30 seconds";
    }

    static inline fs::path folder_;
    static inline std::unique_ptr<foundation_test::SocketFolder> runtime_;
    static inline GDBusConnection* bus_ = nullptr;
    static inline pid_t keyring_ = -1;
    static inline std::string whyNot_;
    static inline int tests_ = 0;
    fs::path testFolder_;
};

TEST_F(SecretStoreTest, KeepsTheRememberedPasswordInTheDesktopsSecretStore) {
    auto store = SecretServicePasswordStore::connect("org.lumiq.test-" + std::to_string(getpid()));
    ASSERT_NE(store, nullptr) << "the Secret Service is on the bus";
    EXPECT_EQ(store->password(), std::nullopt);
    std::string error;
    ASSERT_TRUE(store->setPassword("wonderland", &error)) << error;
    EXPECT_EQ(store->password(), "wonderland");
    ASSERT_TRUE(store->setPassword("looking-glass", &error)) << error;
    EXPECT_EQ(store->password(), "looking-glass") << "replaced, not added";
    ASSERT_TRUE(store->removePassword(&error)) << error;
    EXPECT_EQ(store->password(), std::nullopt);
    EXPECT_TRUE(store->removePassword(&error)) << "nothing stored is no failure";
    EXPECT_NE(dynamic_cast<SecretServicePasswordStore*>(&PasswordStore::shared()), nullptr)
        << "the program chooses the desktop's store when it runs";
}

// The account keeper as the settings store drives it: each save keeps the new password under
// a name of its own and removes the old one once the branch names the new; nothing goes to
// files while the desktop's store runs.
TEST_F(SecretStoreTest, AccountPasswordsLiveInTheDesktopsStoreOneItemASave) {
    // Remembers the names the store asks for, passing everything on.
    class Recording : public SettingsSecretKeeper {
    public:
        explicit Recording(fs::path folder) : keeper(std::move(folder)) {}
        std::optional<std::string> secret(const std::string& key) override {
            return keeper.secret(key);
        }
        bool setSecret(const std::string& key, const std::string& value,
                       std::string* error) override {
            set.push_back(key);
            return keeper.setSecret(key, value, error);
        }
        bool removeSecret(const std::string& key) override { return keeper.removeSecret(key); }
        AccountSecretKeeper keeper;
        std::vector<std::string> set;
    };
    const fs::path files = testFolder_ / "account-secrets";
    auto recording = std::make_shared<Recording>(files);
    const auto save = [&](const std::string& password) {
        auto store = std::make_shared<SettingsTreeStore>();
        store->setSecretKeeper(recording);
        EXPECT_EQ(store->open(testFolder_ / "settings.sqlite"), std::nullopt);
        auto root = std::make_shared<SettingBlock>();
        root->attachStore(store, "account/alice/1000");
        root->sub("sipAccount")->sub("account")->sub("password")->setStringSetting(password);
        EXPECT_TRUE(root->commit());
    };
    const auto load = [&] {
        SettingsTreeStore store;
        store.setSecretKeeper(recording);
        EXPECT_EQ(store.open(testFolder_ / "settings.sqlite"), std::nullopt);
        for (const auto& [path, value] : store.load("account/alice/1000"))
            if (path == "sipAccount/account/password")
                return value.stringValue();
        return std::string();
    };

    save("first");
    save("second");
    ASSERT_EQ(recording->set.size(), 2u);
    EXPECT_NE(recording->set[0], recording->set[1]) << "each save under a name of its own";
    EXPECT_EQ(load(), "second");
    AccountSecretKeeper fresh(files);
    EXPECT_EQ(fresh.secret(recording->set[1]), "second");
    EXPECT_EQ(fresh.secret(recording->set[0]), std::nullopt) << "the old one is gone";
    EXPECT_FALSE(fs::exists(files)) << "no files while the desktop's store runs";
}

} // namespace
