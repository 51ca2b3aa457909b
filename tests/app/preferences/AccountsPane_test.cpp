#include "PaneTestSupport.h"

#include "app/base/SecureTextField.h"
#include "app/base/SheetsTracker.h"
#include "app/preferences/PrefsAccountNoticeSheetController.h"
#include "app/preferences/PrefsAccountSheetController.h"
#include "app/preferences/PrefsAccountsController.h"
#include "app/preferences/PrefsWindowController.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/OVProviders.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TabView.h"
#include "platform/kit/TabViewItem.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"

#include <algorithm>
#include <functional>

namespace app_test {
namespace {

// The Preferences window on the Accounts pane of a signed-in demo user, driven through the
// headless screen as a user would.
class AccountsPaneTest : public PrefsPaneTest {
protected:
    // Signs in, opens the Preferences with the menu's key and goes to the Accounts pane.
    PrefsAccountsController& openAccounts() {
        open();
        EXPECT_TRUE(app().sendAction("openPreferenceAccountTab:", nullptr, nullptr));
        auto pane = std::dynamic_pointer_cast<PrefsAccountsController>(preferences().pane("Accounts"));
        EXPECT_TRUE(pane);
        return *pane;
    }
    static std::shared_ptr<AccountService> accounts() {
        return engine().phoneService()->getAccountService();
    }
    platform::TextField& field(PrefsAccountsController& pane, std::string_view key,
                               bool xmpp = false) {
        auto* view = dynamic_cast<platform::TextField*>(pane.editor().controlForKey(key, xmpp));
        EXPECT_NE(view, nullptr) << key;
        return *view;
    }
    void clickRow(PrefsAccountsController& pane, long row) {
        auto* table = pane.table();
        const platform::Rect cell = table->frameOfCellAtColumn(1, row);
        screen->click(*table->window(), table->convertPointToView(cell.center(), nullptr));
    }
    static std::string column(PrefsAccountsController& pane, std::string_view identifier, long row) {
        auto* table = pane.table();
        return pane.tableViewObjectValueForTableColumn(*table, table->tableColumnWithIdentifier(identifier), row)
            .stringValue();
    }
    static std::vector<std::string> names(PrefsAccountsController& pane) {
        std::vector<std::string> found;
        for (const auto& account : pane.rows())
            found.push_back(account->accountName());
        return found;
    }
    // A new SIP account through the add menu, its identity typed in.
    void addSipAccount(PrefsAccountsController& pane, std::string_view name,
                       std::string_view user, std::string_view domain) {
        chooseItem(*pane.addButton(), "New SIP Account...");
        ASSERT_TRUE(pane.editor().isShowing());
        typeInto(field(pane, "account/accountName"), name);
        typeInto(field(pane, "account/userName"), user);
        typeInto(field(pane, "account/domain"), domain);
        typeInto(field(pane, "account/password"), "pw-1234");
    }
};

TEST_F(AccountsPaneTest, ANewSipAccountIsSavedShownWithItsStatusAndKeptAcrossARestart) {
    auto& pane = openAccounts();
    EXPECT_TRUE(preferences().window()->isVisible());
    EXPECT_EQ(preferences().window()->title(), "Preferences - Accounts");
    EXPECT_EQ(names(pane), (std::vector<std::string>{"Alice (SIP)", "Alice (Chat)"}));
    EXPECT_EQ(column(pane, "protocol", 1), "XMPP");
    EXPECT_EQ(column(pane, "status", 0), "AccountConnection_Good");

    addSipAccount(pane, "Office", "  carol ", "sip.lumiq.example");
    EXPECT_EQ(preferences().window()->attachedSheet(), pane.editor().window());
    click(*pane.editor().okButton());
    settle();
    EXPECT_FALSE(pane.editor().isShowing());
    ASSERT_EQ(names(pane), (std::vector<std::string>{"Alice (SIP)", "Alice (Chat)", "Office"}));
    EXPECT_EQ(column(pane, "userName", 2), "carol@sip.lumiq.example") << "stored trimmed";
    runFor(2);
    settle();
    EXPECT_EQ(column(pane, "status", 2), "AccountConnection_Good");
    EXPECT_EQ(pane.tableViewObjectValueForTableColumn(
                      *pane.table(), pane.table()->tableColumnWithIdentifier("enabled"), 2)
                  .intValue(),
              1);
    // Two call accounts: the preferred-call pop-up shows them.
    EXPECT_FALSE(pane.preferredCallAccount()->isHidden());

    // The password is in the secret store's file, not in the settings file.
    const std::string bytes = storedSettingsBytes();
    EXPECT_NE(bytes.find("Office"), std::string::npos);
    EXPECT_EQ(bytes.find("pw-1234"), std::string::npos);

    PrefsWindowController::releaseSharedController();
    startOver();
    auto& again = openAccounts();
    ASSERT_EQ(names(again), (std::vector<std::string>{"Alice (SIP)", "Alice (Chat)", "Office"}));
    auto office = again.rows()[2];
    EXPECT_EQ(office->getSettings()->sub("sipAccount")->sub("account")->sub("password")->stringSetting(),
              "pw-1234");
    runFor(2);
    settle();
    EXPECT_EQ(column(again, "status", 2), "AccountConnection_Good") << "enabled again at sign-in";
}

// The sheet's password is typed in the editor that draws bullets, never in the one that shows
// the text; the other fields keep the ordinary editor.
TEST_F(AccountsPaneTest, ThePasswordIsTypedUnseen) {
    auto& pane = openAccounts();
    addSipAccount(pane, "Office", "carol", "sip.lumiq.example");
    platform::Window& sheet = *pane.editor().window();
    EXPECT_NE(dynamic_cast<SecureFieldEditor*>(sheet.firstResponder()), nullptr)
        << "the password was typed last";
    typeInto(field(pane, "account/displayName"), "Carol");
    EXPECT_EQ(dynamic_cast<SecureFieldEditor*>(sheet.firstResponder()), nullptr);
    click(*pane.editor().cancelButton());
}

TEST_F(AccountsPaneTest, CancelRollsAnEditBackAndRemovesANewAccount) {
    auto& pane = openAccounts();
    auto alice = pane.rows()[0];
    auto displayName = alice->getSettings()->sub("sipAccount")->sub("account")->sub("displayName");
    clickRow(pane, 0);
    screen->key(U'\r');
    ASSERT_TRUE(pane.editor().isShowing());
    typeInto(field(pane, "account/displayName"), "Someone Else");
    click(*pane.editor().cancelButton());
    EXPECT_FALSE(pane.editor().isShowing());
    EXPECT_EQ(displayName->stringSetting(), "");
    EXPECT_FALSE(alice->getSettings()->hasPendingChanges());

    chooseItem(*pane.addButton(), "New SIP Account...");
    ASSERT_TRUE(pane.editor().isShowing());
    EXPECT_EQ(pane.rows().size(), 3u);
    typeInto(field(pane, "account/accountName"), "Draft");
    click(*pane.editor().cancelButton());
    EXPECT_EQ(names(pane), (std::vector<std::string>{"Alice (SIP)", "Alice (Chat)"}));
}

TEST_F(AccountsPaneTest, AFailedIdentityCheckKeepsTheSheetUpWithTheReason) {
    auto& pane = openAccounts();
    std::vector<std::string> alerts;
    platform::Alert::setPresentationHook(
        [&](platform::Alert& alert) { alerts.push_back(alert.informativeText()); });
    chooseItem(*pane.addButton(), "New SIP Account...");
    typeInto(field(pane, "account/accountName"), "Office");
    click(*pane.editor().okButton());
    settle();
    EXPECT_TRUE(pane.editor().isShowing());
    EXPECT_EQ(alerts, std::vector<std::string>{"User ID can not be empty"});
    if (platform::Window* alert = pane.editor().window()->attachedSheet())
        platform::WindowServer::shared().endSheet(*alert, 1000);
    settle();
    typeInto(field(pane, "account/userName"), "carol");
    click(*pane.editor().okButton());
    settle();
    EXPECT_EQ(alerts.back(), "Domain can not be empty");
    EXPECT_TRUE(pane.editor().isShowing());
}

// The question about removing names one account; whatever the table shows when it is
// answered, that account is the one removed.
TEST_F(AccountsPaneTest, TheAccountRemovedIsTheOneAskedAboutEvenAfterTheTableChanged) {
    auto& pane = openAccounts();
    addSipAccount(pane, "Office", "carol", "sip.lumiq.example");
    click(*pane.editor().okButton());
    settle();
    ASSERT_EQ(pane.rows().size(), 3u);
    clickRow(pane, 1); // "Alice (Chat)"
    click(*pane.removeButton());
    platform::Window* question = preferences().window()->attachedSheet();
    ASSERT_NE(question, nullptr);
    // The question shows the account's name as its row does.
    std::vector<std::string> texts;
    const std::function<void(const platform::View&)> gather = [&](const platform::View& view) {
        if (const auto* text = dynamic_cast<const platform::TextField*>(&view); text && !view.isHidden())
            texts.push_back(text->stringValue());
        for (const auto& subview : view.subviews())
            gather(*subview);
    };
    gather(*question->contentView());
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Are you sure you want to remove the account \u201CAlice (Chat)\u201D?"),
              texts.end())
        << ::testing::PrintToString(texts);
    // Meanwhile the server withdraws the first account: the rows move up under the question.
    accounts()->withdrawAccount(pane.rows()[0]);
    EXPECT_EQ(names(pane), (std::vector<std::string>{"Alice (Chat)", "Office"}));
    platform::WindowServer::shared().endSheet(*question, 1000);
    settle();
    EXPECT_EQ(names(pane), std::vector<std::string>{"Office"});
}

// An account the server withdraws while its editor or the question about removing it is up
// takes the sheet with it: the editor closes as by Cancel (its edit rolled back), the question
// as by No, and the other account stays.
TEST_F(AccountsPaneTest, TheEditorOrQuestionOfAWithdrawnAccountClosesWithIt) {
    const struct {
        const char* name;
        bool editor;
    } cases[] = {{"the editor", true}, {"the question", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& pane = openAccounts();
        ASSERT_EQ(names(pane), (std::vector<std::string>{"Alice (SIP)", "Alice (Chat)"}));
        clickRow(pane, 1);
        if (c.editor) {
            auto* table = pane.table();
            screen->doubleClick(*table->window(),
                                table->convertPointToView(
                                    table->frameOfCellAtColumn(1, 1).center(), nullptr));
            settle();
            ASSERT_TRUE(pane.editor().isShowing());
            typeInto(field(pane, "account/displayName", true), "Changed");
        } else {
            click(*pane.removeButton());
        }
        ASSERT_NE(preferences().window()->attachedSheet(), nullptr);
        const auto chat = pane.rows()[1];
        accounts()->withdrawAccount(chat);
        settle();
        EXPECT_EQ(preferences().window()->attachedSheet(), nullptr) << "the sheet closed";
        EXPECT_FALSE(pane.editor().isShowing());
        EXPECT_EQ(names(pane), std::vector<std::string>{"Alice (SIP)"});
        ASSERT_TRUE(accounts()->accountNamed("Alice (SIP)"));
        EXPECT_NE(chat->getSettings()->sub("account")->sub("displayName")->stringSetting(),
                  "Changed")
            << "the edit rolled back";
        PrefsWindowController::releaseSharedController();
        startOver();
    }
}

// The administrator's switches hold for the Delete key as for the button, and the question
// goes with the other sheets when all are closed.
TEST_F(AccountsPaneTest, DeleteRemovesOnlyWhatTheButtonMayAndTheQuestionIsTracked) {
    auto& pane = openAccounts();
    setFeatures({{"remove_sip_account", false}});
    clickRow(pane, 0); // "Alice (SIP)"
    EXPECT_FALSE(pane.removeButton()->isEnabled());
    screen->key(platform::DeleteCharacter);
    settle();
    EXPECT_EQ(preferences().window()->attachedSheet(), nullptr) << "a locked account is kept";

    setFeatures({{"remove_sip_account", true}});
    clickRow(pane, 1);
    clickRow(pane, 0);
    EXPECT_TRUE(pane.removeButton()->isEnabled());
    screen->key(platform::DeleteCharacter);
    settle();
    ASSERT_NE(preferences().window()->attachedSheet(), nullptr);
    SheetsTracker::sharedController().closeAllSheets();
    settle();
    EXPECT_EQ(preferences().window()->attachedSheet(), nullptr);
    EXPECT_EQ(names(pane), (std::vector<std::string>{"Alice (SIP)", "Alice (Chat)"}));
}

// An account turned off hands the preference for calls to one that is on.
TEST_F(AccountsPaneTest, TurningOffThePreferredAccountMovesThePreference) {
    auto& pane = openAccounts();
    addSipAccount(pane, "Office", "carol", "sip.lumiq.example");
    click(*pane.editor().okButton());
    runFor(2);
    settle();
    auto office = pane.rows().back();
    chooseItem(*pane.preferredCallAccount(), "Office");
    ASSERT_TRUE(office->isDefaultForFeature(OVAccount::featureCall));
    const long column = pane.table()->columnWithIdentifier("enabled");
    screen->click(*pane.table()->window(),
                  pane.table()->convertPointToView(pane.table()->frameOfCellAtColumn(column, 2).center(),
                                                   nullptr));
    runFor(2);
    settle();
    EXPECT_FALSE(office->isDefaultForFeature(OVAccount::featureCall));
    auto preferred = accounts()->defaultAccount(OVAccount::featureCall);
    ASSERT_TRUE(preferred);
    EXPECT_EQ(preferred->accountName(), "Alice (SIP)");
    EXPECT_EQ(pane.preferredCallAccount()->titleOfSelectedItem(), "Alice (SIP)");
}

// The window may be made larger on this pane (a long list, long addresses), never smaller
// than it opens; the table takes the room, the controls keep to the bottom, and the
// preferred-account pop-ups stand clear of the window's bottom edge. Other panes get the
// window back fixed and at its width.
TEST_F(AccountsPaneTest, TheWindowGrowsOnThisPaneAndThePopUpsStandClearOfItsEdge) {
    auto& pane = openAccounts();
    addSipAccount(pane, "Office", "carol", "sip.lumiq.example");
    click(*pane.editor().okButton());
    runFor(2);
    settle();
    platform::Window& window = *preferences().window();
    const platform::Rect opened = window.frame();
    EXPECT_TRUE(window.styleMask() & platform::ResizableWindowMask);
    EXPECT_EQ(window.minSize(), opened.size);
    // The table's scroll view (around its clip view).
    platform::View& tableArea = *pane.table()->superview()->superview();
    const auto inWindow = [](platform::View& view) {
        return view.superview()->convertRectToView(view.frame(), nullptr);
    };
    const auto bottomMargin = [&] {
        ASSERT_FALSE(pane.preferredCallAccount()->isHidden());
        ASSERT_FALSE(pane.preferredSMSAccount()->isHidden());
        const double popUps = inWindow(*pane.preferredSMSAccount()).minY();
        EXPECT_GE(popUps, 20) << "the pop-ups stand clear of the bottom edge";
        EXPECT_LT(inWindow(*pane.preferredCallAccount()).maxY(),
                  inWindow(*pane.addButton()).minY());
        EXPECT_LT(inWindow(*pane.addButton()).maxY(), inWindow(tableArea).minY());
    };
    bottomMargin();

    // Made larger: the table grows, the controls stay where they were from the bottom.
    const double tableHeight = tableArea.frame().height();
    const double popUpY = inWindow(*pane.preferredSMSAccount()).minY();
    platform::Rect larger = opened;
    larger.size = {opened.width() + 200, opened.height() + 150};
    larger.origin.y -= 150;
    window.setFrame(larger, true, false);
    settle();
    EXPECT_DOUBLE_EQ(tableArea.frame().height(), tableHeight + 150);
    EXPECT_DOUBLE_EQ(inWindow(*pane.preferredSMSAccount()).minY(), popUpY);
    bottomMargin();

    // Another pane: fixed again, at the width it had; back here it opens as before.
    choose<QXPrefPane>("Application");
    EXPECT_FALSE(window.styleMask() & platform::ResizableWindowMask);
    EXPECT_DOUBLE_EQ(window.frame().width(), opened.width());
    choose<QXPrefPane>("Accounts");
    EXPECT_EQ(window.frame().size, opened.size);
    EXPECT_TRUE(window.styleMask() & platform::ResizableWindowMask);
    bottomMargin();
}

// At its opening size the pane shows every address whole: the column of addresses has the
// room, the names' column no more than it needs.
TEST_F(AccountsPaneTest, TheAddressesShowWholeAtTheOpeningSize) {
    auto& pane = openAccounts();
    auto* table = pane.table();
    ASSERT_EQ(column(pane, "userName", 1), "alice@chat.lumiq.example");
    for (const char* id : {"name", "userName"}) {
        platform::TableColumn* tableColumn = table->tableColumnWithIdentifier(id);
        ASSERT_NE(tableColumn, nullptr);
        for (long row = 0; row < table->numberOfRows(); ++row) {
            platform::TextAttributes attributes;
            attributes.font = tableColumn->dataCell()->font();
            const double needed =
                platform::AttributedString(column(pane, id, row), attributes).size().width;
            EXPECT_LE(needed + 4, table->frameOfCellAtColumn(table->columnWithIdentifier(id), row).width())
                << column(pane, id, row);
        }
    }
}

// A social-network account opens the notice sheet, whose only button is Close: the sign-in
// button that would do nothing is not shown.
TEST_F(AccountsPaneTest, ASocialNetworkAccountShowsTheNoticeWithCloseOnly) {
    auto& pane = openAccounts();
    auto account = accounts()->addAccount(OVAccount::FacebookProtocol);
    ASSERT_TRUE(account);
    settle();
    auto& notice = pane.noticeSheet();
    ASSERT_TRUE(notice.isShowing());
    EXPECT_EQ(preferences().window()->attachedSheet(), notice.window());
    std::vector<std::string> shown;
    for (const auto& view : notice.window()->contentView()->subviews())
        if (auto* button = dynamic_cast<platform::Button*>(view.get()); button && !button->isHidden())
            shown.push_back(button->title());
    EXPECT_EQ(shown, std::vector<std::string>{"Close"});
    const auto before = pane.rows().size();
    click(*notice.closeButton());
    settle();
    EXPECT_FALSE(notice.isShowing());
    EXPECT_EQ(preferences().window()->attachedSheet(), nullptr);
    EXPECT_EQ(pane.rows().size(), before) << "the account stays as it was";
}

// A provisioned account the user removed is not provisioned again at the next start.
TEST_F(AccountsPaneTest, AProvisionedAccountRemovedStaysRemoved) {
    auto& pane = openAccounts();
    clickRow(pane, 1); // "Alice (Chat)", from the provisioning
    click(*pane.removeButton());
    platform::Window* question = preferences().window()->attachedSheet();
    ASSERT_NE(question, nullptr);
    platform::WindowServer::shared().endSheet(*question, 1000);
    settle();
    EXPECT_EQ(names(pane), std::vector<std::string>{"Alice (SIP)"});

    PrefsWindowController::releaseSharedController();
    startOver();
    auto& again = openAccounts();
    EXPECT_EQ(names(again), std::vector<std::string>{"Alice (SIP)"});
}

// The restart question comes only after an OK that saved a storage change.
TEST_F(AccountsPaneTest, OnlyASavedStorageChangeAsksForARestart) {
    auto& pane = openAccounts();
    std::vector<std::string> alerts;
    platform::Alert::setPresentationHook(
        [&](platform::Alert& alert) { alerts.push_back(alert.informativeText()); });
    clickRow(pane, 0);
    screen->key(U'\r');
    ASSERT_TRUE(pane.editor().isShowing());
    auto& method = *pane.editor().storageMethodPopUp();
    method.selectItemAtIndex(1); // WebDAV
    app().sendAction(method.action(), method.target(), &method);
    typeInto(field(pane, "account/userName"), "");
    click(*pane.editor().okButton()); // the check fails: nothing saved
    if (platform::Window* alert = pane.editor().window()->attachedSheet())
        platform::WindowServer::shared().endSheet(*alert, 1000);
    click(*pane.editor().cancelButton());
    EXPECT_FALSE(preferences().restart());

    clickRow(pane, 0);
    screen->key(U'\r');
    ASSERT_TRUE(pane.editor().isShowing());
    method.selectItemAtIndex(1);
    app().sendAction(method.action(), method.target(), &method);
    click(*pane.editor().okButton());
    EXPECT_FALSE(pane.editor().isShowing());
    EXPECT_TRUE(preferences().restart());
    EXPECT_EQ(pane.rows()[0]->getSettings()->sub("sipAccount")->sub("storage")->sub("method")->stringSetting(),
              "webdav");
}

// An OK whose commit cannot be written says so, keeps the sheet, and the account is neither
// announced as saved nor enabled.
class RefusingKeeper : public SettingsSecretKeeper {
public:
    std::optional<std::string> secret(const std::string&) override { return std::nullopt; }
    bool setSecret(const std::string&, const std::string&, std::string* error) override {
        *error = "The keyring is locked.";
        return false;
    }
    bool removeSecret(const std::string&) override { return true; }
};

TEST_F(AccountsPaneTest, AnOKThatCannotSaveIsReportedAndTheAccountStaysDisabled) {
    auto& pane = openAccounts();
    std::vector<std::string> alerts;
    platform::Alert::setPresentationHook(
        [&](platform::Alert& alert) { alerts.push_back(alert.informativeText()); });
    engine().phoneService()->setSettingsSecretKeeper(std::make_shared<RefusingKeeper>());
    addSipAccount(pane, "Office", "carol", "sip.lumiq.example");
    auto office = pane.rows().back();
    click(*pane.editor().okButton());
    runFor(2);
    settle();
    EXPECT_TRUE(pane.editor().isShowing());
    ASSERT_FALSE(alerts.empty());
    EXPECT_NE(alerts.back().find("The keyring is locked."), std::string::npos) << alerts.back();
    EXPECT_FALSE(office->toEnable());
    EXPECT_EQ(office->status(), OVAccount::statusDisabled);
}

TEST_F(AccountsPaneTest, ClosingCommitsWhatPanesLeftAndTheRestartQuestionCanWait) {
    auto& pane = openAccounts();
    (void)pane;
    auto root = engine().phoneService()->getPreferenceSettings();
    auto leaf = root->sub("preferences")->sub("application")->sub("enterAction");
    leaf->setBoolSetting(true);
    preferences().setRestart(true);
    preferences().window()->performClose(nullptr);
    ASSERT_NE(preferences().restartAlert(), nullptr);
    EXPECT_TRUE(preferences().window()->isVisible());
    preferences().restartAlert()->pressButtonForTesting(1); // Not Now
    EXPECT_FALSE(preferences().window()->isVisible());
    EXPECT_FALSE(preferences().restart());
    EXPECT_TRUE(leaf->hasPendingChanges()) << "Not Now only hides the window";

    app().sendAction("openPreferenceAccountTab:", nullptr, nullptr);
    preferences().window()->performClose(nullptr);
    EXPECT_FALSE(leaf->hasPendingChanges());
    EXPECT_TRUE(leaf->committedValue().boolValue());

    // At quit with the window open, the pane's uncommitted writes are kept too.
    app().sendAction("openPreferenceAccountTab:", nullptr, nullptr);
    leaf->setBoolSetting(false);
    PrefsWindowController::releaseSharedController();
    EXPECT_FALSE(leaf->committedValue().boolValue());
}

// Unchecking a desktop address-book account takes its contacts out of the store: the group
// its provider brought, else its own contacts of the group "Mac Address Book".
TEST_F(AccountsPaneTest, DisablingAnAddressBookAccountRemovesItsContacts) {
    auto& pane = openAccounts();
    setFeatures({{"macAddressBookEnabled", true},
                 {"accounts_user_control_of_mac_addr_book_acct_enable", true}});
    AccountConfig config;
    config.accountID = 77;
    config.accountName = "Book";
    config.protocol = OVAccount::MacAddressBookProtocol;
    accounts()->addAccount(config);
    accounts()->setHideMacAddressBookAccount(false);
    pane.table()->reloadData();
    auto book = accounts()->account(77);
    ASSERT_TRUE(book);
    auto manager = engine().phoneService()->getContactManager();
    auto contactNamed = [&](const std::string& name) -> std::shared_ptr<OVEntity> {
        for (const auto& contact : manager->allContacts())
            if (contact->displayName() == name)
                return contact;
        return nullptr;
    };
    auto uncheck = [&] {
        book->enable();
        runFor(2);
        settle();
        ASSERT_EQ(book->status(), OVAccount::statusEnabled);
        const auto rows = pane.rows();
        const long row = std::find(rows.begin(), rows.end(), book) - rows.begin();
        auto* table = pane.table();
        const long column = table->columnWithIdentifier("enabled");
        const platform::Rect cell = table->frameOfCellAtColumn(column, row);
        // On the box, at the cell's left.
        const platform::Point box{cell.minX() + 9, cell.center().y};
        screen->click(*table->window(), table->convertPointToView(box, nullptr));
        settle();
    };
    ASSERT_TRUE(std::holds_alternative<int>(manager->importRecords(
        {ContactRecord{"Bob Book", {{"softphone", "bob@book.example"}}, {"Mac Address Book"}, {}},
         ContactRecord{"Bea Book", {{"softphone", "bea@book.example"}}, {"Mac Address Book"}, {}},
         ContactRecord{"Own Olga", {{"softphone", "olga@example"}}, {"Mac Address Book"}, {}}},
        false, false)));
    for (const char* name : {"Bob Book", "Bea Book"}) {
        auto contact = contactNamed(name);
        ASSERT_TRUE(contact) << name;
        setProviderIdOf(*contact, book->providerId());
        contact->updateField("MacAddressBookUniqueId", std::string("ab-") + name);
    }
    // "Bea Book" came from the account but lost its book id: kept, as is the user's own.
    contactNamed("Bea Book")->removeField("MacAddressBookUniqueId");
    uncheck();
    EXPECT_FALSE(book->toEnable());
    EXPECT_EQ(contactNamed("Bob Book"), nullptr);
    EXPECT_NE(contactNamed("Bea Book"), nullptr);
    EXPECT_NE(contactNamed("Own Olga"), nullptr);

    // A group of the account's provider goes whole.
    auto group = manager->createGroup("Book Friends");
    ASSERT_TRUE(group);
    setProviderIdOf(*group, book->providerId());
    ASSERT_TRUE(std::holds_alternative<int>(manager->importRecords(
        {ContactRecord{"Fred Friend", {{"softphone", "fred@book.example"}}, {"Book Friends"}, {}}},
        false, false)));
    uncheck();
    EXPECT_EQ(contactNamed("Fred Friend"), nullptr);
    EXPECT_NE(contactNamed("Bea Book"), nullptr) << "only the provider's group goes";
}

// The account the calls go out on is forgotten when it is removed.
TEST_F(AccountsPaneTest, RemovingTheAccountForCallsForgetsIt) {
    auto& pane = openAccounts();
    addSipAccount(pane, "Office", "carol", "sip.lumiq.example");
    click(*pane.editor().okButton());
    settle();
    auto office = pane.rows().back();
    auto conversations = engine().phoneService()->getConversationService();
    conversations->setAccountForCall(office);
    clickRow(pane, 2);
    click(*pane.removeButton());
    platform::Window* question = preferences().window()->attachedSheet();
    ASSERT_NE(question, nullptr);
    platform::WindowServer::shared().endSheet(*question, 1000);
    settle();
    EXPECT_EQ(names(pane), (std::vector<std::string>{"Alice (SIP)", "Alice (Chat)"}));
    EXPECT_EQ(conversations->accountForCall(), nullptr);
}

// The transport tab: the TLS box (media encryption) only with security on; the IPv6 box
// below it, or in its place without security.
TEST_F(AccountsPaneTest, TheIPv6BoxTakesTheTLSBoxPlaceWithoutSecurity) {
    auto& pane = openAccounts();
    setFeatures({{"allowIPv6", true}, {"securityEnabled", true}});
    clickRow(pane, 0);
    screen->key(U'\r');
    ASSERT_TRUE(pane.editor().isShowing());
    auto& editor = pane.editor();
    EXPECT_FALSE(editor.tlsBox()->isHidden());
    EXPECT_LT(editor.ipv6Button()->frame().maxY(), editor.tlsBox()->frame().minY());
    EXPECT_GE(editor.transportPopUp()->indexOfItemWithTag(3), 0);
    click(*editor.cancelButton());

    setFeatures({{"securityEnabled", false}});
    clickRow(pane, 0);
    screen->key(U'\r');
    ASSERT_TRUE(editor.isShowing());
    EXPECT_TRUE(editor.tlsBox()->isHidden());
    EXPECT_LT(editor.transportPopUp()->indexOfItemWithTag(3), 0);
    EXPECT_EQ(editor.ipv6Button()->frame().minX(), editor.tlsBox()->frame().minX());
    EXPECT_EQ(editor.ipv6Button()->frame().maxY(), editor.tlsBox()->frame().maxY());
    click(*editor.cancelButton());
}

// Every label of the account editor, on every tab, shows its whole text: the controls stand
// right of the widest one.
TEST_F(AccountsPaneTest, EveryLabelOfTheEditorShowsItsWholeText) {
    auto& pane = openAccounts();
    clickRow(pane, 0);
    screen->key(U'\r');
    ASSERT_TRUE(pane.editor().isShowing());
    std::vector<platform::TextField*> labels;
    std::vector<platform::View*> controls;
    const std::function<void(platform::View&)> walk = [&](platform::View& view) {
        for (const auto& sub : view.subviews()) {
            auto* label = dynamic_cast<platform::TextField*>(sub.get());
            if (label && !label->isEditable() && !label->stringValue().empty())
                labels.push_back(label);
            else if (dynamic_cast<platform::Control*>(sub.get()))
                controls.push_back(sub.get());
            walk(*sub);
        }
    };
    walk(*pane.editor().window()->contentView());
    // The tabs not in front are outside the window's views.
    for (const auto& item : pane.editor().sipTabView()->tabViewItems())
        if (item->view())
            walk(*item->view());
    ASSERT_GT(labels.size(), 20u);
    for (platform::TextField* label : labels) {
        SCOPED_TRACE(label->stringValue());
        auto fitted = platform::TextField::labelWithString(label->stringValue(), {}, label->font());
        fitted->sizeToFit();
        EXPECT_GE(label->frame().width(), fitted->frame().width());
        // No control in the label's row starts inside it.
        const platform::Rect frame = label->frame();
        for (platform::View* control : controls)
            if (control->superview() == label->superview() && control->frame().intersects(frame))
                ADD_FAILURE() << "overlaps a control at x " << control->frame().minX();
    }
    click(*pane.editor().cancelButton());
}

// The storage tab's controls follow the method chosen.
TEST_F(AccountsPaneTest, TheStorageControlsFollowTheMethod) {
    auto& pane = openAccounts();
    setFeatures({{"contactStorageEnabled", true}, {"custom_storage_in_account_prefs", true}});
    clickRow(pane, 0);
    screen->key(U'\r');
    ASSERT_TRUE(pane.editor().isShowing());
    auto& editor = pane.editor();
    auto shown = [&](const char* key) {
        auto* view = editor.controlForKey(key);
        return view && !view->isHidden();
    };
    auto enabled = [&](const char* key) {
        auto* control = dynamic_cast<platform::Control*>(editor.controlForKey(key));
        return control && control->isEnabled();
    };
    const struct {
        const char* method;
        bool server, webdavUrl, xcapUrl, pollShown, pollEnabled, rootLabel;
    } cases[] = {
        {"Local", false, false, false, false, true, true},
        {"WebDAV", true, true, false, true, true, true},
        {"XCAP", true, false, true, false, false, true},
        {"Custom", true, false, false, false, false, false},
    };
    auto& method = *editor.storageMethodPopUp();
    for (const auto& c : cases) {
        method.selectItemWithTitle(c.method);
        app().sendAction(method.action(), method.target(), &method);
        EXPECT_EQ(shown("storage/userName"), c.server) << c.method;
        EXPECT_EQ(shown("storage/useSipCredentials"), c.server) << c.method;
        EXPECT_EQ(shown("storage/rootUrl"), c.webdavUrl) << c.method;
        EXPECT_EQ(enabled("storage/rootUrl"), c.webdavUrl) << c.method;
        EXPECT_EQ(shown("storage/rootUrl_xcap"), c.xcapUrl) << c.method;
        EXPECT_EQ(shown("storage/pollTime"), c.pollShown) << c.method;
        EXPECT_EQ(enabled("storage/pollTime"), c.pollEnabled) << c.method;
        EXPECT_EQ(!editor.labelForKey("storage/rootUrl")->isHidden(), c.rootLabel) << c.method;
    }
    click(*editor.cancelButton());
}

} // namespace
} // namespace app_test
