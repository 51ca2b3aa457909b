/*
 * Tests how an open chat window reflects its remote party: header redraws after contact changes,
 * the Add Contact button and the editor it opens, the personal address book account, presence
 * changes and offline notices, the option menu, and calls started from the window. Each test opens
 * a chat through the fixture, drives the engine through the scenario or by changing contact and
 * account objects directly, moves the manual clock with pass(), and then reads the window's
 * controls or its web transcript. Tests that change shared state (a feature flag, the date
 * provider, the video window) set it back before they end.
 */
#include "app/calls/VideoWindow.h"
#include "app/messaging/ChatFixture.h"
#include "app/messaging/ChatTranscript.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/FeaturesService.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ValueTransformer.h"
#include "platform/web/WebView.h"
#include "support/DateFormatting.h"
#include "support/ValueTransformers.h"

#include <algorithm>
#include <functional>

using namespace chat_test;

namespace {

// An address a contact holds in the demo data, as the Add Contact cases show with the button
// hidden and the avatar shown.
constexpr const char* dave = "sip:dave@sip.lumiq.example";

class ChatPartyTest : public ChatFixture {
protected:
    // Separators become "-" so that tests can compare the whole layout of a menu as strings.
    static std::vector<std::string> titles(const platform::Menu& menu) {
        std::vector<std::string> out;
        for (const auto& item : menu.itemArray())
            out.push_back(item->isSeparatorItem() ? "-" : item->title());
        return out;
    }
    // Class name of the last entry in the transcript's "paras" element, or an empty string when
    // the transcript has no entries.
    static std::string lastEntryClass(IMWindowController& chat) {
        const auto shown = chat.webView()->mainFrameDocument().getElementById("paras").children();
        return shown.empty() ? std::string() : shown.back().className();
    }
};

TEST_F(ChatPartyTest, ABurstOfContactChangesRedrawsTheHeaderOnceAfterTheLastOne) {
    auto* chat = openChat(dave);
    ASSERT_TRUE(chat);
    const auto contact = chat->contact();
    ASSERT_TRUE(contact);
    // Baseline count, since opening the chat may already have drawn the header.
    const int drawn = chat->headerRefreshCount();

    // Every callback restarts the wait, so a steady trickle never redraws.
    for (int i = 0; i < 5; ++i) {
        // Both kinds of callback are sent on each round; 0.05 seconds apart is shorter than the
        // wait, so the wait restarts each time even though 0.25 seconds pass in all.
        contact->notifyObservers([](OVEntityObserver& o) { o.ovetOnFieldPropertyChanged(); });
        contact->notifyObservers([](OVEntityObserver& o) { o.ovetOnPropertyChanged(); });
        pass(0.05);
    }
    EXPECT_EQ(chat->headerRefreshCount(), drawn);
    EXPECT_TRUE(chat->isContactUpdatePending());

    contact->setDisplayName("David Dunn");
    contact->notifyObservers([](OVEntityObserver& o) { o.ovetOnPropertyChanged(); });
    // 0.09 seconds after the last callback nothing is redrawn and the title still shows the old
    // name; another 0.02 seconds (0.11 in all) brings exactly one redraw, so the wait lies between
    // those two values and the title changes along with the header.
    pass(0.09);
    EXPECT_EQ(chat->headerRefreshCount(), drawn);
    EXPECT_EQ(chat->window()->title(), "Chat with Dave Dunn");
    pass(0.02);
    EXPECT_EQ(chat->headerRefreshCount(), drawn + 1);
    EXPECT_FALSE(chat->isContactUpdatePending());
    EXPECT_EQ(chat->window()->title(), "Chat with David Dunn");
    EXPECT_EQ(chat->remoteDisplayName(), "David Dunn");
    // A whole second later there is still only one redraw for the burst.
    pass(1);
    EXPECT_EQ(chat->headerRefreshCount(), drawn + 1);
}

TEST_F(ChatPartyTest, AddContactIsOfferedOnlyForAnAddressNoContactHolds) {
    auto manager = phone()->getContactManager();
    // The first group under the root; both twins go there so that one address is held by two
    // contacts.
    auto group = manager->getVeyraRoot()->entitiesAll().front();
    for (const char* name : {"Twin One", "Twin Two"}) {
        auto twin = manager->createLogicalEntityWithFields(
            {{"displayName", name}, {"softphone", "sip:twin@sip.lumiq.example"}});
        group->addEntity(twin);
    }
    struct Case {
        const char* address;
        bool offered;
        bool avatar;
    };
    // An address held by two contacts counts as held, like dave's: no Add Contact, an avatar
    // shown; only the unknown address offers the button.
    for (const Case& c : {Case{dave, false, true}, Case{"sip:yuri@sip.lumiq.example", true, false},
                          Case{"sip:twin@sip.lumiq.example", false, true}}) {
        SCOPED_TRACE(c.address);
        auto* chat = openChat(c.address);
        ASSERT_TRUE(chat);
        EXPECT_EQ(!chat->addContactButton()->isHidden(), c.offered);
        EXPECT_EQ(!chat->avatarView()->isHidden(), c.avatar);
    }
}

TEST_F(ChatPartyTest, AddContactOpensAnEditorOnceWithTheAddressOfTheChatsKind) {
    auto* sip = openChat("sip:yuri@sip.lumiq.example");
    ASSERT_TRUE(sip);
    sip->addContact();
    settle();
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    auto added = ContactEditorController::openControllers().front()->contact();
    ASSERT_TRUE(added);
    ASSERT_TRUE(added->getFieldByName(OVField::fieldSoftphone));
    // The editor's softphone field gets the address without its "sip:" prefix.
    EXPECT_EQ(added->getFieldByName(OVField::fieldSoftphone)->valueStr(), "yuri@sip.lumiq.example");

    // The editor holding the address comes forward instead of a second one.
    sip->addContact();
    settle();
    EXPECT_EQ(ContactEditorController::openControllers().size(), 1u);

    // A text message's number loses what follows "@".
    scenario->incomingMessage("+15559876@sms.lumiq.example", "Hi", "", true);
    pass(0.1);
    auto* sms = chatWith("+15559876@sms.lumiq.example");
    ASSERT_TRUE(sms);
    ASSERT_FALSE(sms->addContactButton()->isHidden());
    sms->addContact();
    settle();
    ASSERT_EQ(ContactEditorController::openControllers().size(), 2u);
    auto mobile = ContactEditorController::openControllers().back()->contact();
    ASSERT_TRUE(mobile && mobile->getFieldByName(OVField::fieldMobileNum));
    EXPECT_EQ(mobile->getFieldByName(OVField::fieldMobileNum)->valueStr(), "+15559876");
}

// With the personal address book, a contact is added only while the book's account is
// enabled: Add Contact follows the account as it comes, fails, returns and goes.
TEST_F(ChatPartyTest, WithTheAddressBookAddContactFollowsTheBooksAccount) {
    auto features = StartupService::instance().featuresService();
    features->setFeatureAvailable("allow_pab", true);
    // Turns the feature off again in its destructor, so a failing ASSERT that leaves the test
    // early still does not leave it on for later tests.
    struct Restore {
        std::shared_ptr<FeaturesService> features;
        ~Restore() { features->setFeatureAvailable("allow_pab", false); }
    } restore{features};
    auto accounts = phone()->getAccountService();
    ASSERT_FALSE(accounts->sopiPabGabAccount());

    auto* chat = openChat("sip:yuri@sip.lumiq.example");
    ASSERT_TRUE(chat);
    auto* button = chat->addContactButton();
    ASSERT_FALSE(button->isHidden());
    // No book yet: nowhere to add the contact.
    EXPECT_FALSE(button->isEnabled());
    // Clicking the disabled button opens no editor.
    button->performClick(nullptr);
    settle();
    EXPECT_TRUE(ContactEditorController::openControllers().empty());

    AccountConfig bookConfig;
    bookConfig.accountID = 95;
    bookConfig.accountName = "Book";
    bookConfig.userName = "alice";
    bookConfig.domain = "book.lumiq.example";
    bookConfig.toEnable = false;
    bookConfig.addressBook = true;
    // With addressBook set, this becomes the account sopiPabGabAccount returns, as the next check
    // requires.
    accounts->addAccount(bookConfig);
    settle();
    auto book = accounts->sopiPabGabAccount();
    ASSERT_TRUE(book);
    // Any account other than the book; the last one found is kept.
    std::shared_ptr<OVAccount> other;
    for (const auto& account : accounts->accounts())
        if (account != book)
            other = account;
    ASSERT_TRUE(other);

    // Run in order, each step starting from the status the previous one left; the button is
    // expected enabled only while the book's own account is enabled, whatever other accounts do.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool enabled;
    } steps[] = {
        {"the book's account arrives", [] {}, true},
        {"another account fails", [&] { other->applyStatus(OVAccount::statusFailed); }, true},
        {"the book's account fails", [&] { book->applyStatus(OVAccount::statusFailed); }, false},
        {"it is enabling", [&] { book->applyStatus(OVAccount::statusEnabling); }, false},
        {"it is enabled again", [&] { book->applyStatus(OVAccount::statusEnabled); }, true},
        {"it is removed", [&] { accounts->removeAccount(book); }, false},
    };
    for (const auto& step : steps) {
        step.act();
        settle();
        EXPECT_EQ(button->isEnabled(), step.enabled) << step.what;
    }
    // After removal the chat's party no longer refers to a book account.
    EXPECT_FALSE(chat->remoteParty().pabAccount());
}

TEST_F(ChatPartyTest, ThePartyGoingOfflineIsNotedAndTheirReturnShowsTheLastMessageTime) {
    // Registered under this name before the chat opens, so the presence image binding can find it.
    platform::ValueTransformer::setValueTransformer(
        std::make_shared<PresenceStatusIconTransformer>(controller->brandDict()),
        "PresenceStatusIconTransformer");
    auto* chat = openChat(dave);
    ASSERT_TRUE(chat);
    pass(0.1);
    scenario->incomingMessage(dave, "Back soon", "Dave Dunn");
    pass(0.1);
    // The chat state text after a received message; the test expects the very same text back once
    // the party returns.
    const std::string received = chat->chatStateText();
    ASSERT_FALSE(received.empty());
    const auto onlineImage = chat->presenceImageView()->image();
    ASSERT_TRUE(onlineImage);

    scenario->presenceChange(dave, OVPresenceStatus::statusOffline);
    pass(0.2);
    EXPECT_EQ(chat->presenceStatus(), OVPresenceStatus::statusOffline);
    // Going offline adds an offline notice as the last transcript entry, clears the chat state
    // text and changes the presence image.
    EXPECT_EQ(lastEntryClass(*chat), "statusmessage_offline");
    EXPECT_EQ(chat->chatStateText(), "");
    EXPECT_NE(chat->presenceImageView()->image(), onlineImage);

    scenario->presenceChange(dave, OVPresenceStatus::statusAvailable);
    pass(0.2);
    EXPECT_EQ(chat->presenceStatus(), OVPresenceStatus::statusAvailable);
    EXPECT_NE(lastEntryClass(*chat), "statusmessage_offline");
    EXPECT_EQ(chat->chatStateText(), received);
}

// The notice that the party is offline tells when they went; news that leaves them offline
// keeps that time, and going offline again after coming back tells the new time.
TEST_F(ChatPartyTest, TheOfflineNoticeKeepsTheTimeThePartyWentOffline) {
    auto* chat = openChat(dave);
    ASSERT_TRUE(chat);
    pass(0.1);
    // The clock is fixed at a known time; the provider reads now by reference, so later() moves
    // the time the chat code sees.
    platform::Date now = platform::Date::fromUnixTime(1'800'000'000);
    setCurrentDateProvider([&now] { return now; });
    // Text of the last transcript entry when it is the offline notice, otherwise an empty string.
    const auto notice = [&] {
        const auto shown = chat->webView()->mainFrameDocument().getElementById("paras").children();
        return shown.empty() || shown.back().className() != "statusmessage_offline"
                   ? std::string()
                   : shown.back().textContent();
    };
    // Adds minutes as seconds: later(7) moves the clock 420 seconds forward.
    const auto later = [&now](double minutes) { now.secondsSinceReferenceDate += minutes * 60; };

    scenario->presenceChange(dave, OVPresenceStatus::statusOffline);
    pass(0.2);
    const std::string wentOffline = notice();
    ASSERT_NE(wentOffline.find("appears to be offline"), std::string::npos) << wentOffline;

    later(7);
    scenario->presenceChange(dave, OVPresenceStatus::statusOffline, "Gone fishing");
    pass(0.2);
    // Seven minutes on, an offline status with a message leaves the notice's text unchanged.
    EXPECT_EQ(notice(), wentOffline) << "news that leaves the party offline";

    scenario->presenceChange(dave, OVPresenceStatus::statusAvailable);
    pass(0.2);
    // The clock moves only after the party is back, so the new offline notice carries a different
    // time.
    later(5);
    scenario->presenceChange(dave, OVPresenceStatus::statusOffline);
    pass(0.2);
    EXPECT_NE(notice(), wentOffline) << "offline again later";
    EXPECT_NE(notice(), "");
    // Clears the fixed clock so later tests see the real time.
    setCurrentDateProvider({});
}

TEST_F(ChatPartyTest, TheOptionMenuOffersTheContactsItemsOrCallsForAnUnknownAddress) {
    auto* known = openChat(dave);
    ASSERT_TRUE(known);
    // The menu is filled only when menuNeedsUpdate runs, so the test calls it before reading the
    // titles.
    known->menuNeedsUpdate(*known->optionMenu());
    const auto withContact = titles(*known->optionMenu());
    EXPECT_NE(std::find(withContact.begin(), withContact.end(), "Call"), withContact.end());
    EXPECT_NE(std::find(withContact.begin(), withContact.end(), "View/Edit Profile"),
              withContact.end());
    EXPECT_FALSE(known->optionMenu()->autoenablesItems());

    auto* stranger = openChat("sip:yuri@sip.lumiq.example");
    ASSERT_TRUE(stranger);
    stranger->menuNeedsUpdate(*stranger->optionMenu());
    const auto unknown = titles(*stranger->optionMenu());
    ASSERT_FALSE(unknown.empty());
    // For an unknown address the menu starts with an item whose title is empty, and it still
    // offers Call.
    EXPECT_EQ(unknown.front(), "");
    EXPECT_NE(std::find(unknown.begin(), unknown.end(), "Call"), unknown.end());

    auto* xmpp = openChat("yuri@chat.lumiq.example", true);
    ASSERT_TRUE(xmpp);
    xmpp->menuNeedsUpdate(*xmpp->optionMenu());
    // A chat opened over XMPP (second argument true) gets an empty option menu.
    EXPECT_TRUE(xmpp->optionMenu()->itemArray().empty());
}

TEST_F(ChatPartyTest, CallsFromTheWindowReachTheContactsCallAddressOrTheAddressGiven) {
    auto* chat = openChat(dave);
    ASSERT_TRUE(chat);
    auto conversations = phone()->getConversationService();
    // With no call in progress, adding a party starts no conversation.
    chat->addPartyToCall(platform::Value("sip:nobody@sip.lumiq.example"));
    settle();
    EXPECT_TRUE(conversations->getAllConversations().empty()) << "no call to add to";

    // A contact wrapped as an object value is called at the contact's call address, seen in the
    // network's request log as a "call " request naming dave.
    chat->callParty(platform::Value(std::static_pointer_cast<platform::Object>(chat->contact())),
                    false);
    pass(0.1);
    ASSERT_EQ(conversations->getAllConversations().size(), 1u);
    const auto& requests = scenario->network()->requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
        return r.starts_with("call ") && r.find("dave@sip.lumiq.example") != std::string::npos;
    }));

    // A plain address with the second argument true shows the shared video window; it is hidden
    // afterwards so later tests do not find it visible.
    chat->callParty(platform::Value("sip:yuri@sip.lumiq.example"), true);
    pass(0.1);
    EXPECT_TRUE(VideoWindow::sharedVideoWindow().isVisible());
    VideoWindow::sharedVideoWindow().orderOut(nullptr);
}

} // namespace
