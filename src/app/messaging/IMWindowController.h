#pragma once

#include "app/base/ActionTable.h"
#include "app/messaging/ChatComposer.h"
#include "app/messaging/ChatContext.h"
#include "app/messaging/ChatInvitations.h"
#include "app/messaging/ChatNewMessageAlerts.h"
#include "app/messaging/ChatParticipantList.h"
#include "app/messaging/ChatRemoteParty.h"
#include "app/messaging/ChatTranscript.h"
#include "app/messaging/ChatTranscriptLinks.h"
#include "app/messaging/ChatTypingState.h"
#include "app/messaging/ChatWindowLayout.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/kit/Menu.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/Window.h"
#include "platform/web/WebView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Alert;
class Button;
class ImageView;
class Menu;
class PopUpButton;
class ScrollView;
class TextField;
class View;
} // namespace platform

class ChatPaneDivider;

// The chat window of one messaging session: the transcript above, the rich-text input below,
// the other party in the toolbar. It is the session's delegate, and keeps the parts that do
// the work, one for each concern:
// - ChatRemoteParty: the other party's contact and presence, their strip and its actions;
// - ChatTranscript and ChatTranscriptLinks: the page and what its links do;
// - ChatComposer and ChatTypingState: the input and what the other party is told of typing;
// - ChatNewMessageAlerts: the tone, the Dock badge and the user's attention;
// - ChatParticipantList and ChatInvitations: a group chat's members and inviting contacts;
// - ChatWindowLayout: where the parts go, the toolbar, and what the settings keep.
// The window sends what is composed as plain text and HTML, and hands the transcript to the
// archive when the session ends.
class IMWindowController : public platform::Object,
                           public IMSessionPro,
                           public platform::WindowDelegate,
                           public platform::WebFrameLoadDelegate,
                           public platform::ActionTarget,
                           private ChatRemotePartyDelegate,
                           private ChatParticipantListDelegate {
public:
    static constexpr const char* callerInfoItemIdentifier =
        ChatWindowLayout::callerInfoItemIdentifier;
    static constexpr platform::TimeInterval typingInterval = ChatTypingState::typingInterval;
    static constexpr platform::TimeInterval unreadCheckInterval =
        ChatNewMessageAlerts::unreadCheckInterval;
    // Changes of the party's contact come in bursts: the header is redrawn once, this long
    // after the last one.
    static constexpr platform::TimeInterval contactUpdateInterval =
        ChatRemoteParty::contactUpdateInterval;

    // Becomes the session's delegate and shows the window: an outgoing chat in front, an
    // incoming one behind the chat window the user is typing in, if any.
    explicit IMWindowController(std::shared_ptr<IMSession> session);
    // The screen-share viewer's join page: the engine's, else the hosted service's own.
    static constexpr const char* fallbackScreenShareURL =
        ChatTranscriptLinks::fallbackScreenShareURL;
    static std::string defaultScreenShareURL() {
        return ChatTranscriptLinks::defaultScreenShareURL();
    }
    ~IMWindowController() override;
    IMWindowController(const IMWindowController&) = delete;
    IMWindowController& operator=(const IMWindowController&) = delete;

    platform::Window* window() const { return _window.get(); }
    const std::shared_ptr<IMSession>& imSession() const { return _chat.session; }
    // The contact the session is with (none for a group chat or an unknown address).
    const std::shared_ptr<OVEntity>& contact() const { return _party->contact(); }

    // The other party. The window follows the contact: the contact's own changes redraw the
    // header once per burst, after contactUpdateInterval.
    ChatRemoteParty& remoteParty() { return *_party; }
    void setContact(std::shared_ptr<OVEntity> contact) { _party->setContact(std::move(contact)); }
    // Looks the party up again and redraws the header (also ContactChangedNotification).
    void contactChanged() { _party->contactChanged(); }
    // ContactPresenceChangedNotification.
    void contactPresenceChanged() { _party->contactPresenceChanged(); }
    OVPresenceStatus presenceStatus() const { return _party->presenceStatus(); }
    const std::string& presenceInfoMessage() const { return _party->presenceInfoMessage(); }
    platform::Button* addContactButton() const { return _party->addContactButton(); }
    // The party's strip shown in the toolbar.
    platform::View* contactInfoView() const { return _party->contactInfoView().get(); }
    platform::ImageView* presenceImageView() const { return _party->presenceImageView(); }
    platform::ImageView* avatarView() const { return _party->avatarView(); }
    // The option menu: the contact operations' call, message and edit items for the party.
    const std::shared_ptr<platform::Menu>& optionMenu() const { return _party->optionMenu(); }
    void menuNeedsUpdate(platform::Menu& menu) { _party->menuNeedsUpdate(menu); }
    // Adds the party to the contacts in a contact editor (or brings forward the editor that
    // already holds the address).
    void addContact() { _party->addContact(); }
    void editContact() { _party->editContact(); }
    void viewContactArchive() { _party->viewContactArchive(); }
    // Calls started from the window: the object is the contact (its call address), one of its
    // address fields, or an address.
    void callParty(const platform::Value& object, bool video) { _party->callParty(object, video); }
    void addPartyToCall(const platform::Value& object) { _party->addPartyToCall(object); }
    // How often the header was drawn from the contact, for the program's tests.
    int headerRefreshCount() const { return _party->headerRefreshCount(); }
    bool isContactUpdatePending() const { return _party->isContactUpdatePending(); }
    void ovetOnPropertyChanged() { _party->ovetOnPropertyChanged(); }
    void ovpdOnPropertyChanged() { _party->ovpdOnPropertyChanged(); }
    void
    chatParticipantPresenceUpdate(const std::shared_ptr<ChatParticipant>& participant) override;

    // Inviting into a group chat: the contacts go through the invitation sheet, which offers
    // the application's last invitation text; those online whose presence address is a chat
    // (XMPP) address are invited on OK.
    void addParticipants(const std::vector<std::shared_ptr<OVEntity>>& contacts);
    // The Add button: a sheet of the contacts that can be invited, sorted by name.
    void addParticipant();
    const std::vector<std::shared_ptr<OVEntity>>& inviteCandidates() const;
    platform::TableView* pickContactsTable() const;
    platform::Button* pickContactsSelectButton() const;
    platform::Button* addParticipantButton() const;
    bool isPickContactsSheetShown() const;
    bool isInvitationSheetShown() const;
    void pickContactsSelect();
    void pickContactsCancel();
    std::string invitationCaption() const;
    platform::TextField* invitationTextField() const;
    void chatInvitationOK();
    void chatInvitationCancel();
    // Group chats: the participant list and its actions.
    platform::TableView* participantTable() const;
    platform::Button* removeParticipantButton() const;
    // The participant list's menu for the row (none over no row or for a persistent room).
    std::vector<std::shared_ptr<platform::MenuItem>> participantMenuItems(long row) const;
    void removeSelectedParticipants();
    // Room refusals and failures: the nickname and password asked for, or the reason told
    // before the window closes.
    void promptForNicknameAndPassword(const std::string& caption);
    void displayUnrecoverableError(const std::string& text);
    // The session has ended: the transcript is archived and nothing more can be sent.
    void sessionTerminated();
    // Orders the window out; the application controller then lets the controller go.
    void close();
    // Ends the session (the window stays).
    void endChat();

    // Composition: the input, its formatting controls and the chat state line.
    ChatComposer& composer() { return *_composer; }
    ChatInputModel& input() { return _composer->input(); }
    platform::TextView* inputView() const;
    // Sends the input (the Send buttons).
    void sendUserInput();
    // The HTML the input would be sent as ("" when it holds only blanks).
    std::string composedHTML() const;
    void setBold(bool flag) { _composer->setBold(flag); }
    // A drop of text on the input: a smiley picture's path inserts its code.
    void dropText(std::string_view text);
    // A drop of files on the input: sent to the party in a one-to-one chat over XMPP that
    // has not ended, when the party is online. Answers whether a transfer started.
    bool dropFiles(const std::vector<std::string>& paths);
    bool supportsHTML() const { return _supportHtml; }

    // What the window shows.
    ChatTranscript& transcript() { return *_transcript; }
    platform::WebView* webView() const { return _webView.get(); }
    std::string chatStateText() const;
    bool isSendEnabled() const;
    bool isUnreadBadgeShown() const { return _alerts->isBadgeShown(); }
    platform::PopUpButton* smileyButton() const { return _composer->smileyButton(); }
    platform::PopUpButton* fontButton() const { return _composer->fontButton(); }
    platform::PopUpButton* colorButton() const { return _composer->colorButton(); }
    ChatPaneDivider* divider() const { return _layout->divider(); }
    // The input pane's height (the divider's place).
    double inputPaneHeight() const { return _layout->inputPaneHeight(); }
    // Whether the other party is offline by their contact's presence (never without one).
    bool isRemotePartyOffline() const { return _party->isOffline(); }
    bool isTyping() const { return _typing->isTyping(); }
    const std::string& remoteDisplayName() const { return _party->remoteDisplayName(); }

    // What the window was asked, for the program's tests.
    const std::vector<std::string>& invitedParticipants() const;
    int sessionTerminatedCount() const { return _sessionTerminatedCount; }

    // Session.
    void imMessageReceivedPlain(const std::string& plainText, const std::string& richText,
                                platform::Date timeStamp, bool firstOne,
                                const std::shared_ptr<ChatParticipant>& participant) override;
    void imSendMessageFailure(const std::string& text) override;
    void remoteChatStateUpdate(int state) override;
    void imRemoteNotSupportHTML() override;
    void archiveItemAdded(const std::shared_ptr<ArchiveItem>& item) override;
    // Keeps the transcript in the archive as it is now (each message shown is archived).
    void archiveTranscript();
    // Keeps the transcript's HTML in the archive; a refusal is said in the transcript.
    void saveToArchive(const std::string& html);
    void chatParticipantAdded(const std::shared_ptr<ChatParticipant>& participant) override;
    void chatParticipantRemoved(const std::shared_ptr<ChatParticipant>& participant) override;
    void chatStatusUpdate(int code, const std::string& info, const std::string& reason) override;

    // Participant table (a group chat's).
    long numberOfRowsInTableView(platform::TableView& tableView);
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column, long row);
    // Contacts dropped on the participant list are offered the invitation sheet.
    platform::DragOperation tableViewValidateDrop(platform::TableView& tableView,
                                                  platform::DraggingInfo& info, long row,
                                                  platform::TableViewDropOperation op);
    bool tableViewAcceptDrop(platform::TableView& tableView, platform::DraggingInfo& info, long row,
                             platform::TableViewDropOperation op);

    // Window.
    // A group chat asks "Exit Group Chat?" in a sheet on its window first (Escape: No).
    bool windowShouldClose(platform::Window& sender) override;
    void windowWillClose(platform::Window& window) override;
    void windowDidResize(platform::Window& window) override;
    void windowDidBecomeKey(platform::Window& window) override;

    // Toolbar.
    std::shared_ptr<platform::ToolbarItem>
    toolbarItemForItemIdentifier(platform::Toolbar& toolbar, const std::string& identifier,
                                 bool willBeInserted);

    // Transcript page.
    void webViewDidFinishLoad(platform::WebView& sender, const std::string& url) override;
    std::vector<std::shared_ptr<platform::MenuItem>> webViewContextMenuItemsForElement(
        platform::WebView& sender, const platform::WebElementInfo& element,
        std::vector<std::shared_ptr<platform::MenuItem>> items);
    // The transcript's "View Message Archive" link.
    void viewArchive();
    // A group chat's room as the user knows it: its name, else its address's user part.
    std::string roomName() const;
    // A member as the user knows them: the contact's name, else the name the room gives,
    // else the user part of the address.
    std::string participantName(const ChatParticipant& participant) const;
    // Hands a link of the transcript to the desktop's opener.
    void openLink(const std::string& url) { _links->openLink(url); }
    platform::WebPolicyDecision
    webViewDecidePolicyForNavigationAction(platform::WebView& sender,
                                           const platform::WebNavigationAction& action);
    platform::WebPolicyDecision
    webViewDecidePolicyForNewWindowAction(platform::WebView& sender,
                                          const platform::WebNavigationAction& action,
                                          const std::string& frameName);

    // The window's actions, after the composer's: one table from which responding and
    // performing are read.
    bool tryToPerform(std::string_view action, platform::Object* sender) override;
    bool respondsToAction(std::string_view action) const override;
    static const ActionTable<IMWindowController>& actions();

    // Split view: the bottom pane's height for a divider dragged to `position` (from the
    // top) in a content of `height`, each pane keeping its minimum.
    static double clampedDivider(double position, double height) {
        return ChatWindowLayout::clampedDivider(position, height);
    }
    static constexpr double minimumPaneLength = ChatWindowLayout::minimumPaneLength;
    // The divider dragged to `y` above the bottom of the content.
    void dragDivider(double y) { _layout->dragDivider(y); }

private:
    void buildWindow();
    void showWindow();
    void updateControls();
    void textChanged();
    void addToChatUserInput();
    void setChatStateText(std::string text);
    bool presenceAvailable() const;
    bool newIMAllowed() const;
    // What the transcript reads at each entry: the time setting, the hosted service's bare
    // messages, and the screen-share viewer while invitations to it are on.
    ChatTranscript::Options transcriptOptions() const;
    void resetTitle();
    void askToExitGroupChat();
    // Takes the exit question down unanswered (the window closes or goes).
    void dismissExitQuestion();
    // The offline notice below the transcript when the party is offline, else none.
    void updateStatusBlock();

    // The other party.
    void remotePartyRenamed() override { resetTitle(); }
    void remotePartyPresenceChanged(bool offline) override;
    void remotePartyCameBack() override;
    // The participant list.
    void inviteContacts(const std::vector<std::shared_ptr<OVEntity>>& contacts) override {
        addParticipants(contacts);
    }
    void closeChat() override { close(); }

    ChatContext _chat;
    std::shared_ptr<platform::Window> _window;
    std::shared_ptr<platform::WebView> _webView;
    std::unique_ptr<ChatTranscript> _transcript;
    std::unique_ptr<ChatTranscriptLinks> _links;
    std::shared_ptr<platform::View> _bottomView;
    std::unique_ptr<ChatComposer> _composer;
    std::unique_ptr<ChatRemoteParty> _party;
    std::unique_ptr<ChatParticipantList> _participants;
    std::unique_ptr<ChatInvitations> _invitations;
    std::unique_ptr<ChatWindowLayout> _layout;
    std::unique_ptr<ChatTypingState> _typing;
    std::unique_ptr<ChatNewMessageAlerts> _alerts;
    bool _isIncoming = false;
    bool _supportHtml = true;
    std::string _lastMessageReceived;
    // The whole second _lastMessageReceived was formed in: a burst of messages within one
    // second (a chat opened on its backlog) forms the status text once.
    double _lastMessageReceivedSecond = -1;
    int _sessionTerminatedCount = 0;
    // The archive refused the transcript and the transcript says so; said again only after a
    // save went through.
    bool _archiveRefusalTold = false;
    // When the party was first seen offline; further news of the same state keeps it.
    std::optional<platform::Date> _offlineSince;
    // The sheet asking whether to leave the group chat, while it is up.
    std::shared_ptr<platform::Alert> _exitAlert;
    // Held by the controller alone: sheet answers and tasks hold it weakly.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};
