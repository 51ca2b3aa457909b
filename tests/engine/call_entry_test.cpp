/*
 * Tests the call-entry model against the engine's simulated network. The tests cover typed-text
 * echoes and dial tones, suggestions from contacts and history, and placing calls on Return. They
 * also cover the redial list and call history, reports on whether new conversations are allowed,
 * and how the dial plan resolves typed or linked text. CallEntryTest's SetUp makes one
 * EntryListener the delegate of the conversation service, the number-entry model and the
 * autocomplete model. It then clears the network's request log. Each test drives the models, runs
 * the run loop with settle() or pass(), and then checks what the listener heard and which "call
 * "/"videoCall " requests reached the network.
 */
#include "EngineTestSupport.h"
#include "engine/OVCallEntryModel.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"

#include <algorithm>

using namespace engine_test;

namespace {

// Hears the call-entry models and the conversation service, as the call entry field does.
class EntryListener : public OVCallEntryModelPro,
                      public OVNumberEntryModelPro,
                      public OVAutoCompleteModelPro,
                      public OVConversationServicePro {
public:
    // Reads the text back from the entry model, so each record shows the text as it stands when
    // the change is announced.
    void ovmdNumberEntryPropertyChanged(const std::string& name) override {
        heard.push_back(name + "=" + entry->numberEntered());
    }
    // Only counted: a test uses it to check that a burst of keystrokes leads to a single lookup.
    void ovmdAutoCompleteListCollectionChanged() override { ++listChanges; }
    // Records the shown state as YES or NO, whatever the property's name, so the order of
    // "IsAutoCompleteShown" and other notices can be compared as strings.
    void ovmdAutoCompletePropertyChanged(const std::string& name) override {
        heard.push_back(name + "=" + (suggestions->getIsAutoCompleteShown() ? "YES" : "NO"));
    }
    // Every report is appended in order, so a test can check that a value is only reported when it
    // changes.
    void newConversationAllowed(bool allowed) override { allowedReports.push_back(allowed); }

    // The callbacks dereference entry and suggestions, so SetUp assigns both before registering
    // the listener as their delegate.
    std::shared_ptr<OVNumberEntryModel> entry;
    std::shared_ptr<OVAutoCompleteModel> suggestions;
    std::vector<std::string> heard;
    std::vector<bool> allowedReports;
    int listChanges = 0;
};

class CallEntryTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Registered before startSession, so the listener also hears the reports made while the
        // session starts (the initial false).
        phone()->getConversationService()->setDelegate(&listener);
        startSession();
        model = OVCallEntryModel::create();
        // Assigned before setDelegate, since a notice arriving with these still null would crash
        // the callbacks.
        listener.entry = model->getNumberEntryModel();
        listener.suggestions = model->getAutoCompleteModel();
        listener.entry->setDelegate(&listener);
        listener.suggestions->setDelegate(&listener);
        // Drops the requests made during session start, so calls() counts only what the test
        // itself causes.
        network()->clearRequests();
    }
    void TearDown() override {
        // Unregistered before the base teardown, so the service no longer points at the listener
        // once the fixture is destroyed.
        phone()->getConversationService()->removeDelegate(&listener);
        EngineTest::TearDown();
    }

    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    static SimulatedNetwork* network() { return Scenario(engine()).network(); }
    // In the Return test, 0 expects a "call " request, 1 a "videoCall " request when video is
    // allowed, and 2 a "call " that is a conference.
    static void setDefaultCallAction(long long value) {
        phone()
            ->getPreferenceSettings()
            ->sub("preferences")
            ->sub("application")
            ->sub("defaultCallAction")
            ->setLongSetting(value, true);
    }
    static void addContact(std::string name,
                           std::vector<std::pair<std::string, std::string>> fields) {
        ContactRecord record{std::move(name), std::move(fields), {}, {}};
        const auto added = phone()->getContactManager()->importRecords({record}, false, false);
        // std::get<int> throws std::bad_variant_access if the import returned its other
        // alternative, which fails the test as well.
        ASSERT_EQ(std::get<int>(added), 1);
    }
    static void addHistory(std::string address, std::string display, double started) {
        CallHistoryRecord record;
        record.address = std::move(address);
        record.display = std::move(display);
        record.started = started;
        phone()->getCallHistoryService()->addCall(record);
    }
    // Formats each suggestion as "display <address>", the form every expected list in these tests
    // uses.
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (const auto& item : listener.suggestions->getAutoCompleteList())
            names.push_back(item->getSpaceItem()->display() + " <" +
                            item->getSpaceItem()->addressToDisplay() + ">");
        return names;
    }
    // rfind(prefix, 0) == 0 is a prefix test, so only requests that place an audio or video call
    // are kept.
    std::vector<std::string> calls() const {
        std::vector<std::string> placed;
        for (const auto& request : network()->requests())
            if (request.rfind("call ", 0) == 0 || request.rfind("videoCall ", 0) == 0)
                placed.push_back(request);
        return placed;
    }

    EntryListener listener;
    std::shared_ptr<OVCallEntryModel> model;
};

TEST_F(CallEntryTest, TypedTextIsEchoedOncePerPassAndDialKeysPlayTheirTone) {
    auto& entry = *listener.entry;
    // Pressing a dial key plays its tone at once, and releasing it stops the tone; the text itself
    // is set separately.
    entry.keyIsPressed('5');
    EXPECT_EQ(phone()->getDTMFService()->currentTone(), '5');
    entry.setNumberEntered("5");
    entry.keyIsReleased('5');
    EXPECT_FALSE(phone()->getDTMFService()->isPlayingTone());
    // "5" and then "55" are set in one pass, but after settle() only the latest text is echoed,
    // once.
    entry.setNumberEntered("55");
    EXPECT_TRUE(listener.heard.empty()) << "the echo comes on the next pass";
    settle();
    EXPECT_EQ(listener.heard, std::vector<std::string>{"NumberEntered=55"});

    listener.heard.clear();
    // Setting the text to what was last echoed produces no notice at all.
    entry.setNumberEntered("55");
    settle();
    EXPECT_TRUE(listener.heard.empty()) << "an unchanged text is not echoed";
    entry.keyIsPressed('a');
    EXPECT_FALSE(phone()->getDTMFService()->isPlayingTone()) << "letters play no tone";
}

TEST_F(CallEntryTest, SuggestionsComeFromContactsAndHistoryContactsFirst) {
    // Bob has two fields, so he yields two suggestions.
    addContact("Bob Builder",
               {{"softphone", "sip:bob@sip.lumiq.example"}, {"mobile", "+1 555 0101"}});
    addContact("Jim Bolton", {{"work", "+15550199"}});
    // The history entries started at 100 and 50 match "bo"; Zed (300) does not.
    addHistory("sip:bobby@elsewhere.example", "Bobby Tables", 100);
    addHistory("sip:robert@elsewhere.example", "Bob Old", 50);
    // A history entry for a contact's address is offered once, as the contact.
    addHistory("sip:bob@sip.lumiq.example", "", 200);
    addHistory("sip:zed@elsewhere.example", "Zed", 300);

    auto& entry = *listener.entry;
    // Two keystrokes before settle() give one list change.
    entry.setNumberEntered("b");
    entry.setNumberEntered("bo");
    settle();
    EXPECT_EQ(listener.listChanges, 1) << "one lookup for the burst of keys";
    auto items = listener.suggestions->getAutoCompleteList();
    // Sorting by the items' own compare yields contacts first, then history with the call started
    // at 100 ahead of the one at 50.
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    std::vector<std::string> sorted;
    for (const auto& item : items)
        sorted.push_back(item->getSpaceItem()->display() + " <" +
                         item->getSpaceItem()->addressToDisplay() + ">");
    EXPECT_EQ(sorted, (std::vector<std::string>{
                          "Bob Builder <+1 555 0101>", "Bob Builder <bob@sip.lumiq.example>",
                          "Jim Bolton <+15550199>", "Bobby Tables <bobby@elsewhere.example>",
                          "Bob Old <robert@elsewhere.example>"}));
    EXPECT_TRUE(listener.suggestions->getIsAutoCompleteShown());

    // Each case replaces the whole text. "BOB BU" matches regardless of case and across words.
    // "555" is expected to find only the spaced number, not "+15550199". "sip:zed" matches even
    // though the address is shown without its scheme. "nobody" empties the list.
    const struct {
        const char* typed;
        std::vector<std::string> expected;
    } cases[] = {
        {"BOB BU", {"Bob Builder <bob@sip.lumiq.example>", "Bob Builder <+1 555 0101>"}},
        {"1555010", {"Bob Builder <+1 555 0101>", "Dave Dunn <+15550100>"}},
        {"555", {"Bob Builder <+1 555 0101>"}},
        {"bob@sip", {"Bob Builder <bob@sip.lumiq.example>"}},
        {"sip:zed", {"Zed <zed@elsewhere.example>"}},
        {"nobody", {}},
    };
    // Both sides are sorted, so these cases check which items are listed, not their order.
    for (const auto& c : cases) {
        entry.setNumberEntered(c.typed);
        settle();
        auto got = listed();
        auto expected = c.expected;
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << c.typed;
    }
    // After the last case left the list empty, it is no longer shown.
    EXPECT_FALSE(listener.suggestions->getIsAutoCompleteShown());
}

TEST_F(CallEntryTest, ALongHistoryOffersItsMostRecentAddressesEachOnce) {
    // Hundreds of calls under one word: the addresses come newest first, each once however
    // often it was called, with the name of its latest call, and the contact's address is
    // still left to the contact.
    addContact("Ann Acme", {{"softphone", "sip:desk7@acme.example"}});
    std::vector<CallHistoryRecord> calls;
    // i % 40 spreads the 600 calls over desk0 to desk39. The newest call to deskN is the highest i
    // with i % 40 == N, so desk39's newest is i = 599 and desk38's is 598.
    for (int i = 0; i < 600; ++i) {
        CallHistoryRecord call;
        call.address = "sip:desk" + std::to_string(i % 40) + "@acme.example";
        call.display = "Acme " + std::to_string(i);
        call.started = 1000 + i;
        calls.push_back(call);
    }
    auto& index = phone()->autoCompleteIndex();
    // Written straight into the index as a batch, not through the call history service.
    ASSERT_TRUE(index.addCalls(calls));

    listener.entry->setNumberEntered("acme");
    settle();
    const auto got = listed();
    // One contact item plus a history part capped at maximumSuggestions, even though 40 distinct
    // addresses match.
    ASSERT_EQ(got.size(), 1u + OVAutoCompleteModel::maximumSuggestions);
    EXPECT_EQ(got[0], "Ann Acme <desk7@acme.example>");
    // The last call went to desk39 (i = 599), the one before to desk38, and so on.
    EXPECT_EQ(got[1], "Acme 599 <desk39@acme.example>");
    EXPECT_EQ(got[2], "Acme 598 <desk38@acme.example>");
    // desk7 is Ann's address, so its many history calls must not add a second item.
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [](const std::string& s) { return s.find("<desk7@") != s.npos; }),
              1);
}

TEST_F(CallEntryTest, ReturnPlacesACallOfTheDefaultKindAndEmptiesTheEntry) {
    const struct {
        long long defaultAction;
        bool videoAllowed;
        const char* request;
    } cases[] = {
        {0, true, "call "},
        {1, true, "videoCall "},
        {1, false, "call "},
        {2, true, "call "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultAction);
        // Ending every call and clearing requests keeps each case's count at exactly one request.
        phone()->getConversationService()->endAll();
        network()->clearRequests();
        // A default of 1 with video disallowed is expected to fall back to an audio "call ".
        network()->setConfiguration("allowVideo", platform::Value(c.videoAllowed));
        setDefaultCallAction(c.defaultAction);
        auto& entry = *listener.entry;
        entry.setNumberEntered("sip:erin@sip.lumiq.example");
        entry.specialKeyPressed(OVNumberEntryModel::returnKey);
        settle();
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls().front().rfind(c.request, 0), 0u) << calls().front();
        EXPECT_NE(calls().front().find("sip:erin@sip.lumiq.example"), std::string::npos);
        EXPECT_EQ(model->lastConversation()->isConference(), c.defaultAction == 2);
        // A placed call clears the entry.
        EXPECT_EQ(entry.numberEntered(), "");
    }

    // Nothing entered, nothing dialled; a bare name is a user at the calling account's domain.
    network()->clearRequests();
    setDefaultCallAction(0);
    // Return with nothing entered dials nothing.
    listener.entry->specialKeyPressed(OVNumberEntryModel::returnKey);
    settle();
    EXPECT_TRUE(calls().empty());
    listener.entry->setNumberEntered("frank");
    // Calls the model directly rather than via Return; the bare name gets the calling account's
    // domain.
    model->call();
    settle();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_NE(calls().front().find("sip:frank@sip.lumiq.example"), std::string::npos);
}

TEST_F(CallEntryTest, APickedSuggestionIsWhatIsDialled) {
    addContact("Bob Builder", {{"softphone", "sip:bob@sip.lumiq.example"}});
    auto& entry = *listener.entry;
    entry.setNumberEntered("bui");
    settle();
    ASSERT_EQ(listener.suggestions->getAutoCompleteList().size(), 1u);
    listener.heard.clear();
    // Choosing an item and then acting on it hides the list, sets the entered object, and finally
    // sets the text, in that order.
    listener.suggestions->setAutoCompleteItem(listener.suggestions->getAutoCompleteList().front());
    listener.suggestions->autoCompleteAction();
    settle();
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"IsAutoCompleteShown=NO",
                                                        "ObjectEntered=bob@sip.lumiq.example",
                                                        "NumberEntered=bob@sip.lumiq.example"}));
    ASSERT_NE(entry.objectEntered(), nullptr);
    EXPECT_EQ(entry.objectEntered()->displayName(), "Bob Builder");
    entry.specialKeyPressed(OVNumberEntryModel::returnKey);
    settle();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_GE(model->lastConversation()->entityID(), 0) << "the call names the contact";
}

TEST_F(CallEntryTest, HistoryKeepsEveryCallAndTheRedialListTheLastAddresses) {
    Scenario scenario(engine());
    scenario.callsTo("sip:busy2@sip.lumiq.example", RemoteAnswer::busy);
    for (const char* address :
         {"sip:a@x.example", "sip:b@x.example", "sip:A@x.example", "sip:busy2@sip.lumiq.example"}) {
        listener.entry->setNumberEntered(address);
        // pass(0.5) lets each call get under way before the next one is placed.
        model->audioCall();
        pass(0.5);
    }
    // The busy party failed the call; the others are still connected.
    const auto conversations = phone()->getConversationService()->getAllConversations();
    EXPECT_EQ(std::count_if(conversations.begin(), conversations.end(),
                            [](const auto& c) { return c->isLive(); }),
              3);
    auto suggestions = model->getAutoCompleteModel();
    suggestions->redialShow();
    std::vector<std::string> redial;
    for (const auto& item : suggestions->getRedialList())
        redial.push_back(item->address());
    EXPECT_EQ(redial, (std::vector<std::string>{"sip:busy2@sip.lumiq.example", "sip:A@x.example",
                                                "sip:b@x.example"}))
        << "newest first, one entry an address whatever its case";
    // History keeps all four calls, including both spellings and the failed one.
    EXPECT_EQ(phone()->getCallHistoryService()->historyItems().size(), 4u);

    // An incoming call nobody answered is kept as missed, and the history outlives the session.
    scenario.incomingCall("sip:caller@x.example", "Carol");
    settle();
    scenario.remoteHangsUp(
        phone()->getConversationService()->getAllConversations().back()->callIdentifier());
    settle();
    const auto items = phone()->getCallHistoryService()->historyItems();
    ASSERT_EQ(items.size(), 5u);
    // History is newest first, so the missed incoming call is at the front.
    EXPECT_TRUE(items.front()->record().incoming);
    EXPECT_TRUE(items.front()->record().missed);
    // Logging out and starting a new session makes the count come from what was stored.
    engine().logout(StartupService::LogoutReason::user);
    pass(1);
    startSession();
    EXPECT_EQ(phone()->getCallHistoryService()->historyItems().size(), 5u);
}

TEST_F(CallEntryTest, NewConversationsAllowedIsReportedOnChangeOnly) {
    // Not while the session starts, then once the calling account is up.
    EXPECT_EQ(listener.allowedReports, (std::vector<bool>{false, true}));
    // Losing and then regaining the network adds exactly one false and one true report.
    Scenario(engine()).dropNetwork();
    pass(0.1);
    Scenario(engine()).restoreNetwork();
    pass(1);
    EXPECT_EQ(listener.allowedReports, (std::vector<bool>{false, true, false, true}));
}

// Links hand their target on as it came: the dial plan decodes it, drops what names no one
// (URI headers, a tel link's parameters) and says why when nothing can be dialled.
TEST_F(CallEntryTest, TheDialPlanReadsLinkTargetsAndSaysWhyNothingIsDialled) {
    const auto plan = phone()->getDialPlanService();
    const struct {
        const char* label;
        std::string text;
        const char* dialled;
        const char* reason;
    } cases[] = {
        {"escaped plus", "%2B15550100", "+15550100", ""},
        {"escaped separators", "%28416%29%20555-1234", "4165551234", ""},
        {"tel scheme and separators", "tel:+1-555-0100", "+15550100", ""},
        {"extension", "5550100;ext=12", "5550100", ""},
        {"phone context", "tel:5550100;phone-context=+1-416", "5550100", ""},
        {"headers of an address", "bob@example.com?subject=hi", "sip:bob@example.com", ""},
        {"headers of a SIP URI", "sip:bob@example.com?subject=hi&priority=urgent",
         "sip:bob@example.com", ""},
        {"SIP parameters stay", "sip:bob@example.com;transport=tcp",
         "sip:bob@example.com;transport=tcp", ""},
        {"escaped at sign", "bob%40example.com", "sip:bob@example.com", ""},
        {"escaped name", "Zo%C3%AB", "sip:Zo\xC3\xAB@sip.lumiq.example", ""},
        {"bare name", "frank", "sip:frank@sip.lumiq.example", ""},
        {"escape cut short", "555%2", "", "hexadecimal"},
        {"escape of no hex digits", "%ZZ5550100", "", "hexadecimal"},
        {"escape to a byte that is not UTF-8", "555%A61234", "", "not UTF-8"},
        {"escape to a control character", "555%0A1234", "", "control"},
        {"escaped NUL", "bob%00", "", "control"},
        {"bytes that are not UTF-8",
         "555\xA6"
         "1234",
         "", "not UTF-8"},
        {"control character",
         "555\x01"
         "1234",
         "", "control"},
        {"blank", "   ", "", "no number"},
        {"headers only", "?subject=hi", "", "no number"},
        {"escaped blank", "%20", "", "no number"},
        {"tel link without a number", "tel:alice", "", "no phone number"},
        {"name with blanks", "two words", "", "blanks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case is checked through both resolve() and dialString(), which must agree on the
        // address.
        const auto resolution = plan->resolve(c.text);
        EXPECT_EQ(resolution.address, c.dialled);
        // A resolution converts to true exactly when an address was dialled.
        EXPECT_EQ(static_cast<bool>(resolution), *c.dialled != '\0');
        // Reasons are matched as substrings, and a successful resolution must leave whyNot empty.
        if (*c.reason)
            EXPECT_NE(resolution.whyNot.find(c.reason), std::string::npos) << resolution.whyNot;
        else
            EXPECT_EQ(resolution.whyNot, "");
        EXPECT_EQ(plan->dialString(c.text), c.dialled);
    }
}

TEST(DialPlanService, TypedTextBecomesTheAddressDialled) {
    // A plan made without the engine leaves "bob" as it is, whereas the engine's plan adds the
    // account's domain. Separators are dropped from numbers, a port or another scheme is kept, and
    // any blank inside the text yields "".
    DialPlanService plan;
    const struct {
        const char* typed;
        const char* dialled;
    } cases[] = {
        {"(416) 555-1234", "4165551234"},
        {" +1 416.555.1234 ", "+14165551234"},
        {"*72#", "*72#"},
        {"sip:bob@x.example", "sip:bob@x.example"},
        {"bob@x.example", "sip:bob@x.example"},
        {"bob@x.example:5070", "sip:bob@x.example:5070"},
        {"callto:bob", "callto:bob"},
        {"bob", "bob"},
        {"   ", ""},
        {"bo\tb", ""},
        {"two words", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan.dialString(c.typed), c.dialled) << c.typed;
    EXPECT_FALSE(plan.isNumberCallable("  "));
    EXPECT_TRUE(plan.isNumberCallable("5551234"));
}

// The demo's parties answer as the network describes them however the user writes their
// address: with or without the scheme, a bare name at the calling account's domain.
TEST_F(CallEntryTest, TypedAddressesReachTheDemoPartiesTheNetworkDescribes) {
    const struct {
        const char* typed;
        int status;
    } cases[] = {
        {"busy@sip.lumiq.example", Conversation::statusFailed},
        {"busy", Conversation::statusFailed},
        {"SIP:Busy@sip.lumiq.example", Conversation::statusFailed},
        {"nobody@sip.lumiq.example", Conversation::statusConnected},
        {"nobody", Conversation::statusConnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Ends the previous case's call so that lastConversation() is this case's call.
        phone()->getConversationService()->endAll();
        listener.entry->setNumberEntered(c.typed);
        listener.entry->specialKeyPressed(OVNumberEntryModel::returnKey);
        // Three seconds lets the network's answer arrive. The "busy" spellings, whether bare, with
        // the domain, or with the scheme and name in another case, all fail.
        pass(3);
        auto call = model->lastConversation();
        ASSERT_TRUE(call);
        EXPECT_EQ(call->connectionStatus(), c.status);
        EXPECT_FALSE(call->wasConnected()) << "nobody answers";
    }
}

} // namespace
