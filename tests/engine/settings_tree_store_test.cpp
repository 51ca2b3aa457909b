/*
 * Tests the settings tree store and the engine parts built on it. SettingBlock trees attached to a
 * SettingsTreeStore scope stage values and commit or roll them back; committed leaves reach the
 * SQLite file, while password leaves go to a SettingsSecretKeeper instead. The crash tests fork a
 * child, stop it at a chosen row or keeper step, SIGKILL it, and reopen the file to check that a
 * commit lands whole or not at all across both the file and the secrets. AccountOperationsTest
 * acts as the account service's delegate and restarts the engine over one folder to see what
 * persists. SettingsFileAtStartTest damages, locks or seeds the file before start and checks what
 * the engine makes of it.
 */
#include "engine/AccountService.h"
#include "engine/DiagnosticLogging.h"
#include "engine/ConversationService.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/SettingsFileChecks.h"
#include "engine/SettingsTreeStore.h"
#include "engine/EngineTestSupport.h"
#include "BuildPaths.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace engine_test {
namespace {

// Secrets in memory, or refused with a reason.
class MemoryKeeper : public SettingsSecretKeeper {
public:
    // Returns a copy of the stored value, or nullopt for an unknown key; it ignores refuse, so
    // reads still work while writes are refused.
    std::optional<std::string> secret(const std::string& key) override {
        auto it = secrets.find(key);
        return it == secrets.end() ? std::nullopt : std::optional(it->second);
    }
    // When refuse is set, it writes the reason through error (which must then be non-null) and
    // stores nothing; otherwise it overwrites any earlier value under the same key.
    bool setSecret(const std::string& key, const std::string& value, std::string* error) override {
        if (refuse) {
            *error = "the keyring is locked";
            return false;
        }
        secrets[key] = value;
        return true;
    }
    // True only when an entry was actually erased, so removing an absent key reports false.
    bool removeSecret(const std::string& key) override { return secrets.erase(key) > 0; }
    // Public so that tests can inspect and seed it directly; being a std::map, begin() is the
    // smallest key, which tests rely on once the size is 1.
    std::map<std::string, std::string> secrets;
    // Tests flip this mid-test so that the next setSecret fails with a reason.
    bool refuse = false;
};

// Reads the whole file as raw bytes; if the file cannot be opened, the stream yields nothing and
// the result is empty.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SettingsTreeStoreTest : public EngineTest {
protected:
    // Every call builds a new store over the same file, sharing the fixture's keeper. EXPECT is
    // used because ASSERT cannot return from a non-void function, so the store is returned even
    // when open reported an error.
    std::shared_ptr<SettingsTreeStore> openStore() {
        auto store = std::make_shared<SettingsTreeStore>();
        store->setSecretKeeper(keeper);
        EXPECT_EQ(store->open(tmp / "settings.sqlite"), std::nullopt);
        return store;
    }
    // Gives a fresh root block whose subs read and write the given scope of the store; most tests
    // use the default preferences scope.
    std::shared_ptr<SettingBlock> tree(const std::shared_ptr<SettingsTreeStore>& store,
                                       const std::string& scope = "preferences") {
        auto root = std::make_shared<SettingBlock>();
        root->attachStore(store, scope);
        return root;
    }
    // One keeper for all stores of a test, so secrets outlive a closed store just as the file's
    // rows do.
    std::shared_ptr<MemoryKeeper> keeper = std::make_shared<MemoryKeeper>();
};

TEST_F(SettingsTreeStoreTest, OnlyCommittedBranchesReachTheFileAndComeBack) {
    {
        // The enclosing braces destroy this store before the second one is opened below, so the
        // checks read only what reached the file.
        auto root = tree(openStore());
        auto application = root->sub("application");
        application->sub("enterAction")->setBoolSetting(true);
        application->sub("setIdleTimer")->setLongSetting(25);
        root->sub("LDAP")->sub("ldapServer")->setStringSetting("ldap.example");
        // Commits the application subtree alone; the LDAP value set above stays pending until it
        // is rolled back two lines down.
        ASSERT_TRUE(application->commit());
        // A second argument of true writes this leaf at once, with no later commit; the read-back
        // after reopening depends on it.
        root->sub("webBrowser")->sub("title1")->setStringSetting("Intranet", true);
        root->sub("LDAP")->rollback();
    }
    auto root = tree(openStore());
    EXPECT_TRUE(root->sub("application")->sub("enterAction")->boolSetting());
    EXPECT_EQ(root->sub("application")->sub("setIdleTimer")->longSetting(), 25);
    EXPECT_EQ(root->sub("webBrowser")->sub("title1")->stringSetting(), "Intranet");
    EXPECT_EQ(root->sub("LDAP")->sub("ldapServer")->stringSetting(), "")
        << "a rolled-back branch was never written";
    // A tree freshly loaded from the file starts with nothing pending.
    EXPECT_FALSE(root->hasPendingChanges());
}

TEST_F(SettingsTreeStoreTest, PasswordsGoToTheSecretKeeperNeverToTheFile) {
    {
        auto account = tree(openStore(), "account/alice/1000");
        account->sub("sipAccount")->sub("account")->sub("password")->setStringSetting("s3cr3t-pw");
        account->sub("sipAccount")->sub("account")->sub("userName")->setStringSetting("alice");
        ASSERT_TRUE(account->commit());
    }
    // Scans the SQLite file's raw bytes, so the password must not appear anywhere in the file,
    // whatever table or page it might land in.
    EXPECT_EQ(fileText(tmp / "settings.sqlite").find("s3cr3t-pw"), std::string::npos);
    ASSERT_EQ(keeper->secrets.size(), 1u);
    // The key begins with the scope and then the leaf's path; starts_with accepts anything
    // appended after that prefix.
    EXPECT_TRUE(keeper->secrets.begin()->first.starts_with(
        "account/alice/1000/sipAccount/account/password"));
    EXPECT_EQ(keeper->secrets.begin()->second, "s3cr3t-pw");
    // A new store over the same file and keeper reads the password back through the keeper.
    auto store = openStore();
    auto account = tree(store, "account/alice/1000");
    EXPECT_EQ(account->sub("sipAccount")->sub("account")->sub("password")->stringSetting(),
              "s3cr3t-pw");
    // removeScope reports success as nullopt, and it drops the scope's secrets along with its
    // rows.
    ASSERT_EQ(store->removeScope("account/alice/1000"), std::nullopt);
    EXPECT_TRUE(keeper->secrets.empty()) << "removing the account forgets its password";
    // load returns the rows of a scope; after removal there are none.
    EXPECT_TRUE(store->load("account/alice/1000").empty());
}

// A secret store that refuses makes the whole commit fail: the other leaves of the branch are
// not written either, they stay pending, and the caller hears why.
TEST_F(SettingsTreeStoreTest, ACommitThatCannotBeWrittenChangesNothingAndSaysSo) {
    auto store = openStore();
    auto account = tree(store, "account/alice/1000");
    auto branch = account->sub("sipAccount")->sub("account");
    branch->sub("userName")->setStringSetting("bob");
    branch->sub("password")->setStringSetting("pw");
    // Refusal is switched on only after both leaves are staged, so the failure comes from the
    // keeper during commit itself.
    keeper->refuse = true;
    std::string why;
    EXPECT_FALSE(account->commit(&why));
    EXPECT_EQ(why, "the keyring is locked");
    EXPECT_TRUE(account->hasPendingChanges());
    // Although userName was set, its committed value is still empty, because a failed commit keeps
    // the whole branch pending.
    EXPECT_EQ(branch->sub("userName")->committedValue().stringValue(), "");
    EXPECT_TRUE(store->load("account/alice/1000").empty());

    // With no keeper at all, a branch holding a password still cannot be committed, and the file
    // gets none of its rows.
    store->setSecretKeeper(nullptr);
    EXPECT_FALSE(account->commit()) << "no secret store: the password is not written anywhere";
    EXPECT_TRUE(store->load("account/alice/1000").empty());
}

// A process killed in the middle of a commit: the file holds the branch before it or after it.
TEST_F(SettingsTreeStoreTest, AKilledCommitLeavesTheOldBranchOrTheNewNeverAMix) {
    // With 200 leaves, the kill points below fall near the start, in the middle and near the end
    // of one commit's writes.
    constexpr int kLeaves = 200;
    {
        auto root = tree(openStore());
        for (int i = 0; i < kLeaves; ++i)
            root->sub("codecs")->sub("leaf" + std::to_string(i))->setStringSetting("old");
        ASSERT_TRUE(root->commit());
    }
    for (int killAt : {1, 77, 199}) {
        // The child writes a byte to the pipe at its kill point; the parent blocks on read, so the
        // SIGKILL lands while the child is paused inside its commit.
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            // The child opens its own store with no keeper, which is enough because these leaves
            // hold no passwords.
            auto store = std::make_shared<SettingsTreeStore>();
            // A non-empty result from open is an error; the child then exits, and the parent's
            // read gets no byte and fails.
            if (store->open(tmp / "settings.sqlite"))
                _exit(2);
            int rows = 0;
            // Called after each row is written; rows counts them from 1, so killAt picks the n-th
            // row.
            store->setRowWrittenHook([&] {
                if (++rows == killAt) {
                    const char byte = 'k';
                    (void)!write(pipeFds[1], &byte, 1);
                    // pause only returns for a handled signal, and SIGKILL cannot be handled, so
                    // the child dies here.
                    pause(); // killed here, inside the transaction
                }
            });
            auto root = std::make_shared<SettingBlock>();
            root->attachStore(store, "preferences");
            for (int i = 0; i < kLeaves; ++i)
                root->sub("codecs")->sub("leaf" + std::to_string(i))->setStringSetting("new");
            root->commit();
            // _exit skips destructors and atexit handlers, so a forked child never runs the test
            // framework's teardown; it is reached only if the hook never fired.
            _exit(0);
        }
        // Closing the parent's write end lets read return 0 if the child exits without writing,
        // instead of blocking forever.
        close(pipeFds[1]);
        char byte = 0;
        ASSERT_EQ(read(pipeFds[0], &byte, 1), 1) << "the child reached the middle of its commit";
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipeFds[0]);
        // Confirms the child died from a signal rather than exiting on its own.
        ASSERT_TRUE(WIFSIGNALED(status));

        auto root = tree(openStore());
        std::map<std::string, int> seen;
        for (int i = 0; i < kLeaves; ++i)
            ++seen[root->sub("codecs")->sub("leaf" + std::to_string(i))->stringSetting()];
        // Expects all 200 leaves to read "old" and none "new": the killed transaction left no
        // rows, whichever row it stopped at.
        EXPECT_EQ(seen, (std::map<std::string, int>{{"old", kLeaves}})) << "killed at row " << killAt;
    }
}

// Secrets kept as files of a folder, so that another process sees what one wrote; a hook
// runs after each secret is written or removed.
class FolderKeeper : public SettingsSecretKeeper {
public:
    // Creates the folder up front, so the first setSecret has somewhere to write.
    explicit FolderKeeper(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
    }
    // Missing file means no secret; otherwise the file's whole content is the value.
    std::optional<std::string> secret(const std::string& key) override {
        if (!std::filesystem::exists(fileOf(key)))
            return std::nullopt;
        return fileText(fileOf(key));
    }
    // Writes to a .new file and renames it over the real one, so a kill leaves either the old
    // content or the new, never part of it. It ignores the error pointer and reports success.
    bool setSecret(const std::string& key, const std::string& value, std::string*) override {
        const auto file = fileOf(key);
        std::ofstream(file.string() + ".new", std::ios::binary) << value;
        std::filesystem::rename(file.string() + ".new", file);
        // The hook runs after the rename, so a kill in it leaves the new secret already on disk.
        if (changed)
            changed("set");
        return true;
    }
    bool removeSecret(const std::string& key) override {
        // The hook runs whether or not a file was removed.
        const bool removed = std::filesystem::remove(fileOf(key));
        if (changed)
            changed("removed");
        return removed;
    }
    // Every secret kept, by its value.
    std::multiset<std::string> values() const {
        std::multiset<std::string> found;
        // Every entry of the folder counts, whatever its name.
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            found.insert(fileText(entry.path()));
        return found;
    }
    // Empty unless a test sets it; each call passes "set" or "removed".
    std::function<void(const std::string&)> changed;

private:
    // Flattens a key into one file name by turning each '/' into '_', e.g. "account/alice/1000/x"
    // becomes "account_alice_1000_x".
    std::filesystem::path fileOf(std::string key) const {
        std::replace(key.begin(), key.end(), '/', '_');
        return folder_ / key;
    }
    std::filesystem::path folder_;
};

// An account's save killed at every step: before its new password is kept, with it kept but
// the branch not yet written, in the middle of the branch, and with the branch committed but
// the old password not yet removed. The next start finds the server, user and password of one
// save, never a mix, and the secret store holds that password alone.
TEST_F(SettingsTreeStoreTest, AKilledAccountSaveKeepsThePasswordWithItsOwnServerAndUser) {
    // Stages domain, user and password derived from one word and commits the account; for "old"
    // these are "old.example", "old-user" and "old-password".
    const auto save = [](SettingBlock& account, const std::string& which) {
        auto branch = account.sub("sipAccount")->sub("account");
        branch->sub("domain")->setStringSetting(which + ".example");
        branch->sub("userName")->setStringSetting(which + "-user");
        branch->sub("password")->setStringSetting(which + "-password");
        return account.commit();
    };
    // keeperStep is compared with the hook's "set" or "removed", so "" never stops the child
    // there; row 0 never matches either, since the row count starts at 1.
    const struct {
        const char* label;
        const char* keeperStep; // the keeper's step to be killed at, or ""
        int row;                // else the row to be killed at
        const char* survivor;
    } cases[] = {
        {"new password kept, branch not written", "set", 0, "old"},
        {"in the middle of the branch", "", 2, "old"},
        {"branch committed, old password not removed", "removed", 0, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each case, so the file and secrets start empty.
        TempDir dir;
        const auto file = dir / "settings.sqlite";
        {
            auto store = std::make_shared<SettingsTreeStore>();
            // The first save uses a keeper without a hook, so it runs to completion and sets up
            // the "old" state.
            store->setSecretKeeper(std::make_shared<FolderKeeper>(dir / "secrets"));
            ASSERT_EQ(store->open(file), std::nullopt);
            ASSERT_TRUE(save(*tree(store, "account/alice/1000"), "old"));
        }
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            // Shared by both hooks: tell the parent over the pipe, then wait to be killed.
            const auto stop = [&] {
                const char byte = 'k';
                (void)!write(pipeFds[1], &byte, 1);
                pause(); // killed here
            };
            auto keeper = std::make_shared<FolderKeeper>(dir / "secrets");
            keeper->changed = [&](const std::string& step) {
                if (step == c.keeperStep)
                    stop();
            };
            auto store = std::make_shared<SettingsTreeStore>();
            store->setSecretKeeper(keeper);
            if (store->open(file))
                _exit(2);
            int rows = 0;
            store->setRowWrittenHook([&] {
                if (++rows == c.row)
                    stop();
            });
            // The new save; with c.row of 2, for example, the child stops once the second row of
            // the branch is written.
            save(*tree(store, "account/alice/1000"), "new");
            _exit(0);
        }
        close(pipeFds[1]);
        char byte = 0;
        ASSERT_EQ(read(pipeFds[0], &byte, 1), 1) << "the child reached the step";
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        // A new keeper over the same folder sees what the killed child left, just as a fresh start
        // would.
        auto keeper = std::make_shared<FolderKeeper>(dir / "secrets");
        auto store = std::make_shared<SettingsTreeStore>();
        store->setSecretKeeper(keeper);
        ASSERT_EQ(store->open(file), std::nullopt);
        auto branch = tree(store, "account/alice/1000")->sub("sipAccount")->sub("account");
        const std::string survivor = c.survivor;
        EXPECT_EQ(branch->sub("domain")->stringSetting(), survivor + ".example");
        EXPECT_EQ(branch->sub("userName")->stringSetting(), survivor + "-user");
        EXPECT_EQ(branch->sub("password")->stringSetting(), survivor + "-password");
        // After reopening and reading, the secret folder holds the surviving password alone, so
        // nothing the killed save wrote or failed to remove is left behind.
        EXPECT_EQ(keeper->values(), std::multiset<std::string>{survivor + "-password"})
            << "what the killed save left in the secret store is gone";

        // The next save goes through, and leaves one password too.
        ASSERT_TRUE(save(*tree(store, "account/alice/1000"), "next"));
        // A save after the recovery replaces the survivor's password rather than adding to it.
        EXPECT_EQ(keeper->values(), std::multiset<std::string>{"next-password"});
    }
}

// A file an older version wrote kept the secret under the leaf's own key: it is read, and
// replaced by a named one at the next save.
TEST_F(SettingsTreeStoreTest, ASecretKeptByAnOlderVersionIsReadAndReplacedAtTheNextSave) {
    {
        // Commits one ordinary leaf first, so the file and its leaves table exist before the raw
        // insert below.
        auto store = openStore();
        ASSERT_TRUE(tree(store, "account/alice/1000")
                        ->sub("sipAccount")
                        ->sub("account")
                        ->sub("userName")
                        ->setStringSetting("alice", true));
    }
    {
        // Writes a password row straight into the file with a raw connection, with an empty value
        // and the scope and leaf path as separate columns.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((tmp / "settings.sqlite").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT INTO leaves VALUES ('account/alice/1000',"
                               " 'sipAccount/account/password', 1, '')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // Seeds the secret under exactly the scope and leaf path, with nothing appended.
    keeper->secrets["account/alice/1000/sipAccount/account/password"] = "older";
    auto store = openStore();
    auto account = tree(store, "account/alice/1000");
    auto password = account->sub("sipAccount")->sub("account")->sub("password");
    // The plain key is still read when the row is loaded.
    EXPECT_EQ(password->stringSetting(), "older");
    ASSERT_TRUE(password->setStringSetting("newer", true));
    // The save leaves exactly one secret, so the plain-keyed entry is replaced, not kept beside
    // the new one.
    ASSERT_EQ(keeper->secrets.size(), 1u);
    EXPECT_EQ(keeper->secrets.begin()->second, "newer");
    // A fresh store reads the new value back, through whatever key the save chose.
    EXPECT_EQ(tree(openStore(), "account/alice/1000")
                  ->sub("sipAccount")
                  ->sub("account")
                  ->sub("password")
                  ->stringSetting(),
              "newer");
}

// The user's account operations, as the Accounts pane meets them: the engine answers inside
// the call that caused the change.
class AccountOperationsTest : public EngineTest, public OVAccountServicePro {
protected:
    // The keeper is set before the session starts so the session's settings store uses it; the
    // delegate is added last, so events holds only what the test itself causes.
    void SetUp() override {
        EngineTest::SetUp();
        engine().phoneService()->setSettingsSecretKeeper(keeper);
        startSession();
        accounts()->setDelegate(this);
    }
    // Removes the fixture as delegate before the engine is torn down, so no callback reaches it
    // afterwards.
    void TearDown() override {
        accounts()->removeDelegate(this);
        EngineTest::TearDown();
    }
    // Asked again on every use, because restart replaces the engine's services.
    static std::shared_ptr<AccountService> accounts() {
        return engine().phoneService()->getAccountService();
    }
    // Added and removed accounts are recorded by ID, changes by account name, and status changes
    // only when the status is enabled.
    void accountAdded(const std::shared_ptr<OVAccount>& account) override {
        events.push_back("added " + std::to_string(account->accountID()));
    }
    void accountRemoved(const std::shared_ptr<OVAccount>& account) override {
        events.push_back("removed " + std::to_string(account->accountID()));
    }
    void accountChanged(const std::shared_ptr<OVAccount>& account) override {
        events.push_back("changed " + account->accountName());
    }
    void accountStatusChanged(const std::shared_ptr<OVAccount>& account,
                              OVAccountStatus status) override {
        if (status == OVAccount::statusEnabled)
            events.push_back("enabled " + account->accountName());
    }
    // Signs out and in again on a fresh engine over the same settings folder.
    void restart() {
        // The same order as TearDown and SetUp: the settings folder and keeper are set again on
        // the new engine, while events keeps accumulating across the restart.
        accounts()->removeDelegate(this);
        engine().stop();
        settle();
        StartupService::resetInstance();
        engine().phoneService()->setUserSettingFolder(settingsFolder);
        engine().phoneService()->setSettingsSecretKeeper(keeper);
        startSession();
        accounts()->setDelegate(this);
    }
    // Outlives restarts, so passwords persist the same way the settings file does.
    std::shared_ptr<MemoryKeeper> keeper = std::make_shared<MemoryKeeper>();
    std::vector<std::string> events;
};

TEST_F(AccountOperationsTest, AnAddedAccountIsAnnouncedInsideTheCallAndKeptFromItsFirstCommit) {
    const auto before = accounts()->accounts().size();
    // addAccount reports the new account to the delegate before returning, so events already holds
    // it.
    auto account = accounts()->addAccount(OVAccount::SIPprotocol);
    ASSERT_TRUE(account);
    EXPECT_EQ(events, std::vector<std::string>{"added " + std::to_string(account->accountID())});
    // A new account is not yet marked to be enabled.
    EXPECT_FALSE(account->toEnable());
    auto branch = account->getSettings()->sub("sipAccount")->sub("account");
    branch->sub("accountName")->setStringSetting("Office");
    branch->sub("userName")->setStringSetting("carol");
    branch->sub("domain")->setStringSetting("sip.lumiq.example");
    branch->sub("password")->setStringSetting("pw");
    // Before commit the staged name is not visible, so accountName is still empty.
    EXPECT_EQ(account->accountName(), "") << "names follow only committed settings";
    ASSERT_TRUE(account->getSettings()->commit());
    EXPECT_EQ(account->accountName(), "Office");
    // setToEnable is a setting that survives restart; enable acts now, and the status reaches
    // enabled after pass(2).
    account->setToEnable(true);
    account->enable();
    pass(2);
    EXPECT_EQ(account->status(), OVAccount::statusEnabled);
    EXPECT_EQ(events.back(), "enabled Office");
    accounts()->setDefaultAccount(OVAccount::featureCall, account);

    restart();
    ASSERT_EQ(accounts()->accounts().size(), before + 1);
    // The added account comes back last among the accounts after restart.
    auto again = accounts()->accounts().back();
    EXPECT_EQ(again->accountName(), "Office");
    EXPECT_EQ(again->userName(), "carol");
    EXPECT_TRUE(again->toEnable());
    EXPECT_EQ(again->getSettings()->sub("sipAccount")->sub("account")->sub("password")->stringSetting(),
              "pw");
    EXPECT_TRUE(again->isDefaultForFeature(OVAccount::featureCall));
    pass(2);
    // Marked to be enabled, it becomes enabled again after the next sign-in without another call.
    EXPECT_EQ(again->status(), OVAccount::statusEnabled) << "enabled again at sign-in";
}

TEST_F(AccountOperationsTest, ARemovedAccountGoesWithItsSettingsAndTheCallAccount) {
    auto account = accounts()->addAccount(OVAccount::XMPPprotocol);
    auto branch = account->getSettings()->sub("xmppAccount")->sub("account");
    branch->sub("accountName")->setStringSetting("Chat");
    branch->sub("password")->setStringSetting("pw");
    ASSERT_TRUE(account->getSettings()->commit());
    // Committing the name gives a "changed" event under the new name.
    EXPECT_EQ(events.back(), "changed Chat");
    engine().phoneService()->getConversationService()->setAccountForCall(account);
    const auto id = account->accountID();
    // Removal clears the conversation service's call account when it was this one, forgets the
    // password, and leaves no settings that would bring the account back after restart.
    accounts()->removeAccount(account);
    EXPECT_EQ(events.back(), "removed " + std::to_string(id));
    EXPECT_EQ(engine().phoneService()->getConversationService()->accountForCall(), nullptr);
    EXPECT_TRUE(keeper->secrets.empty());
    restart();
    EXPECT_EQ(accounts()->account(id), nullptr);
}

// A change rolled back is not a change; what the user keeps an account for is a leaf of it.
TEST_F(AccountOperationsTest, FeatureChoicesAreCommittedOrRolledBackWithTheAccount) {
    // Depends on the first account being SIP with SMS enabled.
    auto account = accounts()->accounts().front();
    ASSERT_EQ(account->protocol(), OVAccount::SIPprotocol);
    EXPECT_TRUE(account->isFeatureEnabled(OVAccount::featureSMS));
    // Feature choices are leaves of the account's settings: rollback undoes this change, and
    // commit plus restart keeps it.
    account->setFeatureEnabled(OVAccount::featureSMS, false);
    account->getSettings()->rollback();
    EXPECT_TRUE(account->isFeatureEnabled(OVAccount::featureSMS));
    account->setFeatureEnabled(OVAccount::featureSMS, false);
    ASSERT_TRUE(account->getSettings()->commit());
    restart();
    EXPECT_FALSE(accounts()->accounts().front()->isFeatureEnabled(OVAccount::featureSMS));
}

// The settings file as the engine meets it at start, damaged or hostile.
class SettingsFileAtStartTest : public EngineTest {
protected:
    // The settings file's path inside the engine's settings folder.
    std::filesystem::path file() const { return settingsFolder / SettingsTreeStore::fileName; }
    std::shared_ptr<SettingBlock> preferences() const {
        return engine().phoneService()->getPreferenceSettings()->sub("preferences");
    }
    // The files of the settings folder whose name begins with `prefix`.
    std::vector<std::filesystem::path> filesStartingWith(const std::string& prefix) const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(settingsFolder))
            if (entry.path().filename().string().starts_with(prefix))
                found.push_back(entry.path());
        return found;
    }
    // A settings file written by the engine itself, with one setting changed.
    void writeSoundFile() {
        initialize();
        settle();
        ASSERT_TRUE(preferences()->sub("webBrowser")->sub("title1")->setStringSetting("Kept", true));
        engine().stop();
        settle();
        StartupService::resetInstance();
        engine().phoneService()->setUserSettingFolder(settingsFolder);
    }
    // Opens its own connection to the file; EXPECT rather than ASSERT lets the rest of a test
    // continue after a failed statement.
    void runSql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

// A file that is no database, or one whose pages are damaged: kept aside under a name with
// the date, the settings start from their defaults in a new file that keeps what is changed
// next, the log goes on, and the interface hears of it once.
TEST_F(SettingsFileAtStartTest, ADamagedFileIsMovedAsideAndTheProgramStartsWithItsDefaults) {
    // Each case spoils the file in its own way before the engine starts; the same checks run after
    // each.
    const struct {
        const char* label;
        std::function<void()> damage;
    } cases[] = {
        {"not a database",
         [this] {
             std::filesystem::create_directories(settingsFolder);
             // 5000 bytes of 'x': a file the store cannot take for a database.
             std::ofstream(file(), std::ios::binary) << std::string(5000, 'x');
         }},
        {"a database with a damaged page",
         [this] {
             writeSoundFile();
             // Leaves the database in rollback-journal mode, so the bytes overwritten below are in
             // the main file itself.
             runSql("PRAGMA journal_mode=DELETE");
             // The second page is the leaves table's: its header overwritten.
             std::fstream io(file(), std::ios::in | std::ios::out | std::ios::binary);
             // Offset 4096 is the start of the second page, given 4096-byte pages.
             io.seekp(4096);
             io << std::string(64, '\xEE');
         }},
        // Found by the settings store's fuzz target: one byte of the primary key's index
        // changed, so the index disagrees with its table. A quick check passes it, and a value
        // committed through it was not found again.
        {"a database whose index disagrees with its table",
         [this] {
             std::filesystem::create_directories(settingsFolder);
             // Copies a prepared database from the source tree.
             std::filesystem::copy_file(std::filesystem::path(build_paths::sourceDir()) /
                                            "tests/fuzz/corpus/settings_store/"
                                            "index-disagrees-with-table.sqlite",
                                        file());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with no settings folder at all.
        std::filesystem::remove_all(settingsFolder);
        // Reads title1 before any file exists, as the value every later read must match.
        const std::string defaultTitle =
            preferences()->sub("webBrowser")->sub("title1")->stringSetting();
        c.damage();
        // Keeps the damaged bytes, so the file moved aside can be compared with them byte for
        // byte.
        const std::string damagedBytes = fileText(file());
        initialize();
        settle();

        // Exactly one file moved aside, even across the cases, since the folder is emptied at the
        // start of each.
        const auto aside = filesStartingWith("settings.sqlite.damaged-");
        ASSERT_EQ(aside.size(), 1u) << "the damaged file is kept";
        EXPECT_TRUE(fileText(aside.front()) == damagedBytes) << "as it was";
        // The name ends with date and time, e.g. "settings.sqlite.damaged-YYYY-MM-DD-HHMMSS" with
        // digits in place of the letters.
        EXPECT_TRUE(std::regex_search(aside.front().filename().string(),
                                      std::regex(R"(damaged-\d{4}-\d{2}-\d{2}-\d{6}$)")))
            << aside.front();
        // takeDamagedFileMovedAside hands over the report once, naming the moved file and a
        // non-empty reason; the second call returns nothing.
        const auto told = settings_file::takeDamagedFileMovedAside();
        ASSERT_TRUE(told);
        EXPECT_EQ(told->file, aside.front());
        EXPECT_FALSE(told->reason.empty());
        EXPECT_FALSE(settings_file::takeDamagedFileMovedAside()) << "told once";

        EXPECT_EQ(preferences()->sub("webBrowser")->sub("title1")->stringSetting(), defaultTitle)
            << "the defaults";
        ASSERT_TRUE(preferences()->sub("webBrowser")->sub("title1")->setStringSetting("New", true));
        // The engine log in the settings folder's Logs folder records the move, so logging
        // continued after the file was replaced.
        const std::string log =
            fileText(settingsFolder / "Logs" / EngineLogFiles::standardLogName);
        EXPECT_NE(log.find("moved to"), std::string::npos) << "the log goes on: " << log;

        // Restarts over the same folder to check that the new file holds "New" and is not taken
        // for damaged itself.
        engine().stop();
        settle();
        StartupService::resetInstance();
        engine().phoneService()->setUserSettingFolder(settingsFolder);
        initialize();
        settle();
        EXPECT_EQ(preferences()->sub("webBrowser")->sub("title1")->stringSetting(), "New")
            << "the new file keeps what is changed";
        EXPECT_FALSE(settings_file::takeDamagedFileMovedAside());
        // Still one file aside: the restart moved nothing.
        EXPECT_EQ(filesStartingWith("settings.sqlite.damaged-").size(), 1u);
        // Stops and resets the engine again, so the next case's initialize() starts fresh.
        engine().stop();
        settle();
        StartupService::resetInstance();
        engine().phoneService()->setUserSettingFolder(settingsFolder);
    }
}

// A file another program holds is busy, not damaged: it stays where it is, untouched.
TEST_F(SettingsFileAtStartTest, ABusyFileIsNeverTakenForADamagedOne) {
    writeSoundFile();
    // A second connection holds an exclusive transaction while the engine starts, so the file is
    // locked but intact.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    initialize();
    settle();
    // The lock is released before the checks: no file aside, no report, and after restart the
    // earlier "Kept" reads back.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_TRUE(filesStartingWith("settings.sqlite.damaged-").empty());
    EXPECT_FALSE(settings_file::takeDamagedFileMovedAside());
    engine().stop();
    settle();
    StartupService::resetInstance();
    engine().phoneService()->setUserSettingFolder(settingsFolder);
    initialize();
    settle();
    EXPECT_EQ(preferences()->sub("webBrowser")->sub("title1")->stringSetting(), "Kept");
}

// Found by the settings store's fuzz target: the primary key's index names a row that is not
// there (one byte changed), which no check at opening finds. A value committed to such a file
// reads back at the next start, and the store's own read of the file does not stop part way.
TEST_F(SettingsFileAtStartTest, ACommittedValueReadsBackWhateverTheIndexSays) {
    std::filesystem::create_directories(settingsFolder);
    // Copies a prepared database from the source tree as the settings file.
    std::filesystem::copy_file(std::filesystem::path(build_paths::sourceDir()) /
                                   "tests/fuzz/corpus/settings_store/"
                                   "index-names-a-missing-row.sqlite",
                               file());
    initialize();
    settle();
    ASSERT_TRUE(preferences()->sub("webBrowser")->sub("title1")->setStringSetting("New", true));
    engine().stop();
    settle();
    StartupService::resetInstance();
    engine().phoneService()->setUserSettingFolder(settingsFolder);
    initialize();
    settle();
    EXPECT_EQ(preferences()->sub("webBrowser")->sub("title1")->stringSetting(), "New");
    // A standalone store reads the file directly, apart from the engine.
    SettingsTreeStore store;
    ASSERT_EQ(store.open(file()), std::nullopt);
    std::size_t rows = 0;
    // load yields full paths with the scope in front; adding the bool counts matching rows, so
    // exactly one means "New" is present once, not duplicated or missing.
    for (const auto& [path, value] : store.load("preferences"))
        rows += path == "preferences/webBrowser/title1" && value.stringValue() == "New";
    EXPECT_EQ(rows, 1u);
}

// Rows the program never writes (a path of empty segments, or one deeper than any setting) are
// left out, however many; the rest of the file loads.
TEST_F(SettingsFileAtStartTest, RowsWithEmptyOrEndlessPathsAreLeftOutAndTheRestLoads) {
    writeSoundFile();
    // One segment deeper than maximumPathDepth allows, e.g. with a depth of 3
    // "preferences/level/level/level/leaf".
    std::string deep = "preferences/";
    for (std::size_t i = 0; i < settings_file::maximumPathDepth; ++i)
        deep += "level/";
    deep += "leaf";
    // Paths with 100000 slashes in the middle, a leading slash, a double slash, a trailing slash,
    // an empty path and the deep path; each is inserted with the same value.
    for (const std::string& path :
         {"preferences/webBrowser/" + std::string(100000, '/') + "title2",
          std::string("/preferences/webBrowser/title3"),
          std::string("preferences/webBrowser//title4"),
          std::string("preferences/webBrowser/title5/"), std::string(""), deep}) {
        runSql("INSERT INTO leaves VALUES ('preferences', '" + path +
               "', 0, '<string>hostile</string>')");
    }
    initialize();
    settle();
    // The ordinary row written by writeSoundFile still loads beside the rejected ones.
    EXPECT_EQ(preferences()->sub("webBrowser")->sub("title1")->stringSetting(), "Kept");
    const auto webBrowser = preferences()->existingSub("webBrowser");
    ASSERT_TRUE(webBrowser);
    // None of the rejected paths left a block behind, not even an empty-named one at the top of
    // the tree.
    EXPECT_FALSE(webBrowser->existingSub("")) << "no block for an empty segment";
    EXPECT_FALSE(webBrowser->existingSub("title5"));
    EXPECT_FALSE(preferences()->existingSub("level"));
    EXPECT_FALSE(engine().phoneService()->getPreferenceSettings()->existingSub(""));

    // isStorablePath accepts one or more non-empty segments, and rejects an empty path, a leading,
    // trailing or doubled slash.
    const struct {
        const char* path;
        bool storable;
    } paths[] = {{"a", true},       {"a/b/c", true}, {"", false},
                 {"/a", false},     {"a/", false},   {"a//b", false}};
    for (const auto& p : paths)
        EXPECT_EQ(settings_file::isStorablePath(p.path), p.storable) << p.path;
}

} // namespace
} // namespace engine_test
