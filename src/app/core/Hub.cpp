/*
 * Gives the rest of the program one set of free functions for reaching the app controller and the
 * shared window and tab controllers, so callers need not include them. Each function that uses the
 * shared AppController instance checks it for null first. In that case it does nothing or returns
 * a neutral value: false, null, an empty string or Value::null(). The rest forward straight to
 * static functions or shared controllers. The "allow_pab" feature decides which of two contact
 * editors handles adding and editing.
 */
#include "app/base/Hub.h"

#include "app/base/Features.h"
#include "app/calls/VideoWindow.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactImportWindowController.h"
#include "app/contacts/ContactListController.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/AppController.h"
#include "app/core/ContactImportExportController.h"
#include "app/favorites/FavouritesTabViewController.h"
#include "app/history/HistoryListController.h"
#include "app/hosted/ConnectInviteFriendsWindowController.h"
#include "app/main_window/DirectoryTabViewController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "app/messaging/IMBroadcastWindowController.h"
#include "app/messaging/IMWindowController.h"
#include "app/messaging/MessageHelpers.h"
#include "app/messaging/PresenceRequestWindowController.h"
#include "app/pab/PabContactEditorController.h"
#include "app/pab/PabContactListController.h"
#include "app/pab/PabContactOperations.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TabViewItem.h"
#include "widgets/QXTabView.h"

#include <string>

namespace hub {

namespace {
// The only place the functions below fetch the controller. It can be null, and every caller checks
// for that.
AppController* app() {
    return AppController::sharedAppController();
}
} // namespace

bool exists() {
    return app() != nullptr;
}

const platform::Value& brand() {
    AppController* controller = app();
    // Returns a reference in both cases, so callers always get a Value to read even when no
    // controller exists.
    return controller ? controller->brandDict() : platform::Value::null();
}

bool isTerminating() {
    AppController* controller = app();
    return controller && controller->isAppTerminating();
}

bool isForceShutDown() {
    AppController* controller = app();
    return controller && controller->isForceShutDown();
}

bool isLoggedOut() {
    AppController* controller = app();
    return controller && controller->isLoggedOut();
}

std::shared_ptr<LoginProfileItem> loginProfile() {
    AppController* controller = app();
    return controller ? controller->loginProfile() : nullptr;
}

platform::Window* mainWindow() {
    AppController* controller = app();
    return controller ? controller->mainWindow() : nullptr;
}

bool mainWindowHasSheet() {
    AppController* controller = app();
    // True only when a controller exists and its main window has a sheet attached.
    return controller && controller->mainWnidowAttachedSheet() != nullptr;
}

void updateToolbar() {
    if (AppController* controller = app())
        controller->updateToolbar();
}

void focusCallEntry() {
    if (AppController* controller = app())
        controller->setCallEntryFieldFocus();
}

void openURL(const std::string& url) {
    AppController::openURL(url);
}

bool performCommand(std::string_view action, platform::Object* sender) {
    AppController* controller = app();
    // False covers both cases: no controller, or a controller that did not perform the action.
    return controller && controller->performEventHubAction(action, sender);
}

void connectionServiceOperation(platform::Object* sender) {
    if (AppController* controller = app())
        controller->connectionServiceOperation(sender);
}

void findFriends(platform::Object* sender) {
    if (AppController* controller = app())
        controller->findFriends(sender);
}

void importContacts(platform::Object* sender) {
    if (AppController* controller = app())
        controller->importContacts(sender);
}

void exportContacts(platform::Object* sender) {
    if (AppController* controller = app())
        controller->exportContacts(sender);
}

void makeTestCall(platform::Object* sender) {
    if (AppController* controller = app())
        controller->makeTestCall(sender);
}

void introVideoFinished(platform::Object* sender) {
    if (AppController* controller = app())
        controller->videoFinishedPlaying(sender);
}

void endQuitConfirmation() {
    AppController* controller = app();
    // Ends the sheet only when a quit alert exists and that alert has a window.
    if (controller && controller->quitAlert())
        if (platform::Panel* sheet = controller->quitAlert()->window())
            platform::Application::sharedApplication().endSheet(*sheet);
}

void setAddressBookImport(AddressBookImport import) {
    ContactImportExportController::setAddressBookImport(std::move(import));
}

std::optional<std::filesystem::path> chosenAddressBookFolder() {
    return ContactImportWindowController::chosenFolder();
}

void contactsImported(bool success, int count, const std::string& source) {
    if (AppController* controller = app())
        controller->contactImportExportController().contactsImported(success, count, source);
}

bool importAddressBookRecords(std::vector<ContactRecord> records, bool replaceContacts,
                              std::optional<bool> presenceSubscription, const std::string& source) {
    AppController* controller = app();
    // False when no controller exists. Otherwise the import controller's result is returned as is.
    return controller && controller->contactImportExportController().importAddressBookRecords(
                             std::move(records), replaceContacts, presenceSubscription, source);
}

std::string selfPresenceMessage() {
    AppController* controller = app();
    return controller ? controller->selfPresenceMessage() : std::string();
}

std::string groupChatInvitationMessage() {
    AppController* controller = app();
    return controller ? controller->groupChatInvitationMessage() : std::string();
}

void setGroupChatInvitationMessage(const std::string& message) {
    if (AppController* controller = app())
        controller->setGroupChatInvitationMessage(message);
}

void updateToasts() {
    if (AppController* controller = app())
        controller->updateToasts();
}

void chatWindowClosed(platform::Object* controller) {
    if (AppController* hub = app())
        hub->removeIMWindowController(dynamic_cast<IMWindowController*>(controller));
}

void fileTransferCompleted(const std::shared_ptr<FileTransferRequest>& request) {
    if (AppController* controller = app())
        controller->fileTransferCompleted(request);
}

std::shared_ptr<PresenceRequest> nextPresenceRequest() {
    AppController* controller = app();
    return controller ? controller->nextPresenceRequest() : nullptr;
}

platform::Window* chatWindowOfGroupChat(std::string_view roomID) {
    AppController* controller = app();
    // Two steps: find the chat controller for the room, then its window. Either step can come up
    // empty, giving null.
    IMWindowController* chat =
        controller ? controller->lookupIMWindowControllerByGroupChatId(roomID) : nullptr;
    return chat ? chat->window() : nullptr;
}

platform::Window* keyChatWindow() {
    AppController* controller = app();
    return controller ? controller->currentKeyIMWindow() : nullptr;
}

bool shouldOrderChatWindowFront() {
    AppController* controller = app();
    // With no controller to ask, the answer is true, so chat windows are still brought forward.
    return !controller || controller->shouldOrderIMWindowFront();
}

bool shouldOrderWindowFront() {
    AppController* controller = app();
    return !controller || controller->shouldOrderWindowFront();
}

void restartApplication(platform::Object* sender) {
    // The restart flag is set before terminate is asked, so it is already in place while the
    // application terminates. Termination is asked for even when no controller exists.
    if (AppController* controller = AppController::sharedAppController())
        controller->setRestart(true);
    platform::Application::sharedApplication().terminate(sender);
}

void showVideoWindow(platform::Object* sender) {
    auto& window = VideoWindow::sharedVideoWindow();
    // Brings the window forward only if it is hidden. toggleVideoWindow below closes it instead
    // when it is visible.
    if (!window.isVisible())
        window.orderFront(sender);
}

void toggleVideoWindow(platform::Object* sender) {
    auto& window = VideoWindow::sharedVideoWindow();
    if (window.isVisible())
        window.close();
    else
        window.orderFront(sender);
}

void addPartyToContacts(std::string_view displayName, std::string_view address,
                        std::string_view fieldType) {
    // With "allow_pab" on, the new party goes to the PabContactEditorController as four values,
    // the last left empty. Otherwise ContactEditorController adds it.
    if (featureOn("allow_pab")) {
        PabContactEditorController::showEditor(
            nullptr, {std::string(displayName), std::string(address), std::string(fieldType), {}});
        return;
    }
    ContactEditorController::addParty(displayName, address, fieldType);
}

void openContactEditor(const std::shared_ptr<OVEntity>& contact) {
    ContactEditorController::openForContact(contact);
}

bool contactEditorHoldsAddress(std::string_view address) {
    // The book's editor is asked while "allow_pab" is on, and the ordinary one always, since
    // a Directory entry's new contact opens there either way.
    return (featureOn("allow_pab") && PabContactEditorController::doesAdding(address)) ||
           ContactEditorController::doesAdding(address);
}

bool contactEditorShows(const std::shared_ptr<OVEntity>& contact) {
    return ContactEditorController::doesDisplay(contact);
}

void editContact(const std::shared_ptr<OVEntity>& contact) {
    if (featureOn("allow_pab")) {
        // With "allow_pab" on, a null contact does nothing at all. With it off, the contact goes
        // to ContactOperations even when null.
        if (contact) {
            PabContactEditorController::showEditor(contact);
        }
        return;
    }
    ContactOperations::instance().editContact(contact);
}

void showCallHistoryOf(const std::string& text) {
    // The filter is set before the history tab is shown, so the tab opens already showing this
    // text's entries of every kind.
    if (auto* history = HistoryListController::sharedHistoryListController())
        history->filterChanged(text, HistoryListController::kindAll);
    FunctionModuleController::sharedController().displayTab("history", true);
    // Asked from a chat window, the list would change behind it unseen.
    if (platform::Window* window = mainWindow())
        window->makeKeyAndOrderFront(nullptr);
}

void showPreferencesPane(platform::Object* sender, std::string_view identifier) {
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    // The window is shown first, then the pane is chosen in it, with false passed through
    // unchanged. showTroubleshootingPane below follows the same order.
    preferences.showWindow(sender);
    preferences.displayViewWithIdentifier(std::string(identifier), false);
}

void showTroubleshootingPane(platform::Object* sender, std::string_view identifier) {
    auto& troubleshooting =
        TroubleshootingWindowController::sharedTroubleshootingWindowController();
    troubleshooting.showWindow(sender);
    troubleshooting.displayViewWithIdentifier(std::string(identifier), false);
}

void clearCallEntrySuggestion() {
    PrimaryModuleController::sharedController().clearSuggestion();
}

void toggleAnonymousCalling() {
    PrimaryModuleController::sharedController().togglAnonymousCalling(nullptr);
}

void showChatWindowOf(const std::shared_ptr<IMSession>& session) {
    auto* app = AppController::sharedAppController();
    if (const auto chat = app ? app->lookupIMWindowControllerByIMSession(session) : nullptr)
        if (chat->window())
            chat->window()->makeKeyAndOrderFront(nullptr);
}

platform::Window* chatWindowOfContact(const std::shared_ptr<OVEntity>& contact) {
    auto* app = AppController::sharedAppController();
    // A null contact skips the lookup. The lookup takes the raw pointer from the shared one.
    auto* chat = app && contact ? app->lookupIMWindowControllerByContact(contact.get()) : nullptr;
    return chat ? chat->window() : nullptr;
}

bool personalContactAllowsAlerts(const std::shared_ptr<OVEntity>& contact) {
    return PabContactOperations::instance().showAvailChecked(contact);
}

void chatWithContact(const std::shared_ptr<OVEntity>& contact) {
    MessageHelpers::newIMSessionWithContact(contact);
}

void broadcastTo(const std::vector<std::shared_ptr<OVEntity>>& recipients, bool sms) {
    IMBroadcastWindowController::initWithBroadcast(recipients, sms);
}

void showArchiveOf(platform::Object* sender, const std::shared_ptr<OVEntity>& contact) {
    auto& archive = IMArchiveWindowController::sharedIMArchiveWindowController();
    archive.showWindow(sender);
    archive.showChatsFor(contact);
}

void inviteFriend(platform::Object* sender, const std::string& name, const std::string& email) {
    auto& invite = ConnectInviteFriendsWindowController::sharedInviteWindowController();
    invite.showWindow(sender);
    invite.invite(name, email);
}

void showDirectoryTab(bool show) {
    FunctionModuleController::sharedController().displayTab("directory", show);
}

void setupDirectorySearchOptions() {
    if (auto* directory = DirectoryTabViewController::sharedController())
        directory->setupSearchOptions();
}

void showFunctionTab(std::string_view identifier, bool show) {
    FunctionModuleController& tabs = FunctionModuleController::sharedController();
    // Calls displayTab only when the wanted state differs from the current one.
    if (show != tabs.isTabShowing(identifier))
        tabs.displayTab(identifier, show);
}

void reloadFunctionTabs() {
    FunctionModuleController::sharedController().reloadTabs();
}

std::string selectedFunctionTab() {
    QXTabView* tabs = FunctionModuleController::sharedController().tabView();
    // Empty when there is no tab view or no selected tab.
    platform::TabViewItem* item = tabs ? tabs->selectedTabViewItem() : nullptr;
    return item ? item->identifier() : std::string();
}

void selectFunctionTab(std::string_view identifier) {
    FunctionModuleController& module = FunctionModuleController::sharedController();
    // Selects only when a tab view exists, the identifier is non-empty and that tab is currently
    // showing.
    if (module.tabView() && !identifier.empty() && module.isTabShowing(identifier))
        module.tabView()->selectTabViewItemWithIdentifier(identifier);
}

int defaultCallMethod() {
    return PrimaryModuleController::sharedController().defaulCallMethod();
}

void callEntryAccountChanged() {
    PrimaryModuleController::sharedController().accountChanged();
}

void refreshIdleInterval() {
    PrimaryModuleController::sharedController().refreshIdleInterval();
}

// Groups are shown only when the shared list controller exists and is not in tree view mode.
void showContactGroups() {
    if (ContactListController* list = ContactListController::sharedController();
        list && !list->isTreeViewMode())
        list->contextFilterShowGroups();
}

void favouritesFollowContactList() {
    if (auto* favourites = FavouritesTabViewController::sharedController())
        favourites->updateContactList();
}

void refreshPresenceRequests() {
    // The shared controller is used only when one already exists, and its content is refreshed
    // only while its window is visible.
    if (!PresenceRequestWindowController::sharedPresenceRequestWindowControllerExists())
        return;
    auto& requests = PresenceRequestWindowController::sharedPresenceRequestWindowController();
    if (requests.window() && requests.window()->isVisible())
        requests.updateContent();
}

void showPersonalContactEditor(const std::shared_ptr<OVEntity>& contact) {
    PabContactEditorController::showEditor(contact);
}

bool personalContactEditingAllowed() {
    const auto* book = PabContactListController::sharedController();
    // False when there is no personal contact list controller.
    return book && book->canAddOrEditContact();
}

} // namespace hub
