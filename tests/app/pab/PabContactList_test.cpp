#include "app/contacts/ContactListController.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/pab/PabContactListController.h"
#include "engine/AccountService.h"
#include "engine/OVContactManager.h"
#include "engine/PresenceService.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Notifications.h"

using namespace app_test;

namespace {

// The demo user whose session has the personal address book, signed in through the login view:
// her Contacts tab is the book's list.
class PabContactListTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        launch();
        signIn("fiona", "foxglove");
        letTheEngineAnswer();
        runFor(1);
        settle();
        ASSERT_EQ(view(), "mainView");
        ASSERT_NE(list(), nullptr);
    }

    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    static PabContactListController* list() { return PabContactListController::sharedController(); }
    static std::shared_ptr<OVAccount> account(int id) {
        return phone()->getAccountService()->account(id);
    }
    // The rows as the outline shows them: groups as "[label]", contacts indented by level.
    static std::vector<std::string> rows() {
        auto& outline = list()->contactOutlineView();
        std::vector<std::string> out;
        auto* column = outline.tableColumns().front().get();
        for (long row = 0; row < outline.numberOfRows(); ++row) {
            const auto item = outline.itemAtRow(row);
            const auto label =
                list()->outlineViewObjectValueForTableColumn(outline, column, item).stringValue();
            if (std::dynamic_pointer_cast<OVEntity>(item))
                out.push_back("[" + label + "]");
            else
                out.push_back(
                    std::string(static_cast<std::size_t>(outline.levelForRow(row)) * 2, ' ') +
                    label);
        }
        return out;
    }
    using Rows = std::vector<std::string>;
    static void presence(const std::string& address, OVPresenceStatus status) {
        phone()->getPresenceService()->contactPresenceChanged(address, status, "");
    }
};

TEST_F(PabContactListTest, TheBookShowsItsGroupsAndFindsPeopleByTheirNamesOnly) {
    // The book's list is the Contacts tab, and the one list on screen.
    EXPECT_EQ(FunctionModuleController::sharedController().contactList(), list());
    EXPECT_EQ(ContactListController::sharedController(), list());
    EXPECT_TRUE(list()->isTreeViewMode());
    const Rows tree = rows();
    EXPECT_EQ(tree, (Rows{"[Book club (3)]", "  Ines Moreau", "  Priya Nair", "  Ruby Fox",
                          "[Family (3)]", "  Gran Fox", "  Oliver Fox", "  Ruby Fox",
                          "[Friends (3)]", "  Hassan Amiri", "  Ines Moreau", "  Jonas Berg",
                          "[Work (3)]", "  Lena Novak", "  Marta Silva", "  Tom Okafor"}))
        << ::testing::PrintToString(tree);

    // Typed into the filter: a flat list of those whose name or organisation begins so.
    auto& filter = list()->filterTextBox();
    struct Case {
        const char* typed;
        Rows shown;
    } cases[] = {
        {"fox", {"Gran Fox", "Oliver Fox", "Ruby Fox"}},
        {"nov", {"Lena Novak"}},
        // Numbers are not searched in the book: Oliver's mobile number finds nobody.
        {"555", {}},
    };
    for (const auto& c : cases) {
        typeInto(filter, c.typed);
        settle();
        EXPECT_EQ(list()->filterString(), c.typed);
        EXPECT_EQ(rows(), c.shown) << c.typed;
        EXPECT_EQ(list()->noMatchLabel().isHidden(), !c.shown.empty()) << c.typed;
    }
    filter.setStringValue("");
    list()->filterChanged();
    EXPECT_EQ(rows(), tree);
}

TEST_F(PabContactListTest, AddingAndEditingFollowTheBooksAccount) {
    auto book = account(10);
    ASSERT_TRUE(book);
    ASSERT_EQ(phone()->getAccountService()->sopiPabGabAccount(), book);
    ASSERT_NE(list()->addNewContactButton(), nullptr);
    EXPECT_TRUE(list()->canAddOrEditContact());
    EXPECT_TRUE(list()->addNewContactButton()->isEnabled());

    struct Step {
        const char* what;
        std::function<void()> act;
        bool canEdit;
    } steps[] = {
        {"the chat account fails", [] { account(11)->applyStatus(OVAccount::statusFailed); },
         true},
        {"the book's account fails", [&] { book->applyStatus(OVAccount::statusFailed); }, false},
        {"it is enabling", [&] { book->applyStatus(OVAccount::statusEnabling); }, false},
        {"it is enabled again", [&] { book->applyStatus(OVAccount::statusEnabled); }, true},
        {"it is removed", [&] { phone()->getAccountService()->removeAccount(book); }, false},
    };
    for (const auto& step : steps) {
        step.act();
        settle();
        EXPECT_EQ(list()->canAddOrEditContact(), step.canEdit) << step.what;
        EXPECT_EQ(list()->addNewContactButton()->isEnabled(), step.canEdit) << step.what;
    }
    // Without the right a click on the button opens nothing.
    const auto windows = platform::WindowServer::shared().windows().size();
    click(*list()->addNewContactButton());
    settle();
    EXPECT_EQ(platform::WindowServer::shared().windows().size(), windows);
}

TEST_F(PabContactListTest, BurstsRedrawAtOnceAndSettleATenthOfASecondAfterTheLast) {
    auto& posted =
        recordNotifications({ContactChangedNotification, ContactPresenceChangedNotification});
    struct Case {
        bool hideOffline;
        int rebuilds;
    } cases[] = {
        {false, 0}, // offline shown, no filter: the rows stay, no rebuild
        {true, 1},  // offline hidden: rows come and go, one rebuild
    };
    for (const auto& c : cases) {
        if (c.hideOffline == list()->showOfflineContacts())
            list()->contextFilterShowOffline();
        runFor(0.2);
        posted.clear();
        const int rebuilds = list()->rebuildCount();
        const int redraws = list()->redrawCount();
        // Ten changes within 50 ms.
        for (int i = 0; i < 10; ++i) {
            presence("sip:jonas@sip.lumiq.example", i % 2 ? OVPresenceStatus::statusAvailable
                                                          : OVPresenceStatus::statusOffline);
            runFor(0.005);
        }
        // The rows shown were redrawn meanwhile; nothing has settled yet.
        EXPECT_GT(list()->redrawCount(), redraws) << c.hideOffline;
        EXPECT_EQ(list()->rebuildCount(), rebuilds) << c.hideOffline;
        runFor(0.06);
        EXPECT_TRUE(posted.empty()) << "0.06 s after the last change";
        runFor(0.05);
        EXPECT_EQ(posted,
                  std::vector<std::string>{std::string(ContactPresenceChangedNotification)});
        EXPECT_EQ(list()->rebuildCount() - rebuilds, c.rebuilds) << c.hideOffline;
        // Jonas ended available, so he shows whether offline contacts are hidden or not.
        const Rows shown = rows();
        EXPECT_NE(std::find(shown.begin(), shown.end(), "  Jonas Berg"), shown.end());
    }

    // A new group: its row shows at once, and the rebuild with its notification follows
    // once the burst has settled.
    posted.clear();
    const int redrawsBefore = list()->redrawCount();
    ASSERT_TRUE(phone()->getContactManager()->createGroup("Choir"));
    runFor(0.01);
    EXPECT_EQ(list()->redrawCount(), redrawsBefore + 1);
    const Rows now = rows();
    EXPECT_NE(std::find(now.begin(), now.end(), "[Choir (0)]"), now.end())
        << ::testing::PrintToString(now);
    EXPECT_TRUE(posted.empty());
    runFor(0.1);
    EXPECT_EQ(posted, std::vector<std::string>{std::string(ContactChangedNotification)});
}

TEST_F(PabContactListTest, TheBooksMessageIsAWarningSheetOnTheMainWindow) {
    phone()->getAccountService()->reportPabEvent("The book is full.");
    settle();
    const auto* book = list()->bookAccount();
    ASSERT_NE(book, nullptr);
    ASSERT_TRUE(book->warning());
    EXPECT_EQ(book->warning()->messageText(), "Warning");
    EXPECT_EQ(book->warning()->informativeText(), "The book is full.");
    EXPECT_EQ(book->warning()->alertStyle(), platform::AlertStyle::Critical);
    EXPECT_EQ(controller().mainWnidowAttachedSheet(),
              static_cast<platform::Window*>(book->warning()->window()));
}

TEST_F(PabContactListTest, TheOrdinaryListComesBackForAUserWithoutTheBook) {
    EXPECT_TRUE(engine().featuresService()->featureAvailable("allow_pab"));
    controller().logout(nullptr);
    runFor(3);
    settle();
    signIn("alice", "wonderland");
    letTheEngineAnswer();
    runFor(1);
    settle();
    ASSERT_EQ(view(), "mainView");
    EXPECT_FALSE(engine().featuresService()->featureAvailable("allow_pab"));
    EXPECT_EQ(PabContactListController::sharedController(), nullptr);
    ASSERT_NE(FunctionModuleController::sharedController().contactList(), nullptr);
    EXPECT_FALSE(FunctionModuleController::sharedController().contactList()->addNewContactButton());
}

} // namespace
