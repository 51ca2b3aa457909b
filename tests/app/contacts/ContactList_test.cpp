#include "app/base/ContactWithGroup.h"
#include "app/calls/ToastWindowController.h"
#include "app/contacts/ContactListController.h"
#include "app/contacts/ContactListTestSupport.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/messaging/PresenceRequestWindowController.h"
#include "engine/ContactFileFormats.h"
#include "engine/OVContactImporterExporter.h"
#include "engine/OVContactManager.h"
#include "engine/PresenceService.h"
#include "engine/Scenario.h"
#include "engine/ToastService.h"
#include "platform/kit/Alert.h"
#include "platform/kit/ClipView.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Notifications.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <variant>
#include <vector>

using namespace app_test;

namespace {

// The Contacts tab of the demo user, its list replaced by a few contacts of known names and
// presence: three of the demo's (the network reports Dave available, Frank away and Erin
// offline) and four more.
class ContactListTest : public ContactListTestBase {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        signInToMainView();
        if (HasFatalFailure())
            return;
        ASSERT_NE(list(), nullptr);
        auto manager = phone()->getContactManager();
        std::vector<ContactRecord> records;
        for (const auto& [name, groups] :
             std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"Dave Dunn", {"Friends"}},
                 {"Erin Evans", {"Work"}},
                 {"Frank Ford", {"Family", "Friends"}}}) {
            ContactRecord record;
            record.displayName = name;
            std::string user = name.substr(0, name.find(' '));
            for (auto& c : user)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            record.fields = {{"softphone", "sip:" + user + "@sip.lumiq.example"}};
            record.groups = groups;
            records.push_back(record);
        }
        for (const auto& [name, org, group] :
             std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"Anna Berg", "Zeta", "Work"},
                 {"Carl Mohr", "Analytics AB", "Work"},
                 {"Bob Stone", "", "Friends"},
                 {"andy", "", "Friends"}}) {
            ContactRecord record;
            record.displayName = name;
            std::string user = name.substr(0, name.find(' '));
            for (auto& c : user)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            record.fields = {{"softphone", "sip:" + user + "@x.example"}};
            if (!org.empty())
                record.fields.emplace_back("organization", org);
            record.groups = {group};
            records.push_back(record);
        }
        ASSERT_EQ(std::get<int>(manager->importRecords(records, true, true)), 7);
        presence("sip:bob@x.example", OVPresenceStatus::statusAvailable);
        runFor(0.05);
        settle();
    }

    static ContactListController* list() {
        return FunctionModuleController::sharedController().contactList();
    }

    // Forty more contacts, "Pal 10" to "Pal 49" at sip:palN@x.example, in Work and Friends in
    // turn, one in three away and the rest available: groups longer than the window.
    void addFortyPals() {
        std::vector<ContactRecord> records;
        for (int i = 0; i < 40; ++i) {
            ContactRecord record;
            record.displayName = "Pal " + std::to_string(10 + i);
            record.fields = {{"softphone", "sip:pal" + std::to_string(10 + i) + "@x.example"}};
            record.groups = {i % 2 ? "Work" : "Friends"};
            records.push_back(record);
        }
        ASSERT_EQ(std::get<int>(manager()->importRecords(records, true, true)), 40);
        for (int i = 0; i < 40; ++i)
            presence("sip:pal" + std::to_string(10 + i) + "@x.example",
                     i % 3 ? OVPresenceStatus::statusAvailable : OVPresenceStatus::statusAway);
        runFor(0.05);
    }
};

TEST_F(ContactListTest, TreeFlatAndFilteredAsYouType) {
    // The tree: groups by name, their contacts by name without regard to case, all open.
    EXPECT_TRUE(list()->isTreeViewMode());
    const Rows tree = rows();
    // A contact in two groups shows in both.
    // The demo's other groups stay, empty, until the next sign-in.
    EXPECT_EQ(tree, (Rows{"[Family (1)]", "  Frank Ford", "[Friends (4)]", "  andy", "  Bob Stone",
                          "  Dave Dunn", "  Frank Ford", "[Sales (0)]", "[Support (0)]",
                          "[Work (3)]", "  Anna Berg", "  Carl Mohr", "  Erin Evans"}));
    const auto work = std::find(tree.begin(), tree.end(), "[Work (3)]");
    ASSERT_NE(work, tree.end());

    // Collapsing Work is remembered across a rebuild.
    auto& outline = list()->contactOutlineView();
    outline.collapseItem(outline.itemAtRow(work - tree.begin()));
    list()->updateContactList();
    list()->synchronizeExpandCollapse();
    const Rows collapsed = rows();
    EXPECT_EQ(std::count(collapsed.begin(), collapsed.end(), "  Anna Berg"), 0);

    // Typing "an": a flat list of every contact whose name, first or last name or
    // organisation starts so, offline ones included; the groups are gone.
    auto& filter = list()->filterTextBox();
    click(filter);
    screen->typeText("a");
    settle();
    screen->typeText("n");
    settle();
    EXPECT_EQ(list()->filterString(), "an");
    EXPECT_EQ(rows(), (Rows{"andy", "Anna Berg", "Carl Mohr"}));

    // Clearing it brings back the tree with Work still closed.
    filter.setStringValue("");
    list()->filterChanged();
    const Rows back = rows();
    EXPECT_NE(std::find(back.begin(), back.end(), "[Work (3)]"), back.end());
    EXPECT_EQ(std::count(back.begin(), back.end(), "  Anna Berg"), 0);
    EXPECT_EQ(std::count(back.begin(), back.end(), "  Bob Stone"), 1);

    // The flat view sorted by presence: the available one first, then by name.
    list()->contextFilterShowGroups();
    list()->contextFilterSortByStatus();
    const Rows flat = rows();
    ASSERT_FALSE(flat.empty());
    EXPECT_EQ(std::count_if(flat.begin(), flat.end(),
                            [](const std::string& r) { return r.front() == '['; }),
              0);
    EXPECT_EQ(flat.front(), "Bob Stone");
    EXPECT_EQ(std::count(flat.begin(), flat.end(), "Anna Berg"), 1);

    // Hiding offline contacts leaves only those online.
    list()->contextFilterShowOffline();
    for (const auto& row : rows()) {
        EXPECT_TRUE(row == "Bob Stone" || row == "Dave Dunn" || row == "Frank Ford") << row;
    }
}

TEST_F(ContactListTest, HiddenOfflineContactsShowInTheGroupCounts) {
    list()->contextFilterShowOffline();
    const Rows tree = rows();
    EXPECT_NE(std::find(tree.begin(), tree.end(), "[Friends (3/4)]"), tree.end())
        << ::testing::PrintToString(tree);
    EXPECT_NE(std::find(tree.begin(), tree.end(), "[Work (0/3)]"), tree.end());
}

TEST_F(ContactListTest, ABurstOfPresenceChangesCostsOneRebuildAndOneNotification) {
    auto& posted =
        recordNotifications({ContactChangedNotification, ContactPresenceChangedNotification});
    struct Case {
        bool hideOffline;
        int rebuilds;
        int redraws;
    } cases[] = {
        {false, 0, 1}, // offline shown, sorted by name: the rows stay, one redraw
        {true, 1, 0},  // offline hidden: rows come and go, one rebuild
    };
    for (const auto& c : cases) {
        if (c.hideOffline != !list()->showOfflineContacts())
            list()->contextFilterShowOffline();
        runFor(0.05);
        posted.clear();
        const int rebuilds = list()->rebuildCount();
        const int redraws = list()->redrawCount();
        for (int i = 0; i < 500; ++i)
            presence("sip:anna@x.example",
                     i % 2 ? OVPresenceStatus::statusAvailable : OVPresenceStatus::statusBusy);
        EXPECT_EQ(list()->rebuildCount(), rebuilds) << "nothing before the timer";
        runFor(0.05);
        EXPECT_EQ(list()->rebuildCount() - rebuilds, c.rebuilds) << c.hideOffline;
        EXPECT_EQ(list()->redrawCount() - redraws, c.redraws) << c.hideOffline;
        EXPECT_EQ(posted,
                  std::vector<std::string>{std::string(ContactPresenceChangedNotification)});
    }
}

// After every burst of presence changes the rows are in the order the view options ask for, in
// the tree and in the flat list, by presence or by name, offline contacts shown or hidden: the
// order shown is checked against one worked out from each contact's presence after the burst.
TEST_F(ContactListTest, AfterEachBurstOfPresenceChangesTheRowsAreInTheOrderAsked) {
    struct Person {
        std::string name;
        std::string address;
        std::vector<std::string> groups;
    };
    const std::vector<Person> people = {
        {"Dave Dunn", "sip:dave@sip.lumiq.example", {"Friends"}},
        {"Erin Evans", "sip:erin@sip.lumiq.example", {"Work"}},
        {"Frank Ford", "sip:frank@sip.lumiq.example", {"Family", "Friends"}},
        {"Anna Berg", "sip:anna@x.example", {"Work"}},
        {"Carl Mohr", "sip:carl@x.example", {"Work"}},
        {"Bob Stone", "sip:bob@x.example", {"Friends"}},
        {"andy", "sip:andy@x.example", {"Friends"}},
    };
    const OVPresenceStatus statuses[] = {OVPresenceStatus::statusAvailable,
                                         OVPresenceStatus::statusBusy, OVPresenceStatus::statusAway,
                                         OVPresenceStatus::statusDoNotDisturb,
                                         OVPresenceStatus::statusOffline};
    std::map<std::string, OVPresenceStatus> status;
    std::uint32_t seed = 11;
    const auto burst = [&] {
        // Each contact changes twice or three times; the last report holds.
        for (int round = 0; round < 3; ++round)
            for (const auto& person : people) {
                seed = seed * 1664525u + 1013904223u;
                if (round == 2 && (seed >> 31))
                    continue;
                const auto chosen = statuses[(seed >> 24) % std::size(statuses)];
                presence(person.address, chosen);
                status[person.name] = chosen;
            }
        runFor(0.05);
    };
    const auto lowered = [](std::string text) {
        for (auto& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // The contacts each group (or "" for the flat list) shows, in order; none listed for a
    // group that shows none.
    using Shown = std::map<std::string, std::vector<std::string>>;
    const auto expected = [&](bool tree, bool byPresence, bool hideOffline) {
        Shown shown;
        for (const auto& person : people) {
            if (hideOffline && status[person.name] == OVPresenceStatus::statusOffline)
                continue;
            if (!tree)
                shown[""].push_back(person.name);
            else
                for (const auto& group : person.groups)
                    shown[group].push_back(person.name);
        }
        for (auto& [group, names] : shown)
            std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) {
                if (byPresence && status[a] != status[b])
                    return status[a] < status[b];
                return lowered(a) < lowered(b);
            });
        return shown;
    };
    const auto actual = [](const Rows& rows) {
        Shown shown;
        std::string group;
        for (const auto& row : rows) {
            if (row.front() == '[')
                group = row.substr(1, row.find(" (") - 1);
            else
                shown[group].push_back(row.substr(row.find_first_not_of(' ')));
        }
        return shown;
    };
    for (const bool tree : {true, false})
        for (const bool byPresence : {true, false})
            for (const bool hideOffline : {false, true}) {
                if (list()->isTreeViewMode() != tree)
                    list()->contextFilterShowGroups();
                if (byPresence)
                    list()->contextFilterSortByStatus();
                else
                    list()->contextFilterSortByName();
                if (list()->showOfflineContacts() == hideOffline)
                    list()->contextFilterShowOffline();
                for (int i = 0; i < 3; ++i) {
                    burst();
                    EXPECT_EQ(actual(rows()), expected(tree, byPresence, hideOffline))
                        << "tree " << tree << ", by presence " << byPresence << ", offline hidden "
                        << hideOffline << ", burst " << i;
                }
            }
}

// A file imported while the list is shown, by presence: its contacts are listed in the order
// asked for (by presence, then by name without regard to case), whether they joined groups
// shown before, went into a group of their own or replaced the list, and an imported contact
// whose presence changes afterwards moves to its place, as does one listed before.
TEST_F(ContactListTest, AnImportedListIsInTheOrderAskedAndItsContactsMoveWithTheirPresence) {
    if (!list()->isTreeViewMode())
        list()->contextFilterShowGroups();
    list()->contextFilterSortByStatus();
    if (!list()->showOfflineContacts())
        list()->contextFilterShowOffline();
    const auto lowered = [](std::string text) {
        for (auto& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    using Shown = std::map<std::string, std::vector<std::string>>;
    // Each group's contacts, by presence and then by name, worked out from the contacts.
    const auto expected = [&] {
        Shown shown;
        for (const auto& g : manager()->getVeyraRoot()->entitiesAll()) {
            auto children = g->entitiesAll();
            std::stable_sort(children.begin(), children.end(), [&](const auto& a, const auto& b) {
                if (a->presenceStatus() != b->presenceStatus())
                    return a->presenceStatus() < b->presenceStatus();
                return lowered(a->displayName()) < lowered(b->displayName());
            });
            for (const auto& child : children)
                shown[g->displayName()].push_back(child->displayName());
        }
        return shown;
    };
    const auto actual = [] {
        Shown shown;
        std::string group;
        for (const auto& row : rows()) {
            if (row.front() == '[')
                group = row.substr(1, row.find(" (") - 1);
            else
                shown[group].push_back(row.substr(row.find_first_not_of(' ')));
        }
        return shown;
    };
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing the list" : "added to it");
        // The list shown and mended, as after any presence report.
        presence("sip:andy@x.example", OVPresenceStatus::statusBusy);
        runFor(0.05);
        const std::string round = replace ? "r" : "a";
        std::ofstream file(tmp / "people.csv", std::ios::binary | std::ios::trunc);
        file << "Display Name,SIP,Group\r\n";
        for (int i = 0; i < 20; ++i) {
            const std::string n = std::to_string(i * 7 % 23);
            file << (i % 2 ? "imp " : "Imp ") << round << n << ",sip:" << round << n
                 << "@x.example," << (i % 3 ? "Friends" : "Imported") << "\r\n";
        }
        file.close();
        phone()->getContactImporterExporter()->doImport(OVContactImporterExporter::formatCSV,
                                                        (tmp / "people.csv").string(), "", false,
                                                        false, replace);
        settle();
        runFor(0.05);
        ASSERT_EQ(manager()->allContacts().size(), replace ? 20u : 27u);
        // The group the import made opens as the others are.
        list()->contextExpandGroups();
        EXPECT_EQ(actual(), expected());
        // New contacts come online, one of them with a contact listed before when added.
        presence("sip:" + round + "6@x.example", OVPresenceStatus::statusAvailable);
        presence("sip:" + round + "13@x.example", OVPresenceStatus::statusAway);
        if (!replace)
            presence("sip:dave@sip.lumiq.example", OVPresenceStatus::statusOffline);
        runFor(0.05);
        EXPECT_EQ(actual(), expected());
        ASSERT_NE(rowOf("Friends", "Imp " + round + "6"), -1);
        EXPECT_LT(rowOf("Friends", "Imp " + round + "6"), rowOf("Friends", "imp " + round + "7"))
            << "the contact that came online is above the offline ones";
    }
}

// After a burst the list reads again only the groups whose shown contacts changed. What the
// user sees must be what a whole reload shows: the same rows in the same order and places, the
// same contact selected (or none, when it went) and the list scrolled where it was. Forty
// more contacts make the groups longer than the window.
TEST_F(ContactListTest, AfterABurstTheRowsSelectionAndScrollAreThoseOfAWholeReload) {
    ASSERT_NO_FATAL_FAILURE(addFortyPals());
    const auto pal = [](int n) { return "sip:pal" + std::to_string(n) + "@x.example"; };
    if (list()->showOfflineContacts())
        list()->contextFilterShowOffline();
    runFor(0.05);

    using Change = std::pair<std::string, OVPresenceStatus>;
    struct Case {
        const char* what;
        bool byPresence;
        const char* collapsed;                        // a group closed before the burst, or ""
        std::pair<const char*, const char*> selected; // group and contact
        std::vector<Change> burst;
        bool selectionStays;
    };
    const auto away = OVPresenceStatus::statusAway;
    const auto busy = OVPresenceStatus::statusBusy;
    const auto offline = OVPresenceStatus::statusOffline;
    const auto available = OVPresenceStatus::statusAvailable;
    const Case cases[] = {
        {"contacts come online above the selected one",
         false,
         "",
         {"Friends", "Pal 40"},
         {{"sip:andy@x.example", available}, {pal(12), offline}, {pal(11), busy}},
         true},
        {"the selected contact moves by its presence",
         true,
         "",
         {"Work", "Pal 13"},
         {{pal(13), busy}, {pal(15), away}, {pal(30), offline}},
         true},
        {"the selected contact moves to the top by its presence",
         true,
         "",
         {"Friends", "Pal 46"},
         {{pal(46), available}, {pal(16), busy}},
         true},
        {"the selected contact goes offline",
         false,
         "",
         {"Friends", "Pal 20"},
         {{pal(20), offline}, {pal(22), away}},
         false},
        {"changes in a closed group and an open one",
         true,
         "Work",
         {"Friends", "Pal 44"},
         {{pal(19), offline}, {pal(21), available}, {pal(44), away}, {pal(10), available}},
         true},
        {"every contact of a group moves",
         false,
         "",
         {"Work", "Pal 49"},
         {{pal(11), available},
          {pal(13), away},
          {pal(15), busy},
          {pal(17), offline},
          {pal(19), available},
          {pal(21), away},
          {pal(23), busy},
          {pal(25), offline},
          {"sip:carl@x.example", available},
          {"sip:anna@x.example", available}},
         true},
    };
    const auto selectedName = [] {
        const auto row = std::dynamic_pointer_cast<ContactWithGroup>(
            outline().itemAtRow(outline().selectedRow()));
        return row ? row->group()->displayName() + "/" + row->contact()->displayName()
                   : std::string();
    };
    const auto rects = [] { return rowRects(outline()); };
    auto* scroll = platform::enclosingScrollView(outline());
    ASSERT_NE(scroll, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.byPresence)
            list()->contextFilterSortByStatus();
        else
            list()->contextFilterSortByName();
        runFor(0.05);
        list()->contextExpandGroups();
        if (*c.collapsed)
            outline().collapseItem(outline().itemAtRow(rowOf(c.collapsed)));
        const long selected = rowOf(c.selected.first, c.selected.second);
        ASSERT_GE(selected, 0);
        outline().selectRowIndexes({selected}, false);
        scroll->contentView()->scrollToPoint({0, 120});
        const platform::Rect visible = scroll->documentVisibleRect();
        const int rebuilds = list()->rebuildCount();

        for (const auto& [address, status] : c.burst)
            presence(address, status);
        runFor(0.05);
        ASSERT_EQ(list()->rebuildCount() - rebuilds, 1);
        const Rows shown = rows();
        const auto places = rects();
        const std::string selectedAfter = selectedName();
        EXPECT_EQ(selectedAfter, c.selectionStays
                                     ? std::string(c.selected.first) + "/" + c.selected.second
                                     : std::string());
        EXPECT_EQ(scroll->documentVisibleRect(), visible);
        if (*c.collapsed)
            EXPECT_EQ(rowOf(c.collapsed, "Pal 21"), -1);

        outline().reloadData();
        EXPECT_EQ(shown, rows());
        EXPECT_EQ(places, rects());
        EXPECT_EQ(selectedAfter, selectedName());
    }
}

// A burst in every view: the rows shown, their places and the pixels drawn are those of a
// whole reload drawn afresh. With offline contacts shown and no sort by presence no row moves,
// and only the rows in sight whose contacts changed are drawn again; a filter or the flat list
// reads again only the runs of rows that changed.
TEST_F(ContactListTest, AfterABurstEveryViewShowsWhatAWholeReloadShows) {
    ASSERT_NO_FATAL_FAILURE(addFortyPals());
    const auto pal = [](int n) { return "sip:pal" + std::to_string(n) + "@x.example"; };

    struct Case {
        const char* what;
        bool tree;
        bool byPresence;
        bool hideOffline;
        const char* filter;
        const char* collapsed; // a group closed before the burst, or ""
    };
    const Case cases[] = {
        {"the tree, offline shown, by name", true, false, false, "", ""},
        {"the tree, offline shown, by name, a group closed", true, false, false, "", "Friends"},
        {"the tree, offline shown, by presence", true, true, false, "", ""},
        {"the tree, offline hidden, by name, a group closed", true, false, true, "", "Work"},
        {"the flat list, offline shown, by name", false, false, false, "", ""},
        {"the flat list, offline hidden, by presence", false, true, true, "", ""},
        {"a filter, by name", true, false, true, "Pal", ""},
        {"a filter, by presence", true, true, false, "Pal 2", ""},
    };
    const auto rects = [] { return rowRects(outline()); };
    // The pixels of the list's part of the window (the window's first row is its top).
    const auto pixels = [] {
        const platform::WindowPixels drawn = outline().window()->backingPixels();
        const platform::Rect list = outline().convertRectToView(outline().visibleRect(), nullptr);
        const int top = std::max(0, drawn.height - static_cast<int>(std::ceil(list.maxY())));
        const int bottom = std::min(drawn.height, drawn.height - static_cast<int>(list.minY()));
        return std::vector<unsigned char>(
            drawn.data + static_cast<std::size_t>(drawn.stride) * static_cast<std::size_t>(top),
            drawn.data + static_cast<std::size_t>(drawn.stride) * static_cast<std::size_t>(bottom));
    };
    const OVPresenceStatus statuses[] = {OVPresenceStatus::statusAvailable,
                                         OVPresenceStatus::statusBusy, OVPresenceStatus::statusAway,
                                         OVPresenceStatus::statusOffline};
    std::uint32_t seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (list()->isTreeViewMode() != c.tree)
            list()->contextFilterShowGroups();
        if (c.byPresence)
            list()->contextFilterSortByStatus();
        else
            list()->contextFilterSortByName();
        if (list()->showOfflineContacts() == c.hideOffline)
            list()->contextFilterShowOffline();
        list()->filterTextBox().setStringValue(c.filter);
        list()->filterChanged();
        runFor(0.05);
        if (!*c.filter)
            list()->contextExpandGroups();
        if (*c.collapsed)
            outline().collapseItem(outline().itemAtRow(rowOf(c.collapsed)));
        outline().window()->display();

        // A third of the pals change, some twice; Anna, at the top, too.
        for (int i = 0; i < 40; ++i) {
            seed = seed * 1664525u + 1013904223u;
            if ((seed >> 28) % 3 == 0)
                presence(pal(10 + i), statuses[(seed >> 24) % std::size(statuses)]);
        }
        presence("sip:anna@x.example", statuses[(seed >> 20) % std::size(statuses)]);
        runFor(0.05);
        const Rows shown = rows();
        const auto places = rects();
        const auto drawn = pixels();

        outline().reloadData();
        outline().window()->display();
        EXPECT_EQ(shown, rows());
        EXPECT_EQ(places, rects());
        EXPECT_TRUE(drawn == pixels()) << "the rows drawn differ from those drawn afresh";
    }
    list()->filterTextBox().setStringValue("");
    list()->filterChanged();
}

// A rebuild that moves the rows keeps a shown contact's row item, so its selection follows it.
TEST_F(ContactListTest, ARebuildKeepsTheSelectedContactSelected) {
    if (list()->showOfflineContacts())
        list()->contextFilterShowOffline();
    runFor(0.05);
    const long bob = rowOf("Friends", "Bob Stone");
    ASSERT_GE(bob, 0);
    const auto item = outline().itemAtRow(bob);
    outline().selectRowIndexes({bob}, false);
    const int rebuilds = list()->rebuildCount();
    // andy comes online: his row appears above Bob's, and the rows are built again.
    presence("sip:andy@x.example", OVPresenceStatus::statusAvailable);
    runFor(0.05);
    ASSERT_EQ(list()->rebuildCount() - rebuilds, 1);
    ASSERT_GE(rowOf("Friends", "andy"), 0);
    EXPECT_EQ(rowOf("Friends", "Bob Stone"), bob + 1);
    EXPECT_EQ(outline().selectedRow(), bob + 1);
    EXPECT_EQ(outline().itemAtRow(bob + 1), item);
}

// Rows that stay keep their items through rebuilds and through a reload that reorders them
// between rebuilds; a contact is observed while a row shows it, in one group or two.
TEST_F(ContactListTest, RowsKeepTheirItemsAndTheListObservesTheContactsItShows) {
    const auto observed = [](std::string_view name) {
        bool seen = false;
        contact(name)->notifyObservers([&](OVEntityObserver& observer) {
            seen = seen || &observer == static_cast<OVEntityObserver*>(list());
        });
        return seen;
    };
    const auto itemOf = [](std::string_view group, std::string_view name) {
        const long row = rowOf(group, name);
        return row < 0 ? nullptr : outline().itemAtRow(row);
    };
    if (list()->showOfflineContacts())
        list()->contextFilterShowOffline();
    runFor(0.05);
    const auto bob = itemOf("Friends", "Bob Stone");
    const auto frankInFriends = itemOf("Friends", "Frank Ford");
    const auto frankInFamily = itemOf("Family", "Frank Ford");
    ASSERT_TRUE(bob && frankInFriends && frankInFamily);
    EXPECT_NE(frankInFriends, frankInFamily);
    EXPECT_TRUE(observed("Dave Dunn"));
    EXPECT_FALSE(observed("andy"));

    // andy comes, Dave goes: the rows around them stay the same objects.
    presence("sip:andy@x.example", OVPresenceStatus::statusAvailable);
    presence("sip:dave@sip.lumiq.example", OVPresenceStatus::statusOffline);
    runFor(0.05);
    EXPECT_EQ(rows(), (Rows{"[Family (1/1)]", "  Frank Ford", "[Friends (3/4)]", "  andy",
                            "  Bob Stone", "  Frank Ford", "[Sales (0)]", "[Support (0)]",
                            "[Work (0/3)]"}));
    EXPECT_EQ(itemOf("Friends", "Bob Stone"), bob);
    EXPECT_EQ(itemOf("Friends", "Frank Ford"), frankInFriends);
    EXPECT_EQ(itemOf("Family", "Frank Ford"), frankInFamily);
    EXPECT_TRUE(observed("andy"));
    EXPECT_FALSE(observed("Dave Dunn"));

    // Frank goes from both groups, and comes back to both.
    struct Step {
        OVPresenceStatus status;
        bool shown;
    } steps[] = {{OVPresenceStatus::statusOffline, false}, {OVPresenceStatus::statusAway, true}};
    for (const auto& step : steps) {
        presence("sip:frank@sip.lumiq.example", step.status);
        runFor(0.05);
        EXPECT_EQ(rowOf("Friends", "Frank Ford") >= 0, step.shown);
        EXPECT_EQ(rowOf("Family", "Frank Ford") >= 0, step.shown);
        EXPECT_EQ(observed("Frank Ford"), step.shown);
        EXPECT_EQ(itemOf("Friends", "Bob Stone"), bob);
    }

    // A rename moves Bob's row up without a rebuild: the reload finds his item at its new row.
    list()->contextFilterShowOffline();
    runFor(0.05);
    const auto frank = itemOf("Friends", "Frank Ford");
    const int rebuilds = list()->rebuildCount();
    contact("Bob Stone")->setDisplayName("Aaron Stone");
    runFor(0.05);
    EXPECT_EQ(list()->rebuildCount(), rebuilds);
    EXPECT_EQ(rows(), (Rows{"[Family (1)]", "  Frank Ford", "[Friends (4)]", "  Aaron Stone",
                            "  andy", "  Dave Dunn", "  Frank Ford", "[Sales (0)]",
                            "[Support (0)]", "[Work (3)]", "  Anna Berg", "  Carl Mohr",
                            "  Erin Evans"}));
    EXPECT_EQ(itemOf("Friends", "Aaron Stone"), bob);
    EXPECT_EQ(itemOf("Friends", "Frank Ford"), frank);
}

// Each search makes its root again: from key to key a found contact keeps its row item, and
// so its selection, and the item's group is the new search's root.
TEST_F(ContactListTest, AFoundContactKeepsItsRowFromKeyToKey) {
    auto& filter = list()->filterTextBox();
    const auto type = [&](const char* text) {
        filter.setStringValue(text);
        list()->filterChanged();
    };
    const auto annaRow = [] {
        const Rows shown = rows();
        const auto at = std::find(shown.begin(), shown.end(), "Anna Berg");
        return at == shown.end() ? -1L : static_cast<long>(at - shown.begin());
    };
    type("a");
    ASSERT_GE(annaRow(), 0);
    outline().selectRowIndexes({annaRow()}, false);
    const auto anna = outline().itemAtRow(annaRow());
    for (const char* text : {"an", "ann", "an", "a"}) {
        type(text);
        const long row = annaRow();
        ASSERT_GE(row, 0) << text;
        EXPECT_EQ(outline().itemAtRow(row), anna) << text;
        EXPECT_EQ(outline().selectedRow(), row) << text;
        EXPECT_EQ(std::static_pointer_cast<ContactWithGroup>(anna)->group(), list()->entityRoot())
            << text;
    }
}

// A burst that goes on past the list's delay waits for its last report: the refresh comes
// once, the delay after it, however many reports came before.
TEST_F(ContactListTest, ABurstLongerThanTheDelaySettlesOnceAfterItsLastReport) {
    if (list()->showOfflineContacts())
        list()->contextFilterShowOffline();
    runFor(0.05);
    const double delay = list()->configuration().refreshDelay;
    const int rebuilds = list()->rebuildCount();
    for (int i = 0; i < 4; ++i) {
        presence("sip:anna@x.example",
                 i % 2 ? OVPresenceStatus::statusAvailable : OVPresenceStatus::statusOffline);
        runFor(delay * 0.6);
        EXPECT_EQ(list()->rebuildCount(), rebuilds) << "report " << i;
    }
    runFor(delay * 0.3);
    EXPECT_EQ(list()->rebuildCount(), rebuilds) << "the delay has not passed since the last";
    runFor(delay * 0.2);
    EXPECT_EQ(list()->rebuildCount() - rebuilds, 1);
    const Rows shown = rows(); // she came online last
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "  Anna Berg"), 1)
        << ::testing::PrintToString(shown);
    runFor(delay * 5);
    EXPECT_EQ(list()->rebuildCount() - rebuilds, 1);
}

TEST_F(ContactListTest, PropertyChangesRedrawOnceAndACollectionChangeMakesItOneRebuild) {
    auto& posted = recordNotifications({ContactChangedNotification});
    auto anna = phone()->getContactManager()->lookup("", "sip:anna@x.example", "").front();
    const int rebuilds = list()->rebuildCount();
    const int redraws = list()->redrawCount();
    anna->setDisplayName("Anna B.");
    runFor(0.005);
    anna->setDisplayName("Anna Berg");
    runFor(0.05);
    EXPECT_EQ(list()->redrawCount() - redraws, 1);
    EXPECT_EQ(list()->rebuildCount(), rebuilds);
    EXPECT_TRUE(posted.empty());

    anna->setDisplayName("Anna C.");
    anna->updateField("organization", "Omega");
    anna->updateField("home", "+15550199"); // a new field: the collection changed
    runFor(0.05);
    EXPECT_EQ(list()->rebuildCount() - rebuilds, 1);
    EXPECT_EQ(list()->redrawCount() - redraws, 1);
    EXPECT_EQ(posted, std::vector<std::string>{std::string(ContactChangedNotification)});
}

TEST_F(ContactListTest, TheFilterFindsNumbersAndSaysWhenItFindsNobody) {
    auto anna = phone()->getContactManager()->lookup("", "sip:anna@x.example", "").front();
    anna->updateField("mobile", "+1 (555) 010-0199");
    auto bob = phone()->getContactManager()->lookup("", "sip:bob@x.example", "").front();
    bob->updateField("work", "+46 8 555 0177");
    runFor(0.05);
    settle();
    auto& filter = list()->filterTextBox();
    struct Case {
        const char* typed;
        Rows rows;
    } cases[] = {
        {"555", {"Anna Berg", "Bob Stone"}},
        {"010-0199", {"Anna Berg"}},
        {"+15550100199", {"Anna Berg"}},
        {"(555) 0177", {"Bob Stone"}},
        {"01", {"Anna Berg", "Bob Stone"}},
        {"4321", {}},
        {"an", {"andy", "Anna Berg", "Carl Mohr"}},
        {"zz", {}},
    };
    for (const auto& c : cases) {
        filter.setStringValue("");
        click(filter);
        screen->typeText(c.typed);
        settle();
        EXPECT_EQ(rows(), c.rows) << c.typed;
        // Nobody found: the list says so, in words.
        EXPECT_EQ(list()->noMatchLabel().isHidden(), !c.rows.empty()) << c.typed;
        if (c.rows.empty()) {
            EXPECT_EQ(list()->noMatchLabel().stringValue(),
                      std::string("No contacts match \u201c") + c.typed + "\u201d");
        }
    }
    filter.setStringValue("");
    list()->filterChanged();
    EXPECT_TRUE(list()->noMatchLabel().isHidden());
}

TEST_F(ContactListTest, ADeletedContactTakesItsToastsAndLeavesThePresenceRequest) {
    Scenario().alertListNotice("sip:dave@sip.lumiq.example");
    Scenario().presenceRequest("sip:zed@sip.lumiq.example", "Zed Zane");
    runFor(0.1);
    settle();
    const auto toastsOf = [](std::string_view name) {
        int count = 0;
        for (const auto& toast : controller().toastWindowControllers()) {
            const auto contact = toast->toast() ? toast->toast()->contact() : nullptr;
            count += contact && contact->displayName() == name ? 1 : 0;
        }
        return count;
    };
    ASSERT_EQ(toastsOf("Dave Dunn"), 1);
    ASSERT_TRUE(PresenceRequestWindowController::sharedPresenceRequestWindowControllerExists());
    auto& requests = PresenceRequestWindowController::sharedPresenceRequestWindowController();
    ASSERT_TRUE(requests.window()->isVisible());
    const auto offered = [&](std::string_view name) {
        const auto& contacts = requests.contacts();
        return std::any_of(contacts.begin(), contacts.end(),
                           [&](const auto& c) { return c->displayName() == name; });
    };
    EXPECT_TRUE(offered("Dave Dunn"));

    // Delete Contact from Dave's own menu (a right click on his row), answered Yes.
    const auto all = rows();
    const auto at = std::find(all.begin(), all.end(), "  Dave Dunn");
    ASSERT_NE(at, all.end());
    auto& outline = list()->contactOutlineView();
    const auto point =
        outline.convertPointToView(outline.rectOfRow(at - all.begin()).center(), nullptr);
    platform::Menu::setTrackingHook([](platform::Menu& menu) {
        const long item = menu.indexOfItemWithTitle("Delete Contact");
        if (item >= 0)
            menu.finishTrackingWithItem(menu.itemAtIndex(item));
        else
            menu.cancelTracking();
    });
    screen->moveMouse(window(), point);
    screen->rightClick(window(), point);
    platform::Menu::setTrackingHook({});
    settle();
    platform::Alert* alert = ContactOperations::instance().shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), "Are you sure you want to delete \u201cDave Dunn\u201d?");
    alert->pressButtonForTesting(0);
    runFor(0.05);
    settle();
    EXPECT_TRUE(phone()->getContactManager()->lookup("", "sip:dave@sip.lumiq.example", "").empty());
    EXPECT_EQ(toastsOf("Dave Dunn"), 0);
    EXPECT_FALSE(offered("Dave Dunn"));
    requests.ignore(nullptr); // Zed's request answered: nothing waits for the next test
    settle();
}

} // namespace
