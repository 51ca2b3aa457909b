#include "app/calls/VideoWindow.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/PhoneNumberFormatter.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/SimulatedNetwork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TableView.h"
#include "platform/kit/Window.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXSearchField.h"
#include "widgets/QXToolWindow.h"

#include <algorithm>
#include <functional>
#include <optional>

using namespace app_test;

namespace {

// The application signed in as the demo user, with the primary module set up: tests type into
// the call entry field through the headless screen.
class PrimaryModuleTest : public SignInTest {
protected:
    static PrimaryModuleController& primary() {
        return PrimaryModuleController::sharedController();
    }
    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    static SimulatedNetwork* network() { return Scenario(engine()).network(); }
    static QXSearchField& field() { return *primary().getCallEntryField(); }
    std::vector<std::string> placedCalls() const {
        std::vector<std::string> calls;
        for (const auto& request : network()->requests())
            if (request.rfind("call ", 0) == 0 || request.rfind("videoCall ", 0) == 0)
                calls.push_back(request);
        return calls;
    }
    static std::vector<std::string> suggestionNames() {
        std::vector<std::string> names;
        for (const auto& item : primary().suggestions())
            names.push_back(item->getSpaceItem()->display());
        return names;
    }
    // The pointer rests on the tabs, under the message area.
    void pointAtTheTabs() {
        platform::View& tabs = *FunctionModuleController::sharedController().theView();
        screen->moveMouse(*tabs.window(), tabs.convertPointToView(tabs.bounds().center(), nullptr));
        settle();
    }
    // Counts the engine's echoes of the entered number.
    struct EchoCounter : OVNumberEntryModelPro {
        void ovmdNumberEntryPropertyChanged(const std::string& name) override {
            if (name == OVNumberEntryModel::numberEnteredProperty)
                ++echoes;
        }
        int echoes = 0;
    };
};

TEST_F(PrimaryModuleTest, TypedNameOffersContactsAndHistoryAndReturnCallsThePickedOneByDefault) {
    signInToMainView();
    ContactRecord bob{"Bob Builder", {{"softphone", "sip:bob@sip.lumiq.example"}}, {"Work"}, {}};
    ASSERT_EQ(std::get<int>(phone()->getContactManager()->importRecords({bob}, false, false)), 1);
    CallHistoryRecord past;
    past.address = "sip:bobby@elsewhere.example";
    past.display = "Bobby Tables";
    phone()->getCallHistoryService()->addCall(past);
    network()->clearRequests();

    // The default call action is video: the dial button says so and Return places one.
    primary().contextSetVideoCallAsDefault(nullptr);
    EXPECT_EQ(primary().dialButton()->title(), "Video Call");

    ASSERT_TRUE(field().isEnabled()) << "the engine allows new calls";
    click(field());
    screen->typeText("bo");
    settle();
    EXPECT_EQ(suggestionNames(), (std::vector<std::string>{"Bob Builder", "Bobby Tables"}));
    EXPECT_TRUE(field().isDropDownVisible());
    // The list shows each suggestion's name and address, and is wide enough for them.
    {
        platform::TableView& list = *field().dataView();
        ASSERT_EQ(list.numberOfRows(), 2);
        const auto shown = [&list](const char* column, long row) {
            const long index = list.columnWithIdentifier(column);
            auto cell = index >= 0 ? list.preparedCellAtColumn(index, row) : nullptr;
            return cell ? cell->stringValue() : std::string();
        };
        EXPECT_EQ(shown("name", 0), "Bob Builder");
        EXPECT_EQ(shown("name", 1), "Bobby Tables");
        EXPECT_EQ(shown("number", 0), "bob@sip.lumiq.example");
        const auto cell = list.preparedCellAtColumn(list.columnWithIdentifier("name"), 1);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(field().dropdown(), nullptr);
        EXPECT_GE(field().dropdown()->frame().width(), cell->cellSize().width);
        EXPECT_FALSE(field().dropdown()->canBecomeKeyWindow());
    }

    // Down selects the first row and Return picks it: the engine fills the entry with it.
    screen->key(platform::DownArrowFunctionKey);
    screen->key(U'\r');
    settle();
    EXPECT_FALSE(field().isDropDownVisible());
    EXPECT_EQ(field().stringValue(), "bob@sip.lumiq.example");
    ASSERT_TRUE(field().itemString().has_value());
    EXPECT_NE(field().itemString()->string().find("Bob Builder"), std::string::npos);
    EXPECT_TRUE(placedCalls().empty()) << "picking does not call yet";

    screen->key(U'\r');
    settle();
    ASSERT_EQ(placedCalls().size(), 1u);
    EXPECT_EQ(placedCalls().front().rfind("videoCall call-", 0), 0u) << placedCalls().front();
    EXPECT_NE(placedCalls().front().find("sip:bob@sip.lumiq.example"), std::string::npos);
    EXPECT_EQ(field().stringValue(), "") << "the engine empties the entry once the call is placed";
}

// A video call typed into the entry brings the video window up while the call still rings;
// an audio call leaves it alone.
TEST_F(PrimaryModuleTest, AVideoCallFromTheEntryBringsTheVideoWindowBeforeItIsAnswered) {
    signInToMainView();
    const auto videoShown = [] {
        return VideoWindow::videoWindowExist() && VideoWindow::sharedVideoWindow().isVisible();
    };
    const auto callFromEntry = [&](const char* address, bool video) {
        Scenario().callsTo(address, RemoteAnswer::noAnswer);
        click(field());
        screen->typeText(address);
        settle();
        if (video)
            primary().contextVideoCall(nullptr);
        else
            primary().contextAudioCall(nullptr);
        settle();
    };
    callFromEntry("sip:hal@sip.lumiq.example", false);
    ASSERT_EQ(placedCalls().size(), 1u);
    EXPECT_FALSE(videoShown()) << "an audio call shows no video";

    callFromEntry("sip:ivy@sip.lumiq.example", true);
    ASSERT_EQ(placedCalls().size(), 2u);
    EXPECT_EQ(placedCalls().back().rfind("videoCall ", 0), 0u) << placedCalls().back();
    const auto calls = phone()->getConversationService()->getAllConversations();
    ASSERT_FALSE(calls.empty());
    EXPECT_FALSE(calls.back()->wasConnected()) << "still ringing";
    EXPECT_TRUE(videoShown());
}

// A party called only by its address, with no name or with the address given as its name,
// shows the address once in its suggestion row: in the address column, the name left blank.
TEST_F(PrimaryModuleTest, ASuggestionKnownOnlyByItsAddressShowsTheAddressOnce) {
    signInToMainView();
    const std::pair<const char*, const char*> calls[] = {
        {"sip:qzed@elsewhere.example", ""},
        {"sip:qzoe@elsewhere.example", "qzoe@elsewhere.example"},
        {"sip:qzack@elsewhere.example", "sip:qzack@elsewhere.example"}};
    for (const auto& [address, display] : calls) {
        CallHistoryRecord past;
        past.address = address;
        past.display = display;
        phone()->getCallHistoryService()->addCall(past);
    }
    click(field());
    screen->typeText("qz");
    settle();
    ASSERT_TRUE(field().isDropDownVisible());
    platform::TableView& list = *field().dataView();
    ASSERT_EQ(list.numberOfRows(), 3);
    const auto shown = [&list](const char* column, long row) {
        auto cell = list.preparedCellAtColumn(list.columnWithIdentifier(column), row);
        return cell ? cell->stringValue() : std::string();
    };
    for (long row = 0; row < list.numberOfRows(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(shown("name", row), "");
        EXPECT_NE(shown("number", row).find("@elsewhere.example"), std::string::npos);
    }
}

TEST_F(PrimaryModuleTest, DigitsTypedEchoOnceEachAndTheDialButtonPlacesTheCall) {
    signInToMainView();
    EchoCounter counter;
    primary().numberEntryModel()->setDelegate(&counter);
    network()->clearRequests();
    click(field());
    for (char digit : std::string("5551234")) {
        screen->key(static_cast<char32_t>(digit));
        settle();
    }
    EXPECT_EQ(counter.echoes, 7) << "one echo a keystroke, none for the echo itself";
    EXPECT_EQ(field().stringValue(), "5551234");
    EXPECT_EQ(primary().numberEntryModel()->numberEntered(), "5551234");
    EXPECT_FALSE(phone()->getDTMFService()->isPlayingTone()) << "released keys stop their tone";

    click(*primary().dialButton());
    settle();
    ASSERT_EQ(placedCalls().size(), 1u);
    EXPECT_EQ(placedCalls().front().rfind("call call-", 0), 0u) << placedCalls().front();
    EXPECT_NE(placedCalls().front().find("5551234"), std::string::npos);
    primary().numberEntryModel()->removeDelegate(&counter);
}

TEST_F(PrimaryModuleTest, DefaultCallActionIsRestoredMigratedAndRewritten) {
    platform::UserDefaults::standardUserDefaults().setObject("mainPhone.videoCallAsDefault",
                                                             platform::Value(true));
    signInToMainView();
    EXPECT_EQ(primary().defaulCallMethod(), 1) << "the old choice is converted";
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()
                    .objectForKey("mainPhone.videoCallAsDefault")
                    .isNull());
    auto setting = phone()
                       ->getPreferenceSettings()
                       ->sub("preferences")
                       ->sub("application")
                       ->sub("defaultCallAction");
    EXPECT_EQ(setting->longSetting(), 1);

    setting->setLongSetting(7, true);
    primary().restoreUserInterfaceStateUsingOVSettings();
    EXPECT_EQ(primary().defaulCallMethod(), 2);
    EXPECT_EQ(setting->longSetting(), 2);
    EXPECT_EQ(primary().dialButton()->title(), "Conference Call");
}

TEST_F(PrimaryModuleTest, FieldIsDisabledAndEchoesAreDroppedWhileNoCallIsAllowed) {
    signInToMainView();
    Scenario(engine()).dropNetwork();
    settle();
    EXPECT_FALSE(field().isEnabled());
    primary().numberEntryModel()->setNumberEntered("5551234");
    settle();
    EXPECT_EQ(primary().numberEntryModel()->numberEntered(), "")
        << "an echo while calls are not allowed clears the number";
    EXPECT_EQ(field().stringValue(), "");
}

// The area grows with its text and never shrinks by itself: a shorter message, or one that
// goes by itself, leaves it as tall as it was, so that nothing under it moves while the user
// aims at it; the user's dismissal takes the area away.
TEST_F(PrimaryModuleTest, MessageAreaGrowsWithItsTextAndKeepsItsHeightUntilDismissed) {
    signInToMainView();
    auto& module = primary();
    const double entryHeight = module.views().front()->frame().height();
    module.setStatusMessage(platform::AttributedString("Back", {}));
    ASSERT_EQ(module.views().size(), 2u);
    const double oneLine = module.messageView()->frame().height();
    module.setStatusMessage(platform::AttributedString("One\nTwo\nThree", {}));
    ASSERT_EQ(module.views().size(), 2u);
    EXPECT_EQ(module.views()[1].get(), module.messageView());
    const double threeLines = module.messageView()->frame().height();
    EXPECT_GT(threeLines, oneLine);
    EXPECT_DOUBLE_EQ(module.theView()->frame().height(), entryHeight + threeLines);
    const auto dismissButton = [&]() -> platform::View* {
        for (const auto& view : module.messageView()->subviews())
            if (auto* button = dynamic_cast<platform::Button*>(view.get()))
                return button;
        return nullptr;
    };
    ASSERT_TRUE(dismissButton());
    EXPECT_FALSE(dismissButton()->isHidden());

    // A shorter message takes the area as it is (the start's two-line notice followed by the
    // one-line "ready").
    module.setStatusMessage(platform::AttributedString("Back", {}));
    EXPECT_DOUBLE_EQ(module.theView()->frame().height(), entryHeight + threeLines)
        << "a shorter message moved the views under the area";

    // The first empty message keeps the text for 2 seconds; an empty one then leaves the area
    // blank in place, without the dismiss button, while the pointer is over the tabs under it.
    pointAtTheTabs();
    module.setStatusMessage(platform::AttributedString());
    EXPECT_EQ(module.views().size(), 2u);
    runFor(2.1);
    ASSERT_EQ(module.views().size(), 2u);
    EXPECT_DOUBLE_EQ(module.theView()->frame().height(), entryHeight + threeLines);
    EXPECT_TRUE(dismissButton()->isHidden());
    module.setStatusMessage(platform::AttributedString("Back", {}));
    EXPECT_DOUBLE_EQ(module.theView()->frame().height(), entryHeight + threeLines)
        << "a message comes back into the blank area without moving anything";
    EXPECT_FALSE(dismissButton()->isHidden());

    // The message already shown, set again, changes nothing and draws nothing; another one
    // takes its place.
    platform::Window& window = *module.theView()->window();
    platform::RunLoop::main().runUntilIdle();
    ASSERT_FALSE(window.viewsNeedDisplay());
    module.setStatusMessage(platform::AttributedString("Back", {}));
    EXPECT_FALSE(window.viewsNeedDisplay());
    EXPECT_EQ(module.views().size(), 2u);
    module.setStatusMessage(platform::AttributedString("Away", {}));
    EXPECT_EQ(module.statusMessage().string(), "Away");
    EXPECT_TRUE(window.viewsNeedDisplay());

    module.setStatusMessage(platform::AttributedString());
    EXPECT_DOUBLE_EQ(module.theView()->frame().height(), entryHeight + threeLines);
    module.setStatusMessage(platform::AttributedString("Back", {}));

    // The user's dismissal takes the area away; the next message gets an area of its own
    // height, no longer the tallest one's.
    module.dismissMessage(nullptr);
    EXPECT_EQ(module.views().size(), 1u);
    EXPECT_DOUBLE_EQ(module.theView()->frame().height(), entryHeight);
    module.setStatusMessage(platform::AttributedString("Back", {}));
    EXPECT_LT(module.messageView()->frame().height(), threeLines)
        << "one line " << oneLine << ", entry " << entryHeight;
    EXPECT_DOUBLE_EQ(module.theView()->frame().height(),
                     entryHeight + module.messageView()->frame().height());
}

// The phone's "ready" goes by itself a few seconds after the sign-in, and its area with it, so
// that no blank band stays between the call entry and the tabs; but nothing moves under the
// pointer: with the pointer on what lies under the area, the area waits blank for the pointer
// to leave or for the user's next click or key.
TEST_F(PrimaryModuleTest, AMessageThatGoesByItselfTakesItsAreaOnceThePointerIsOutOfTheWay) {
    struct Case {
        const char* where;
        std::function<void()> pointer;
        // What the user does next while the area waits; none when it goes at once.
        std::function<void()> next;
    } cases[] = {
        {"over the call entry", [this] { click(*primary().getCallEntryField()); }, {}},
        {"away from the window",
         [this] { screen->moveMouse(window().frame().origin.offsetBy(-40, -40)); },
         {}},
        {"over the tabs, then to the call entry", [this] { pointAtTheTabs(); },
         [this] {
             QXSearchField& entry = *primary().getCallEntryField();
             screen->moveMouse(*entry.window(),
                               entry.convertPointToView(entry.bounds().center(), nullptr));
         }},
        {"over the tabs, then a click there", [this] { pointAtTheTabs(); },
         [this] { click(*FunctionModuleController::sharedController().theView()); }},
        {"over the tabs, then a key", [this] { pointAtTheTabs(); }, [this] { screen->key(U'a'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        startClean();
        signInToMainView();
        auto& module = primary();
        ASSERT_EQ(module.views().size(), 2u) << "the phone says it is ready";
        const double entryHeight = module.views().front()->frame().height();
        // The tabs' top edge on the screen.
        const auto tabsTop = [] {
            platform::View& tabs = *FunctionModuleController::sharedController().theView();
            const platform::Rect inWindow = tabs.convertRectToView(tabs.bounds(), nullptr);
            return tabs.window()->convertBaseToScreen({inWindow.minX(), inWindow.maxY()}).y;
        };
        const double tabsTopBefore = tabsTop();
        c.pointer();
        settle();
        // The ready message clears itself; the first message after the start stays 2 s more.
        runFor(8);
        settle();
        if (c.next) {
            ASSERT_EQ(module.views().size(), 2u) << "the area stays under the pointer";
            EXPECT_TRUE(module.statusMessage().string().empty());
            EXPECT_DOUBLE_EQ(tabsTop(), tabsTopBefore) << "nothing moved under the pointer";
            c.next();
            settle();
        }
        EXPECT_EQ(module.views().size(), 1u) << "no blank band is left";
        EXPECT_DOUBLE_EQ(module.theView()->frame().height(), entryHeight);
        // The next message gets an area again.
        module.setStatusMessage(platform::AttributedString("Back", {}));
        EXPECT_EQ(module.views().size(), 2u);
    }
}

// The engine's notice of a network problem is withdrawn the moment the network is back: the
// message area lets go of the text it showed for it before the phone says how it is now.
TEST_F(PrimaryModuleTest, TheEnginesWithdrawnNoticeClearsTheMessageArea) {
    signInToMainView();
    auto& module = primary();
    ASSERT_TRUE(module.notificationModel());
    std::vector<std::string> seen;
    struct Watcher : OVNotificationModelPro {
        std::vector<std::string>* seen;
        void ovmdNotificationModelMessageAdded(const std::string& m) override {
            seen->push_back("+" + m);
        }
        void ovmdNotificationModelMessageRemoved(const std::string& m) override {
            seen->push_back("-" + m);
        }
    } watcher;
    watcher.seen = &seen;
    module.notificationModel()->setDelegate(&watcher);
    phone()->reportNetworkStatus(false);
    settle();
    module.setStatusMessage(platform::AttributedString("There is a network problem", {}));
    ASSERT_EQ(module.views().size(), 2u);
    EXPECT_EQ(module.notificationModel()->messages(),
              std::vector<std::string>{OVNotificationModel::messageNetworkProblem});
    // Back: the notice goes, and with it the text shown for it.
    bool clearedFirst = false;
    struct Order : OVPhoneServicePro {
        PrimaryModuleController* module;
        bool* clearedFirst;
        // Told after the notification model, which registered first.
        void networkStatusChanged(bool up) override {
            if (up && module->statusMessage().string().empty())
                *clearedFirst = true;
        }
    } order;
    order.module = &module;
    order.clearedFirst = &clearedFirst;
    phone()->setDelegate(&order);
    phone()->reportNetworkStatus(true);
    settle();
    phone()->removeDelegate(&order);
    module.notificationModel()->removeDelegate(&watcher);
    EXPECT_TRUE(module.notificationModel()->messages().empty());
    EXPECT_EQ(seen, (std::vector<std::string>{"+networkProblem", "-networkProblem"}));
    EXPECT_TRUE(clearedFirst) << "the area let go of the notice's text at once";
    EXPECT_EQ(module.statusMessage().string().find("network problem"), std::string::npos);
}

TEST(PhoneNumberFormatter, GroupsNorthAmericanNumbersAndReadsThemBack) {
    const struct {
        const char* typed;
        const char* shown;
        const char* decorators;
        const char* readBack;
    } cases[] = {
        {"4165551234", "(416) 555-1234", "( )-", "4165551234"},
        {"14165551234", "+1 (416) 555-1234", "+( )-", "14165551234"},
        {"+14165551234", "+1 (416) 555-1234", "( )-", "+14165551234"},
        {"41655", "(416) 55", "( )", "41655"},
        {"  4165551234 ", "(416) 555-1234", "( )-", "4165551234"},
        {"4165", "4165", "", "4165"},
        {"416-555-1234", "416-555-1234", "", "416-555-1234"},
        {"+44 20 7946 0958", "+44 20 7946 0958", "", "+44 20 7946 0958"},
        {"Bob", "Bob", "", "Bob"},
        {"41655512345", "41655512345", "", "41655512345"},
        {" 4165 ", " 4165 ", "", " 4165 "},
    };
    for (const auto& c : cases) {
        PhoneNumberFormatter formatter;
        EXPECT_EQ(formatter.stringForObjectValue(platform::Value(c.typed)), c.shown) << c.typed;
        EXPECT_EQ(formatter.decorators(), c.decorators) << c.typed;
        platform::Value read;
        EXPECT_TRUE(formatter.getObjectValue(&read, c.shown, nullptr));
        EXPECT_EQ(read.stringValue(), c.readBack) << c.typed;
    }
    PhoneNumberFormatter formatter;
    EXPECT_EQ(formatter.stringForObjectValue(platform::Value(42)), std::nullopt);
    EXPECT_EQ(PhoneNumberFormatter::flatten("(905) 555-9876"), "9055559876");
    EXPECT_EQ(PhoneNumberFormatter::flatten("1-800-FLOWERS"), "1-800-FLOWERS");
    EXPECT_EQ(PhoneNumberFormatter::flatten(""), "");
}

} // namespace

namespace {

// A menu item carrying an account calls that account's box; an item carrying anything else
// calls nothing. The video item's title says what choosing it will do.
TEST_F(PrimaryModuleTest, CheckVoiceMailCallsTheItemsAccountAndTheVideoItemSaysWhatItDoes) {
    signInToMainView();
    const auto calls = phone()->getConversationService();
    platform::MenuItem stray("Voicemail", "contextCheckVoiceMail:", "");
    stray.setRepresentedObject(platform::Value(std::string("sip:voicemail@sip.lumiq.example")));
    primary().tryToPerform("contextCheckVoiceMail:", &stray);
    settle();
    EXPECT_TRUE(calls->getAllConversations().empty());

    std::shared_ptr<OVAccount> box;
    for (const auto& account : phone()->getAccountService()->accounts())
        if (!account->callVoicemailUri().empty())
            box = account;
    ASSERT_TRUE(box);
    platform::MenuItem item("Voicemail", "contextCheckVoiceMail:", "");
    item.setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(box)));
    primary().tryToPerform("contextCheckVoiceMail:", &item);
    settle();
    ASSERT_EQ(calls->getAllConversations().size(), 1u);
    EXPECT_EQ(calls->getAllConversations().front()->participants().front()->address(),
              box->callVoicemailUri());
    calls->endAll();
    runFor(5);
    settle();

    platform::MenuItem video("", "toggleVideo:", "");
    primary().validateMenuItem(video);
    EXPECT_NE(video.title().find("Turn on video display"), std::string::npos) << video.title();
    primary().toggleVideo(&video);
    settle();
    primary().validateMenuItem(video);
    EXPECT_NE(video.title().find("Turn off video display"), std::string::npos) << video.title();
    primary().toggleVideo(&video);
    settle();
    primary().validateMenuItem(video);
    EXPECT_NE(video.title().find("Turn on video display"), std::string::npos) << video.title();
}

} // namespace
