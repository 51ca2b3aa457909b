/*
 * Drives the archive window's controller against a demo engine in which SetUp saves messages for
 * three parties at a fixed time. The tests cover selection on open, search through the filter
 * field and the type menu, the yellow marks in the shown transcript, how rooms are named, how a
 * long name is drawn in the list, deletion with a confirmation sheet, engine changes during a
 * selection, requests made before the list arrives, and menus that depend on the enabled features.
 * Helpers open the shared window and settle, type a filter and send its change by hand, and
 * collect the marked spans from the web view's document. TearDown closes any sheets and the window
 * and resets the window server, so no window outlives a test.
 */
#include "app/AppTestSupport.h"
#include "app/base/SheetsTracker.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "engine/ArchiveService.h"
#include "engine/FeaturesService.h"
#include "engine/OVContactManager.h"
#include "platform/graphics/Image.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"
#include "platform/kit/Workspace.h"

using namespace app_test;

namespace {

constexpr const char* dave = "dave@chat.lumiq.example";
constexpr const char* erin = "erin@chat.lumiq.example";
constexpr const char* frank = "frank@chat.lumiq.example";

// The service is looked up on every call, so it always belongs to the engine SetUp started.
std::shared_ptr<ArchiveService> archive() {
    return StartupService::instance().phoneService()->getArchiveService();
}

// Addresses are returned in the window's row order, which the tests compare against expected
// lists.
std::vector<std::string> names(const IMArchiveWindowController& window) {
    std::vector<std::string> out;
    for (const auto& contact : window.contacts())
        out.push_back(contact->address());
    return out;
}

// A signed-in engine with archived conversations with three parties, on the manual clock.
class ArchiveWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The window server is reset before the engine starts, so no window is left over from an
        // earlier test.
        platform::WindowServer::shared().reset();
        initializeDemoEngine({"Friends"});
        signInDemoUser();
        // If sign-in failed fatally, nothing is saved to an archive that has no session.
        if (HasFatalFailure())
            return;
        // IM and SMS are on and group chat is off; tests that need rooms turn groups on before
        // open().
        features(true, true, false);
        const auto when = platform::Date::fromUnixTime(1'700'000'000);
        // All three parties get the same fixed time. This item keeps the default kind, while the
        // next one is saved as textMessage, which the type filter in the first test isolates.
        daveHello = archive()->save(dave, "<font>Hello World</font>", when);
        // The colour attribute and the link give the search text that exists only in markup, and
        // give it an element other than font to leave alone.
        daveAgain = archive()->save(
            dave, "<font color=\"#112233\">Well, hello again. HELLO!</font> <a href=\"x\">more</a>",
            when, ArchiveItem::textMessage);
        archive()->save(erin, "<font>Colour of the tram</font>", when);
        archive()->save(frank, "<font>Frank's note</font>", when);
    }
    void TearDown() override {
        // Sheets are closed before the window, so no confirmation sheet stays attached to a window
        // that is closing.
        SheetsTracker::sharedController().closeAllSheets();
        IMArchiveWindowController::close();
        settle();
        platform::WindowServer::shared().reset();
        AppTest::TearDown();
    }
    static void features(bool im, bool sms, bool groups) {
        auto service = StartupService::instance().featuresService();
        service->setFeatureAvailable("instantMessagingEnabled", im);
        service->setFeatureAvailable("textMessagingEnabled", sms);
        service->setFeatureAvailable("groupChatEnabled", groups);
    }
    static IMArchiveWindowController& open() {
        // The controller is shared, so later calls return this same window until close() is
        // called.
        auto& window = IMArchiveWindowController::sharedIMArchiveWindowController();
        window.showWindow(nullptr);
        settle();
        return window;
    }
    static void type(IMArchiveWindowController& window, const std::string& text) {
        window.filterTextField().setStringValue(text);
        // Setting the value from code sends no change action, so the handler is called directly.
        window.filterTextChanged();
        settle();
    }
    static std::vector<std::string> highlights(IMArchiveWindowController& window) {
        std::vector<std::string> out;
        for (const auto& span :
             window.chatWebView().mainFrameDocument().getElementsByTagName("span")) {
            // Only spans whose style matches exactly the mark that highlightedHTML writes count as
            // highlights.
            if (span.getAttribute("style") == "background: #ffff00;")
                out.push_back(span.textContent());
        }
        return out;
    }

    std::shared_ptr<ArchiveItem> daveHello;
    std::shared_ptr<ArchiveItem> daveAgain;
};

TEST_F(ArchiveWindowTest, OpensOnTheFirstPartyAndItsFirstConversationAndSearchesWithHighlights) {
    auto& window = open();
    EXPECT_EQ(names(window), (std::vector<std::string>{dave, erin, frank}));
    EXPECT_EQ(window.contactsTableView().selectedRow(), 0);
    ASSERT_EQ(window.items().size(), 2u);
    EXPECT_EQ(window.itemsTableView().selectedRow(), 0);
    EXPECT_NE(window.shownTranscript().find("Hello World"), std::string::npos);
    EXPECT_TRUE(highlights(window).empty());

    // The search runs in the engine; the shown transcript marks every match in its own text.
    type(window, "  hello ");
    ASSERT_EQ(window.items().size(), 2u);
    EXPECT_EQ(highlights(window), std::vector<std::string>{"Hello"});
    // Passing false replaces the selection rather than extending it.
    window.itemsTableView().selectRow(1, false);
    settle();
    // The marks keep the case written in the text, so both "hello" and "HELLO" are found.
    EXPECT_EQ(highlights(window), (std::vector<std::string>{"hello", "HELLO"}));
    EXPECT_NE(window.shownTranscript().find("Well, "), std::string::npos)
        << "the text between matches stays as it was";
    EXPECT_NE(window.shownTranscript().find("more"), std::string::npos)
        << "only font elements are rebuilt";

    // This text appears only in the colour attribute, so nothing matches and the transcript shows
    // nothing.
    type(window, "112233"); // only inside markup
    EXPECT_TRUE(window.items().empty());
    EXPECT_EQ(window.shownTranscript().find("Hello"), std::string::npos);

    // The type menu narrows by kind; its items carry their codes.
    type(window, "");
    ASSERT_FALSE(window.filterBoxHidden());
    EXPECT_EQ(window.filterTypeField().itemTitles(),
              (std::vector<std::string>{"All", "Instant Message", "Mobile Text Message"}));
    // Only the item saved as textMessage remains under this type.
    window.filterByType(4);
    settle();
    ASSERT_EQ(window.items().size(), 1u);
    EXPECT_EQ(window.items().front()->itemID(), daveAgain->itemID());

    // Another party's list.
    window.filterByType(0);
    window.contactsTableView().selectRow(1, false);
    settle();
    ASSERT_EQ(window.items().size(), 1u);
    EXPECT_NE(window.shownTranscript().find("tram"), std::string::npos);
}

// A transcript as the chat window keeps it: the other party's messages come in plain or in
// their own markup, the user's in a font. The search marks the word in each, never in the
// sender's name and time.
TEST_F(ArchiveWindowTest, TheSearchMarksTheWordInEveryonesMessages) {
    const auto when = platform::Date::fromUnixTime(1'700'000'100);
    // The sender's block holds the name and time, and contains "Tram", so it shows whether the
    // search marks names.
    const std::string line = "<p class=\"spaceabove\"><div class=\"username_buddy\">Gina Tram "
                             "&nbsp;</div><div class=\"timestamp_buddy\">10:02</div></p>";
    archive()->save(
        "gina@chat.lumiq.example",
        "<div class=\"buddy\">Is the tram late?" + line + "</div>"
        "<div class=\"buddy\"><b>The tram</b> is here" + line + "</div>"
        "<div class=\"user\"><span style=\" color: #000000\"><font face=\"Helvetica\">No tram "
        "for me</font></span><p class=\"spaceabove\"><div class=\"username\">Alice "
        "&nbsp;</div></p></div>",
        when);
    auto& window = open();
    type(window, "tram");
    // The new party's row is searched for by address, since its position in the list is not set by
    // the test.
    long gina = -1;
    for (std::size_t i = 0; i < window.contacts().size(); ++i)
        if (window.contacts()[i]->address() == "gina@chat.lumiq.example")
            gina = static_cast<long>(i);
    ASSERT_GE(gina, 0);
    window.contactsTableView().selectRow(gina, false);
    settle();
    ASSERT_EQ(window.items().size(), 1u);
    // Three marks means one per message: plain text, bold buddy markup and the user's font text.
    // The "Tram" in each sender line stays unmarked.
    EXPECT_EQ(highlights(window), (std::vector<std::string>{"tram", "tram", "tram"}))
        << window.shownTranscript();
    EXPECT_NE(window.shownTranscript().find("Gina Tram"), std::string::npos)
        << "the sender's line stays, unmarked";
}

// A group chat started from a contact's menu has a room made up for it: the archive lists it
// as a group chat, never by that identifier. A room with a name keeps it.
TEST_F(ArchiveWindowTest, ARoomStartedHereIsListedAsAGroupChat) {
    const auto when = platform::Date::fromUnixTime(1'700'000'200);
    // One room has an identifier generated for it and the other has its own name; both are saved
    // as group chats.
    archive()->save("chat-1-1797306636@conference.chat.lumiq.example", "<font>Hi all</font>", when,
                    ArchiveItem::groupChat);
    archive()->save("lobby@conference.chat.lumiq.example", "<font>Hi lobby</font>", when,
                    ArchiveItem::groupChat);
    // Groups are turned on before open(), so the window lists the rooms.
    features(true, true, true);
    auto& window = open();
    std::vector<std::string> shown;
    // Each row's first-column value is read as the data source gives it, which is the text drawn
    // in that row.
    for (long row = 0; row < static_cast<long>(window.contacts().size()); ++row)
        shown.push_back(window
                            .tableViewObjectValueForTableColumn(
                                window.contactsTableView(),
                                window.contactsTableView().tableColumns().front().get(), row)
                            .stringValue());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Group Chat"), shown.end());
    for (const auto& name : shown)
        EXPECT_EQ(name.find("chat-1-"), std::string::npos) << name;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "lobby@conference.chat.lumiq.example"),
              shown.end());
}

// The parties' list as drawn: a room its server lists goes by the listed name, as its window is
// titled, and a name wider than the list ends in an ellipsis in sight, never cut at the list's
// edge.
TEST_F(ArchiveWindowTest, ARoomGoesByItsListedNameAndALongNameEndsInAnEllipsisInSight) {
    const auto when = platform::Date::fromUnixTime(1'700'000'200);
    const std::string room = "release@rooms.chat.lumiq.example";
    // The address is long enough to be wider than the parties' list.
    const std::string longName = "bartholomew.fitzwilliam-worthington@chat.lumiq.example";
    archive()->save(room, "<font>Dates first</font>", when, ArchiveItem::groupChat);
    archive()->save(longName, "<font>Hello from far away</font>", when);
    features(true, true, true);
    auto& window = open();
    auto& table = window.contactsTableView();
    const auto rowOf = [&](const std::string& address) {
        const auto& all = window.contacts();
        const auto at = std::find_if(all.begin(), all.end(),
                                     [&](const auto& c) { return c->address() == address; });
        return at == all.end() ? -1L : static_cast<long>(at - all.begin());
    };
    ASSERT_GE(rowOf(room), 0);
    ASSERT_GE(rowOf(longName), 0);
    // The room's row shows a title, not the address it was saved under.
    EXPECT_EQ(window.tableViewObjectValueForTableColumn(table, table.tableColumns().front().get(),
                                                        rowOf(room))
                  .stringValue(),
              "Release planning");

    // The long name's row, drawn: its ink ends inside the part of the list in sight, and what
    // ends it lies on the baseline alone (the ellipsis' dots), not a letter cut in half.
    table.deselectAll(nullptr);
    window.window()->display();
    const auto shot = window.window()->snapshot();
    ASSERT_TRUE(shot);
    // The visible rect is converted to window coordinates, so only the part of the row on screen
    // is examined.
    const platform::Rect inSight = table.convertRectToView(table.visibleRect(), nullptr);
    const platform::Rect row =
        table.convertRectToView(table.rectOfRow(rowOf(longName)), nullptr).intersection(inSight);
    ASSERT_GT(row.width(), 20);
    // The background colour is sampled one point inside the row's left edge at mid-height, where
    // no text is expected.
    const auto ground = shot->colorAt(static_cast<int>(row.minX()) + 1,
                                      static_cast<int>(row.midY()));
    // A pixel counts as ink when its channel differences from the background add up to more than
    // 0.9; black on white adds up to 3.
    const auto inked = [&](int x, int y) {
        const auto c = shot->colorAt(x, y);
        return std::abs(c.redComponent() - ground.redComponent()) +
                   std::abs(c.greenComponent() - ground.greenComponent()) +
                   std::abs(c.blueComponent() - ground.blueComponent()) >
               0.9;
    };
    int inkRight = -1;
    // The top and bottom pixel rows are skipped. inkRight ends up as the rightmost column that
    // holds any ink.
    for (int x = static_cast<int>(row.minX()); x < static_cast<int>(row.maxX()); ++x)
        for (int y = static_cast<int>(row.minY()) + 1; y < static_cast<int>(row.maxY()) - 1; ++y)
            if (inked(x, y))
                inkRight = x;
    // Ink more than 40 points past the row's left edge shows that a name was drawn at all.
    ASSERT_GT(inkRight, static_cast<int>(row.minX()) + 40) << "the name drawn";
    // Ink must stop at least 2 points short of the visible edge.
    EXPECT_LT(inkRight, static_cast<int>(row.maxX()) - 2) << "the name runs into the list's edge";
    int lowest = 1 << 20, highest = -1;
    // In the last nine inked columns, a vertical spread of at most 3 pixels fits baseline dots
    // only; a letter cut in half would span more rows.
    for (int x = inkRight - 8; x <= inkRight; ++x)
        for (int y = static_cast<int>(row.minY()) + 1; y < static_cast<int>(row.maxY()) - 1; ++y)
            if (inked(x, y)) {
                lowest = std::min(lowest, y);
                highest = std::max(highest, y);
            }
    EXPECT_LE(highest - lowest, 3) << "the name ends in the ellipsis' dots";
}

TEST_F(ArchiveWindowTest, HighlightingKeepsTheTextAndMarksEveryMatchIgnoringCaseAndAccents) {
    // This is the same mark string that highlights() looks for.
    const std::string mark = "<span style=\"background: #ffff00;\">";
    const struct {
        std::string text, filter, html;
    } cases[] = {
        {"Hello world", "hello", mark + "Hello</span><span> world</span>"},
        {"say HELLO", "hello", "<span>say </span>" + mark + "HELLO</span>"},
        {"ÉTÉ été", "été", mark + "ÉTÉ</span><span> </span>" + mark + "été</span>"},
        // Folded as the search folds: without accents, every word of the filter.
        {"Café crème", "cafe CREME", mark + "Café</span><span> </span>" + mark + "crème</span>"},
        {"Zoë and Zoe", "zoe", mark + "Zoë</span><span> and </span>" + mark + "Zoe</span>"},
        // Words of punctuation alone are no part of the search.
        {"thanks :)", "thanks :)", mark + "thanks</span><span> :)</span>"},
        {"call - today", "call - today",
         mark + "call</span><span> - </span>" + mark + "today</span>"},
        {"a <b> & c", "b", "<span>a &lt;</span>" + mark + "b</span><span>&gt; &amp; c</span>"},
        {"nothing", "zzz", "<span>nothing</span>"},
    };
    // highlightedHTML is static, so no window is needed for these cases.
    for (const auto& c : cases)
        EXPECT_EQ(IMArchiveWindowController::highlightedHTML(c.text, c.filter), c.html) << c.text;

    // Over a message's markup the tags stay where they were: a smiley's picture is kept.
    const struct {
        std::string markup, filter, html;
    } markups[] = {
        {"Lunch <img src=\"smile.png\" alt=\">:)\"> today", "lunch",
         mark + "Lunch</span><span> </span><img src=\"smile.png\" alt=\">:)\"><span> today</span>"},
        {"fish &amp; chips<br/>later", "chips",
         "<span>fish &amp; </span>" + mark + "chips</span><br/><span>later</span>"},
        {"<img src=\"wink.png\">", "wink", "<img src=\"wink.png\">"},
    };
    for (const auto& c : markups)
        EXPECT_EQ(IMArchiveWindowController::highlightedMarkup(c.markup, c.filter), c.html)
            << c.markup;
}

TEST_F(ArchiveWindowTest, DeletingTakesTheLastSelectedConversationAtOnceAndAPartyAfterAsking) {
    auto& window = open();
    window.itemsTableView().selectRowIndexes({0, 1}, false);
    // Passing true extends the selection, which makes row 1 the last selected; only that row is
    // deleted.
    window.itemsTableView().selectRow(1, true); // the last selected
    settle();
    window.deleteSelection(window.itemsTableView());
    settle();
    ASSERT_EQ(window.items().size(), 1u);
    EXPECT_EQ(window.items().front()->itemID(), daveHello->itemID());
    // The engine's archive has lost the item too, not just the window's list.
    EXPECT_EQ(archive()->itemsFor(dave).size(), 1u);
    EXPECT_EQ(window.itemsTableView().selectedRow(), 0);

    // The last party: asked first; No keeps it, Yes removes it and row 0 is selected.
    window.contactsTableView().selectRow(2, false);
    settle();
    window.deleteSelection(window.contactsTableView());
    platform::Window* sheet = window.window()->attachedSheet();
    ASSERT_TRUE(sheet);
    // The second button answers No and keeps the party; the first button, used below, answers Yes.
    platform::WindowServer::shared().endSheet(*sheet, platform::AlertFirstButtonReturn + 1);
    settle();
    EXPECT_EQ(names(window).size(), 3u);
    window.deleteSelection(window.contactsTableView());
    sheet = window.window()->attachedSheet();
    ASSERT_TRUE(sheet);
    platform::WindowServer::shared().endSheet(*sheet, platform::AlertFirstButtonReturn);
    settle();
    EXPECT_EQ(names(window), (std::vector<std::string>{dave, erin}));
    EXPECT_EQ(window.contactsTableView().selectedRow(), 0);
    EXPECT_FALSE(archive()->inArchive(frank));
}

TEST_F(ArchiveWindowTest, EngineChangesWhileTheUserSelectsKeepTheSelectionOnItsParty) {
    auto& window = open();
    window.contactsTableView().selectRow(2, false); // frank
    settle();
    // Another window deletes erin's archive; a new party arrives; frank stays selected.
    archive()->archiveContacts()[1]->remove();
    archive()->save("gina@chat.lumiq.example", "<font>new</font>", platform::Date::now());
    settle();
    EXPECT_EQ(names(window), (std::vector<std::string>{dave, frank, "gina@chat.lumiq.example"}));
    // The selection moves from row 2 to row 1 because a row above it went away; it follows the
    // party, not the index.
    EXPECT_EQ(window.contactsTableView().selectedRow(), 1);
    ASSERT_EQ(window.items().size(), 1u);

    // A conversation archived with the shown party joins its list.
    archive()->save(frank, "<font>later</font>", platform::Date::now());
    // No settle is needed here: the shown list grows as soon as the item is saved.
    EXPECT_EQ(window.items().size(), 2u);

    // A filter answered after its party went shows nothing of it.
    type(window, "note");
    // A party is removed while the filter's answer is still pending; the window then shows no
    // items and has no selection.
    archive()->archiveContacts()[1]->remove();
    settle();
    EXPECT_TRUE(window.items().empty());
    EXPECT_EQ(window.contactsTableView().selectedRow(), -1);
}

TEST_F(ArchiveWindowTest, AContactAskedForBeforeTheListArrivesIsSelectedWhenItDoes) {
    // The contact's address field holds the second party's address, and the window is asked for it
    // before its list exists.
    auto contact = std::make_shared<OVEntity>(77, OVEntity::typeLogicalContact, "Erin");
    contact->updateField(std::string(OVField::fieldJidAddr), erin);
    auto& window = IMArchiveWindowController::sharedIMArchiveWindowController();
    window.showChatsFor(contact);
    // The list is still empty until settling delivers it, so the request has to be remembered.
    EXPECT_TRUE(window.contacts().empty());
    window.showWindow(nullptr);
    settle();
    EXPECT_EQ(window.contactsTableView().selectedRow(), 1);
    EXPECT_NE(window.shownTranscript().find("tram"), std::string::npos);

    // The address with an "xmpp:" prefix picks the same party as the bare address.
    window.showChatsForAddress(std::string("xmpp:") + frank);
    settle();
    EXPECT_EQ(window.contactsTableView().selectedRow(), 2);

    // The same by address, as a chat window's archive link asks a window just made.
    IMArchiveWindowController::close();
    auto& fresh = IMArchiveWindowController::sharedIMArchiveWindowController();
    fresh.showWindow(nullptr);
    fresh.showChatsForAddress(erin);
    EXPECT_TRUE(fresh.contacts().empty());
    settle();
    EXPECT_EQ(fresh.contactsTableView().selectedRow(), 1);
    EXPECT_NE(fresh.shownTranscript().find("tram"), std::string::npos);
}

TEST_F(ArchiveWindowTest, TheTypeMenuAndColumnFollowTheMessagingFeatures) {
    // The window is closed before the features change, so the next open() builds a window with the
    // new set.
    IMArchiveWindowController::close();
    features(true, false, false);
    auto& imOnly = open();
    // With IM alone the type menu's box is hidden, but the items table keeps its type column.
    EXPECT_TRUE(imOnly.filterBoxHidden());
    EXPECT_TRUE(imOnly.itemsTableView().tableColumnWithIdentifier("type"));
    IMArchiveWindowController::close();

    // Without IM, the menu lists only the remaining kinds, and the type column is absent.
    features(false, true, true);
    auto& noIM = open();
    EXPECT_FALSE(noIM.filterBoxHidden());
    EXPECT_EQ(noIM.filterTypeField().itemTitles(),
              (std::vector<std::string>{"All", "Mobile Text Message", "Group Chat"}));
    EXPECT_FALSE(noIM.itemsTableView().tableColumnWithIdentifier("type"));

    // A link in a transcript is not followed in the window (the opener is a stand-in).
    platform::Workspace::sharedWorkspace().setOpenerProgram("/nonexistent/opener");
    platform::WebNavigationAction click;
    click.navigationType = platform::WebNavigationType::LinkClicked;
    click.url = "https://example.com/";
    // A clicked link is ignored, while any other navigation, such as loading the transcript, is
    // used.
    EXPECT_EQ(noIM.webViewDecidePolicyForNavigationAction(noIM.chatWebView(), click),
              platform::WebPolicyDecision::Ignore);
    click.navigationType = platform::WebNavigationType::Other;
    EXPECT_EQ(noIM.webViewDecidePolicyForNavigationAction(noIM.chatWebView(), click),
              platform::WebPolicyDecision::Use);
    // The opener setting is cleared after the check.
    platform::Workspace::sharedWorkspace().setOpenerProgram({});
}

} // namespace
