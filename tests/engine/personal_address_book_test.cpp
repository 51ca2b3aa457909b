#include "EngineTestSupport.h"
#include "engine/AccountService.h"
#include "engine/FeaturesService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"

#include <algorithm>

using namespace engine_test;

namespace {

class PersonalAddressBookTest : public EngineTest {};

class BookListener : public OVAccountServicePro {
public:
    std::vector<std::string> messages;
    void sopiPabEvent(const std::string& message) override { messages.push_back(message); }
};

// The network turns the book on for the one user who has it, names the account that holds it,
// and fills it with her people; the switch goes with her session.
TEST_F(PersonalAddressBookTest, TheBookComesWithItsUsersSessionAndGoesWithIt) {
    struct Case {
        const char* user;
        const char* password;
        bool book;
    } cases[] = {{"fiona", "foxglove", true}, {"alice", "wonderland", false}};
    for (const auto& c : cases) {
        startSession(c.user, c.password);
        ASSERT_TRUE(engine().started()) << c.user;
        const auto phone = engine().phoneService();
        EXPECT_EQ(engine().featuresService()->featureAvailable("allow_pab"), c.book) << c.user;
        const auto account = phone->getAccountService()->sopiPabGabAccount();
        EXPECT_EQ(account != nullptr, c.book) << c.user;
        // A message of the book reaches the delegates only while there is a book.
        BookListener listener;
        phone->getAccountService()->setDelegate(&listener);
        phone->getAccountService()->reportPabEvent("full");
        phone->getAccountService()->removeDelegate(&listener);
        EXPECT_EQ(listener.messages.size(), c.book ? 1u : 0u) << c.user;
        if (c.book) {
            EXPECT_EQ(account->accountID(), 10);
            std::vector<std::string> groups;
            for (const auto& group : phone->getContactManager()->getVeyraRoot()->entitiesAll())
                groups.push_back(group->displayName());
            std::sort(groups.begin(), groups.end());
            EXPECT_EQ(groups,
                      (std::vector<std::string>{"Book club", "Family", "Friends", "Work"}));
            EXPECT_EQ(phone->getContactManager()->allContacts().size(), 10u);
        }
        engine().logout(StartupService::LogoutReason::user);
        pass(3);
        EXPECT_FALSE(engine().featuresService()->featureAvailable("allow_pab")) << c.user;
    }
}

} // namespace
