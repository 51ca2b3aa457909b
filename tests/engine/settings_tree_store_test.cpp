#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/SettingsTreeStore.h"
#include "engine/EngineTestSupport.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace engine_test {
namespace {

// Secrets in memory, or refused with a reason.
class MemoryKeeper : public SettingsSecretKeeper {
public:
    std::optional<std::string> secret(const std::string& key) override {
        auto it = secrets.find(key);
        return it == secrets.end() ? std::nullopt : std::optional(it->second);
    }
    bool setSecret(const std::string& key, const std::string& value, std::string* error) override {
        if (refuse) {
            *error = "the keyring is locked";
            return false;
        }
        secrets[key] = value;
        return true;
    }
    bool removeSecret(const std::string& key) override { return secrets.erase(key) > 0; }
    std::map<std::string, std::string> secrets;
    bool refuse = false;
};

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SettingsTreeStoreTest : public EngineTest {
protected:
    std::shared_ptr<SettingsTreeStore> openStore() {
        auto store = std::make_shared<SettingsTreeStore>();
        store->setSecretKeeper(keeper);
        EXPECT_EQ(store->open(tmp / "settings.sqlite"), std::nullopt);
        return store;
    }
    std::shared_ptr<SettingBlock> tree(const std::shared_ptr<SettingsTreeStore>& store,
                                       const std::string& scope = "preferences") {
        auto root = std::make_shared<SettingBlock>();
        root->attachStore(store, scope);
        return root;
    }
    std::shared_ptr<MemoryKeeper> keeper = std::make_shared<MemoryKeeper>();
};

TEST_F(SettingsTreeStoreTest, OnlyCommittedBranchesReachTheFileAndComeBack) {
    {
        auto root = tree(openStore());
        auto application = root->sub("application");
        application->sub("enterAction")->setBoolSetting(true);
        application->sub("setIdleTimer")->setLongSetting(25);
        root->sub("LDAP")->sub("ldapServer")->setStringSetting("ldap.example");
        ASSERT_TRUE(application->commit());
        root->sub("webBrowser")->sub("title1")->setStringSetting("Intranet", true);
        root->sub("LDAP")->rollback();
    }
    auto root = tree(openStore());
    EXPECT_TRUE(root->sub("application")->sub("enterAction")->boolSetting());
    EXPECT_EQ(root->sub("application")->sub("setIdleTimer")->longSetting(), 25);
    EXPECT_EQ(root->sub("webBrowser")->sub("title1")->stringSetting(), "Intranet");
    EXPECT_EQ(root->sub("LDAP")->sub("ldapServer")->stringSetting(), "")
        << "a rolled-back branch was never written";
    EXPECT_FALSE(root->hasPendingChanges());
}

TEST_F(SettingsTreeStoreTest, PasswordsGoToTheSecretKeeperNeverToTheFile) {
    {
        auto account = tree(openStore(), "account/alice/1000");
        account->sub("sipAccount")->sub("account")->sub("password")->setStringSetting("s3cr3t-pw");
        account->sub("sipAccount")->sub("account")->sub("userName")->setStringSetting("alice");
        ASSERT_TRUE(account->commit());
    }
    EXPECT_EQ(fileText(tmp / "settings.sqlite").find("s3cr3t-pw"), std::string::npos);
    EXPECT_EQ(keeper->secrets.at("account/alice/1000/sipAccount/account/password"), "s3cr3t-pw");
    auto store = openStore();
    auto account = tree(store, "account/alice/1000");
    EXPECT_EQ(account->sub("sipAccount")->sub("account")->sub("password")->stringSetting(),
              "s3cr3t-pw");
    ASSERT_EQ(store->removeScope("account/alice/1000"), std::nullopt);
    EXPECT_TRUE(keeper->secrets.empty()) << "removing the account forgets its password";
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
    keeper->refuse = true;
    std::string why;
    EXPECT_FALSE(account->commit(&why));
    EXPECT_EQ(why, "the keyring is locked");
    EXPECT_TRUE(account->hasPendingChanges());
    EXPECT_EQ(branch->sub("userName")->committedValue().stringValue(), "");
    EXPECT_TRUE(store->load("account/alice/1000").empty());

    store->setSecretKeeper(nullptr);
    EXPECT_FALSE(account->commit()) << "no secret store: the password is not written anywhere";
    EXPECT_TRUE(store->load("account/alice/1000").empty());
}

// A process killed in the middle of a commit: the file holds the branch before it or after it.
TEST_F(SettingsTreeStoreTest, AKilledCommitLeavesTheOldBranchOrTheNewNeverAMix) {
    constexpr int kLeaves = 200;
    {
        auto root = tree(openStore());
        for (int i = 0; i < kLeaves; ++i)
            root->sub("codecs")->sub("leaf" + std::to_string(i))->setStringSetting("old");
        ASSERT_TRUE(root->commit());
    }
    for (int killAt : {1, 77, 199}) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            auto store = std::make_shared<SettingsTreeStore>();
            if (store->open(tmp / "settings.sqlite"))
                _exit(2);
            int rows = 0;
            store->setRowWrittenHook([&] {
                if (++rows == killAt) {
                    const char byte = 'k';
                    (void)!write(pipeFds[1], &byte, 1);
                    pause(); // killed here, inside the transaction
                }
            });
            auto root = std::make_shared<SettingBlock>();
            root->attachStore(store, "preferences");
            for (int i = 0; i < kLeaves; ++i)
                root->sub("codecs")->sub("leaf" + std::to_string(i))->setStringSetting("new");
            root->commit();
            _exit(0);
        }
        close(pipeFds[1]);
        char byte = 0;
        ASSERT_EQ(read(pipeFds[0], &byte, 1), 1) << "the child reached the middle of its commit";
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto root = tree(openStore());
        std::map<std::string, int> seen;
        for (int i = 0; i < kLeaves; ++i)
            ++seen[root->sub("codecs")->sub("leaf" + std::to_string(i))->stringSetting()];
        EXPECT_EQ(seen, (std::map<std::string, int>{{"old", kLeaves}})) << "killed at row " << killAt;
    }
}

// The user's account operations, as the Accounts pane meets them: the engine answers inside
// the call that caused the change.
class AccountOperationsTest : public EngineTest, public OVAccountServicePro {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine().phoneService()->setSettingsSecretKeeper(keeper);
        startSession();
        accounts()->setDelegate(this);
    }
    void TearDown() override {
        accounts()->removeDelegate(this);
        EngineTest::TearDown();
    }
    static std::shared_ptr<AccountService> accounts() {
        return engine().phoneService()->getAccountService();
    }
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
        accounts()->removeDelegate(this);
        engine().stop();
        settle();
        StartupService::resetInstance();
        engine().phoneService()->setUserSettingFolder(settingsFolder);
        engine().phoneService()->setSettingsSecretKeeper(keeper);
        startSession();
        accounts()->setDelegate(this);
    }
    std::shared_ptr<MemoryKeeper> keeper = std::make_shared<MemoryKeeper>();
    std::vector<std::string> events;
};

TEST_F(AccountOperationsTest, AnAddedAccountIsAnnouncedInsideTheCallAndKeptFromItsFirstCommit) {
    const auto before = accounts()->accounts().size();
    auto account = accounts()->addAccount(OVAccount::SIPprotocol);
    ASSERT_TRUE(account);
    EXPECT_EQ(events, std::vector<std::string>{"added " + std::to_string(account->accountID())});
    EXPECT_FALSE(account->toEnable());
    auto branch = account->getSettings()->sub("sipAccount")->sub("account");
    branch->sub("accountName")->setStringSetting("Office");
    branch->sub("userName")->setStringSetting("carol");
    branch->sub("domain")->setStringSetting("sip.lumiq.example");
    branch->sub("password")->setStringSetting("pw");
    EXPECT_EQ(account->accountName(), "") << "names follow only committed settings";
    ASSERT_TRUE(account->getSettings()->commit());
    EXPECT_EQ(account->accountName(), "Office");
    account->setToEnable(true);
    account->enable();
    pass(2);
    EXPECT_EQ(account->status(), OVAccount::statusEnabled);
    EXPECT_EQ(events.back(), "enabled Office");
    accounts()->setDefaultAccount(OVAccount::featureCall, account);

    restart();
    ASSERT_EQ(accounts()->accounts().size(), before + 1);
    auto again = accounts()->accounts().back();
    EXPECT_EQ(again->accountName(), "Office");
    EXPECT_EQ(again->userName(), "carol");
    EXPECT_TRUE(again->toEnable());
    EXPECT_EQ(again->getSettings()->sub("sipAccount")->sub("account")->sub("password")->stringSetting(),
              "pw");
    EXPECT_TRUE(again->isDefaultForFeature(OVAccount::featureCall));
    pass(2);
    EXPECT_EQ(again->status(), OVAccount::statusEnabled) << "enabled again at sign-in";
}

TEST_F(AccountOperationsTest, ARemovedAccountGoesWithItsSettingsAndTheCallAccount) {
    auto account = accounts()->addAccount(OVAccount::XMPPprotocol);
    auto branch = account->getSettings()->sub("xmppAccount")->sub("account");
    branch->sub("accountName")->setStringSetting("Chat");
    branch->sub("password")->setStringSetting("pw");
    ASSERT_TRUE(account->getSettings()->commit());
    EXPECT_EQ(events.back(), "changed Chat");
    engine().phoneService()->getConversationService()->setAccountForCall(account);
    const auto id = account->accountID();
    accounts()->removeAccount(account);
    EXPECT_EQ(events.back(), "removed " + std::to_string(id));
    EXPECT_EQ(engine().phoneService()->getConversationService()->accountForCall(), nullptr);
    EXPECT_TRUE(keeper->secrets.empty());
    restart();
    EXPECT_EQ(accounts()->account(id), nullptr);
}

// A change rolled back is not a change; what the user keeps an account for is a leaf of it.
TEST_F(AccountOperationsTest, FeatureChoicesAreCommittedOrRolledBackWithTheAccount) {
    auto account = accounts()->accounts().front();
    ASSERT_EQ(account->protocol(), OVAccount::SIPprotocol);
    EXPECT_TRUE(account->isFeatureEnabled(OVAccount::featureSMS));
    account->setFeatureEnabled(OVAccount::featureSMS, false);
    account->getSettings()->rollback();
    EXPECT_TRUE(account->isFeatureEnabled(OVAccount::featureSMS));
    account->setFeatureEnabled(OVAccount::featureSMS, false);
    ASSERT_TRUE(account->getSettings()->commit());
    restart();
    EXPECT_FALSE(accounts()->accounts().front()->isFeatureEnabled(OVAccount::featureSMS));
}

} // namespace
} // namespace engine_test
