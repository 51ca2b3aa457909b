/*
 * Drives the main window's call entry and dial button through a signed-in test session and reads
 * the results back from the simulated network, the conversation and IM services and the
 * preferences. Drops are tested two ways: through ContactRows, a real table whose rows a real
 * pointer drag carries onto the call entry, and through FakeDrag, handed straight to the module
 * view's drop methods with chosen pasteboard kinds and items. Menus are read and answered through
 * Menu's tracking hook, which each test sets before the click that opens a menu and clears right
 * after. Preferences and features carry over between the cases of a test, so each case sets the
 * ones it depends on.
 */
#include "app/base/ContactWithGroup.h"
#include "app/ThroughMenu.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/PrimaryModuleView.h"
#include "engine/AccountService.h"
#include "engine/CallHistoryService.h"
#include "engine/OVContactManager.h"
#include "engine/OVDirectoryItem.h"
#include "engine/OVIMService.h"
#include "engine/SimulatedNetwork.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/TabViewItem.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TableView.h"
#include "support/DraggedItems.h"
#include "support/Notifications.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXTabView.h"

using namespace app_test;

namespace {

using Items = std::vector<std::shared_ptr<platform::Object>>;

// A list of contacts that drags its rows as the contact list does: the pasteboard names the
// kind, the rows come from the list's data source.
class ContactRows : public platform::TableViewDataSource, public DraggedItemsSource {
public:
    explicit ContactRows(std::vector<std::shared_ptr<OVEntity>> contacts)
        : contacts_(std::move(contacts)) {}
    long numberOfRowsInTableView(platform::TableView&) override {
        return static_cast<long>(contacts_.size());
    }
    platform::Value tableViewObjectValueForTableColumn(platform::TableView&, platform::TableColumn*,
                                                       long row) override {
        // Rows past the end of the list make vector::at throw instead of reading out of range; the
        // one column shows each contact's display name.
        return platform::Value(contacts_.at(static_cast<std::size_t>(row))->displayName());
    }
    bool tableViewWriteRowsWithIndexes(platform::TableView&, const platform::IndexSet& rows,
                                       platform::Pasteboard& pasteboard) override {
        // Emptied first so that draggedItems answers only the rows of the latest drag, not those
        // of an earlier one.
        dragged_.clear();
        for (long row : rows)
            dragged_.push_back(std::make_shared<ContactWithGroup>(
                contacts_.at(static_cast<std::size_t>(row)), nullptr));
        // Only the contact kind is declared and no data is written: the drop target reads the kind
        // from the pasteboard and takes the contacts themselves from draggedItems, each wrapped
        // with no group.
        pasteboard.declareTypes({std::string(QXDragDropContactType)}, nullptr);
        return true;
    }
    Items draggedItems() const override { return dragged_; }

private:
    std::vector<std::shared_ptr<OVEntity>> contacts_;
    Items dragged_;
};

// A drag as the drop target sees it, for the table of kinds.
class FakeDrag : public platform::DraggingInfo, public platform::Object, public DraggedItemsSource {
public:
    // The case's kinds become the declared types of the named pasteboard, and the drop target
    // reads them to choose how to route the items.
    FakeDrag(std::vector<std::string> types, Items items)
        : pasteboard_(platform::Pasteboard::pasteboardWithName("test drag")),
          items_(std::move(items)) {
        pasteboard_.declareTypes(std::move(types), nullptr);
    }
    platform::Pasteboard& draggingPasteboard() const override { return pasteboard_; }
    // Answers itself, so the drop target can reach the items through the DraggedItemsSource base;
    // const_cast is needed only because the override is const.
    platform::Object* draggingSource() const override { return const_cast<FakeDrag*>(this); }
    platform::Point draggingLocation() const override { return {}; }
    platform::Window* draggingDestinationWindow() const override { return nullptr; }
    // Every operation is offered, so the operation the target answers (Copy, in the routing test)
    // is the target's own choice and not limited by this source.
    platform::DragOperation draggingSourceOperationMask() const override {
        return platform::DragOperationEvery;
    }
    long draggingSequenceNumber() const override { return 1; }
    // image_ is never set, so this always answers an empty pointer.
    const std::shared_ptr<platform::Image>& draggedImage() const override { return image_; }
    Items draggedItems() const override { return items_; }

private:
    platform::Pasteboard& pasteboard_;
    Items items_;
    std::shared_ptr<platform::Image> image_;
};

// Builds a logical contact and sets each given field in the order listed, e.g. a softphone field
// and a mobile field for a contact with two numbers.
std::shared_ptr<OVEntity>
contact(long long id, const std::string& name,
        std::initializer_list<std::pair<const char*, const char*>> fields) {
    auto entity = std::make_shared<OVEntity>(id, OVEntity::typeLogicalContact, name);
    for (const auto& [field, value] : fields)
        entity->updateField(field, value);
    return entity;
}

class DialMenuAndDropsTest : public SignInTest {
protected:
    static PrimaryModuleController& primary() {
        return PrimaryModuleController::sharedController();
    }
    static SimulatedNetwork* network() { return Scenario(engine()).network(); }
    static PrimaryModuleView& module() {
        // The call entry field's superview is taken to be the module view; the dynamic_cast to a
        // reference throws std::bad_cast if it is anything else.
        return dynamic_cast<PrimaryModuleView&>(*primary().getCallEntryField()->superview());
    }
    // The placed calls, as the network heard them: the kind and the address.
    static std::vector<std::string> placedCalls() {
        // Keeps only call and video call requests and drops their middle word: a request "call 4
        // dest" becomes "call" followed by " dest", giving "call dest".
        std::vector<std::string> calls;
        for (const auto& request : network()->requests())
            if (request.rfind("call ", 0) == 0 || request.rfind("videoCall ", 0) == 0)
                calls.push_back(request.substr(0, request.find(' ')) +
                                request.substr(request.find(' ', request.find(' ') + 1)));
        return calls;
    }
    // The tests use 0 for audio and 1 for video, as the drop cases show in the calls they expect.
    static void setDefaultCallAction(long action) {
        engine()
            .phoneService()
            ->getPreferenceSettings()
            ->sub("preferences")
            ->sub("application")
            ->sub("defaultCallAction")
            ->setLongSetting(action, true);
    }
    static void setCallImmediately(bool on) {
        engine()
            .phoneService()
            ->getPreferenceSettings()
            ->sub("preferences")
            ->sub("application")
            ->sub("callImmediatelyUponSelection")
            ->setBoolSetting(on, true);
    }
    // Opens the dial button's menu by a click on its menu part, with Alt held or not; answers
    // the titles shown and closes it.
    std::vector<std::string> openDialMenu(bool alt) {
        // The hook runs while the click tracks the menu, so shown is filled by the time the click
        // returns; items the menu hides are left out.
        std::vector<std::string> shown;
        platform::Menu::setTrackingHook([&](platform::Menu& menu) {
            for (long i = 0; i < menu.numberOfItems(); ++i)
                if (platform::Menu::showsItem(*menu.itemAtIndex(i)))
                    shown.push_back(menu.itemAtIndex(i)->title());
            // Finishing with no item closes the menu without choosing anything, so opening it has
            // no side effect on calls or defaults.
            menu.finishTrackingWithItem(nullptr);
        });
        auto& button = *primary().dialButton();
        const platform::Rect b = button.bounds();
        // Clicking 5 points inside the right edge, at mid height, lands on the button's menu part
        // and not on its main action; Alt comes in as the alternate key modifier.
        screen->click(*button.window(),
                      button.convertPointToView({b.maxX() - 5, b.midY()}, nullptr),
                      alt ? platform::AlternateKeyMask : 0);
        // Cleared so that later menus in the test are tracked normally and not answered by this
        // hook.
        platform::Menu::setTrackingHook(nullptr);
        return shown;
    }
};

// Each case changes only the features it names, so later cases build on earlier ones: the third
// still shows Audio Call because the second turned calling on. Turning on server-based
// conferencing drops the conference entry, and the SMS entry reads the same with or without Alt.
TEST_F(DialMenuAndDropsTest, DialMenuFollowsTheFeaturesAndAltShowsTheDefaults) {
    signInToMainView();
    using Titles = std::vector<std::string>;
    struct Case {
        std::initializer_list<std::pair<const char*, bool>> features;
        Titles plain, alt;
    } cases[] = {
        {{{"callingEnabled", false},
          {"allow_video", false},
          {"conferencingEnabled", false},
          {"instantMessagingEnabled", false},
          {"textMessagingEnabled", false}},
         {},
         {}},
        {{{"callingEnabled", true}},
         {"Audio Call"},
         {"Set \"Audio Call\" as Default Action"}},
        {{{"allow_video", true}, {"conferencingEnabled", true}, {"server_based_conference", false}},
         {"Audio Call", "Video Call", "Start Conference Call"},
         {"Set \"Audio Call\" as Default Action", "Set \"Video Call\" as Default Action",
          "Set \"Conference Call\" as Default Action"}},
        {{{"server_based_conference", true}, {"textMessagingEnabled", true}},
         {"Audio Call", "Video Call", "Send Mobile Text Message (SMS)"},
         {"Set \"Audio Call\" as Default Action", "Set \"Video Call\" as Default Action",
          "Send Mobile Text Message (SMS)"}},
    };
    for (const auto& c : cases) {
        setFeatures(c.features);
        EXPECT_EQ(openDialMenu(false), c.plain);
        EXPECT_EQ(openDialMenu(true), c.alt);
    }

    // Choosing an alternate sets the default; the SMS entry carries the text as typed; the
    // entries follow what the call-entry model allows.
    auto& menu = *primary().dialMenu();
    // A number is typed so that the SMS entry has something to carry.
    primary().numberEntryModel()->setNumberEntered("(555) 123-4567");
    settle();
    // The menu is rebuilt first so that the items searched for below exist and carry the current
    // number.
    primary().menuNeedsUpdate(menu);
    // Performing the alternate entry makes video the default, which the dial button shows as its
    // title.
    menu.performActionForItemAtIndex(
        menu.indexOfItemWithTarget(&primary(), "contextSetVideoCallAsDefault:"));
    EXPECT_EQ(primary().dialButton()->title(), "Video Call");
    auto* sms = menu.itemAtIndex(
        menu.indexOfItemWithTarget(&primary(), "contextSendInstantMessageViaSMS:"));
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->representedObject().stringValue(), "(555) 123-4567");
    // Whether SMS can be chosen follows the call-entry model, whatever that model answers for this
    // number.
    EXPECT_EQ(primary().validateMenuItem(*sms),
              std::optional<bool>(primary().callEntryModel()->canSendSms()));
    auto* audio = menu.itemAtIndex(menu.indexOfItemWithTarget(&primary(), "contextAudioCall:"));
    EXPECT_EQ(primary().validateMenuItem(*audio), std::optional<bool>(true));
    // With the number cleared, the audio entry is disabled.
    primary().numberEntryModel()->clearNumberEntered();
    settle();
    EXPECT_EQ(primary().validateMenuItem(*audio), std::optional<bool>(false))
        << "nothing typed, nothing to call";
}

// Chosen from the dial button's menu, a message goes to the address typed, which leaves the
// field as a called one does; a bare name goes to the user the Call button would call.
TEST_F(DialMenuAndDropsTest, SendInstantMessageOpensTheChatAndClearsTheField) {
    signInToMainView();
    setFeatures({{"instantMessagingEnabled", true}});
    const struct {
        const char* typed;
        const char* chatWith;
    } cases[] = {
        {"erin@chat.lumiq.example", "erin@chat.lumiq.example"},
        {"bob", "bob@sip.lumiq.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto& field = *primary().getCallEntryField();
        typeInto(field, c.typed);
        settle();
        std::vector<std::string> shown;
        // Records the titles shown, then picks the message entry if it is there and otherwise
        // closes the menu with nothing chosen; the assertion below tells these two outcomes apart.
        platform::Menu::setTrackingHook([&](platform::Menu& menu) {
            for (long i = 0; i < menu.numberOfItems(); ++i) {
                auto* item = menu.itemAtIndex(i);
                if (platform::Menu::showsItem(*item))
                    shown.push_back(item->title());
            }
            for (long i = 0; i < menu.numberOfItems(); ++i)
                if (menu.itemAtIndex(i)->title() == "Send Instant Message") {
                    menu.finishTrackingWithItem(menu.itemAtIndex(i));
                    return;
                }
            menu.finishTrackingWithItem(nullptr);
        });
        auto& button = *primary().dialButton();
        const platform::Rect b = button.bounds();
        // No modifier is passed, so the plain menu opens, not the set-as-default one.
        screen->click(*button.window(),
                      button.convertPointToView({b.maxX() - 5, b.midY()}, nullptr));
        platform::Menu::setTrackingHook(nullptr);
        settle();
        ASSERT_NE(std::find(shown.begin(), shown.end(), "Send Instant Message"), shown.end())
            << "the menu offers a message to what was typed";
        // Sending the message empties both the field and the model, as placing a call does.
        EXPECT_EQ(field.stringValue(), "");
        EXPECT_EQ(primary().numberEntryModel()->numberEntered(), "");
        const auto& sessions = engine().phoneService()->getIMService()->sessions();
        ASSERT_FALSE(sessions.empty());
        // Only the newest session is checked, since sessions from earlier cases stay in the list;
        // a bare name is expected to have the account's domain added.
        EXPECT_NE(sessions.back()->remoteAddress().find(c.chatWith), std::string::npos)
            << sessions.back()->remoteAddress();
    }
}

TEST_F(DialMenuAndDropsTest, InstantMessageEntryByContactFieldOrAccountDomain) {
    // Builds an account with the given protocol and domain and applies an enabled or disabled
    // status, with no owner passed in.
    auto account = [](OVAccountProtocol protocol, const char* domain, bool enabled) {
        AccountConfig config;
        config.protocol = protocol;
        config.domain = domain;
        auto a = std::make_shared<OVAccount>(nullptr, config);
        a->applyStatus(enabled ? OVAccount::statusEnabled : OVAccount::statusDisabled);
        return a;
    };
    const auto xmpp = account(OVAccount::XMPPprotocol, "chat.example", true);
    const auto sip = account(OVAccount::SIPprotocol, "chat.example", true);
    const auto sipOff = account(OVAccount::SIPprotocol, "sip.example", false);
    const auto dave =
        contact(1, "Dave", {{"jid", "dave@chat.example"}, {"softphone", "sip:5550100"}});
    using Accounts = std::vector<std::shared_ptr<OVAccount>>;
    // The cases show the rule: a typed address matching a contact's jid goes by XMPP only if there
    // is an XMPP account, a typed number matching a contact's softphone goes as IM only if there
    // is a SIP account, and an address with no contact takes the kind of the first account listed.
    // A disabled account or text that is not an address gives no entry.
    struct Case {
        const char* typed;
        std::shared_ptr<OVEntity> found;
        Accounts accounts;
        const char* expected; // "" none, else "xmpp:<value>" or "im:<value>"
    } cases[] = {
        {"dave@chat.example", dave, {xmpp}, "xmpp:dave@chat.example"},
        {"dave@chat.example", dave, {sip}, ""},
        {"555-0100", dave, {sip}, "im:sip:5550100"},
        {"555-0100", dave, {xmpp}, ""},
        {"nobody@chat.example", nullptr, {xmpp, sip}, "xmpp:nobody@chat.example"},
        {"nobody@chat.example", nullptr, {sip, xmpp}, "im:nobody@chat.example"},
        {"nobody@sip.example", nullptr, {sipOff}, ""},
        {"not an address", nullptr, {xmpp}, ""},
    };
    for (const auto& c : cases) {
        const auto entry = PrimaryModuleController::instantMessageEntry(
            PrimaryModuleController::cleanedNumber(c.typed), c.found, c.accounts);
        std::string got;
        if (entry) {
            // The entry holds either a contact field, whose value is used, or the cleaned text
            // itself as a string.
            auto field = std::dynamic_pointer_cast<OVField>(entry->represented.object());
            got = std::string(entry->viaXMPP ? "xmpp:" : "im:") +
                  (field ? field->valueStr() : entry->represented.stringValue());
        }
        EXPECT_EQ(got, c.expected) << c.typed;
    }
}

TEST_F(DialMenuAndDropsTest, AContactDraggedFromAListOntoTheCallEntryIsCalledByDefault) {
    signInToMainView();
    // Calling upon selection with the audio action means a single-number drop is called at once,
    // without a menu.
    setCallImmediately(true);
    setDefaultCallAction(0);
    auto frank = contact(7, "Frank Ford", {{"softphone", "sip:frank@sip.lumiq.example"}});
    ContactRows rows({frank});
    auto table = std::make_shared<platform::TableView>(platform::Rect(8, 8, 200, 60));
    table->addTableColumn(std::make_shared<platform::TableColumn>("name"));
    table->setDataSource(&rows);
    table->reloadData();
    auto* content = window().contentView();
    content->addSubview(table);
    // Cleared after setup, so placedCalls below counts only what the drop placed.
    network()->clearRequests();

    const platform::Rect row = table->rectOfRow(0);
    auto& field = *primary().getCallEntryField();
    // A real pointer drag from the middle of the first row to the middle of the call entry goes
    // through ContactRows' write and draggedItems methods.
    screen->drag(window(), table->convertPointToView(row.center(), nullptr),
                 field.convertPointToView(field.bounds().center(), nullptr));
    settle();
    // The table is detached and its data source cleared because rows lives on this function's
    // stack and is gone when the test returns.
    table->removeFromSuperview();
    table->setDataSource(nullptr);
    EXPECT_EQ(placedCalls(), std::vector<std::string>{"call sip:frank@sip.lumiq.example"});
}

// A contact with several numbers dragged onto the call entry brings up the contact's own call
// menu at the pointer (its numbers as the contact menus label them); the chosen one is called.
// While no call can be placed, no menu comes.
TEST_F(DialMenuAndDropsTest, AContactWithSeveralNumbersDroppedOnTheCallEntryOffersItsCallMenu) {
    // Set before sign-in, so the contact menu lists every number and does not put a primary number
    // first.
    setFeatures({{"primaryNumberEnabled", false}});
    signInToMainView();
    setCallImmediately(true);
    setDefaultCallAction(0);
    auto gina = contact(8, "Gina Grey", {{"softphone", "sip:gina@x"}, {"mobile", "+15550199"}});
    ContactRows rows({gina});
    auto table = std::make_shared<platform::TableView>(platform::Rect(8, 8, 200, 60));
    table->addTableColumn(std::make_shared<platform::TableColumn>("name"));
    table->setDataSource(&rows);
    table->reloadData();
    window().contentView()->addSubview(table);
    auto& field = *primary().getCallEntryField();
    const auto dropGina = [&] {
        screen->drag(window(), table->convertPointToView(table->rectOfRow(0).center(), nullptr),
                     field.convertPointToView(field.bounds().center(), nullptr));
    };
    network()->clearRequests();
    // throughMenu picks the named item and answers every title offered, joined by "|"; only the
    // chosen mobile number is called.
    EXPECT_EQ(throughMenu(dropGina, "Mobile: +15550199"),
              "Mobile: +15550199|Softphone: sip:gina@x");
    EXPECT_EQ(placedCalls(), std::vector<std::string>{"call +15550199"});
    // All calls are ended and time is run, so no live call is left over for the part with no
    // network.
    engine().phoneService()->getConversationService()->endAll();
    runFor(0.3);
    settle();

    // With the network down no call can be placed, so the drop opens no menu and places nothing;
    // the network is brought back before cleanup.
    Scenario().dropNetwork();
    runFor(0.5);
    settle();
    network()->clearRequests();
    EXPECT_EQ(throughMenu(dropGina), "no menu");
    EXPECT_TRUE(placedCalls().empty());
    Scenario().restoreNetwork();
    table->removeFromSuperview();
    table->setDataSource(nullptr);
}

TEST_F(DialMenuAndDropsTest, DropRoutingOnTheCallEntryByKindAndSettings) {
    setFeatures({{"primaryNumberEnabled", false}});
    signInToMainView();
    auto frank = contact(7, "Frank Ford", {{"softphone", "sip:frank@sip.lumiq.example"}});
    auto gina = contact(8, "Gina Grey", {{"softphone", "sip:gina@x"}, {"mobile", "+15550199"}});
    auto hal = contact(9, "Hal", {{"softphone", "sip:hal@x"}});
    auto calls = engine().phoneService()->getConversationService();
    // Builds a call history item for an address, owned by the conversation service.
    auto history = [&](const std::string& address) {
        CallHistoryRecord record;
        record.address = address;
        return std::make_shared<OVModelCallHistoryItem>(record, calls);
    };
    const std::string contactType(QXDragDropContactType),
        historyType(QXDragDropCallHistoryItemType), directoryType(QXDragDropDirectoryItemType);
    // Across the cases: with calling upon selection every item is called in order, otherwise the
    // first number goes into the field; anonymous history rows are skipped; the video action gives
    // video calls; and when both kinds are declared the contact kind is used.
    struct Case {
        const char* what;
        bool immediately;
        long action;
        std::vector<std::string> types;
        Items items;
        std::vector<std::string> calls;
        std::string field;
    } cases[] = {
        {"three contacts, audio",
         true,
         0,
         {contactType},
         {std::make_shared<ContactWithGroup>(frank, nullptr), hal},
         {"call sip:frank@sip.lumiq.example", "call sip:hal@x"},
         ""},
        {"not calling upon selection: the first number goes into the field",
         false,
         0,
         {contactType},
         {frank, hal},
         {},
         "sip:frank@sip.lumiq.example"},
        {"history: anonymous rows are skipped",
         true,
         0,
         {historyType},
         {history("sip:anonymous@anonymous.invalid"), history("sip:bob@x")},
         {"call sip:bob@x"},
         ""},
        {"directory results, video",
         true,
         1,
         {directoryType},
         {std::make_shared<OVDirectoryItem>("Hal", std::vector<std::string>{"sip:hal@x"}, calls)},
         {"videoCall sip:hal@x"},
         ""},
        {"any other action is a conference",
         true,
         2,
         {historyType},
         {history("sip:bob@x")},
         {"call sip:bob@x"},
         ""},
        {"a contact type wins over history",
         true,
         0,
         {historyType, contactType},
         {std::make_shared<ContactWithGroup>(frank, nullptr)},
         {"call sip:frank@sip.lumiq.example"},
         ""},
    };
    // Each case resets both preferences, the field and the request log, so nothing carries over
    // from the case before.
    for (const auto& c : cases) {
        setCallImmediately(c.immediately);
        setDefaultCallAction(c.action);
        primary().numberEntryModel()->clearNumberEntered();
        settle();
        network()->clearRequests();
        FakeDrag drag(c.types, c.items);
        // The module must accept the drag as a copy before the drop is performed.
        EXPECT_EQ(module().draggingEntered(drag), platform::DragOperationCopy);
        EXPECT_TRUE(module().performDragOperation(drag));
        settle();
        EXPECT_EQ(placedCalls(), c.calls) << c.what;
        EXPECT_EQ(primary().numberEntryModel()->numberEntered(), c.field) << c.what;
        // Calls are ended and time is run so the next case starts with no live conversation.
        calls->endAll();
        runFor(0.3);
        settle();
    }

    // Two numbers: a menu of them and no call until one is chosen.
    setCallImmediately(true);
    setDefaultCallAction(0);
    network()->clearRequests();
    std::vector<std::string> offered;
    // While the menu is up nothing has been called yet; the first item, the mobile number, is
    // chosen.
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        for (long i = 0; i < menu.numberOfItems(); ++i)
            offered.push_back(menu.itemAtIndex(i)->title());
        EXPECT_TRUE(placedCalls().empty());
        menu.finishTrackingWithItem(menu.itemAtIndex(0));
    });
    FakeDrag drag({contactType}, {gina, frank});
    module().performDragOperation(drag);
    platform::Menu::setTrackingHook(nullptr);
    settle();
    // Only the dropped contact with two numbers is offered; the contact after it is neither
    // offered nor called.
    EXPECT_EQ(offered, (std::vector<std::string>{"Mobile: +15550199", "Softphone: sip:gina@x"}));
    EXPECT_EQ(placedCalls(), std::vector<std::string>{"call +15550199"})
        << "the chosen number only; the contacts after it are not handled";
}

TEST_F(DialMenuAndDropsTest, PhoneTogglesChangeTheEngineAndShowItsState) {
    signInToMainView();
    auto calls = engine().phoneService()->getConversationService();
    using Toggle = void (PrimaryModuleController::*)(platform::Object*);
    // Pairs each menu action with the controller method that toggles it and the engine flag it
    // should change.
    struct Case {
        const char* action;
        Toggle toggle;
        bool (ConversationService::*flag)() const;
    } cases[] = {
        {"togglAnonymousCalling:", &PrimaryModuleController::togglAnonymousCalling,
         &ConversationService::anonymous},
        {"togglAutoAnswer:", &PrimaryModuleController::togglAutoAnswer,
         &ConversationService::autoAnswer},
        {"togglLettersToNumbers:", &PrimaryModuleController::togglLettersToNumbers,
         &ConversationService::lettersToNumbers},
    };
    for (const auto& c : cases) {
        platform::MenuItem item("toggle", c.action, "");
        // Validation both enables the item and sets its check state from the engine, here Off
        // before the first toggle.
        EXPECT_EQ(primary().validateMenuItem(item), std::optional<bool>(true)) << c.action;
        EXPECT_EQ(item.state(), platform::OffState) << c.action;
        (primary().*c.toggle)(&item);
        EXPECT_TRUE(((*calls).*c.flag)()) << c.action;
        primary().validateMenuItem(item);
        EXPECT_EQ(item.state(), platform::OnState) << c.action;
        (primary().*c.toggle)(&item);
        EXPECT_FALSE(((*calls).*c.flag)()) << c.action;
    }

    // No desk-phone subscription: the item shows the engine's state and cannot be chosen.
    platform::MenuItem deskphone("Desk phone", "toggleDeskphone:", "");
    // With no desk-phone subscription the item cannot be chosen and its state stays Off.
    EXPECT_EQ(primary().validateMenuItem(deskphone), std::optional<bool>(false));
    EXPECT_EQ(deskphone.state(), platform::OffState);

    // The speakerphone follows the sender's state and says so.
    auto& posted = recordNotifications({SpeakerPhoneEnabledNotification});
    auto button = std::make_shared<platform::Button>(platform::Rect(0, 0, 20, 20));
    button->setState(platform::OnState);
    // The sender's On state decides the new speaker state, rather than a flip of the old one.
    primary().toggleSpeakerPhone(button.get());
    settle();
    EXPECT_TRUE(engine().phoneService()->speakerEnabled());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(postedUserInfo().front()[SpeakerPhoneEnabled].boolValue());
}

TEST_F(DialMenuAndDropsTest, MissedCallsMarksThemReviewedAndBringsTheHistoryTabForward) {
    signInToMainView();
    auto history = engine().phoneService()->getCallHistoryService();
    // Two missed calls are made so there is a count for the button to clear.
    history->addMissedCall();
    history->addMissedCall();
    auto& tabs = FunctionModuleController::sharedController();
    // The history tab is hidden first, so showing it afterwards can only come from the button.
    tabs.displayTab("history", false);
    ASSERT_FALSE(tabs.isTabShowing("history"));

    // The press clears the missed count and both shows and selects the history tab.
    primary().missedCallsPressed(nullptr);
    EXPECT_EQ(history->missedCallCount(), 0);
    EXPECT_TRUE(tabs.isTabShowing("history"));
    ASSERT_TRUE(tabs.tabView()->selectedTabViewItem());
    EXPECT_EQ(tabs.tabView()->selectedTabViewItem()->identifier(), "history");
}

} // namespace
