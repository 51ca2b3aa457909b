/*
 * Exercises the contact list's group features on a signed-in main window: making, renaming and
 * deleting groups, moving and combining contacts by drag and drop, dropping files and contacts on
 * other targets, menu contents and the group chat invitation sheet. Each test starts from the
 * fixture's import of five contacts into three groups. It then acts through the list controller,
 * the outline view, the contact manager or simulated screen input. Results are read back through
 * groups(), which renders the manager's group tree as sorted text lines, and rowOf(), which finds
 * rows in the outline. Model changes are usually followed by runFor() and settle() before row
 * numbers are read again.
 */
#include "app/base/ContactWithGroup.h"
#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactListController.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/FunctionModuleController.h"
#include "engine/ConversationService.h"
#include "engine/FileTransferService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/OVNumberEntryModel.h"
#include "platform/foundation/TestSupport.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/DragSession.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"
#include "support/Notifications.h"
#include "widgets/QXBaseFrameView.h"

using namespace app_test;

namespace {

// The demo user's Contacts tab with a known list: Work holds Anna and Carl, Friends holds Bob
// and Dave, Family holds Frank (also in Friends).
class ContactGroupsTest : public SignInTest {
protected:
    // Signs in, then imports the fixed records, and the import must report exactly 5. A fatal
    // failure during sign-in leaves no main view, so setup stops there rather than going on to the
    // list.
    void SetUp() override {
        SignInTest::SetUp();
        signInToMainView();
        if (HasFatalFailure())
            return;
        ASSERT_NE(list(), nullptr);
        std::vector<ContactRecord> records;
        // Frank is given two groups, so after the import he shows as two rows in the outline, one
        // under each group; the combining tests depend on that.
        for (const auto& [name, user, groups] :
             std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>{
                 {"Anna Berg", "anna", {"Work"}},
                 {"Carl Mohr", "carl", {"Work"}},
                 {"Bob Stone", "bob", {"Friends"}},
                 {"Dave Dunn", "dave", {"Friends"}},
                 {"Frank Ford", "frank", {"Family", "Friends"}}}) {
            ContactRecord record;
            record.displayName = name;
            // Each contact gets one softphone field built from its user name; the call panel test
            // later expects the address built here for "anna".
            record.fields = {{"softphone", "sip:" + user + "@sip.lumiq.example"}};
            record.groups = groups;
            records.push_back(record);
        }
        // importRecords returns a variant, and std::get<int> throws if it holds another
        // alternative, so an import that reports something other than a count ends the test with
        // an exception.
        ASSERT_EQ(std::get<int>(manager()->importRecords(records, true, true)), 5);
        // runFor and then settle is the order used throughout the file after the model changes.
        runFor(0.05);
        settle();
    }

    // Fetched afresh on each call rather than kept in the fixture, so no pointer is held across
    // restart().
    static ContactListController* list() {
        return FunctionModuleController::sharedController().contactList();
    }
    static std::shared_ptr<OVContactManager> manager() {
        return engine().phoneService()->getContactManager();
    }
    static QXOutlineView& outline() { return list()->contactOutlineView(); }
    // Linear search of the root's direct children by display name: returns the first match, so
    // with duplicate names only the earliest is found, and returns nullptr when none matches,
    // which several tests check for.
    static std::shared_ptr<OVEntity> group(std::string_view name) {
        for (const auto& g : manager()->getVeyraRoot()->entitiesAll())
            if (g->displayName() == name)
                return g;
        return nullptr;
    }
    // Same first-match search over every contact in the manager; nullptr when no contact has the
    // name, as after a delete or a merge that kept the other name.
    static std::shared_ptr<OVEntity> contact(std::string_view name) {
        for (const auto& c : manager()->allContacts())
            if (c->displayName() == name)
                return c;
        return nullptr;
    }
    // The groups with their contacts, sorted: "Work: Anna Berg, Carl Mohr".
    static std::vector<std::string> groups() {
        // Each line is the group name, a colon, then the sorted member names with one leading
        // space, joined by ", ". For example Friends holding Dave, Bob and Frank gives "Friends:
        // Bob Stone, Dave Dunn, Frank Ford". An empty group gives just "Work:" with no trailing
        // space.
        std::vector<std::string> out;
        for (const auto& g : manager()->getVeyraRoot()->entitiesAll()) {
            std::vector<std::string> names;
            for (const auto& c : g->entitiesAll())
                names.push_back(c->displayName());
            std::sort(names.begin(), names.end());
            std::string line = g->displayName() + ":";
            for (std::size_t i = 0; i < names.size(); ++i)
                line += (i ? ", " : " ") + names[i];
            out.push_back(line);
        }
        // Sorting the lines makes the result independent of the manager's group order, so two
        // snapshots can be compared with ==.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Matches a whole line, so it checks membership as well as the name: hasGroup("Work:") is true
    // only while Work is empty.
    static bool hasGroup(std::string_view line) {
        const auto all = groups();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    // The row of a contact under a group (or of the group itself with an empty contact).
    static long rowOf(std::string_view groupName, std::string_view contactName = {}) {
        // Scans every current row on each call, so the result follows inserted rows and moved
        // groups. It returns -1 when nothing matches, which the drag helpers reject with
        // ASSERT_GE.
        for (long row = 0; row < outline().numberOfRows(); ++row) {
            const auto item = outline().itemAtRow(row);
            // Group rows hold the group entity itself. Contact rows hold a ContactWithGroup, so
            // one contact listed under two groups gives two items, told apart here by the group's
            // name.
            if (auto g = std::dynamic_pointer_cast<OVEntity>(item)) {
                // A group row matches only when no contact name was given, so rowOf("Work", "Anna
                // Berg") never returns Work's own row.
                if (contactName.empty() && g->displayName() == groupName)
                    return row;
            } else if (auto r = std::dynamic_pointer_cast<ContactWithGroup>(item)) {
                if (r->contact()->displayName() == contactName &&
                    r->group()->displayName() == groupName)
                    return row;
            }
        }
        return -1;
    }
    // The centre of a row in the main window's base coordinates.
    static platform::Point rowPoint(long row) {
        // rectOfRow is in the outline's own coordinates; converting to a null view gives window
        // base coordinates, the form the simulated screen events take.
        return outline().convertPointToView(outline().rectOfRow(row).center(), nullptr);
    }
    // Drags with simulated mouse input, so the drop goes to whatever view lies under the end
    // point, which may be outside the list.
    void dragRow(long from, platform::Point to) {
        ASSERT_GE(from, 0);
        // The row must be on screen, or its centre would fall outside the visible list and the
        // press would land on another view.
        outline().scrollRowToVisible(from);
        settle();
        // One step: a short first move inside the list would select rows instead.
        screen->drag(window(), rowPoint(from), to, 1);
        settle();
    }
    // A drag of list rows dropped at a row's centre, through the outline's own drop handling:
    // the list writes the drag, the outline finds the target under the point and asks the list.
    struct OutlineDrag : platform::DraggingInfo {
        // The list writes the dragged rows into this named pasteboard in dragRowOntoRow, and the
        // outline reads it back through draggingPasteboard().
        platform::Pasteboard& pasteboard = platform::Pasteboard::pasteboardWithName("list drag");
        platform::Point location;
        std::shared_ptr<platform::Image> image;
        platform::Pasteboard& draggingPasteboard() const override { return pasteboard; }
        // Reports the outline as the drag's source, as if the drag had begun in the list.
        platform::Object* draggingSource() const override { return &outline(); }
        platform::Point draggingLocation() const override { return location; }
        // The drop point is read in this window's base coordinates, matching what rowPoint()
        // returns.
        platform::Window* draggingDestinationWindow() const override { return &window(); }
        platform::DragOperation draggingSourceOperationMask() const override {
            return platform::DragOperationEvery;
        }
        // A fixed sequence number, different from the numbers the other DraggingInfo types in this
        // file return.
        long draggingSequenceNumber() const override { return 3; }
        const std::shared_ptr<platform::Image>& draggedImage() const override { return image; }
    };
    // Runs the outline's drag protocol directly instead of moving the mouse: the list writes the
    // source row to the pasteboard, then the outline is entered, asked to perform and concluded. A
    // refused drop still gets draggingExited, so the outline's drag state is cleared either way.
    void dragRowOntoRow(long from, long to) {
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        OutlineDrag drag;
        // Writing is refused for group rows, so passing a group row here stops the test.
        ASSERT_TRUE(
            list()->outlineViewWriteItems(outline(), {outline().itemAtRow(from)}, drag.pasteboard));
        // The target is given as a point, not an item, so the outline's own hit testing picks the
        // drop target as it would for a real drag.
        drag.location = rowPoint(to);
        // performDragOperation is tried only when entering reported some operation, and
        // concludeDragOperation runs only after perform succeeds, the order of a real drag
        // session.
        if (outline().draggingEntered(drag) != platform::DragOperationNone &&
            outline().performDragOperation(drag))
            outline().concludeDragOperation(drag);
        else
            outline().draggingExited(&drag);
        settle();
    }
    // Starts over, turns off the stored auto sign-in setting and signs in again through
    // signInToMainView; the groups seen afterwards are those the manager holds after that fresh
    // sign-in.
    void restart() {
        startOver();
        platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin", false);
        signInToMainView();
        runFor(0.05);
        settle();
    }
    // The list's current sheet on the main window, or nullptr.
    static platform::Window* attachedSheet() { return window().attachedSheet(); }
};

TEST_F(ContactGroupsTest, NewGroupSheetProposesAFreeNameAndRefusesDuplicates) {
    // With "New Group" and "new group 2" already present, the sheet proposes "New Group 3", so the
    // search for a free name treats names without regard to case.
    ASSERT_TRUE(manager()->createGroup("New Group"));
    ASSERT_TRUE(manager()->createGroup("new group 2"));
    list()->contextFilterShowGroups(); // the flat view: creating switches back to the tree
    ASSERT_FALSE(list()->isTreeViewMode());
    list()->contextNewGroup();
    settle();
    ASSERT_EQ(attachedSheet(), &list()->newGroupPanel());
    EXPECT_EQ(list()->newGroupTextField().stringValue(), "New Group 3");
    EXPECT_TRUE(list()->newGroupOKButton().isEnabled());
    EXPECT_TRUE(list()->newGroupWarningTextField().isHidden());

    // Each typed text is checked against both the OK button and the warning: an invalid name
    // disables OK and shows the warning, a valid one does the opposite. "wORK" shows duplicates
    // are compared without case, and " Friends \n" shows spaces and line ends are trimmed before
    // comparing.
    struct Case {
        const char* typed;
        bool valid;
    } cases[] = {
        {"wORK", false},        // another case of an existing group
        {"   ", false},         // blanks only
        {" Friends \n", false}, // trimmed, it is a group's name
        {"Team", true},         {"  Team  ", true},
    };
    for (const auto& c : cases) {
        typeInto(list()->newGroupTextField(), c.typed);
        settle();
        EXPECT_EQ(list()->newGroupOKButton().isEnabled(), c.valid) << c.typed;
        EXPECT_EQ(list()->newGroupWarningTextField().isHidden(), c.valid) << c.typed;
        if (!c.valid)
            EXPECT_EQ(list()->newGroupWarningTextField().stringValue(),
                      "Empty or duplicate group names are not allowed");
    }
    // The last case typed, "  Team  ", is what OK submits; the group then appears as "Team:", so
    // the stored name is trimmed as well.
    click(list()->newGroupOKButton());
    settle();
    runFor(0.05);
    settle();
    EXPECT_EQ(attachedSheet(), nullptr);
    EXPECT_TRUE(list()->isTreeViewMode());
    EXPECT_TRUE(hasGroup("Team:"));
    EXPECT_GE(rowOf("Team"), 0) << "the new group shows in the tree";

    // Cancel makes nothing.
    const auto before = groups();
    list()->contextNewGroup();
    settle();
    // The cancel button is taken as the last subview of the panel's content view, so this depends
    // on that subview order.
    click(*dynamic_cast<platform::View*>(
        list()->newGroupPanel().contentView()->subviews().back().get()));
    settle();
    // Comparing whole snapshots shows that cancel neither added nor changed any group.
    EXPECT_EQ(groups(), before);
}

TEST_F(ContactGroupsTest, GroupsAreRenamedInPlaceAndChangesSurviveARestart) {
    // Renaming through the outline's field editor, as the menu's Rename starts it.
    ASSERT_TRUE(manager()->createGroup("Empty"));
    runFor(0.05);
    settle();
    {
        // A menu item carrying the Work group as its represented object sends the same action the
        // context menu's Rename would; tryToPerform dispatches renameItems: to the operations
        // singleton.
        platform::MenuItem item("Rename", "renameItems:", "");
        item.setRepresentedObject(
            platform::Value(std::static_pointer_cast<platform::Object>(group("Work"))));
        ASSERT_TRUE(ContactOperations::instance().tryToPerform("renameItems:", &item));
    }
    settle();
    // The rename puts Work into in-place editing, and editedRow must be a real row for the typed
    // text to reach the outline's field editor.
    EXPECT_EQ(list()->editingItem(), group("Work"));
    ASSERT_GE(outline().editedRow(), 0);
    screen->typeText("Office");
    // Return commits the edit: the list leaves editing and the group is renamed with its members
    // kept.
    screen->key(U'\r');
    settle();
    runFor(0.05);
    settle();
    EXPECT_EQ(list()->editingItem(), nullptr);
    EXPECT_TRUE(hasGroup("Office: Anna Berg, Carl Mohr"));
    EXPECT_FALSE(hasGroup("Work: Anna Berg, Carl Mohr"));

    // Names that are ignored: empty, the same, another group's.
    struct Case {
        const char* typed;
    } ignored[] = {{"  \n "}, {"Office"}, {"Friends"}};
    // Each value goes straight to the list's set-value handler without typing, then editing is
    // aborted. Office and Friends must both be unchanged afterwards, so an empty name, the same
    // name or another group's name renames nothing.
    for (const auto& c : ignored) {
        list()->contextRenameGroup(group("Office"));
        ASSERT_GE(outline().editedRow(), 0) << c.typed;
        list()->outlineViewSetObjectValue(outline(), platform::Value(std::string(c.typed)),
                                          outline().tableColumns().front().get(), group("Office"));
        outline().abortEditing();
        runFor(0.05);
        EXPECT_TRUE(hasGroup("Office: Anna Berg, Carl Mohr")) << c.typed;
        EXPECT_TRUE(hasGroup("Friends: Bob Stone, Dave Dunn, Frank Ford")) << c.typed;
    }
    // A line end inside the name becomes a space.
    list()->outlineViewSetObjectValue(outline(), platform::Value(std::string("Big\nOffice")),
                                      outline().tableColumns().front().get(), group("Office"));
    // The set-value call works here without an active edit; "Big\nOffice" is stored as "Big
    // Office".
    runFor(0.05);
    EXPECT_TRUE(hasGroup("Big Office: Anna Berg, Carl Mohr"));

    // Bob moves to Family; the emptied and the renamed groups come back after a restart.
    ASSERT_FALSE(
        manager()->moveContacts({contact("Bob Stone")}, group("Friends"), group("Family")));
    // Anna and Carl leave Big Office for Family, which empties Big Office; both moves are expected
    // to return false.
    ASSERT_FALSE(manager()->moveContacts({contact("Anna Berg"), contact("Carl Mohr")},
                                         group("Big Office"), group("Family")));
    // The demo's provisioned groups that nobody touched and that hold nobody are not kept.
    auto before = groups();
    // With Sales and Support removed, the expected snapshot still holds the two user groups that
    // are empty, Big Office and Empty, which the next asserts confirm before the restart.
    std::erase_if(before, [](const std::string& g) { return g == "Sales:" || g == "Support:"; });
    ASSERT_TRUE(hasGroup("Big Office:"));
    ASSERT_TRUE(hasGroup("Empty:"));
    restart();
    runFor(0.05);
    // Equality of the whole sorted snapshot checks names, memberships and the absence of extra
    // groups after the fresh sign-in.
    EXPECT_EQ(groups(), before);

    // A deleted group stays deleted.
    group("Empty")->deleteCommand();
    // deleteCommand removes the group at once; the check after restart() shows the deletion is
    // kept.
    EXPECT_FALSE(hasGroup("Empty:"));
    restart();
    EXPECT_FALSE(hasGroup("Empty:"));
    EXPECT_TRUE(hasGroup("Big Office:"));
}

TEST_F(ContactGroupsTest, ContactsDraggedOntoAGroupMoveThere) {
    // Anna from Work onto Friends, by the mouse.
    dragRowOntoRow(rowOf("Work", "Anna Berg"), rowOf("Friends"));
    runFor(0.05);
    settle();
    EXPECT_TRUE(hasGroup("Work: Carl Mohr"));
    // Anna is gone from Work and added to Friends, so dropping on a group moves the contact rather
    // than copying it.
    EXPECT_TRUE(hasGroup("Friends: Anna Berg, Bob Stone, Dave Dunn, Frank Ford"));
    // Rows dragged out of the program offer every operation to the other programs.
    EXPECT_EQ(outline().draggingSourceOperationMaskForLocal(false), platform::DragOperationEvery);
    EXPECT_EQ(outline().draggingSourceOperationMaskForLocal(true), platform::DragOperationEvery);

    // Rows from two groups at once, onto Family: each leaves its own group; a contact already
    // in Family (Frank) only leaves the other one.
    const auto item = [](long row) { return outline().itemAtRow(row); };
    // setDraggedItems hands the list its dragged rows directly, skipping the pasteboard write. The
    // three rows come from two groups, and one is Frank's Friends row while he is already in
    // Family.
    list()->setDraggedItems({item(rowOf("Work", "Carl Mohr")), item(rowOf("Friends", "Bob Stone")),
                             item(rowOf("Friends", "Frank Ford"))});
    // Its location and window are empty, since the validate and accept calls below are given the
    // target item directly.
    struct SelfDrag : platform::DraggingInfo {
        platform::Pasteboard& pasteboard = platform::Pasteboard::pasteboardWithName("groups drag");
        std::shared_ptr<platform::Image> image;
        platform::Pasteboard& draggingPasteboard() const override { return pasteboard; }
        platform::Object* draggingSource() const override { return &outline(); }
        platform::Point draggingLocation() const override { return {}; }
        platform::Window* draggingDestinationWindow() const override { return nullptr; }
        platform::DragOperation draggingSourceOperationMask() const override {
            return platform::DragOperationEvery;
        }
        long draggingSequenceNumber() const override { return 1; }
        const std::shared_ptr<platform::Image>& draggedImage() const override { return image; }
    } drag;
    // Only the contact drag type is declared and no data is written; the rows themselves were set
    // with setDraggedItems.
    drag.pasteboard.declareTypes({std::string(QXDragDropContactType)}, nullptr);
    // Index -1 asks about a drop onto the Family item itself rather than between its children; the
    // list answers with the generic operation.
    EXPECT_EQ(list()->outlineViewValidateDrop(outline(), drag, group("Family"), -1),
              platform::DragOperationGeneric);
    EXPECT_TRUE(list()->outlineViewAcceptDrop(outline(), drag, group("Family"), -1));
    runFor(0.05);
    // Frank appears once in Family, though he was both dragged in and already there, and Work ends
    // empty.
    EXPECT_TRUE(hasGroup("Family: Bob Stone, Carl Mohr, Frank Ford"));
    EXPECT_TRUE(hasGroup("Work:"));
    EXPECT_TRUE(hasGroup("Friends: Anna Berg, Dave Dunn"));
    // An accepted drop leaves no row selected.
    EXPECT_TRUE(outline().selectedRowIndexes().empty());

    // A group cannot be dragged.
    auto& pasteboard = platform::Pasteboard::pasteboardWithName("groups drag 2");
    // Writing a group row is refused, so a group never starts a drag.
    EXPECT_FALSE(list()->outlineViewWriteItems(outline(), {group("Work")}, pasteboard));
}

TEST_F(ContactGroupsTest, AContactDroppedOnAnotherAsksToCombineThem) {
    // Merging is switched on here and off near the end, to show that the drop is refused without
    // it.
    setFeatures({{"contactMergingEnabled", true}});
    dragRowOntoRow(rowOf("Friends", "Bob Stone"), rowOf("Friends", "Dave Dunn"));
    ASSERT_NE(list()->combineAlert(), nullptr);
    EXPECT_EQ(list()->combineAlert()->messageText(), "Combine Contacts");
    EXPECT_EQ(list()->combineAlert()->informativeText(), "Do you want to combine these contacts?");
    const auto count = manager()->allContacts().size();
    // Button 1 is No, so the contact count must not change.
    list()->combineAlert()->pressButtonForTesting(1); // No
    settle();
    EXPECT_EQ(manager()->allContacts().size(), count);

    dragRowOntoRow(rowOf("Friends", "Bob Stone"), rowOf("Friends", "Dave Dunn"));
    ASSERT_NE(list()->combineAlert(), nullptr);
    // Button 0 is Yes: two contacts become one, so the count falls by exactly one.
    list()->combineAlert()->pressButtonForTesting(0); // Yes
    settle();
    EXPECT_EQ(manager()->allContacts().size(), count - 1);
    // The combined contact may keep either name, so both are looked up.
    const auto merged = contact("Bob Stone") ? contact("Bob Stone") : contact("Dave Dunn");
    ASSERT_NE(merged, nullptr);
    // The merged contact's entitiesAll has two entries, one for each contact combined.
    EXPECT_EQ(merged->entitiesAll().size(), 2u);
    EXPECT_NE(ContactEditorController::findControllerForContact(merged), nullptr)
        << "the combined contact opens in the editor";

    // An address-book contact does not count: one other contact asks nothing.
    contact("Anna Berg")->setProviderProtocol(OVProviderProtocol::protocolMacAddressBook);
    dragRowOntoRow(rowOf("Work", "Anna Berg"), rowOf("Work", "Carl Mohr"));
    EXPECT_EQ(list()->combineAlert(), nullptr);

    // With merging off the drop is refused.
    setFeatures({{"contactMergingEnabled", false}});
    const auto before = groups();
    // With merging off, dropping Carl on Frank neither asks nor moves Carl, so the whole snapshot
    // is unchanged.
    dragRowOntoRow(rowOf("Work", "Carl Mohr"), rowOf("Family", "Frank Ford"));
    EXPECT_EQ(list()->combineAlert(), nullptr);
    EXPECT_EQ(groups(), before);
}

TEST_F(ContactGroupsTest, AContactInTwoGroupsDraggedOntoAnotherIsCombinedOnce) {
    setFeatures({{"contactMergingEnabled", true}});
    // The drag info supplies only the pasteboard type; the rows come from setDraggedItems and the
    // target is passed as an item, so its location is never read.
    OutlineDrag drag;
    drag.pasteboard.declareTypes({std::string(QXDragDropContactType)}, nullptr);
    // Looks up a contact row by group and contact, recording a failed expectation rather than
    // stopping the test when it is missing.
    const auto row = [](std::string_view g, std::string_view c) {
        const long at = rowOf(g, c);
        EXPECT_GE(at, 0) << g << " " << c;
        return outline().itemAtRow(at);
    };
    // Frank's row dropped on his own row in his other group asks nothing.
    list()->setDraggedItems({row("Friends", "Frank Ford")});
    // The same contact at both ends leaves nothing to combine, so no alert is raised.
    list()->outlineViewAcceptDrop(outline(), drag, row("Family", "Frank Ford"), -1);
    settle();
    EXPECT_EQ(list()->combineAlert(), nullptr);

    // Frank's two rows (Family and Friends) dragged together onto Dave.
    list()->setDraggedItems({row("Family", "Frank Ford"), row("Friends", "Frank Ford")});
    // Both dragged rows belong to Frank, so he counts once: the merge removes one contact and the
    // result holds two entries, not three.
    list()->outlineViewAcceptDrop(outline(), drag, row("Friends", "Dave Dunn"), -1);
    settle();
    ASSERT_NE(list()->combineAlert(), nullptr);
    const auto count = manager()->allContacts().size();
    list()->combineAlert()->pressButtonForTesting(0); // Yes
    runFor(0.05);
    settle();
    EXPECT_EQ(manager()->allContacts().size(), count - 1);
    const auto merged = contact("Frank Ford") ? contact("Frank Ford") : contact("Dave Dunn");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->entitiesAll().size(), 2u) << "Frank and Dave, Frank once";
}

// Here the groups are in sight: a combined contact is in every group of those combined.
TEST_F(ContactGroupsTest, ACombinedContactStaysInTheGroupsOfEachContactCombined) {
    setFeatures({{"contactMergingEnabled", true}});
    // Carl, in Work, is dropped on Frank, in Family and Friends. Whichever name survives, the
    // merged contact must have a row under all three groups.
    dragRowOntoRow(rowOf("Work", "Carl Mohr"), rowOf("Family", "Frank Ford"));
    ASSERT_NE(list()->combineAlert(), nullptr);
    list()->combineAlert()->pressButtonForTesting(0); // Yes
    runFor(0.05);
    settle();
    const auto merged = contact("Frank Ford") ? contact("Frank Ford") : contact("Carl Mohr");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->entitiesAll().size(), 2u);
    for (const char* name : {"Work", "Family", "Friends"})
        EXPECT_GE(rowOf(name, merged->displayName()), 0) << name;
    // Editors opened for the combined contact are cleaned up at the end of this test.
    ContactEditorController::cleanup();
}

TEST_F(ContactGroupsTest, AGroupIsRenamedOrDeletedByRightClickAndFromTheContactsMenu) {
    // Nothing selected: a right click on Work opens Work's own menu and selects its row.
    outline().deselectAll(nullptr);
    settle();
    std::vector<std::string> shown;
    std::string choice = "Rename Group";
    // The hook runs in place of interactive menu tracking: it records the visible titles that are
    // not separators, then chooses the item titled by choice or cancels when there is none.
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        shown.clear();
        for (const auto& item : menu.itemArray())
            if (!item->isSeparatorItem() && !item->isHidden())
                shown.push_back(item->title());
        const long at = menu.indexOfItemWithTitle(choice);
        if (at >= 0)
            menu.finishTrackingWithItem(menu.itemAtIndex(at));
        else
            menu.cancelTracking();
    });
    outline().scrollRowToVisible(rowOf("Work"));
    settle();
    const auto at = rowPoint(rowOf("Work"));
    // The mouse is moved over the row before the right click, so the outline sees which row the
    // click is on.
    screen->moveMouse(window(), at);
    screen->rightClick(window(), at);
    settle();
    // Clearing the hook returns later menus to normal tracking.
    platform::Menu::setTrackingHook({});
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Delete Group"), shown.end())
        << ::testing::PrintToString(shown);
    ASSERT_NE(std::find(shown.begin(), shown.end(), "Rename Group"), shown.end())
        << ::testing::PrintToString(shown);
    // The right-clicked row becomes the selection, though nothing was selected before.
    EXPECT_EQ(outline().selectedRow(), rowOf("Work"));
    // Rename was chosen: the name is typed in place.
    EXPECT_EQ(list()->editingItem(), group("Work"));
    screen->typeText("Office");
    screen->key(U'\r');
    runFor(0.05);
    settle();
    EXPECT_TRUE(hasGroup("Office: Anna Berg, Carl Mohr"));

    // The Contacts menu offers the same for the selected group.
    outline().selectRowIndexes({rowOf("Office")}, false);
    // A fresh menu is filled by the list, the way the menu bar asks before it opens.
    auto menu = std::make_shared<platform::Menu>("Contacts");
    list()->contactMenuNeedsUpdate(*menu);
    const long rename = menu->indexOfItemWithTitle("Rename Group");
    const long remove = menu->indexOfItemWithTitle("Delete Group");
    ASSERT_GE(rename, 0);
    ASSERT_GE(remove, 0);
    // Delete shows a confirmation alert from the operations singleton rather than deleting at
    // once.
    menu->performActionForItemAtIndex(remove);
    settle();
    platform::Alert* alert = ContactOperations::instance().shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(),
              "Delete the group \u201cOffice\u201d and all its contacts?");
    // Yes deletes the group together with its contacts, so Anna, who was only in Office, is gone
    // from the manager as well.
    alert->pressButtonForTesting(0); // Yes
    runFor(0.05);
    settle();
    EXPECT_EQ(group("Office"), nullptr);
    EXPECT_EQ(contact("Anna Berg"), nullptr);

    // A contact's row selected: no group items.
    outline().selectRowIndexes({rowOf("Friends", "Bob Stone")}, false);
    auto again = std::make_shared<platform::Menu>("Contacts");
    list()->contactMenuNeedsUpdate(*again);
    // With a contact row selected, only the absence of Rename Group is checked.
    EXPECT_LT(again->indexOfItemWithTitle("Rename Group"), 0);
}

TEST_F(ContactGroupsTest, ARenameInPlaceEndsWhenItsGroupMovesToAnotherRow) {
    // Work is renamed in place (right click, Rename Group, a name typed) while the list
    // changes: the typed name is never written to the row that came to stand there, nor left
    // in a field of the list's old size.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool ended;
    } cases[] = {
        {"a group made below", [] { ASSERT_TRUE(manager()->createGroup("Zulu")); }, false},
        {"a contact arriving above",
         [] {
             ContactRecord record;
             record.displayName = "Bea Birch";
             record.fields = {{"softphone", "sip:bea@sip.lumiq.example"}};
             record.groups = {"Friends"};
             ASSERT_EQ(std::get<int>(manager()->importRecords({record}, true, true)), 1);
         },
         true},
        // The user's resize ends it, since the edit would stay drawn at the list's old size.
        {"the main window made taller by the user",
         [] {
             // Moving the window 80 down and growing it by 80 keeps its top edge where it was, so
             // the window gets taller at the bottom.
             const platform::Rect f = window().frame();
             platform::WindowServer::shared().windowMovedByScreen(
                 window(), platform::Rect(f.minX(), f.minY() - 80, f.width(), f.height() + 80));
         },
         true},
        // Without a window manager the user takes the grip the brand puts in its corner.
        {"the main window made taller with its grip",
         [this] {
             QXBaseFrameView* frame = window().frameView();
             // The resize grip must be shown for this case to apply.
             ASSERT_TRUE(frame->isResizeShown());
             const platform::Point grip =
                 frame->convertPointToView(frame->resizeRect().center(), nullptr);
             const double before = window().frame().height();
             // Drags the grip 20 to the right and 80 down; the window must end up taller.
             screen->drag(window(), grip, {grip.x + 20, grip.y - 80});
             EXPECT_GT(window().frame().height(), before);
         },
         true},
        {"the group deleted", [] { manager()->deleteContacts({group("Work")}); }, true},
    };
    // Every right click in this test chooses Rename Group.
    platform::Menu::setTrackingHook([](platform::Menu& menu) {
        const long at = menu.indexOfItemWithTitle("Rename Group");
        if (at >= 0)
            menu.finishTrackingWithItem(menu.itemAtIndex(at));
        else
            menu.cancelTracking();
    });
    // The cases run in order on shared state. A case that keeps the edit commits Office and
    // renames it back to Work, so the next case starts from Work again. The deleting case leaves
    // no Work, and the loop breaks after it.
    for (const auto& c : cases) {
        ASSERT_NE(group("Work"), nullptr) << c.what;
        // Friends must lie above Work, so a contact added to Friends pushes Work's row down by
        // one.
        ASSERT_LT(rowOf("Friends"), rowOf("Work")) << c.what;
        outline().scrollRowToVisible(rowOf("Work"));
        settle();
        const auto at = rowPoint(rowOf("Work"));
        screen->moveMouse(window(), at);
        screen->rightClick(window(), at);
        settle();
        ASSERT_EQ(list()->editingItem(), group("Work")) << c.what;
        // The edited row is read before the change, to check it is Work's row.
        const long editedRow = outline().editedRow();
        ASSERT_EQ(editedRow, rowOf("Work")) << c.what;
        screen->typeText("Office");
        settle();
        // The snapshot is taken after typing but before the change, while the typed name has not
        // yet been written.
        auto before = groups();
        c.change();
        runFor(0.05);
        settle();
        // A group made below Work leaves Work's row where it was, so the edit stays on that row
        // and Return commits it.
        if (!c.ended) {
            EXPECT_EQ(outline().editedRow(), rowOf("Work")) << c.what;
            screen->key(U'\r');
            runFor(0.05);
            settle();
            EXPECT_TRUE(hasGroup("Office: Anna Berg, Carl Mohr")) << c.what;
            // Renaming back restores Work for the next case; the call is expected to return false.
            ASSERT_FALSE(manager()->renameGroup(group("Office"), "Work")) << c.what;
            runFor(0.05);
            settle();
            continue;
        }
        // In the ending cases the outline has no edited row and the list no editing item.
        EXPECT_EQ(outline().editedRow(), -1) << c.what;
        EXPECT_EQ(list()->editingItem(), nullptr) << c.what;
        // No group took the typed name; a group still there shows its count again.
        EXPECT_EQ(group("Office"), nullptr) << c.what;
        // Each group's label from the data source must contain its name followed by " (", the form
        // shown outside editing.
        for (long row = 0; row < outline().numberOfRows(); ++row) {
            const auto item = outline().itemAtRow(row);
            if (auto g = std::dynamic_pointer_cast<OVEntity>(item)) {
                const auto label = list()->outlineViewObjectValueForTableColumn(
                    outline(), outline().tableColumns().front().get(), item);
                EXPECT_NE(label.stringValue().find(g->displayName() + " ("), std::string::npos)
                    << c.what << ": " << label.stringValue();
            }
        }
        // Work's lines are dropped from both snapshots, since the cases change Work's members or
        // delete it. Equal sizes for the rest show that no group took the typed name and none
        // vanished.
        std::erase_if(before, [](const std::string& g) { return g.starts_with("Work:"); });
        auto after = groups();
        std::erase_if(after, [](const std::string& g) { return g.starts_with("Work:"); });
        EXPECT_EQ(after.size(), before.size()) << c.what;
        // After the deleting case there is no Work left to right-click, so the loop stops.
        if (!group("Work"))
            break;
    }
    platform::Menu::setTrackingHook({});
}

TEST_F(ContactGroupsTest, FilesDroppedOnAContactAreSentAndRefusedOnAGroup) {
    // Dave chats at his XMPP address and is online.
    const auto dave = contact("Dave Dunn");
    // Dave is given an XMPP address as his primary presence field and marked available before any
    // file is dropped.
    dave->updateField(std::string(OVField::fieldJidAddr), "dave@xmpp.lumiq.example");
    dave->setPrimary(OVField::fieldPrimaryTypePresence, OVField::fieldJidAddr);
    dave->defaultPresence()->update(OVPresenceStatus::statusAvailable, "");
    runFor(0.05);
    settle();
    // A temporary folder holding a one-character file gives the drag a real path.
    foundation_test::TempDir folder;
    const auto file = (folder / "notes.txt").string();
    foundation_test::writeFile(file, "x");

    struct FileDrag : platform::DraggingInfo {
        platform::Pasteboard& pasteboard = platform::Pasteboard::pasteboardWithName("files drag");
        std::shared_ptr<platform::Image> image;
        platform::Pasteboard& draggingPasteboard() const override { return pasteboard; }
        // A null source marks a drag that did not begin in the list.
        platform::Object* draggingSource() const override { return nullptr; }
        platform::Point draggingLocation() const override { return {}; }
        platform::Window* draggingDestinationWindow() const override { return nullptr; }
        platform::DragOperation draggingSourceOperationMask() const override {
            return platform::DragOperationEvery;
        }
        long draggingSequenceNumber() const override { return 2; }
        const std::shared_ptr<platform::Image>& draggedImage() const override { return image; }
    } drag;
    // The pasteboard carries the file's path under the list's file-names type.
    drag.pasteboard.declareTypes({std::string(ContactListController::kFileNamesPboardType)},
                                 nullptr);
    drag.pasteboard.setStringForType(file, ContactListController::kFileNamesPboardType);

    const auto daveRow = outline().itemAtRow(rowOf("Friends", "Dave Dunn"));
    setFeatures({{"groupChatEnabled", true}});
    // Validation refuses a group as the target, while accepting a drop on a group returns true but
    // sends nothing.
    EXPECT_EQ(list()->outlineViewValidateDrop(outline(), drag, group("Friends"), -1),
              platform::DragOperationNone)
        << "not onto a group";
    const auto transfers = engine().phoneService()->getFileTransferService();
    const auto before = transfers->requests().size();
    // One drop on Dave's row adds exactly one transfer request.
    EXPECT_TRUE(list()->outlineViewAcceptDrop(outline(), drag, daveRow, -1));
    EXPECT_EQ(transfers->requests().size(), before + 1) << "the file goes to Dave";
    EXPECT_TRUE(list()->outlineViewAcceptDrop(outline(), drag, group("Friends"), -1));
    EXPECT_EQ(transfers->requests().size(), before + 1) << "a group takes no files";

    // Without group chat the list takes no files at all.
    setFeatures({{"groupChatEnabled", false}});
    // With group chat off, even Dave's row refuses the files.
    EXPECT_EQ(list()->outlineViewValidateDrop(outline(), drag, daveRow, -1),
              platform::DragOperationNone);
}

TEST_F(ContactGroupsTest, MenusFollowTheSelectionAndTheListState) {
    // The Contacts menu: the list's commands after the application's own.
    auto menu = std::make_shared<platform::Menu>("Contacts");
    // The list fills the Contacts menu: the first two titles are fixed, and Show Groups is on
    // while the tree view is shown.
    list()->contactMenuNeedsUpdate(*menu);
    std::vector<std::string> titles;
    // Separators are recorded as "-", so their places in the order can be checked.
    for (const auto& item : menu->itemArray())
        titles.push_back(item->isSeparatorItem() ? "-" : item->title());
    ASSERT_GE(titles.size(), 6u);
    EXPECT_EQ(titles[0], "New Group");
    EXPECT_EQ(titles[1], "Add Contact");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Show Groups"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Collapse All Groups"), titles.end());
    // Only Collapse All Groups is offered while every group is open, never both collapse and
    // expand.
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Expand All Groups"), titles.end())
        << "every group is open";
    const auto showGroups = menu->itemAtIndex(menu->indexOfItemWithTitle("Show Groups"));
    EXPECT_EQ(showGroups->state(), platform::OnState);
    // Its items act on the list.
    list()->tryToPerform(showGroups->action(), showGroups);
    // Performing Show Groups' action leaves the tree view; contextFilterShowGroups then switches
    // it back.
    EXPECT_FALSE(list()->isTreeViewMode());
    list()->contextFilterShowGroups();

    // The Actions menu acts on the selection: one contact's menu differs from two contacts',
    // and no block leaves a separator at the top.
    const auto titlesOf = [](const platform::Menu& m) {
        std::vector<std::string> out;
        for (const auto& item : m.itemArray())
            out.push_back(item->isSeparatorItem() ? "-" : item->title());
        return out;
    };
    const long bob = rowOf("Friends", "Bob Stone");
    const long dave = rowOf("Friends", "Dave Dunn");
    auto actions = std::make_shared<platform::Menu>("Actions");
    outline().selectRowIndexes({bob}, false);
    // The same Actions menu is refilled for one selected contact and then for two; the contents
    // differ and neither starts with a separator.
    list()->remoteMenuNeedsUpdate(*actions);
    const auto single = titlesOf(*actions);
    outline().selectRowIndexes({bob, dave}, false);
    list()->remoteMenuNeedsUpdate(*actions);
    const auto both = titlesOf(*actions);
    ASSERT_FALSE(single.empty());
    ASSERT_FALSE(both.empty());
    EXPECT_NE(single.front(), "-");
    EXPECT_NE(both.front(), "-");
    EXPECT_NE(single, both);
    // Nothing selected: empty. With a sheet on the main window: empty.
    outline().deselectAll(nullptr);
    list()->remoteMenuNeedsUpdate(*actions);
    // No selection leaves the Actions menu empty.
    EXPECT_EQ(actions->numberOfItems(), 0);
    outline().selectRowIndexes({bob}, false);
    // With the new group sheet attached, the Actions menu stays empty even with Bob selected.
    list()->contextNewGroup();
    settle();
    list()->remoteMenuNeedsUpdate(*actions);
    EXPECT_EQ(actions->numberOfItems(), 0);
    // The Contacts menu is refilled while the sheet is up; its contents are not checked.
    list()->contactMenuNeedsUpdate(*menu);
    // Closes the sheet so that the test ends without one attached.
    list()->newGroupCancel();
    settle();
    // The context menu without a row under the mouse stays empty.
    if (outline().mouseOverRow() < 0) {
        // Checked only when no row is under the mouse, since the mouse position depends on earlier
        // input.
        list()->menuNeedsUpdate(*list()->contextMenu());
        EXPECT_EQ(list()->contextMenu()->numberOfItems(), 0);
    }
}

TEST_F(ContactGroupsTest, AContactDraggedOntoACallPanelBecomesItsTarget) {
    setFeatures({{"transfersEnabled", true}});
    // The remote end answers, so the call connects within the 1.5 seconds run below.
    Scenario().callsTo("sip:erin@sip.lumiq.example", RemoteAnswer::answers);
    auto call = engine().phoneService()->getConversationService()->audioConversation(
        "sip:erin@sip.lumiq.example", -1);
    runFor(1.5);
    settle();
    ASSERT_TRUE(call && call->wasConnected());
    auto& panel = *CallModuleController::sharedController().panels().at(0);
    // Beginning a transfer readies the panel to take a target, which the drop then fills.
    panel.conversationModel()->transferBegin();
    settle();
    auto& view = *panel.conversationView();
    // A mouse drag from Anna's row to the centre of the conversation view, in window coordinates.
    dragRow(rowOf("Work", "Anna Berg"), view.convertPointToView(view.bounds().center(), nullptr));
    const auto entered = panel.numberEntryModel()->objectEntered();
    ASSERT_NE(entered, nullptr);
    // The entered object carries the softphone address that SetUp gave Anna.
    EXPECT_EQ(entered->address(), "sip:anna@sip.lumiq.example");
}

TEST_F(ContactGroupsTest, GroupChatInvitationKeepsItsTextAndStartsTheRoom) {
    platform::Value::Array addresses{platform::Value(std::string("dave@xmpp.lumiq.example")),
                                     platform::Value(std::string("erin@xmpp.lumiq.example"))};
    platform::Value::Array names{platform::Value(std::string("Dave Dunn")),
                                 platform::Value(std::string("Erin Evans"))};
    // Posts the group chat notification with parallel arrays of addresses and names, then settles
    // so the sheet can appear.
    const auto ask = [&] {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            ContextGroupChat, nullptr,
            platform::Value(platform::Value::Dictionary{
                {std::string(GroupChatAddresses), platform::Value(addresses)},
                {std::string(GroupChatDisplayName), platform::Value(names)}}));
        settle();
    };
    // An empty saved message makes the sheet show its default invitation text.
    controller().setGroupChatInvitationMessage("");
    ask();
    ASSERT_EQ(attachedSheet(), &list()->chatInvitationSheet());
    EXPECT_EQ(list()->chatInvitationCaptionTextField().stringValue(),
              "You have selected: Dave Dunn, Erin Evans. Please enter invitation text:");
    EXPECT_EQ(list()->chatInvitationTextField().stringValue(), "Please join my Group Chat...");
    // Cancelling keeps the edited text for next time and starts nothing.
    const auto im = engine().phoneService()->getIMService();
    const auto sessions = im->sessions().size();
    list()->chatInvitationTextField().setStringValue("Stand-up in five");
    // Cancel saves the edited text in the controller and starts no session.
    list()->chatInvitationCancel();
    settle();
    EXPECT_EQ(attachedSheet(), nullptr);
    EXPECT_EQ(controller().groupChatInvitationMessage(), "Stand-up in five");
    EXPECT_EQ(im->sessions().size(), sessions);

    ask();
    // The saved text comes back in the sheet.
    EXPECT_EQ(list()->chatInvitationTextField().stringValue(), "Stand-up in five");
    // OK starts one IM session, the last in the list: a group chat inviting both addresses in the
    // given order.
    list()->chatInvitationOK();
    settle();
    ASSERT_EQ(im->sessions().size(), sessions + 1);
    const auto room = im->sessions().back();
    EXPECT_TRUE(room->isGroupChat());
    EXPECT_EQ(room->invitedAddresses(),
              (std::vector<std::string>{"dave@xmpp.lumiq.example", "erin@xmpp.lumiq.example"}));
    // Its window is a group chat's, never titled by the identifier made for the room.
    runFor(1);
    settle();
    std::string title;
    // Takes the visible window whose title begins with "Group Chat"; if there are several, the
    // last one in window order wins.
    for (const auto& window : platform::WindowServer::shared().orderedWindows())
        if (window->isVisible() && window->title().starts_with("Group Chat"))
            title = window->title();
    EXPECT_TRUE(title.starts_with("Group Chat - ")) << title;
    // No window at all may have "chat-" in its title.
    for (const auto& window : platform::WindowServer::shared().orderedWindows())
        EXPECT_EQ(window->title().find("chat-"), std::string::npos) << window->title();
}

} // namespace
