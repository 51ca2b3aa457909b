#include "app/calls/VideoWindow.h"
#include "app/contacts/ContactContentController.h"
#include "app/contacts/ContactEditorController.h"
#include "app/core/AppController.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/DirectoryCells.h"
#include "app/main_window/DirectoryTabViewController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/PrimaryModuleView.h"
#include "app/pab/PabContactEditorController.h"
#include "engine/CallHistoryService.h"
#include "engine/ConversationService.h"
#include "engine/DirectoryService.h"
#include "engine/OVContactManager.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"
#include "engine/LdapDirectory.h"
#include "fixtures/SlapdDirectory.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextFieldCell.h"

#include <chrono>
#include <limits>
#include <map>
#include <thread>

using namespace app_test;

namespace {

// The directory tab worked as the user works it: rows found, right-clicked, menus chosen.
class DirectoryUserTest : public SignInTest {
protected:
    static DirectoryTabViewController& tab() {
        return *DirectoryTabViewController::sharedController();
    }
    static std::shared_ptr<SettingBlock> ldap(std::string_view key) {
        return engine().phoneService()->getPreferenceSettings()->sub("preferences")->sub("LDAP")->sub(
            key);
    }
    // Points the directory at the server (anonymous unless a bind DN is given) and lets the tab
    // take the settings, as the Directory pane does.
    void useServer(const std::string& url, bool onDemand, const std::string& bindDN = {},
                   const std::string& password = {}) {
        ldap("enableLdap")->setBoolSetting(true, true);
        ldap("ldapServer")->setStringSetting(url, true);
        ldap("rootDn")->setStringSetting(slapd_fixture::Server::base, true);
        ldap("authMethod")->setLongSetting(bindDN.empty() ? 0 : 1, true);
        ldap("username")->setStringSetting(bindDN, true);
        ldap("password")->setStringSetting(password, true);
        ldap("searchOnDemand")->setBoolSetting(onDemand, true);
        // A search that runs out of its time keeps what came: a loaded machine reads the
        // 10,000 people for far longer than the ten seconds a search has by default (0 or
        // 10); a test that sets a time of its own keeps it.
        if (const long timeout = ldap("queryTimeout")->longSetting(); timeout == 0 || timeout == 10)
            ldap("queryTimeout")->setLongSetting(600, true);
        FunctionModuleController::sharedController().displayTab("directory", true);
        FunctionModuleController::sharedController().reloadTabs();
    }
    // Runs the loop on the wall clock (the server answers on another thread) until `done`.
    // Reading the 10,000 people takes seconds alone and far longer on a loaded machine: the
    // wait is generous, and ends as soon as `done` holds.
    static bool waitFor(const std::function<bool()>& done, double seconds = 90) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            platform::RunLoop::main().runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        platform::RunLoop::main().runUntilIdle();
        return done();
    }
    static std::string status() {
        auto* field = tab().ldapWarningField();
        return field->isHidden() ? std::string() : field->stringValue();
    }
    static std::vector<std::shared_ptr<OVDirectoryItem>> shownEntries() {
        std::vector<std::shared_ptr<OVDirectoryItem>> entries;
        auto* outline = tab().tableView();
        for (long row = 0; row < outline->numberOfRows(); ++row)
            if (auto entry = std::dynamic_pointer_cast<OVDirectoryItem>(outline->itemAtRow(row)))
                entries.push_back(entry);
        return entries;
    }
    void searchFor(std::string_view text) {
        typeInto(*tab().searchField(), text);
        screen->key(U'\r');
    }
    static bool searching() { return engine().phoneService()->getDirectoryService()->isSearching(); }
    // How many entries the results hold, in shown and collapsed groups alike.
    static std::size_t resultCount() {
        std::size_t count = 0;
        for (const auto& [group, items] : engine().phoneService()->getDirectoryService()->results())
            count += items.size();
        return count;
    }
    // The name History gives the last call to `address`, once the call is listed there (the
    // engine's clock run until it is); nullopt when it never is.
    static std::optional<std::string> historyName(const std::string& address) {
        auto history = engine().phoneService()->getCallHistoryService();
        for (int step = 0; step < 100; ++step) {
            for (const auto& item : history->callHistoryItems())
                if (item->address() == address)
                    return item->record().display;
            runFor(0.1);
            platform::RunLoop::main().runUntilIdle();
        }
        return std::nullopt;
    }
    static platform::Button* buttonTitled(platform::View& view, const std::string& title) {
        for (const auto& child : view.subviews()) {
            if (auto* button = dynamic_cast<platform::Button*>(child.get());
                button && button->title() == title && !button->isHiddenOrHasHiddenAncestor())
                return button;
            if (auto* found = buttonTitled(*child, title))
                return found;
        }
        return nullptr;
    }
    // Where the entry's row is, in the window.
    static platform::Point pointOf(const std::shared_ptr<OVDirectoryItem>& entry) {
        auto* outline = tab().tableView();
        const long row = outline->rowForItem(entry);
        outline->scrollRowToVisible(row);
        return outline->convertPointToView(outline->rectOfRow(row).center(), nullptr);
    }
    // Right-clicks at the point and chooses the item with the first title, or the item with
    // the second title in its submenu (the pointer over the row opens it, the arrow keys go
    // down to the item and Return chooses it); answers the titles the menu offered.
    std::vector<std::string> chooseFromMenu(platform::Point point,
                                            std::vector<std::string> path) {
        std::vector<std::string> titles;
        platform::Menu::setTrackingHook([&](platform::Menu& menu) {
            for (const auto& item : menu.itemArray())
                titles.push_back(item->title());
            const long index = menu.indexOfItemWithTitle(path.front());
            if (index < 0) {
                menu.cancelTracking();
                return;
            }
            if (path.size() == 1) {
                menu.finishTrackingWithItem(menu.itemAtIndex(index));
                return;
            }
            platform::Window* shown = menu.trackingWindow();
            const auto frame = menu.frameOfItemAtIndex(index);
            auto submenu = menu.itemAtIndex(index)->submenu();
            const long at = submenu ? submenu->indexOfItemWithTitle(path[1]) : -1;
            if (!shown || !frame || at < 0) {
                ADD_FAILURE() << path[1] << " is not under " << path.front();
                menu.cancelTracking();
                return;
            }
            app().postEvent(platform::Event::mouseEvent(platform::EventType::MouseMoved,
                                                        frame->center(), 0, shown),
                            false);
            const auto key = [&](char32_t c) {
                app().postEvent(platform::Event::keyEvent(platform::EventType::KeyDown,
                                                          platform::utf8FromCodePoint(c), 0, shown),
                                false);
            };
            for (long i = 0; i <= at; ++i)
                key(platform::DownArrowFunctionKey);
            key(U'\r');
        });
        screen->moveMouse(window(), point);
        screen->rightClick(window(), point);
        platform::Menu::setTrackingHook({});
        settle();
        return titles;
    }
};

// The directory tab against a real slapd on loopback holding 10,000 people.
class DirectoryTabTest : public DirectoryUserTest {
protected:
    static void SetUpTestSuite() {
        folder_ =
            std::filesystem::temp_directory_path() / ("lumiq-slapd-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        server_ = new slapd_fixture::Server(folder_, 10000);
        // A smaller directory whose server hands out no more than 250 entries an answer.
        limited_ = new slapd_fixture::Server(folder_ / "limited", 1000, 250);
    }
    static void TearDownTestSuite() {
        delete limited_;
        limited_ = nullptr;
        delete server_;
        server_ = nullptr;
        std::filesystem::remove_all(folder_);
    }
    void SetUp() override {
        DirectoryUserTest::SetUp();
        if (!server_->running())
            GTEST_SKIP() << server_->whyNot();
    }
    void TearDown() override {
        platform::Menu::setTrackingHook({});
        if (VideoWindow::videoWindowExist())
            VideoWindow::sharedVideoWindowRelease();
        DirectoryUserTest::TearDown();
    }

    static inline std::filesystem::path folder_;
    static inline slapd_fixture::Server* server_ = nullptr;
    static inline slapd_fixture::Server* limited_ = nullptr;
};

TEST_F(DirectoryTabTest, LiveFilteringNarrowsTheWholeDirectoryAsTheUserTypes) {
    signInToMainView();
    useServer(server_->url(), false);
    ASSERT_TRUE(waitFor([] { return !searching() && tab().rootItems().size() == 8; }))
        << status() << " groups " << tab().rootItems().size() << " searching " << searching();
    EXPECT_FALSE(tab().onDemandSearch());
    EXPECT_TRUE(tab().searchButton()->isHidden());
    // Nothing typed: the departments are listed, collapsed.
    EXPECT_EQ(tab().tableView()->numberOfRows(), 8);

    // Each key is answered while it is handled: the list is narrowed before the loop runs
    // again, with nothing to wait for.
    typeInto(*tab().searchField(), "Смир");
    EXPECT_FALSE(searching());
    const auto entries = shownEntries();
    ASSERT_FALSE(entries.empty());
    for (const auto& entry : entries)
        EXPECT_NE(entry->displayName().find("Смирнов"), std::string::npos) << entry->displayName();
    // Every Smirnov of the 10,000, all groups open.
    std::size_t smirnovs = 0;
    for (int i = 0; i < 10000; ++i)
        smirnovs += slapd_fixture::person(i).cn.find("Смир") != std::string::npos;
    EXPECT_EQ(entries.size(), smirnovs);

    // The name cell marks the match at the word's start, in Cyrillic bytes.
    auto cell = tab().outlineViewDataCellForTableColumn(
        *tab().tableView(), tab().tableView()->tableColumnWithIdentifier("name"), entries.front());
    auto* name = dynamic_cast<DSNameCell*>(cell->get());
    ASSERT_NE(name, nullptr);
    const std::size_t at = entries.front()->displayName().find("Смир");
    EXPECT_EQ(name->nameMatches(), (DirectoryMatches{{at, std::string("Смир").size()}}));

    // A number is found anywhere in it. New filter properties index the loaded entries anew,
    // on the filter's thread: the answer comes a moment later, the same.
    engine().phoneService()->getDirectoryService()->setFilterProperties(
        std::vector<std::string>{"work", "displayName"});
    typeInto(*tab().searchField(), "00042");
    ASSERT_TRUE(waitFor([] { return !searching() && shownEntries().size() == 1; }));
    EXPECT_EQ(shownEntries().front()->work(), "+1 555 00042");
    // Narrower against the new index: at once again.
    screen->typeText("7");
    EXPECT_FALSE(searching());
    EXPECT_TRUE(shownEntries().empty());
}

TEST_F(DirectoryTabTest, OnDemandSearchAsksTheServerAndSaysWhenNothingIsFound) {
    signInToMainView();
    useServer(server_->url(), true);
    EXPECT_TRUE(tab().onDemandSearch());
    // The tab shown with the server set: the client library is loaded on the directory's
    // thread before anything is searched, so that the first search does not wait for it.
    EXPECT_TRUE(waitFor([] { return LdapConnection::libraryReady(); }));
    EXPECT_FALSE(searching());
    searchFor("Lovelace");
    // The run loop was not held: the answer is still on its way.
    EXPECT_EQ(status(), "Loading data, please wait...");
    ASSERT_TRUE(waitFor([] { return !searching(); }));
    const auto entries = shownEntries();
    ASSERT_FALSE(entries.empty());
    for (const auto& entry : entries)
        EXPECT_NE(entry->displayName().find("Lovelace"), std::string::npos);
    EXPECT_EQ(status(), "");
    // Results come grouped by department, each group open while a search text is there.
    EXPECT_GT(tab().rootItems().size(), 1u);
    for (const auto& group : tab().rootItems())
        EXPECT_NE(group, DirectoryService::ungroupedGroupID());
    // The groups in the order of their names, and the people of each group in theirs.
    EXPECT_TRUE(std::is_sorted(tab().rootItems().begin(), tab().rootItems().end()));
    const auto& results = engine().phoneService()->getDirectoryService()->results();
    for (const auto& [group, people] : results) {
        std::vector<std::string> names;
        for (const auto& person : people)
            names.push_back(DirectoryIndex::folded(person->displayName(), false));
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << group;
    }

    searchFor("zzqx*)(uid=*");
    ASSERT_TRUE(waitFor([] { return !searching(); }));
    EXPECT_TRUE(shownEntries().empty());
    EXPECT_EQ(status(), "No data retrieved from the directory. Please refine your search criteria.");
}

TEST_F(DirectoryTabTest, AServerThatIsDownRefusesTheBindOrFailsItsCertificateShowsWhy) {
    signInToMainView();
    struct Case {
        const char* what;
        std::string url;
        std::string bindDN, password;
        bool startTLS;
        std::string status;
        std::string reason; // a word of the reason shown under the status
        long timeout = 0;   // seconds
    };
    const std::string failed = "Search failed. Cannot connect to the server.";
    // A server that takes connections and never says a word: the kernel completes them for a
    // socket that listens, whether or not anyone accepts.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string silentURL = "ldap://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    std::vector<Case> cases = {
        {"nothing listens", "ldap://127.0.0.1:" + std::to_string(slapd_fixture::freePort()), "",
         "", false, failed, ""},
        {"wrong password", server_->url(), "cn=reader,ou=people,dc=lumiq,dc=example", "wrong",
         false, "Search failed. Authentication with directory failed.", ""},
        {"the server never answers", silentURL, "", "", false, failed, "", 1},
    };
    if (server_->hasTLS()) {
        cases.push_back({"LDAPS with a certificate nobody vouches for", server_->tlsURL(), "", "",
                         false, failed, "certificate"});
        cases.push_back({"StartTLS with that certificate", server_->url(), "", "", true, failed,
                         "certificate"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ldap("useStartTLS")->setBoolSetting(c.startTLS, true);
        ldap("queryTimeout")->setLongSetting(c.timeout, true);
        useServer(c.url, true, c.bindDN, c.password);
        searchFor("Ada");
        // The search waits on its own thread: the tab says so and still takes typing.
        EXPECT_EQ(status(), "Loading data, please wait...");
        typeInto(*tab().searchField(), "Ad");
        EXPECT_EQ(tab().searchField()->stringValue(), "Ad");
        ASSERT_TRUE(waitFor([] { return !searching(); }));
        EXPECT_EQ(status().substr(0, c.status.size()), c.status);
        EXPECT_NE(status().find(c.reason), std::string::npos) << status();
        EXPECT_TRUE(shownEntries().empty());
        EXPECT_TRUE(tab().searchButton()->isEnabled());
    }
    ::close(silent);
    ldap("useStartTLS")->setBoolSetting(false, true);
    ldap("queryTimeout")->setLongSetting(0, true);
    // The right password gets results from the same server.
    useServer(server_->url(), true, "cn=reader,ou=people,dc=lumiq,dc=example", "reading");
    searchFor("Ada");
    ASSERT_TRUE(waitFor([] { return !searching(); }));
    EXPECT_FALSE(shownEntries().empty()) << status();
}

// A settings file edited by hand, provisioned or damaged may hold any number: the directory
// reads each within its bounds and searches as with the nearest sane value.
TEST_F(DirectoryTabTest, OutOfRangeNumbersInTheSettingsFileAreReadWithinTheirBounds) {
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    writeSettingsFile({{"preferences/LDAP/queryTimeout", platform::Value(huge)},
                       {"preferences/LDAP/querySizeLimit", platform::Value(huge)},
                       {"preferences/LDAP/queryPolltime", platform::Value(huge)}});
    signInToMainView();
    ASSERT_EQ(ldap("queryTimeout")->longSetting(), huge) << "the file was read";
    // Loaded whole, then searched on demand: neither says its time ran out at once.
    useServer(server_->url(), false);
    ASSERT_TRUE(waitFor([] { return !searching() && tab().rootItems().size() == 8; })) << status();
    useServer(server_->url(), true);
    searchFor("Lovelace");
    ASSERT_TRUE(waitFor([] { return !searching(); }));
    EXPECT_FALSE(shownEntries().empty()) << status();
    EXPECT_EQ(status(), "");
    EXPECT_EQ(engine().phoneService()->getDirectoryService()->sizeLimit(),
              DirectoryService::mostSizeLimit);
}

TEST_F(DirectoryTabTest, AnEntryDraggedOntoTheCallEntryIsCalled) {
    signInToMainView();
    useServer(server_->url(), true);
    searchFor("Lovelace");
    ASSERT_TRUE(waitFor([] { return !searching() && !shownEntries().empty(); }));
    auto* outline = tab().tableView();
    long row = 0;
    while (!std::dynamic_pointer_cast<OVDirectoryItem>(outline->itemAtRow(row)))
        ++row;
    const auto entry = std::dynamic_pointer_cast<OVDirectoryItem>(outline->itemAtRow(row));
    outline->scrollRowToVisible(row);
    settle();
    auto* network = Scenario(engine()).network();
    network->clearRequests();
    auto& field = *PrimaryModuleController::sharedController().getCallEntryField();
    screen->drag(window(), outline->convertPointToView(outline->rectOfRow(row).center(), nullptr),
                 field.convertPointToView(field.bounds().center(), nullptr));
    settle();
    bool called = false;
    for (const auto& request : network->requests())
        called = called || request.find(entry->work()) != std::string::npos;
    EXPECT_TRUE(called) << entry->work();
    // The call panel and the history name the person, not the number.
    auto calls = engine().phoneService()->getConversationService();
    ASSERT_FALSE(calls->getAllConversations().empty());
    auto call = calls->getAllConversations().back();
    EXPECT_EQ(call->participants().front()->displayName(), entry->displayName());
    call->end();
    EXPECT_EQ(historyName(entry->work()), entry->displayName());
}

// A right-click on a person outside the selection builds the menu for that person: its calls
// are that person's, named and linked as that person, not as the selected one.
TEST_F(DirectoryTabTest, ACallFromTheMenuIsForThePersonTheMenuWasOpenedOn) {
    signInToMainView();
    useServer(server_->url(), true);
    searchFor("Lovelace");
    ASSERT_TRUE(waitFor([] { return !searching() && shownEntries().size() >= 2; })) << status();
    const auto selected = shownEntries()[0];
    const auto other = shownEntries()[1];
    // The selected person is a contact, made from the directory.
    auto manager = engine().phoneService()->getContactManager();
    auto contact = manager->createLogicalEntityWithFields(
        {{std::string(OVField::fieldDisplayName), selected->displayName()},
         {std::string(OVField::fieldGuid), selected->UUID()}});
    ASSERT_FALSE(manager->saveEntity(*contact));
    ASSERT_NE(tab().existingContact(*selected), nullptr);
    const long long contactId = tab().existingContact(*selected)->uniqueId();
    screen->click(window(), pointOf(selected));
    settle();
    ASSERT_EQ(tab().tableView()->selectedRow(), tab().tableView()->rowForItem(selected));

    auto calls = engine().phoneService()->getConversationService();
    struct Case {
        const char* what;
        std::shared_ptr<OVDirectoryItem> entry;
        long long entityID;
    };
    const Case cases[] = {
        {"the menu of a person outside the selection", other, -1},
        {"the menu of the selected person", selected, contactId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = calls->getAllConversations().size();
        chooseFromMenu(pointOf(c.entry), {"Call", "Work: " + c.entry->work()});
        ASSERT_EQ(calls->getAllConversations().size(), before + 1);
        auto call = calls->getAllConversations().back();
        EXPECT_EQ(call->participants().front()->address(), c.entry->work());
        EXPECT_EQ(call->participants().front()->displayName(), c.entry->displayName());
        EXPECT_EQ(call->entityID(), c.entityID);
        call->end();
        EXPECT_EQ(historyName(c.entry->work()), c.entry->displayName());
        // The selection is the user's: the menu did not move it.
        EXPECT_EQ(tab().tableView()->selectedRow(), tab().tableView()->rowForItem(selected));
    }
}

// An answer cut by a size limit shows the people that came, under a notice that more exist,
// read whole and over no row: the server's own limit below the directory's size and the
// directory's "Maximum results" below it, searching on demand and filtering a loaded directory.
TEST_F(DirectoryTabTest, AnAnswerCutByASizeLimitShowsWhatCameUnderANoticeThatMoreExist) {
    if (!limited_->running())
        GTEST_SKIP() << limited_->whyNot();
    signInToMainView();
    struct Case {
        const char* what;
        slapd_fixture::Server* server;
        long limit; // the directory's own; 0: the default
        bool onDemand;
        std::size_t shown;
        std::string notice;
    };
    const Case cases[] = {
        {"server limit, on demand", limited_, 0, true, 250,
         "More people match than the 250 shown. Refine your search to find the others."},
        {"server limit, loaded", limited_, 0, false, 250,
         "Only the first 250 people of the directory are loaded: the others are not listed."},
        {"directory limit, on demand", server_, 100, true, 100,
         "More people match than the 100 shown. Refine your search to find the others."},
        {"directory limit, loaded", server_, 100, false, 100,
         "Only the first 100 people of the directory are loaded: the others are not listed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ldap("querySizeLimit")->setLongSetting(c.limit, true);
        useServer(c.server->url(), c.onDemand);
        if (c.onDemand)
            searchFor("+1 555"); // everyone
        ASSERT_TRUE(waitFor([] { return !searching() && resultCount() > 0; })) << status();
        EXPECT_EQ(resultCount(), c.shown);
        EXPECT_EQ(status(), c.notice);
        // The notice is as high as its wrapped text and the results begin below it.
        auto* line = tab().ldapWarningField();
        const double needed =
            line->cell()->cellSizeForBounds(platform::Rect(0, 0, line->frame().width(), 1e6)).height;
        EXPECT_GE(line->frame().height(), needed);
        const platform::Rect results = tab().scrollView()->frame();
        EXPECT_LE(results.maxY(), line->frame().minY() + 0.5);
        if (!c.onDemand) {
            // The filter narrows what was loaded, and the notice stays.
            typeInto(*tab().searchField(), "Ada");
            ASSERT_TRUE(waitFor([] { return !searching(); }));
            const auto entries = shownEntries();
            EXPECT_FALSE(entries.empty());
            EXPECT_LT(entries.size(), c.shown);
            for (const auto& entry : entries)
                EXPECT_EQ(entry->displayName().rfind("Ada ", 0), 0u) << entry->displayName();
            EXPECT_EQ(status(), c.notice);
        }
        // A search the limit does not cut says nothing.
        typeInto(*tab().searchField(), "+1 555 00042");
        if (c.onDemand)
            screen->key(U'\r');
        ASSERT_TRUE(waitFor([] { return !searching(); }));
        EXPECT_EQ(shownEntries().size(), 1u);
        EXPECT_EQ(status(), c.onDemand ? "" : c.notice);
        if (c.onDemand) // the results have their room back
            EXPECT_DOUBLE_EQ(tab().scrollView()->frame().maxY(),
                             line->frame().maxY());
    }
    ldap("querySizeLimit")->setLongSetting(0, true);
}

TEST_F(DirectoryTabTest, AnEntryIsAddedToTheContactsAndUpdatedLater) {
    signInToMainView();
    useServer(server_->url(), true);
    searchFor("+1 555 00042");
    ASSERT_TRUE(waitFor([] { return !searching() && shownEntries().size() == 1; })) << status();
    const platform::Point point = pointOf(shownEntries().front());
    auto choose = [&](const char* title) { return chooseFromMenu(point, {title}); };
    auto manager = engine().phoneService()->getContactManager();
    auto fromDirectory = [&] {
        std::vector<std::shared_ptr<OVEntity>> found;
        for (const auto& contact : manager->allContacts())
            if (auto guid = contact->getFieldByName(OVField::fieldGuid);
                guid && guid->valueStr() == shownEntries().front()->UUID())
                found.push_back(contact);
        return found;
    };
    const auto titles = choose("Add to Contacts");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Send E-mail..."), titles.end());
    runFor(0.1);
    settle();
    ASSERT_EQ(fromDirectory().size(), 1u);
    EXPECT_EQ(fromDirectory().front()->getFieldByName(OVField::fieldWorkNum)->valueStr(),
              "+1 555 00042");
    // It went into the group "Directory Contacts", made for it.
    bool inGroup = false;
    for (const auto& group : manager->getVeyraRoot()->entitiesAll())
        if (group->displayName() == "Directory Contacts")
            for (const auto& member : group->entitiesAll())
                inGroup = inGroup || member->isEqualToInterface(*fromDirectory().front());
    EXPECT_TRUE(inGroup);

    // Now it is a contact: the menu offers to update it, and an update keeps one contact.
    const auto again = choose("Update Contact");
    EXPECT_EQ(std::find(again.begin(), again.end(), "Add to Contacts"), again.end());
    runFor(0.1);
    settle();
    EXPECT_EQ(fromDirectory().size(), 1u);
}

TEST_F(DirectoryTabTest, AVideoCallFromAnEntryTurnsTheVideoWindowOver) {
    signInToMainView();
    useServer(server_->url(), true);
    searchFor("+1 555 00042");
    ASSERT_TRUE(waitFor([] { return !searching() && shownEntries().size() == 1; })) << status();
    const auto entry = shownEntries().front();
    auto calls = engine().phoneService()->getConversationService();
    auto& video = VideoWindow::sharedVideoWindow();
    // The call is placed either way; a hidden window comes to the front, a shown one closes.
    for (const bool showing : {false, true}) {
        SCOPED_TRACE(showing ? "video window showing" : "video window hidden");
        if (showing)
            video.orderFront(nullptr);
        else
            video.orderOut(nullptr);
        settle();
        const auto before = calls->getAllConversations().size();
        chooseFromMenu(pointOf(entry), {"Video Call", "Work: " + entry->work()});
        ASSERT_EQ(calls->getAllConversations().size(), before + 1);
        EXPECT_TRUE(calls->getAllConversations().back()->isVideo());
        EXPECT_EQ(video.isVisible(), !showing);
        for (const auto& call : calls->getAllConversations())
            call->end();
        settle();
    }
}

// The personal address book's user without the global address book: an entry of the LDAP
// directory added to the contacts opens in the book's editor, the contact stack in use.
TEST_F(DirectoryTabTest, AnEntryAddedByABookUserWithoutTheGlobalAddressBookOpensInTheBooksEditor) {
    launch();
    signIn("fiona", "foxglove");
    letTheEngineAnswer();
    runFor(1);
    settle();
    ASSERT_EQ(view(), "mainView");
    ASSERT_TRUE(engine().featuresService()->featureAvailable("allow_pab"));
    ASSERT_FALSE(engine().featuresService()->featureAvailable("allow_gab"));
    useServer(server_->url(), true);
    searchFor("+1 555 00042");
    ASSERT_TRUE(waitFor([] { return !searching() && shownEntries().size() == 1; })) << status();
    const auto titles = chooseFromMenu(pointOf(shownEntries().front()), {"Add to Contacts"});
    ASSERT_NE(std::find(titles.begin(), titles.end(), "Add to Contacts"), titles.end());
    ASSERT_TRUE(waitFor([] {
        return !ContactEditorController::openControllers().empty() ||
               !PabContactEditorController::openControllers().empty();
    }));
    EXPECT_TRUE(ContactEditorController::openControllers().empty());
    ASSERT_EQ(PabContactEditorController::openControllers().size(), 1u);
    const auto contact = PabContactEditorController::openControllers().front()->contact();
    ASSERT_NE(contact, nullptr);
    const auto guid = contact->getFieldByName(OVField::fieldGuid);
    ASSERT_NE(guid, nullptr);
    EXPECT_EQ(guid->valueStr(), shownEntries().front()->UUID());
    PabContactEditorController::cleanup();
}

TEST_F(DirectoryTabTest, SendEmailOpensTheAddressEscapedSoItCannotAddToTheMessage) {
    signInToMainView();
    std::vector<std::string> opened;
    AppController::setURLOpener([&](const std::string& url) { opened.push_back(url); });
    useServer(server_->url(), true);
    searchFor("+1 555 00007");
    ASSERT_TRUE(waitFor([] { return !searching() && shownEntries().size() == 1; })) << status();
    ASSERT_EQ(shownEntries().front()->email(), "u00007+desk?x&y=1@lumiq.example");
    chooseFromMenu(pointOf(shownEntries().front()), {"Send E-mail..."});
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:u00007+desk%3Fx%26y=1@lumiq.example"});
}

// The extended panel: "More..." opens it over the search field, its fields narrow the results
// field by field (live while loaded, on Return on demand), and "Less" closes and empties it.
TEST_F(DirectoryTabTest, TheExtendedPanelSearchesFieldByFieldAndLessClosesAndEmptiesIt) {
    signInToMainView();
    std::size_t expected = 0;
    for (int i = 0; i < 10000; ++i) {
        const auto p = slapd_fixture::person(i);
        expected += p.givenName == "Ada" && p.department == "Sales";
    }
    ASSERT_GT(expected, 0u);
    for (const bool onDemand : {true, false}) {
        SCOPED_TRACE(onDemand ? "on demand" : "loaded");
        useServer(server_->url(), onDemand);
        ASSERT_TRUE(waitFor([] { return !searching(); }));
        const double resultsHeight = tab().scrollView()->frame().height();
        ASSERT_NE(tab().moreButton(), nullptr);
        click(*tab().moreButton());
        settle();
        ASSERT_TRUE(tab().isExtendedSearchOpen());
        EXPECT_TRUE(tab().searchField()->isHiddenOrHasHiddenAncestor());
        EXPECT_LT(tab().scrollView()->frame().height(), resultsHeight);
        typeInto(*tab().extendedField(0), "Ada");
        typeInto(*tab().extendedField(2), "Sales");
        if (onDemand)
            screen->key(U'\r');
        ASSERT_TRUE(waitFor([] { return !searching(); }));
        const auto entries = shownEntries();
        EXPECT_EQ(entries.size(), expected) << status();
        for (const auto& entry : entries) {
            EXPECT_EQ(entry->fields().firstName, "Ada");
            EXPECT_EQ(entry->fields().department, "Sales");
        }
        platform::Button* less = buttonTitled(*tab().view(), "Less");
        ASSERT_NE(less, nullptr);
        click(*less);
        settle();
        EXPECT_FALSE(tab().isExtendedSearchOpen());
        EXPECT_FALSE(tab().searchField()->isHiddenOrHasHiddenAncestor());
        EXPECT_DOUBLE_EQ(tab().scrollView()->frame().height(), resultsHeight);
        for (int field = 0; field < 5; ++field)
            EXPECT_EQ(tab().extendedField(field)->stringValue(), "");
    }
}

// The groups the user opened are open again at the next start of the program.
TEST_F(DirectoryTabTest, TheGroupsTheUserOpenedAreOpenAgainAfterARestart) {
    signInToMainView();
    useServer(server_->url(), false);
    ASSERT_TRUE(waitFor([] { return !searching() && tab().rootItems().size() == 8; }));
    auto* outline = tab().tableView();
    // The outline's value of a group row: "<group>-".
    const auto groupName = [&](long row) {
        return tab()
            .outlineViewObjectValueForTableColumn(*outline, nullptr, outline->itemAtRow(row))
            .stringValue();
    };
    const auto rowOfGroup = [&](const std::string& name) {
        for (long row = 0; row < outline->numberOfRows(); ++row)
            if (outline->isExpandable(outline->itemAtRow(row)) &&
                groupName(row).rfind(name + "-", 0) == 0)
                return row;
        return -1L;
    };
    for (const std::string group : {"Support", "Legal"}) {
        const long row = rowOfGroup(group);
        ASSERT_GE(row, 0) << group;
        screen->click(window(), outline->convertPointToView(
                                    outline->frameOfOutlineCellAtRow(row).center(), nullptr));
        settle();
        EXPECT_TRUE(outline->isItemExpanded(outline->itemAtRow(rowOfGroup(group)))) << group;
    }
    EXPECT_EQ(tab().expandedGroups(), (std::set<std::string>{"Legal", "Support"}));

    controller().quit(nullptr);
    settle();
    ASSERT_TRUE(app().isTerminated());
    startOver();
    launch();
    for (int second = 0; second < 30 && view() != "mainView"; ++second) {
        runFor(1);
        settle();
    }
    ASSERT_EQ(view(), "mainView");
    FunctionModuleController::sharedController().displayTab("directory", true);
    settle();
    ASSERT_TRUE(waitFor([] { return !searching() && tab().rootItems().size() == 8; }));
    outline = tab().tableView();
    for (long row = 0; row < outline->numberOfRows(); ++row) {
        const auto item = outline->itemAtRow(row);
        if (!outline->isExpandable(item))
            continue;
        const std::string name = groupName(row);
        const bool remembered = name.rfind("Support-", 0) == 0 || name.rfind("Legal-", 0) == 0;
        EXPECT_EQ(outline->isItemExpanded(item), remembered) << name;
    }
    EXPECT_EQ(tab().expandedGroups(), (std::set<std::string>{"Legal", "Support"}));
}

// A user whose account serves the company's address book searches it out of the box.
class DemoDirectoryTest : public DirectoryUserTest {
protected:
    void TearDown() override {
        platform::Menu::setTrackingHook({});
        DirectoryUserTest::TearDown();
    }
};

TEST_F(DemoDirectoryTest, TheAddressBookIsSearchedWithoutAServer) {
    launch();
    signIn("carol", "singer");
    letTheEngineAnswer();
    runFor(1);
    settle();
    ASSERT_EQ(view(), "mainView");
    FunctionModuleController::sharedController().displayTab("directory", true);
    settle();
    auto* tab = DirectoryTabViewController::sharedController();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->onDemandSearch());
    EXPECT_TRUE(tab->moreButton()->isHidden()) << "no extended search for the address book";
    EXPECT_TRUE(tab->searchButton()->isEnabled());
    typeInto(*tab->searchField(), "ol");
    screen->key(U'\r');
    EXPECT_EQ(tab->ldapWarningField()->stringValue(), "Loading data, please wait...");
    runFor(1);
    settle();
    EXPECT_TRUE(tab->ldapWarningField()->isHidden()) << tab->ldapWarningField()->stringValue();
    std::vector<std::string> names;
    for (long row = 0; row < tab->tableView()->numberOfRows(); ++row)
        if (auto entry =
                std::dynamic_pointer_cast<OVDirectoryItem>(tab->tableView()->itemAtRow(row)))
            names.push_back(entry->displayName());
    EXPECT_NE(std::find(names.begin(), names.end(), "Olga Кузнецова"), names.end());
}

} // namespace

namespace {

// "Add to Contacts" on an entry of the IP Office directory opens the contact editor on the
// contact made from the entry, its name and number; asked again, the same editor comes forward
// instead of a second one.
TEST_F(DemoDirectoryTest, AddToContactsOpensOneEditorOnTheEntrysNameAndNumber) {
    signInToMainView();
    setFeatures({{"directoryEnabled", true}});
    ldap("enableLdap")->setBoolSetting(false, true);
    const auto preferences = engine().phoneService()->getPreferenceSettings()->sub("preferences");
    preferences->sub("IPODirectory")->sub("enableIPODirectory")->setBoolSetting(true, true);
    FunctionModuleController::sharedController().displayTab("directory", true);
    FunctionModuleController::sharedController().reloadTabs();
    settle();
    typeInto(*tab().searchField(), "Front");
    screen->key(U'\r');
    runFor(1);
    settle();
    const auto found = [] {
        for (const auto& entry : shownEntries())
            if (entry->displayName() == "Front Desk")
                return entry;
        return std::shared_ptr<OVDirectoryItem>();
    };
    const auto desk = found();
    ASSERT_NE(desk, nullptr) << status();

    const auto titles = chooseFromMenu(pointOf(desk), {"Add to Contacts"});
    ASSERT_NE(std::find(titles.begin(), titles.end(), "Add to Contacts"), titles.end());
    settle();
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    auto& editor = *ContactEditorController::openControllers().front();
    EXPECT_TRUE(editor.window().isVisible());
    EXPECT_TRUE(editor.isNewContact());
    std::map<std::string, std::string> fields;
    for (const auto& field : editor.contact()->fields())
        if (!field->valueStr().empty())
            fields[field->name()] = field->valueStr();
    for (const auto& source : editor.contact()->entitiesAll())
        for (const auto& field : source->fields())
            if (!field->valueStr().empty())
                fields[field->name()] = field->valueStr();
    EXPECT_EQ(editor.contact()->displayName(), "Front Desk");
    ASSERT_FALSE(editor.sources().empty());
    EXPECT_EQ(editor.sources().front()->displayNameField().stringValue(), "Front Desk");
    EXPECT_EQ(fields[std::string(OVField::fieldWorkNum)], "200");
    EXPECT_EQ(fields.count(std::string(OVField::fieldSoftphone)), 0u)
        << "the entry has no SIP user";

    window().makeKeyAndOrderFront(nullptr);
    settle();
    chooseFromMenu(pointOf(desk), {"Add to Contacts"});
    settle();
    EXPECT_EQ(ContactEditorController::openControllers().size(), 1u);
    EXPECT_EQ(platform::Application::sharedApplication().keyWindow(), &editor.window())
        << "the open editor came forward";
}

} // namespace
