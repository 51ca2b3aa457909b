#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ContactRecord;
class FileTransferRequest;
class IMSession;
class LoginProfileItem;
class OVEntity;
class PresenceRequest;

namespace platform {
class Object;
class Value;
class Window;
} // namespace platform

// What a feature asks of the hub and of another feature's windows. The hub answers
// (app/core/Hub.cpp), so a feature includes this header and neither the hub's class nor the
// other feature's. Before the hub is made (and in tests without one) the questions answer
// "no", nothing, or a null value, and the requests do nothing.
namespace hub {

// Whether the hub has been made.
bool exists();

// The brand dictionary ("brand.plist" of the bundle); a null Value when there is none.
const platform::Value& brand();

// The state of the application's run: quitting under way, a forced shutdown under way (every
// window closes), signed out, and the login profile of the sign-in (null before one).
bool isTerminating();
bool isForceShutDown();
bool isLoggedOut();
std::shared_ptr<LoginProfileItem> loginProfile();

// The main window; nullptr while there is none.
platform::Window* mainWindow();

// Whether a sheet is attached to the main window.
bool mainWindowHasSheet();

// The toolbar's buttons follow the phone, the video window and the lists again.
void updateToolbar();

// The main window's call entry field becomes first responder with the selection it had.
void focusCallEntry();

// Opens the address with the desktop (tests replace the opener in the hub).
void openURL(const std::string& url);

// A command of the main menu or the toolbar, run by its action name ("toggleDialpad:"); false
// when the hub does not know it.
bool performCommand(std::string_view action, platform::Object* sender);

// The hosted-service command: sign out, sign in or sign up, as the account model offers.
void connectionServiceOperation(platform::Object* sender);

// Commands of the menus that the contact lists and the troubleshooting window offer too.
void findFriends(platform::Object* sender);
void importContacts(platform::Object* sender);
void exportContacts(platform::Object* sender);
void makeTestCall(platform::Object* sender);

// The intro video has ended: the engine starts with the signed-in name.
void introVideoFinished(platform::Object* sender);

// The quit confirmation, when it is up as a sheet, ends (a call panel's own sheet takes over).
void endQuitConfirmation();

// How the import sheet reads an address book (whether to replace the present contacts, the
// presence option's tag, the folder or file of vCards typed into the sheet, empty for the
// user's own book): the contacts install their import window here.
using AddressBookImport =
    std::function<void(bool replaceContacts, long presenceOption, const std::string& location)>;
void setAddressBookImport(AddressBookImport import);

// The folder of vCards the user chose for the address book import, when one was chosen.
std::optional<std::filesystem::path> chosenAddressBookFolder();

// The import window has done its work: the result alert of the contact import follows.
void contactsImported(bool success, int count, const std::string& source);
// Imports the people the import window read from `source` as contacts, with the progress
// sheet and its Cancel of a file's import, the result alert following. False (nothing begun)
// while another import is under way.
bool importAddressBookRecords(std::vector<ContactRecord> records, bool replaceContacts,
                              std::optional<bool> presenceSubscription, const std::string& source);

// The user's own presence message, as last reported.
std::string selfPresenceMessage();

// The text that goes with the next group chat invitation; remembered across invitations.
std::string groupChatInvitationMessage();
void setGroupChatInvitationMessage(const std::string& message);

// A contact changed: the toasts of contacts no longer shown close.
void updateToasts();

// The register of open chat windows and transfers. A chat window's controller that closes
// leaves the register; a transfer that ended lets its window go.
void chatWindowClosed(platform::Object* controller);
void fileTransferCompleted(const std::shared_ptr<FileTransferRequest>& request);
// The oldest waiting presence request, removed from the queue; null when none waits.
std::shared_ptr<PresenceRequest> nextPresenceRequest();
// The chat window of a group chat room, when one is open.
platform::Window* chatWindowOfGroupChat(std::string_view roomID);
// The chat window that is key, if any.
platform::Window* keyChatWindow();
// A key chat window is brought forward and the answer is no; otherwise yes.
bool shouldOrderChatWindowFront();
// No while a chat window or the main window is key.
bool shouldOrderWindowFront();

// The video window comes to the front when it is not shown (it is made on first use).
void showVideoWindow(platform::Object* sender = nullptr);
// The video window closes when it is shown, and comes to the front when it is not.
void toggleVideoWindow(platform::Object* sender = nullptr);

// The contact editor opens on a new contact holding the party's address as a field of
// `fieldType`.
void addPartyToContacts(std::string_view displayName, std::string_view address,
                        std::string_view fieldType);

// The program quits and starts again (diagnostic logging of the start asks for it).
void restartApplication(platform::Object* sender);

// The preferences window comes up showing the pane `identifier`.
void showPreferencesPane(platform::Object* sender, std::string_view identifier);

// The troubleshooting window comes up showing the pane `identifier`.
void showTroubleshootingPane(platform::Object* sender, std::string_view identifier);

// The call entry of the main window drops its suggestion list.
void clearCallEntrySuggestion();

// Anonymous calling is turned over, as its command in the main window does.
void toggleAnonymousCalling();

// The chat window of the session comes to the front, when there is one.
void showChatWindowOf(const std::shared_ptr<IMSession>& session);

// The chat window open with the contact, when there is one.
platform::Window* chatWindowOfContact(const std::shared_ptr<OVEntity>& contact);

// Whether the contact may be alerted on: false when the personal address book asked first
// and the user declined.
bool personalContactAllowsAlerts(const std::shared_ptr<OVEntity>& contact);

// A chat opens with the contact (at its preferred chat address).
void chatWithContact(const std::shared_ptr<OVEntity>& contact);

// The broadcast window opens for the recipients, by instant message or by text message.
void broadcastTo(const std::vector<std::shared_ptr<OVEntity>>& recipients, bool sms = false);

// The message archive comes up showing the chats with the contact.
void showArchiveOf(platform::Object* sender, const std::shared_ptr<OVEntity>& contact);

// The contact editor opens on the contact (a new one not yet saved, or one of the list).
void openContactEditor(const std::shared_ptr<OVEntity>& contact);

// Whether an open contact editor holds the address (user parts compared) or shows the
// contact; that editor comes to the front.
bool contactEditorHoldsAddress(std::string_view address);
bool contactEditorShows(const std::shared_ptr<OVEntity>& contact);

// The contact opens in the editor of the contact stack in use.
void editContact(const std::shared_ptr<OVEntity>& contact);

// The History tab comes forward listing the calls that match the text, of every kind.
void showCallHistoryOf(const std::string& text);

// The invitation window comes up filled in for one friend.
void inviteFriend(platform::Object* sender, const std::string& name, const std::string& email);

// The main window's Directory tab is shown or hidden, and takes the directory settings again.
void showDirectoryTab(bool show);
void setupDirectorySearchOptions();

// A function tab of the main window ("browser0") is shown or hidden when it is not so already;
// the tabs then load their pages again.
void showFunctionTab(std::string_view identifier, bool show);
void reloadFunctionTabs();
// The function tab the user is on ("" for none), and going back to it while it is shown.
std::string selectedFunctionTab();
void selectFunctionTab(std::string_view identifier);

// How the main window calls a contact's address: 0 audio, 1 video, 2 conference.
int defaultCallMethod();

// The call entry takes the accounts again (an account was added, removed or changed).
void callEntryAccountChanged();

// The main window's idle watch takes the away-after interval of the settings again.
void refreshIdleInterval();

// The contact list shows its groups (when it lists without them).
void showContactGroups();

// The favourites tab lists its rows again, following the contact list's view options.
void favouritesFollowContactList();

// The presence request window, when it is shown, takes the contacts again.
void refreshPresenceRequests();

// The personal address book's editor opens on the contact, or on a new contact when null.
void showPersonalContactEditor(const std::shared_ptr<OVEntity>& contact);

// Whether the personal address book's list lets contacts be added and edited (no when there
// is no such list: nothing could open the book's editor).
bool personalContactEditingAllowed();

} // namespace hub
