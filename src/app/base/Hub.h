#pragma once

#include <string_view>

#include <memory>
#include <string>
#include <vector>

class IMSession;
class OVEntity;

namespace platform {
class Object;
class Window;
} // namespace platform

// What a feature asks of another feature's windows. The hub answers (app/core/Hub.cpp), so a
// feature includes this header and not the other feature's.
namespace hub {

// The main window; nullptr while there is none.
platform::Window* mainWindow();

// The video window comes to the front when it is not shown (it is made on first use).
void showVideoWindow(platform::Object* sender = nullptr);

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

// The contact opens in the editor of the contact stack in use.
void editContact(const std::shared_ptr<OVEntity>& contact);

// The History tab comes forward listing the calls that match the text, of every kind.
void showCallHistoryOf(const std::string& text);

// The invitation window comes up filled in for one friend.
void inviteFriend(platform::Object* sender, const std::string& name, const std::string& email);

// The main window's Directory tab is shown or hidden, and takes the directory settings again.
void showDirectoryTab(bool show);
void setupDirectorySearchOptions();

} // namespace hub
