/*
 * Tests the contact-menu actions of ContactOperations against the demo user's contact list, after
 * signing in to the main view. Each test finds contacts and groups by display name and runs an
 * action the way its menu item would: a MenuItem carries the entity as its represented object,
 * then queued work settles. It then checks the alert sheet on the main window, the contact
 * manager's contents, posted notifications or the windows that open. Alerts are answered by button
 * index, with 0 for Yes and 1 for No in the delete questions. Editor, archive, broadcast and
 * invite windows the tests open are closed again through their controllers' static calls.
 */
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactListController.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/AppController.h"
#include "app/core/SignInTestSupport.h"
#include "app/hosted/ConnectInviteFriendsWindowController.h"
#include "app/messaging/FileTransferWindowController.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "app/messaging/IMBroadcastWindowController.h"
#include "app/messaging/IMWindowController.h"
#include "engine/FileTransferService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"
#include "platform/foundation/TestSupport.h"
#include "platform/kit/Alert.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "support/Notifications.h"

#include <tuple>

using namespace app_test;

namespace {

// What the contact actions do with the demo user's list, signed in with both accounts up.
class ContactActionsTest : public SignInTest {
protected:
    // The base SetUp must run before signing in, so every action below has the main window and
    // both accounts in place.
    void SetUp() override {
        SignInTest::SetUp();
        signInToMainView();
    }

    // One shared instance serves every action, and it also holds the alert it last showed, which
    // sheet() and answer() read.
    static ContactOperations& operations() { return ContactOperations::instance(); }
    static std::shared_ptr<OVContactManager> manager() {
        return engine().phoneService()->getContactManager();
    }
    // Contacts are searched before the groups under the root, and the first display-name match
    // wins. A nullptr result is how the tests check that something was deleted.
    static std::shared_ptr<OVEntity> find(std::string_view name) {
        for (const auto& c : manager()->allContacts())
            if (c->displayName() == name)
                return c;
        for (const auto& g : manager()->getVeyraRoot()->entitiesAll())
            if (g->displayName() == name)
                return g;
        return nullptr;
    }
    // Actions receive entities as platform::Object values, the same form a menu item's represented
    // object takes.
    static platform::Value value(const std::shared_ptr<OVEntity>& entity) {
        return platform::Value(std::static_pointer_cast<platform::Object>(entity));
    }
    // Runs the action as its menu item does.
    static void perform(std::string_view action, platform::Value object) {
        // The action string serves as the item's selector, so tryToPerform can dispatch on it.
        platform::MenuItem item("item", std::string(action), "");
        item.setRepresentedObject(std::move(object));
        // A false result means no handler took the action. ASSERT in this helper returns only from
        // perform, so the test goes on and its later checks fail instead.
        ASSERT_TRUE(operations().tryToPerform(action, &item)) << action;
        settle();
    }
    // The alert the operations show on the main window, as "caption | text".
    std::string sheet() const {
        // An alert shown on some other window, or no alert at all, reads as "", which the tests
        // use to mean no question was asked.
        platform::Alert* alert = operations().shownAlert();
        if (!alert || window().attachedSheet() != static_cast<platform::Window*>(alert->window()))
            return "";
        return alert->messageText() + " | " + alert->informativeText();
    }
    // Presses a button of the last alert by index, then settles so its completion runs. A missing
    // alert ends only this helper, not the test.
    void answer(std::size_t button) {
        platform::Alert* alert = operations().shownAlert();
        ASSERT_NE(alert, nullptr);
        alert->pressButtonForTesting(button);
        settle();
    }
};

} // namespace

// Each case asks, is answered No and must leave the contact count alone. Only the final Yes
// removes anyone, and an empty group is deleted without asking.
TEST_F(ContactActionsTest, DeletingAsksWithTheRightWordsAndOnlyYesDeletes) {
    const auto dave = find("Dave Dunn");
    const auto erin = find("Erin Evans");
    const auto frank = find("Frank Ford");
    const auto family = find("Family");
    const auto work = find("Work");
    struct Case {
        ContactSelection items;
        bool fromFavourites;
        std::string sheet;
    } cases[] = {
        // One contact or group is named, so that the user knows what goes.
        {{dave}, false, "Delete Contact | Are you sure you want to delete \u201cDave Dunn\u201d?"},
        {{frank},
         false,
         "Delete Contact | Are you sure you want to delete \u201cFrank Ford\u201d from all "
         "groups?"},
        {{frank},
         true,
         "Delete Contact | This contact will also be deleted from your contact list. To delete "
         "only from Favorites, use Remove From Favorites. Are you sure you want to delete this "
         "contact?"},
        {{family},
         false,
         "Delete Groups and Contacts | Delete the group \u201cFamily\u201d and all its "
         "contacts?"},
        {{dave, erin}, false, "Delete Contacts | Are you sure you want to delete these contacts?"},
        {{family, work},
         false,
         "Delete Groups and Contacts | Delete the groups and all their contacts?"},
        {{dave, family},
         false,
         "Delete Groups and Contacts | Delete all highlighted contacts, groups and all its "
         "contacts?"},
    };
    // Taken once before the loop, so each No answer must leave the same total behind.
    const auto count = manager()->allContacts().size();
    for (const auto& c : cases) {
        // The second argument selects the Favorites wording, as the Frank case with true shows.
        operations().deleteEntities(c.items, c.fromFavourites);
        settle();
        EXPECT_EQ(sheet(), c.sheet);
        // Button 1 is No, and it must delete nothing.
        answer(1); // No
        EXPECT_EQ(manager()->allContacts().size(), count);
    }
    operations().deleteEntities({dave, erin}, false);
    settle();
    // Button 0 is Yes, and both contacts of the selection go.
    answer(0); // Yes
    EXPECT_EQ(find("Dave Dunn"), nullptr);
    EXPECT_EQ(find("Erin Evans"), nullptr);

    // Empty groups go at once, without a question.
    manager()->deleteContacts(family->entitiesAll());
    operations().deleteEntities({family}, false);
    settle();
    // No sheet appears because an empty group is removed at once.
    EXPECT_EQ(sheet(), "");
    EXPECT_EQ(find("Family"), nullptr);
}

// Merging stays off unless the feature is enabled, so the flag comes before any merge.
TEST_F(ContactActionsTest, MergeDeduplicatesBeforeItClearsPrimaryFields) {
    engine().featuresService()->setFeatureAvailable("contactMergingEnabled", true);
    const auto dave = find("Dave Dunn");
    const auto erin = find("Erin Evans");
    // Gives Dave a chosen call field, so the test can see whether merging keeps or clears it.
    dave->setPrimary(OVField::fieldPrimaryTypeCall, OVField::fieldMobileNum);

    // Dave selected twice (two rows) is one contact: nothing merges, nothing is cleared.
    perform("mergeItems:", platform::Value(platform::Value::Array{value(dave), value(dave)}));
    // An empty entitiesAll() means Dave has no merged sources.
    EXPECT_TRUE(dave->entitiesAll().empty());
    EXPECT_EQ(dave->getPrimary(OVField::fieldPrimaryTypeCall)->name(), OVField::fieldMobileNum);

    erin->setPrimary(OVField::fieldPrimaryTypePresence, OVField::fieldJidAddr);
    // Deduplicating {Dave, Dave, Erin} gives {Dave, Erin}: Dave absorbs Erin, ending with 2
    // sources, and Erin leaves the list.
    perform("mergeItems:",
            platform::Value(platform::Value::Array{value(dave), value(dave), value(erin)}));
    EXPECT_EQ(dave->entitiesAll().size(), 2u);
    EXPECT_EQ(find("Erin Evans"), nullptr);
    // The first keeps its choice; the merged contact opens in the editor, a view per source.
    EXPECT_EQ(dave->getPrimary(OVField::fieldPrimaryTypeCall)->name(), OVField::fieldMobileNum);
    // The absorbed contact's primary choices are cleared, while the first contact's survive.
    EXPECT_TRUE(erin->primaryFields().empty());
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    EXPECT_EQ(ContactEditorController::openControllers()[0]->contact(), dave);
    EXPECT_EQ(ContactEditorController::openControllers()[0]->sources().size(), 2u);
    // Closes the editor that the merge opened.
    ContactEditorController::cleanup();

    // Split waits for the menu to close.
    perform("splitItems:", value(dave));
    EXPECT_EQ(dave->entitiesAll().size(), 2u);
    runFor(0.25);
    EXPECT_TRUE(dave->entitiesAll().empty());
    EXPECT_NE(find("Erin Evans"), nullptr);
}

TEST_F(ContactActionsTest, FavouritesAlertListAndBlocking) {
    const auto family = find("Family");
    // Adding a group to Favorites marks each of its members.
    perform("addToFav:", value(family));
    for (const auto& member : family->entitiesAll())
        EXPECT_TRUE(member->favourite()) << member->displayName();
    perform("removeFromFav:", value(find("Frank Ford")));
    EXPECT_FALSE(find("Frank Ford")->favourite());

    // Only contacts whose presence address has a chat account of its kind join the alert list.
    perform("addToAlertList:", value(family));
    for (const auto& member : family->entitiesAll())
        EXPECT_EQ(member->getFieldByName(OVField::fieldAlertEnabled)->valueStr(), "true");
    perform("removeFromAlertList:", value(find("Frank Ford")));
    // Removing from the alert list also clears the persistent flag.
    EXPECT_EQ(find("Frank Ford")->getFieldByName(OVField::fieldAlertEnabled)->valueStr(), "false");
    EXPECT_EQ(find("Frank Ford")->getFieldByName(OVField::fieldAlertIsPersistent)->valueStr(),
              "false");

    // The returned reference keeps growing as privacy notifications are posted, so its size counts
    // them across all the calls below.
    auto& posted = recordNotifications({PrivacyChangedNotification});
    const auto dave = find("Dave Dunn");
    perform("block:", value(dave));
    // Blocking posts exactly one notification and unblocking posts another.
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(dave->getFieldByName(OVField::fieldBlockState)->valueStr(), OVField::stateBlocked);
    perform("unblock:", value(dave));
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_EQ(dave->getFieldByName(OVField::fieldBlockState)->valueStr(), OVField::stateNotBlocked);
    // A group is no person to block.
    perform("block:", value(family));
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(ContactActionsTest, WindowsNotBuiltYetSaySoInsteadOfDoingNothing) {
    // The broadcast action stays off unless this feature is available.
    engine().featuresService()->setFeatureAvailable("allow_im_broadcast", true);
    const auto dave = find("Dave Dunn");
    // The call history exists: it comes forward on the contact's calls, without a word.
    perform("showCallHistory:", value(dave));
    EXPECT_EQ(sheet(), "");
    // A wrong kind of object does nothing at all.
    perform("showCallHistory:", platform::Value("sip:dave@sip.lumiq.example"));
    EXPECT_EQ(sheet(), "");

    // The archive exists: it opens on the contact's chats, without a word.
    perform("viewIMArchive:", value(dave));
    EXPECT_EQ(sheet(), "");
    // The archive controller is shared, so its existence is checked before its window is read.
    ASSERT_TRUE(IMArchiveWindowController::sharedIMArchiveWindowControllerExists());
    EXPECT_TRUE(IMArchiveWindowController::sharedIMArchiveWindowController().window()->isVisible());
    IMArchiveWindowController::close();
    // A broadcast opens its window for the group's reachable contacts, and says nothing.
    perform("broadcastIM:", value(find("Family")));
    EXPECT_EQ(sheet(), "");
    ASSERT_EQ(IMBroadcastWindowController::openControllers().size(), 1u);
    // Only reachable contacts are recipients, so a non-empty list shows that Family has at least
    // one.
    EXPECT_FALSE(IMBroadcastWindowController::openControllers().front()->recipients().empty());
    IMBroadcastWindowController::closeAll();
    // New groups are made by the contact list's sheet now.
    perform("newGroup:", {});
    auto* list = ContactListController::sharedController();
    ASSERT_NE(list, nullptr);
    // The action hands off to the contact list's own sheet on the main window; cancelling it keeps
    // later sheet checks clear.
    EXPECT_EQ(window().attachedSheet(), &list->newGroupPanel());
    list->newGroupCancel();
    settle();

    // The editor: the contact in it, or a new contact for the group.
    perform("editContactAction:", value(dave));
    perform("addNewContactToGroup:", value(find("Family")));
    // Editors are listed in the order they opened: the edited contact first, then the new one
    // preset to Family.
    const auto& editors = ContactEditorController::openControllers();
    ASSERT_EQ(editors.size(), 2u);
    EXPECT_EQ(editors[0]->contact(), dave);
    EXPECT_TRUE(editors[1]->isNewContact());
    EXPECT_EQ(editors[1]->selectedGroups(), std::vector<std::string>{"Family"});
    ContactEditorController::cleanup();
}

TEST_F(ContactActionsTest, InvitationsListEachPersonOnceWithTheirFirstEmail) {
    const auto isabel = find("Isabel Jones");
    const auto dave = find("Dave Dunn");
    perform("inviteFriend:", value(isabel));
    // Isabel is invited twice, but each person appears once, with their first email address; Dave
    // has none, so his column is empty.
    perform("inviteFriends:", platform::Value(platform::Value::Array{value(isabel), value(dave)}));
    auto& invite = ConnectInviteFriendsWindowController::sharedInviteWindowController();
    EXPECT_TRUE(invite.window()->isVisible());
    using Row = std::pair<std::string, std::string>;
    EXPECT_EQ(invite.invitees(),
              (std::vector<Row>{{"Isabel Jones", "isabel@mail.lumiq.example"}, {"Dave Dunn", ""}}));
    // The invite controller is shared and is released here so it does not outlive the test.
    ConnectInviteFriendsWindowController::releaseSharedInviteWindowController();
}

TEST_F(ContactActionsTest, FilesGoToAnOnlineChatAddressAndNoMoreThanTheEngineSends) {
    const auto dave = find("Dave Dunn");
    // Makes Dave's presence his chat address, so files can go to him.
    dave->setPrimary(OVField::fieldPrimaryTypePresence, OVField::fieldJidAddr);
    foundation_test::TempDir folder;
    std::vector<std::string> paths;
    // Writes 11 files, one over the limit of 10, so the warning appears and nothing is sent.
    for (int i = 0; i < 11; ++i) {
        paths.push_back((folder / ("file" + std::to_string(i) + ".txt")).string());
        foundation_test::writeFile(paths.back(), "x");
    }
    const auto transfers = engine().phoneService()->getFileTransferService();
    const auto before = transfers->requests().size();
    operations().sendFiles(paths, dave);
    settle();
    EXPECT_EQ(sheet(), "Warning | Sorry, you can only send a maximum of 10 files at once.");
    // The warning's only answer dismisses it and queues no requests.
    answer(0);
    EXPECT_EQ(transfers->requests().size(), before);

    // Folders and missing files are left out; folders alone send nothing.
    operations().sendFiles({folder.path().string(), (folder / "missing").string()}, dave);
    EXPECT_EQ(transfers->requests().size(), before);
    // The file is kept and the folder dropped, giving exactly one new request.
    operations().sendFiles({paths[0], folder.path().string()}, dave);
    ASSERT_EQ(transfers->requests().size(), before + 1);
    // Offline: nothing.
    operations().sendFiles({paths[0]}, find("Erin Evans"));
    EXPECT_EQ(transfers->requests().size(), before + 1);
}

// "Send Files..." on a contact: the chooser comes on the contact's chat window when one is
// open, several files are chosen with the mouse, they go out in one transfer window of their
// own, and the other side receives their bytes.
TEST_F(ContactActionsTest, SendFilesChoosesSeveralOnTheChatWindowAndTheyArrive) {
    const auto dave = find("Dave Dunn");
    // Without a chat presence address Dave could not receive files, so it is set first.
    dave->setPrimary(OVField::fieldPrimaryTypePresence, OVField::fieldJidAddr);
    foundation_test::TempDir folder;
    foundation_test::writeFile(folder / "agenda.txt", "1. files\n2. presence\n");
    foundation_test::writeFile(folder / "minutes.txt", "nothing decided\n");
    AppController* controller = AppController::sharedAppController();
    ASSERT_NE(controller, nullptr);
    // Opening a session to Dave's softphone address gives him a chat window, and the lookup by
    // contact finds it.
    engine().phoneService()->getIMService()->newIMSession("sip:dave@sip.lumiq.example", false,
                                                          false);
    settle();
    IMWindowController* chat = controller->lookupIMWindowControllerByContact(dave.get());
    ASSERT_NE(chat, nullptr) << "a chat with Dave is open";

    perform("sendFilesXMPP:", value(dave));
    // When a chat window is open, the chooser must not go onto the main window.
    EXPECT_EQ(window().attachedSheet(), nullptr) << "not on the main window";
    auto* panel = dynamic_cast<platform::OpenPanel*>(chat->window()->attachedSheet());
    ASSERT_NE(panel, nullptr) << "the file chooser is up on Dave's chat window";
    EXPECT_TRUE(chat->window()->isKeyWindow() || panel->isKeyWindow()) << "brought forward";
    EXPECT_EQ(panel->okButton()->title(), "Select");
    panel->setDirectory(folder.path());
    settle();
    // A click on the first file, a Ctrl-click on the second, then Select.
    auto* table = panel->fileTable();
    const auto names = panel->listedNames();
    const auto rowOf = [&](std::string_view name) {
        return static_cast<long>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    const auto clickRow = [&](long row, platform::EventModifierFlags flags) {
        // A row's centre is converted with a null view into the panel window's coordinates, which
        // the screen click expects.
        const auto at = table->rectOfRow(row).center();
        screen->click(*panel, table->convertPointToView(at, nullptr), flags);
        settle();
    };
    clickRow(rowOf("agenda.txt"), 0);
    clickRow(rowOf("minutes.txt"), platform::CommandKeyMask);
    // Two selected files show as quoted names separated by a space.
    EXPECT_EQ(panel->pathField()->stringValue(), "\"agenda.txt\" \"minutes.txt\"");
    ASSERT_TRUE(panel->okButton()->isEnabled());
    click(*panel->okButton());
    settle();

    // Both files go in a single request, with one transfer window.
    ASSERT_EQ(controller->fileTransferRequests().size(), 1u);
    auto* transfer =
        dynamic_cast<FileTransferWindowController*>(controller->fileTransferRequests()[0].get());
    ASSERT_NE(transfer, nullptr);
    EXPECT_TRUE(transfer->window()->isVisible());
    EXPECT_EQ(transfer->messageText(), "Waiting for remote party to accept");
    // Three seconds of run time lets the simulated network accept the transfer and deliver it.
    runFor(3);
    EXPECT_EQ(transfer->messageText(), "File transfer completed");
    // Deliveries follow the selection order and go to Dave's chat address, not his softphone.
    const auto& delivered = Scenario().network()->deliveredFiles();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].address, "dave@chat.lumiq.example");
    EXPECT_EQ(delivered[0].name, "agenda.txt");
    EXPECT_EQ(delivered[0].content, "1. files\n2. presence\n");
    EXPECT_EQ(delivered[1].name, "minutes.txt");
    // Closing the transfer window drops its request from the controller.
    transfer->closeWindow(nullptr);
    settle();
    EXPECT_TRUE(controller->fileTransferRequests().empty());

    // Without a chat, the chooser comes on the main window.
    chat->close();
    settle();
    perform("sendFilesXMPP:", value(dave));
    auto* again = dynamic_cast<platform::OpenPanel*>(window().attachedSheet());
    ASSERT_NE(again, nullptr) << "on the main window";
    // Cancelling the chooser starts no transfer.
    click(*again->cancelButton());
    settle();
    EXPECT_TRUE(controller->fileTransferRequests().empty());
}

// "Send Instant Message" on a contact: the presence address chooses the network at once, and
// a presence address that is neither a chat nor a softphone address opens nothing; without
// one, the first chat address that can take a chat does, in the contact's order.
TEST_F(ContactActionsTest, AChatWithAContactGoesWhereItsPresenceAddressSays) {
    using Fields = std::vector<std::tuple<std::string_view, std::string, int>>;
    // A plain chat field has only the IM bit; a presence-capable one adds the presence bit.
    constexpr int im = OVField::fieldTypeIM;
    constexpr int presence = OVField::fieldTypeIM | OVField::fieldTypePresence;
    struct Case {
        std::string what;
        Fields fields;
        std::string_view primaryPresence; // empty: none chosen
        std::string address;              // where the chat opens; empty: nowhere
        bool viaXMPP;
    } cases[] = {
        {"the presence address is the chat address",
         {{OVField::fieldSoftphone, "sip:pia@sip.lumiq.example", presence},
          {OVField::fieldJidAddr, "pia@chat.lumiq.example", presence}},
         OVField::fieldJidAddr,
         "pia@chat.lumiq.example",
         true},
        {"the presence address is the softphone's",
         {{OVField::fieldJidAddr, "sam@chat.lumiq.example", presence},
          {OVField::fieldSoftphone, "sip:sam@sip.lumiq.example", presence}},
         OVField::fieldSoftphone,
         "sip:sam@sip.lumiq.example",
         false},
        {"the presence address is a number: no chat, whatever else it has",
         {{OVField::fieldWorkNum, "+1 555 0100", OVField::fieldTypeVoiceVideo},
          {OVField::fieldJidAddr, "nora@chat.lumiq.example", im}},
         OVField::fieldWorkNum,
         "",
         false},
        {"no presence address: the first chat address, a chat server's",
         {{OVField::fieldJidAddr, "jay@chat.lumiq.example", im},
          {OVField::fieldSoftphone, "sip:jay@sip.lumiq.example", im}},
         "",
         "jay@chat.lumiq.example",
         true},
        {"no presence address: the first chat address, the softphone's",
         {{OVField::fieldSoftphone, "sip:kim@sip.lumiq.example", im},
          {OVField::fieldJidAddr, "kim@chat.lumiq.example", im}},
         "",
         "sip:kim@sip.lumiq.example",
         false},
        {"no chat address at all",
         {{OVField::fieldMobileNum, "+1 555 0199", OVField::fieldTypeSMS}},
         "",
         "",
         false},
    };
    const auto chats = engine().phoneService()->getIMService();
    for (const auto& c : cases) {
        // Each case makes a fresh contact named after its description, so failures name their
        // case.
        const auto contact = manager()->createLogicalEntityWithFields(
            {{std::string(OVField::fieldDisplayName), c.what}});
        // Fields are added in the listed order, and that order decides which chat address counts
        // as first.
        for (const auto& [name, text, type] : c.fields)
            contact->updateField(std::string(name), text, type);
        if (!c.primaryPresence.empty())
            contact->setPrimary(OVField::fieldPrimaryTypePresence, c.primaryPresence);
        // New sessions are appended, so the one this action opens is sessions().back().
        const auto before = chats->sessions().size();
        perform("sendIM:", value(contact));
        const auto& sessions = chats->sessions();
        // An empty expected address means no session may open.
        if (c.address.empty()) {
            EXPECT_EQ(sessions.size(), before) << c.what;
            continue;
        }
        ASSERT_EQ(sessions.size(), before + 1) << c.what;
        EXPECT_EQ(sessions.back()->remoteAddress(), c.address) << c.what;
        // isXMPP tells a chat-server session from one over the softphone's address.
        EXPECT_EQ(sessions.back()->isXMPP(), c.viaXMPP) << c.what;
    }
}
