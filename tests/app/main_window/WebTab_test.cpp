#include "app/RemotePageTestSupport.h"
#include "app/contacts/ContactEditorController.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/BrowserTabViewController.h"
#include "app/main_window/FunctionModuleController.h"
#include "engine/ConversationService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/SettingBlock.h"
#include "platform/kit/Workspace.h"
#include "platform/web/WebView.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

using namespace app_test;

namespace {

struct Placed {
    std::string address;
    std::string name;
    Conversation::Kind kind;
};

// Signed in to the main window with the first web tab shown, its page served by a loopback
// server; links are clicked through the headless screen.
class WebTabTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        opened = recordOpenedAddresses(tmp.path());
        signInToMainView();
    }
    void TearDown() override {
        ContactEditorController::cleanup();
        platform::Workspace::sharedWorkspace().setOpenerProgram({});
        SignInTest::TearDown();
    }

    static FunctionModuleController& tabs() { return FunctionModuleController::sharedController(); }
    static BrowserTabViewController& tab() {
        return *dynamic_cast<BrowserTabViewController*>(
            tabs().records().at("browser1").controller.get());
    }
    static platform::WebView& page() { return *tab().webView(); }
    static std::shared_ptr<SettingBlock> webSettings() {
        return engine().phoneService()->getPreferenceSettings()->sub("preferences")->sub(
            "webBrowser");
    }
    static std::shared_ptr<ConversationService> calls() {
        return engine().phoneService()->getConversationService();
    }

    static bool waitFor(const std::function<bool()>& done, double seconds = 10) {
        return waitOnWallClock(done, seconds);
    }
    // Whether the page holds the text (lines as laid out do not matter).
    static bool shows(std::string_view text) {
        return page().mainFrameDocument().documentElement().textContent().find(text) !=
               std::string::npos;
    }
    static std::size_t sessionCount() {
        return engine().phoneService()->getIMService()->sessions().size();
    }

    // The tab set to `url` in the settings, rebuilt and shown, with short network limits.
    void point(const std::string& url) {
        webSettings()->sub("url1")->setStringSetting(url, true);
        platform::HTTPLoader::Options options;
        options.timeout = 2;
        options.connectTimeout = 2;
        page().setNetworkOptions(options);
        tabs().reloadTabs();
        tabs().displayTab("browser1", true);
    }
    void open(const std::string& url, std::string_view expected) {
        point(url);
        ASSERT_TRUE(waitFor([&] {
            return page().mainFrameDocument().baseURL() == url && shows(expected);
        })) << page().renderedText();
    }

    // A click in the middle of the link whose address holds `part`, through the window.
    void clickLink(std::string_view part) {
        ASSERT_NE(page().window(), nullptr) << "the tab is shown";
        page().updateLayout();
        for (const auto& area : page().linkAreas()) {
            if (area.url.find(part) == std::string::npos || area.rects.empty())
                continue;
            screen->click(*page().window(),
                          page().convertPointToView(area.rects.front().center(), nullptr));
            settle();
            return;
        }
        ADD_FAILURE() << "no link to " << part;
    }

    static std::vector<Placed> placedCalls() {
        std::vector<Placed> placed;
        for (const auto& call : calls()->getAllConversations())
            if (!call->participants().empty())
                placed.push_back({call->participants().front()->address(),
                                  call->participants().front()->displayName(), call->kind()});
        return placed;
    }
    static void endCalls() {
        for (const auto& call : calls()->getAllConversations())
            call->end();
        runFor(2);
        settle();
    }

    LoopbackHTTPServer server;
    std::filesystem::path opened;
};

std::string fieldOf(const std::shared_ptr<OVEntity>& contact, std::string_view name) {
    const auto field = contact->getFieldByName(name);
    return field ? field->valueStr() : std::string();
}

// The links side by side with short texts, so that all of them are in sight in the tab.
std::string linkList(const std::vector<std::string>& hrefs) {
    std::string html = "<html><body><p>Links</p><p>";
    for (std::size_t i = 0; i < hrefs.size(); ++i)
        html += "<a href=\"" + hrefs[i] + "\">L" + std::to_string(i) + "</a> ";
    return html + "</p></body></html>";
}

TEST_F(WebTabTest, TheProductsOwnPageIsShownAndItsLinksCallAndAddContacts) {
    tabs().displayTab("browser1", true);
    ASSERT_TRUE(waitFor([] { return shows("Lumiq Portal"); })) << page().renderedText();
    EXPECT_EQ(tab().url(), "file://%INSTROOT%/html/portal.html");
    EXPECT_TRUE(page().mainFrameURL().starts_with("file:///"));

    clickLink("placecall:target=sip:dave@");
    ASSERT_EQ(placedCalls().size(), 1u);
    EXPECT_EQ(placedCalls()[0].address, "sip:dave@sip.lumiq.example");
    EXPECT_EQ(placedCalls()[0].name, "Dave Dunn");
    endCalls();

    clickLink("addcontact:displayas=Paula");
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    const auto& editor = *ContactEditorController::openControllers()[0];
    EXPECT_EQ(editor.contact()->displayName(), "Paula Park");
    EXPECT_EQ(editor.selectedGroups(), std::vector<std::string>{"Work"});
}

// Every command, written as the link's scheme or its only word, on the configured page; a
// link that merely holds a command word elsewhere is an ordinary link.
TEST_F(WebTabTest, CommandLinksOfTheConfiguredPage) {
    const std::string dave = "sip:dave@sip.lumiq.example";
    std::size_t sessionsBefore = 0;
    server.setPage("/next?placecall:target=1001", "<p>Next page</p>");
    server.setPage("/portal",
                   linkList({"placecall:target=" + dave + ";displayas=Dave%20Dunn",
                             "placecall:target=sip:carol@sip.lumiq.example;mode=video",
                             "placecall:displayas=Nobody",
                             "viewcontact:target=sip:mei@sip.lumiq.example",
                             "viewcontact:target=sip:unknown@nowhere.example",
                             "addcontact:displayas=Paula%20Park;firstname=Paula;uri=sip:paula@x."
                             "example;homenumber=+15550199;group=Work",
                             "addcontact:firstname=Olga;uri=sip:olga@x.example",
                             "sendmessage:target=mei@chat.lumiq.example;displayas=Mei",
                             "sendmessage:target=sip:dave@sip.lumiq.example;protocol=sip",
                             "openPreferencesAdvanced",
                             server.url("/next?placecall:target=1001")}));
    open(server.url("/portal"), "Links");

    struct Case {
        std::string link;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"placecall:target=" + dave,
         [&] {
             ASSERT_EQ(placedCalls().size(), 1u);
             EXPECT_EQ(placedCalls()[0].address, dave);
             EXPECT_EQ(placedCalls()[0].name, "Dave Dunn") << "%20 reads as a blank";
             EXPECT_EQ(placedCalls()[0].kind, Conversation::Kind::audio);
         }},
        {"mode=video",
         [&] {
             ASSERT_EQ(placedCalls().size(), 1u);
             EXPECT_EQ(placedCalls()[0].kind, Conversation::Kind::video);
         }},
        {"placecall:displayas=Nobody", [&] { EXPECT_TRUE(placedCalls().empty()); }},
        {"viewcontact:target=sip:mei@",
         [&] {
             ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
             EXPECT_EQ(ContactEditorController::openControllers()[0]->contact()->displayName(),
                       "Mei Lin");
         }},
        {"viewcontact:target=sip:unknown",
         [&] { EXPECT_TRUE(ContactEditorController::openControllers().empty()); }},
        {"addcontact:displayas=Paula",
         [&] {
             ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
             const auto& added = ContactEditorController::openControllers()[0]->contact();
             EXPECT_EQ(added->displayName(), "Paula Park");
             EXPECT_EQ(ContactEditorController::openControllers()[0]->selectedGroups(),
                       std::vector<std::string>{"Work"});
             EXPECT_EQ(fieldOf(added, OVField::fieldFirstName), "Paula");
             EXPECT_EQ(fieldOf(added, OVField::fieldLastName), "");
             EXPECT_EQ(fieldOf(added, OVField::fieldSoftphone), "sip:paula@x.example");
             EXPECT_EQ(fieldOf(added, OVField::fieldHomeNum), "+15550199");
         }},
        {"addcontact:firstname=Olga",
         [&] {
             ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
             const auto& added = ContactEditorController::openControllers()[0]->contact();
             EXPECT_EQ(fieldOf(added, OVField::fieldFirstName), "")
                 << "without a display name no name goes in";
             EXPECT_EQ(fieldOf(added, OVField::fieldSoftphone), "sip:olga@x.example");
         }},
        {"sendmessage:target=mei@",
         [&] {
             const auto& sessions = engine().phoneService()->getIMService()->sessions();
             ASSERT_EQ(sessions.size(), sessionsBefore + 1);
             EXPECT_EQ(sessions.back()->remoteAddress(), "mei@chat.lumiq.example");
             EXPECT_TRUE(sessions.back()->isXMPP()) << "no protocol: XMPP";
         }},
        {"sendmessage:target=sip:dave",
         [&] {
             const auto& sessions = engine().phoneService()->getIMService()->sessions();
             ASSERT_EQ(sessions.size(), sessionsBefore + 1);
             EXPECT_FALSE(sessions.back()->isXMPP());
             EXPECT_FALSE(sessions.back()->isSms());
         }},
        {"openPreferencesAdvanced",
         [&] {
             auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
             ASSERT_TRUE(preferences.isWindowLoaded());
             EXPECT_TRUE(preferences.window()->isVisible());
             EXPECT_EQ(preferences.currentIdentifier(), "Advanced");
             preferences.window()->close();
         }},
        {"/next?placecall",
         [&] {
             EXPECT_TRUE(placedCalls().empty()) << "an ordinary address holding the word";
             EXPECT_TRUE(waitFor([] { return shows("Next page"); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(shows("Links"));
        sessionsBefore = sessionCount();
        clickLink(c.link);
        c.check();
        EXPECT_TRUE(shows("Links") || shows("Next page")) << "commands leave the page as it is";
        endCalls();
        ContactEditorController::cleanup();
    }
}

TEST_F(WebTabTest, SipAndTelephoneLinksAreDialledFromAnyPageCommandsOnlyFromTheConfiguredOnes) {
    const std::string links = "<p>Far page</p><a href=\"placecall:target=1001\">call</a> "
                              "<a href=\"SIPS://2002@sip.lumiq.example\">sips</a> "
                              "<a href=\"sips:3003@sip.lumiq.example\">plain sips</a> "
                              "<a href=\"tel:+15550100\">tel</a>";
    server.setPage("/far", links);
    // The same server under another name is another origin.
    const std::string far = "http://localhost:" + server.url("").substr(17) + "/far";
    server.setPage("/portal", "<p>Portal</p><a href=\"" + far + "\">away</a>");
    open(server.url("/portal"), "Portal");
    clickLink("/far");
    ASSERT_TRUE(waitFor([] { return shows("Far page"); }));

    clickLink("placecall:target=1001");
    EXPECT_TRUE(placedCalls().empty()) << "a page reached by navigation gives no commands";
    for (const auto& [link, number] : std::vector<std::pair<std::string, std::string>>{
             {"2002@", "2002@sip.lumiq.example"},
             {"3003@", "3003@sip.lumiq.example"},
             {"tel:", "+15550100"}}) {
        SCOPED_TRACE(link);
        clickLink(link);
        const auto placed = placedCalls();
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_NE(placed[0].address.find(number), std::string::npos) << placed[0].address;
        EXPECT_EQ(placed[0].address.find("//"), std::string::npos) << "the scheme is gone whole";
        endCalls();
    }
    EXPECT_TRUE(shows("Far page"));
}

// A page is anyone's: its SIP and telephone links are read as a link from another program is.
// Parameters and headers are left out, escapes are decoded once, and a link that hides
// parameters in escapes or stands for control characters is not dialled: a sheet says why.
TEST_F(WebTabTest, HostileDialLinksCallOnlyWhatTheDialPlanReadsOrSayWhyNot) {
    // Longer than a link from another program may be: a page's is held to the same bound.
    const std::string longLink = "sip:lena" + std::string(70 * 1024, 'n') + "@sip.lumiq.example";
    const struct {
        const char* href;  // as written in the page
        const char* click; // a part of the link found in the page
        const char* dialled;
        const char* reason;
    } cases[] = {
        {"tel:+15550100;phone-context=evil.example", "phone-context", "+15550100", ""},
        {"sip:bob@sip.lumiq.example;maddr=evil.example", "bob@", "sip:bob@sip.lumiq.example", ""},
        {"sip:carol@sip.lumiq.example?subject=hi&amp;priority=urgent", "carol@",
         "sip:carol@sip.lumiq.example", ""},
        {"callto:dave@sip.lumiq.example;maddr=evil.example",
         "callto:", "sip:dave@sip.lumiq.example", ""},
        {"tel:%2B19005550100", "%2B1900", "+19005550100", ""},
        {"tel:%252B19005550111", "%252B", "", "no phone number"},
        {"tel:1555%0Aevil", "%0A", "", "control character"},
        {"sip:erin@sip.lumiq.example%3Bmaddr%3Devil.example", "erin@", "", "escapes"},
        // An escaped "@" moves the host: what follows the last "@" looks clean.
        {"sip:mallory%40evil.example%3Bmaddr%3D6.6.6.6@sip.lumiq.example", "mallory%40", "",
         "more than one"},
        {"sip:frank%40evil.example@sip.lumiq.example", "frank%40", "", "more than one"},
        {"sip:ivan%3Bmaddr%3Devil.example@sip.lumiq.example", "ivan%3B", "", "escapes"},
        {"sip:judy@sip.lumiq.example%3Fsubject%3Dhi", "judy@", "", "escapes"},
        {"sip:gina@sip.lumiq.example%23top", "gina@", "", "fragment"},
        // Shown right to left, the address would read as another.
        {"sip:hank%E2%80%AE@sip.lumiq.example", "hank%E2", "", "bidirectional"},
        {"sip:kim%E2%81%A6elpmaxe.live@sip.lumiq.example", "kim%E2", "", "bidirectional"},
        // Read as another address: a full stop domain names map to ".", a Cyrillic "o".
        {"sip:olga@evil%EF%BC%8Eexample", "olga@", "", "reads as \".\""},
        {"sip:b%D0%BEb@sip.lumiq.example", "b%D0", "", "different scripts"},
        {"sip:pete%253Bmaddr%253Devil.example@sip.lumiq.example", "pete%25", "",
         "escapes within escapes"},
        {longLink.c_str(), "sip:lena", "", "too long"},
    };
    std::vector<std::string> hrefs;
    for (const auto& c : cases)
        hrefs.push_back(c.href);
    server.setPage("/links", linkList(hrefs));
    open(server.url("/links"), "Links");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        clickLink(c.click);
        const auto placed = placedCalls();
        platform::Alert* sheet = tab().refusedLinkAlert();
        if (*c.dialled) {
            ASSERT_EQ(placed.size(), 1u);
            EXPECT_EQ(placed[0].address, c.dialled) << "the call's panel shows what is dialled";
            EXPECT_EQ(sheet, nullptr);
            endCalls();
            continue;
        }
        EXPECT_TRUE(placed.empty());
        ASSERT_NE(sheet, nullptr) << "the user hears why the click did nothing";
        EXPECT_EQ(sheet->messageText(), "Link Not Dialled");
        EXPECT_NE(sheet->informativeText().find(c.reason), std::string::npos)
            << sheet->informativeText();
        EXPECT_LT(sheet->informativeText().size(), 1024u) << "a long link is shown cut";
        sheet->pressButtonForTesting(0);
        settle();
        EXPECT_EQ(tab().refusedLinkAlert(), nullptr);
        EXPECT_EQ(page().window()->attachedSheet(), nullptr);
    }
    EXPECT_TRUE(shows("Links")) << "the page stays";
}

TEST_F(WebTabTest, FailuresShowTheirReasonAsTextInThePage) {
    // A content type the server chose ends up in the reason: it must stay text.
    server.setPage("/download", "x", "application/<b>bold</b><img src=x>");
    point(server.url("/download"));
    ASSERT_TRUE(waitFor([] { return tab().isShowingMessage(); }));
    EXPECT_TRUE(shows("Error Loading Page"));
    EXPECT_TRUE(shows("Reason: The page's content (application/<b>bold</b><img src=x>)"))
        << page().renderedText();
    auto& document = page().mainFrameDocument();
    EXPECT_TRUE(document.getElementsByTagName("b").empty());
    EXPECT_TRUE(document.getElementsByTagName("img").empty());
    EXPECT_TRUE(shows("Open Preferences"));
    ASSERT_NE(tab().loadErrorAlert(), nullptr);
    tab().loadErrorAlert()->pressButtonForTesting(0);
    settle();
    EXPECT_EQ(tab().loadErrorAlert(), nullptr);

    // The link of the error display opens the pane, whatever page failed.
    clickLink("openPreferencesAdvanced");
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    EXPECT_EQ(preferences.currentIdentifier(), "Advanced");
    preferences.window()->close();

    // Without the feature the display has no link, and an empty address says so.
    setFeatures({{"web_panel_prefs", false}});
    point("");
    settle();
    EXPECT_TRUE(shows("Reason: URL is empty!"));
    EXPECT_FALSE(shows("Open Preferences"));
}

TEST_F(WebTabTest, AFailedPictureReplacesThePageAndTheSheetLeadsToThePreferences) {
    server.setPage("/pictures", "<p>Gallery</p><img src=\"/missing.png\">");
    point(server.url("/pictures"));
    ASSERT_TRUE(waitFor([] { return tab().isShowingMessage(); }));
    EXPECT_TRUE(shows("Reason: The server answered 500."));
    platform::Alert* alert = tab().loadErrorAlert();
    ASSERT_NE(alert, nullptr) << "the tab is shown and web_panel_prefs is on";
    EXPECT_EQ(alert->messageText(), "Error Loading Page");
    alert->pressButtonForTesting(1);
    settle();
    EXPECT_EQ(tab().loadErrorAlert(), nullptr);
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    EXPECT_EQ(preferences.currentIdentifier(), "Advanced");
}

// A response that never ends, a server that never answers, a device and a FIFO: each ends in
// an error in the page while the window keeps answering.
TEST_F(WebTabTest, EndlessOrSilentSourcesAreCutOffWithAnErrorInThePage) {
    const std::filesystem::path fifo = tmp / "fifo.html";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& url : {server.url("/endless"), server.url("/silent"),
                                   std::string("file:///dev/zero"), "file://" + fifo.string()}) {
        SCOPED_TRACE(url);
        const auto started = std::chrono::steady_clock::now();
        point(url);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500))
            << "loading never holds up the window";
        ASSERT_TRUE(waitFor([] { return tab().isShowingMessage(); }, 15));
        EXPECT_TRUE(shows("Reason: "));
    }
    // A load still waiting for its server is dropped at once when the tab is pointed elsewhere.
    server.setPage("/portal", "<p>Portal</p>");
    point(server.url("/silent"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto started = std::chrono::steady_clock::now();
    point(server.url("/portal"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_TRUE(waitFor([&] {
        return page().mainFrameDocument().baseURL() == server.url("/portal") && shows("Portal");
    }));
}

TEST_F(WebTabTest, PagesReadNoLocalFileTheyWereNotPointedAt) {
    const std::filesystem::path folder = tmp / "site";
    std::filesystem::create_directories(folder / "more");
    std::ofstream(tmp / "secret.html") << "<p>Secret</p>";
    std::ofstream(folder / "more" / "beside.html") << "<p>Beside</p>";
    std::ofstream(folder / "index.html")
        << "<p>Local index</p><a href=\"../secret.html\">up</a> "
           "<a href=\"more/beside.html\">beside</a> <a href=\"" +
               server.url("/remote") + "\">remote</a>";
    server.setPage("/remote", "<p>Remote page</p><a href=\"file://" + (tmp / "secret.html").string() +
                                  "\">secret</a>");
    open("file://" + (folder / "index.html").string(), "Local index");

    clickLink("secret.html");
    settle();
    EXPECT_TRUE(shows("Local index")) << "a file outside the page's folder is not read";
    clickLink("beside.html");
    ASSERT_TRUE(waitFor([] { return shows("Beside"); })) << "one beside it is";

    open("file://" + (folder / "index.html").string(), "Local index");
    clickLink("/remote");
    ASSERT_TRUE(waitFor([] { return shows("Remote page"); }));
    clickLink("secret.html");
    settle();
    EXPECT_TRUE(shows("Remote page")) << "a page of the network reads no file";
}

// A page of a few hundred bytes nesting tables 18 deep (each level multiplies the layout's
// work) is laid out in the tab at a small cost, the window answering, and shows its text: what
// is nested past the layout's bounds shows as text.
TEST_F(WebTabTest, APageOfTablesNestedDeepIsLaidOutAtOnceAndShowsItsText) {
    std::string html = "<html><body><p>Nested page</p>";
    for (int level = 0; level < 18; ++level)
        html += "<table><tr><td>";
    html += "deep inside";
    for (int level = 0; level < 18; ++level)
        html += "</td></tr></table>";
    server.setPage("/nested", html + "</body></html>");
    timespec started{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &started);
    open(server.url("/nested"), "deep inside");
    ASSERT_NE(page().window(), nullptr) << "the tab is shown";
    page().updateLayout();
    page().window()->display();
    timespec ended{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ended);
    const double seconds = static_cast<double>(ended.tv_sec - started.tv_sec) +
                           static_cast<double>(ended.tv_nsec - started.tv_nsec) / 1e9;
    EXPECT_LT(seconds, 3.0) << "loaded, laid out and drawn at a small cost";
    std::string shown = page().renderedText();
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    EXPECT_NE(shown.find("Nested page"), std::string::npos) << shown;
    EXPECT_NE(shown.find("deep inside"), std::string::npos) << shown;
}

TEST_F(WebTabTest, NewWindowLinksGoToTheBrowserAndThePageHasNoContextMenu) {
    server.setPage("/portal", "<p>Portal</p><a href=\"https://example.org/docs\" "
                              "target=\"_blank\">docs</a>");
    open(server.url("/portal"), "Portal");
    clickLink("example.org/docs");
    ASSERT_TRUE(waitFor([this] {
        std::ifstream in(opened);
        return std::string(std::istreambuf_iterator<char>(in), {}) == "https://example.org/docs";
    }));
    EXPECT_TRUE(shows("Portal"));
    EXPECT_EQ(page().contextMenuAt({20, 20}), nullptr);
}

} // namespace

namespace {

// The external format of command links, and which links are commands or dialled at all.
TEST(WebTabLinks, CommandParametersAndTheLinksThatActAtAll) {
    const struct {
        const char* link;
        const char* name;
        std::optional<std::string> value;
    } parameters[] = {
        {"placecall:target=1001;displayas=Dave%20Dunn", "displayas=", "Dave Dunn"},
        {"placecall:target=sip:dave@x;mode=video", "target=", "sip:dave@x"},
        {"placecall:;; target=1001", "target=", "1001"},
        {"placecall:displayas=A%2FB", "displayas=", "A%2FB"},
        {"placecall:xtarget=1", "target=", "=1"},
        {"placecall:target=1001", "mode=", std::nullopt},
        {"placecall;target=1001", "target=", "1001"},
    };
    for (const auto& p : parameters)
        EXPECT_EQ(BrowserTabViewController::specialOpGetParameter(p.link, p.name), p.value)
            << p.link << " " << p.name;

    const std::pair<const char*, const char*> commands[] = {
        {"placecall:target=1", "placecall"},
        {" openPreferencesAdvanced ", "openPreferencesAdvanced"},
        {"addcontact;uri=x", "addcontact"},
        {"http://host/placecall:target=1", ""},
        {"placecalls:target=1", ""},
        {"PlaceCall:target=1", ""},
    };
    for (const auto& [link, command] : commands)
        EXPECT_EQ(BrowserTabViewController::commandOfLink(link), command) << link;

    const std::pair<const char*, std::optional<std::string>> dialled[] = {
        {"SIPS://2002@x", "2002@x"}, {"sips:3003@x", "3003@x"}, {"sip:1@x", "1@x"},
        {"Tel:+1555", "+1555"},      {"callto:bob", "bob"},     {"http://x/?sip:1", std::nullopt},
    };
    for (const auto& [link, number] : dialled)
        EXPECT_EQ(BrowserTabViewController::dialledNumberOfLink(link), number) << link;
}

} // namespace
