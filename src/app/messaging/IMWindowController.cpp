/*
 * Controls one chat window, either one-to-one or a group room. The constructor builds the window:
 * a web view for the transcript, a participant list and invitation helper for rooms only, and an
 * input pane from ChatComposer, all sized by ChatWindowLayout. The controller is the delegate of
 * the session, the window and the web view. It passes session events on to the transcript and to
 * the composer's status line, and it sends what the user composed back through the session. The
 * shared _chat record goes to each helper. The weak guard _lifetime keeps delayed alert callbacks
 * from reaching a destroyed controller.
 */
#include "app/messaging/IMWindowController.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatPaneDivider.h"
#include "app/messaging/ChatSmileys.h"
#include "app/messaging/DragTextView.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "engine/ArchiveService.h"
#include "engine/ChatInstances.h"
#include "engine/FileTransferService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "platform/kit/WindowServer.h"
#include "support/AlertExtensions.h"
#include "support/DateFormatting.h"
#include "support/Localization.h"

#include <cmath>
#include <filesystem>
#include <utility>

// The window starts at 480 by 460 and can be titled, closed, minimized and resized. The helpers
// are created in a fixed order because each one reads parts made before it.
IMWindowController::IMWindowController(std::shared_ptr<IMSession> session)
    : _window(platform::make<platform::Window>(
          platform::Rect(0, 0, 480, 460),
          platform::TitledWindowMask | platform::ClosableWindowMask |
              platform::MiniaturizableWindowMask | platform::ResizableWindowMask)) {
    // _chat is handed to every helper built below, so the session, window and flags must be filled
    // in before any helper is created.
    _chat.session = std::move(session);
    _chat.window = _window.get();
    std::string remoteAddress;
    std::string remoteDisplayName;
    if (const auto& s = _chat.session) {
        // The controller stays the session's delegate until sessionTerminated or the destructor
        // removes it.
        s->setDelegate(this);
        // A room is only ever opened by the user (from the room list or by accepting an
        // invitation); a one-to-one chat is the other party's unless the user started it.
        _isIncoming = !s->host() && !s->isGroupChat();
        _chat.ended = s->isEnded();
        _chat.groupChat = s->isGroupChat();
        _chat.sms = s->isSms();
        remoteAddress = s->remoteAddress();
        remoteDisplayName = s->remoteDisplayName();
        // The address stands in for the name, so titles and status texts never show an empty party
        // name.
        if (remoteDisplayName.empty()) {
            remoteDisplayName = remoteAddress;
        }
    }
    // HTML can only go from on to off: imRemoteNotSupportHTML clears it later, and no shown code
    // sets it again.
    _supportHtml = !_chat.sms;
    // With no session, the typing state is given null.
    _typing = std::make_unique<ChatTypingState>(_chat.session ? _chat.session->chatState()
                                                              : nullptr);
    _alerts = std::make_unique<ChatNewMessageAlerts>(*_window);
    // _party must exist before buildWindow, which reads its contact info view and calls
    // findContact. Its width is the content width less 15, so a 480-wide content view gives 465.
    _party = std::make_unique<ChatRemoteParty>(
        _chat, static_cast<ChatRemotePartyDelegate&>(*this), std::move(remoteAddress), std::move(remoteDisplayName),
        _window->contentView()->bounds().width() - 15, *this);
    // buildWindow creates _participants, so the room title can only be set after it.
    buildWindow();
    if (_chat.groupChat) {
        _participants->updateTitle();
    } else {
        resetTitle();
    }
    // The remaining-characters text is shown only when the session reports a count of zero or
    // more; a negative count leaves the state line as it is.
    if (_chat.sms && _chat.session && _chat.session->textLeft("") >= 0) {
        setChatStateText(ChatComposer::charactersLeftText(_chat.session->textLeft("")));
    }
    // Settings are loaded before the first layout, and the input pane is fitted after the layout
    // has placed it.
    _layout->loadUserSettings(_supportHtml);
    _layout->layout();
    _layout->fitInputPane();
    _window->setDelegate(this);
    // The window is shown last, once its delegate is set and every view exists.
    showWindow();
}

// _lifetime is reset first, so a pending exit-alert callback or run-loop block sees an expired
// guard and does nothing. After that, every delegate and drop handler pointing back here is
// cleared before the members go away.
IMWindowController::~IMWindowController() {
    _lifetime.reset();
    dismissExitQuestion();
    _typing->stop();
    _party->detach();
    if (_chat.session) {
        _chat.session->removeDelegate(this);
    }
    _webView->setFrameLoadDelegate(nullptr);
    _webView->setPolicyDelegate(nullptr);
    _webView->setUIDelegate(nullptr);
    _composer->inputView()->setTextDropHandler({});
    _composer->inputView()->setFilesDropHandler({});
    _layout.reset();
    _window->setDelegate(nullptr);
    _window->orderOut(nullptr);
}

// The 100 by 100 and 100 by 110 frames are placeholders; ChatWindowLayout sets the real frames.
void IMWindowController::buildWindow() {
    auto* content = _window->contentView();
    _webView = platform::make<platform::WebView>(platform::Rect(0, 0, 100, 100));
    _transcript = std::make_unique<ChatTranscript>(*_webView);
    if (_chat.groupChat) {
        _participants = std::make_unique<ChatParticipantList>(
            _chat, *_transcript, static_cast<ChatParticipantListDelegate&>(*this), *this);
        _invitations = std::make_unique<ChatInvitations>(_chat, *this);
        content->addSubview(_participants->scrollView());
        content->addSubview(_participants->removeButton());
        content->addSubview(_participants->addButton());
    }
    // The links helper opens the archive through this callback and answers the web view's policy
    // and UI questions. The controller keeps frame-load events for itself.
    _links = std::make_unique<ChatTranscriptLinks>(*_transcript, [this] { viewArchive(); });
    _webView->setFrameLoadDelegate(this);
    _webView->setPolicyDelegate(_links.get());
    _webView->setUIDelegate(_links.get());
    content->addSubview(_webView);
    // The transcript pulls its options through this callback whenever it needs them. After each
    // message it writes, it triggers archiveTranscript.
    _transcript->setOptionsSource([this] { return transcriptOptions(); });
    _transcript->setMessageWrittenHandler([this] { archiveTranscript(); });

    _bottomView = platform::make<platform::View>(platform::Rect(0, 0, 100, 110));
    content->addSubview(_bottomView);
    // The send callback leads to sendUserInput, and each edit leads to textChanged.
    _composer = std::make_unique<ChatComposer>(
        ChatComposer::Options{.sms = _chat.sms, .fontControls = true, .styleFollowsCaret = true},
        [this] { sendUserInput(); }, [this] { textChanged(); });
    auto* input = _composer->inputView();
    input->setTextDropHandler([this](const std::string& text) { dropText(text); });
    input->setFilesDropHandler([this](const std::vector<std::string>& paths) { dropFiles(paths); });
    // Text messages are plain: no formatting.
    for (const auto& view : _composer->formattingControls()) {
        view->setHidden(_chat.sms);
        _bottomView->addSubview(view);
    }
    _bottomView->addSubview(_composer->inputScrollView());
    _bottomView->addSubview(_composer->sendButton());
    _bottomView->addSubview(_composer->stateLabel());
    // For a one-to-one chat, _participants is null, so the layout gets no participant part.
    _layout = std::make_unique<ChatWindowLayout>(
        _chat,
        ChatWindowLayout::Parts{.transcript = _webView.get(),
                                .inputPane = _bottomView.get(),
                                .composer = _composer.get(),
                                .contactInfoView = _party->contactInfoView(),
                                .participants = _participants.get()},
        *this);
    // Loading the page ends in webViewDidFinishLoad, which fills in the offline status block.
    _party->findContact();
    _transcript->loadPage();
    updateControls();
}

platform::TextView* IMWindowController::inputView() const {
    return _composer->inputView();
}

void IMWindowController::showWindow() {
    // The input has the post in the window either way, so that typing goes there once the
    // user turns to the chat.
    _window->makeFirstResponder(_composer->inputView());
    // A chat the other party opened waits just behind the window the user types in and asks
    // for attention; it takes the keyboard only when no window of the program has it.
    if (_isIncoming && platform::Application::sharedApplication().keyWindow()) {
        _window->orderFrontWithoutActivation();
        return;
    }
    _window->makeKeyAndOrderFront(nullptr);
}

// The title of a room is set by the participant list, so only one-to-one chats are titled here.
void IMWindowController::resetTitle() {
    if (_chat.groupChat) {
        return;
    }
    _window->setTitle(platform::formatString(
        _chat.sms ? QXLS("msg.smschat.chat.title", "Mobile Text Messaging [SMS] with %@")
                  : QXLS("msg.imchat.chat.title", "Chat with %@"),
        _party->remoteDisplayName()));
}

// Window.

bool IMWindowController::windowShouldClose(platform::Window&) {
    // The window closes at once when there is no session or the chat is one-to-one. A room always
    // returns false here and is closed later by the alert's callback.
    if (!_chat.session || !_chat.groupChat) {
        return true;
    }
    // Leaving a room is asked on the room's own window; its answer closes it or not. While a
    // sheet is up the window waits for it.
    if (!_window->attachedSheet()) {
        askToExitGroupChat();
    }
    return false;
}

// _exitAlert is kept so that dismissExitQuestion can end the sheet if the window closes or is
// destroyed first. Only the answer code 1000 goes on to close the window.
void IMWindowController::askToExitGroupChat() {
    auto alert = platform::Alert::alert();
    alert->setMessageText(QXLS("msg.opt.dialog.caption.WARNING", "Warning"));
    alert->setInformativeText(QXLS("msg.opt.dialog.message.closeGroupChat", "Exit Group Chat?"));
    alert->setAlertStyle(platform::AlertStyle::Warning);
    alert->addButtonWithTitle(QXLS("msg.opt.dialog.button.yes", "Yes"));
    // Escape answers No, as it answers Cancel elsewhere.
    OrvantaExtensions::addButton(*alert, QXLS("msg.opt.dialog.button.no", "No"));
    _exitAlert = alert;
    std::weak_ptr<int> alive = _lifetime;
    // The callback captures this only together with the weak guard, and it returns early once the
    // controller is gone.
    alert->beginSheetModalForWindow(*_window, [this, alive](int code) {
        if (!alive.lock()) {
            return;
        }
        _exitAlert.reset();
        if (code != 1000) {
            return;
        }
        // Once the sheet has gone.
        platform::RunLoop::main().performInModes(
            [this, alive] {
                if (alive.lock()) {
                    close();
                }
            },
            platform::commonModes());
    });
}

// std::exchange clears _exitAlert even when the alert is no longer showing; the sheet is ended
// only when it is.
void IMWindowController::dismissExitQuestion() {
    if (auto alert = std::exchange(_exitAlert, nullptr); alert && alert->isShowing()) {
        platform::WindowServer::shared().endSheet(*alert->window());
    }
}

// Any open sheet is removed before the session is ended. Layout settings are saved while the views
// still exist, and the hub is told last.
void IMWindowController::windowWillClose(platform::Window&) {
    dismissExitQuestion();
    endChat();
    _layout->saveUserSettings();
    _alerts->stop();
    hub::chatWindowClosed(this);
}

// Every resize lays the parts out again and refits the input pane to its text.
void IMWindowController::windowDidResize(platform::Window&) {
    _layout->layout();
    _layout->fitInputPane();
}

void IMWindowController::windowDidBecomeKey(platform::Window&) {
    _alerts->stop();
}

void IMWindowController::close() {
    _window->close();
}

// Typing is stopped before the session ends, so no further typing notice follows the end. This
// method also backs the endChat: action.
void IMWindowController::endChat() {
    _typing->stop();
    if (_chat.session) {
        _chat.session->end();
    }
}

std::shared_ptr<platform::ToolbarItem>
IMWindowController::toolbarItemForItemIdentifier(platform::Toolbar& toolbar,
                                                 const std::string& identifier,
                                                 bool willBeInserted) {
    return _layout->toolbarItemForItemIdentifier(toolbar, identifier, willBeInserted);
}

// What the session reports.

void IMWindowController::imMessageReceivedPlain(
    const std::string& plainText, const std::string& richText, platform::Date timeStamp,
    bool firstOne, const std::shared_ptr<ChatParticipant>& participant) {
    const std::string html =
        _supportHtml ? richText : chat_html::formSimpleHTML(platform::AttributedString(plainText));
    const bool received = !participant || !participant->isSelf();
    // In a room each member goes by the name the user knows them by.
    const std::string sender = !participant          ? std::string()
                               : _participants ? _participants->participantName(*participant)
                                               : participant->displayName();
    _transcript->addMessage(html, sender, received, timeStamp);
    const platform::Date now = currentDate();
    // The last-received text is rebuilt only when the whole second changes. For example, messages
    // at 100.2 s and 100.9 s both floor to 100, so the text is formatted once.
    const double second = std::floor(now.secondsSinceReferenceDate);
    if (second != _lastMessageReceivedSecond) {
        _lastMessageReceivedSecond = second;
        _lastMessageReceived = platform::formatString(
            QXLS("msg.imchat.messagestatus.lastmessagereceived", "Last message received: %@"),
            _transcript->formattedTime(now));
    }
    setChatStateText(_lastMessageReceived);
    // firstOne is handed to the alerts, which stop when the window becomes key or closes.
    _alerts->messageReceived(firstOne);
}

// The session's argument is ignored. The long escaped warning goes into the transcript and a short
// text goes to the status line. addToChatUserInput clears that short text by comparing it with
// this exact string.
void IMWindowController::imSendMessageFailure(const std::string&) {
    _transcript->addWarning(
        chat_html::escapeHtmlEntities(QXLS("msg.imchat.messagestatus.failedtodelivermessagelong",
                                           "Sorry, your message cannot be delivered. Please try "
                                           "again later.")));
    setChatStateText(
        QXLS("msg.imchat.messagestatus.failedtodelivermessage", "Failed to deliver message"));
}

// State 1 shows the typing text. States 3 and 4 show the last-received text, or the idle text if
// nothing has arrived yet. Any other value clears the line.
void IMWindowController::remoteChatStateUpdate(int state) {
    if (state == 1) {
        setChatStateText(platform::formatString(
            QXLS("msg.imchat.messagestatus.buddyistypingamessage", "%@ is typing"),
            _party->remoteDisplayName()));
    } else if (state == 3 || state == 4) {
        setChatStateText(
            !_lastMessageReceived.empty()
                ? _lastMessageReceived
                : platform::formatString(QXLS("msg.imchat.messagestatus.idle", "%@ is idle"),
                                         _party->remoteDisplayName()));
    } else {
        setChatStateText("");
    }
}

// From now on, outgoing text loses its attributes and incoming messages use their plain form. The
// typing style is fixed to Arial 13 so the input shows what will be sent.
void IMWindowController::imRemoteNotSupportHTML() {
    _supportHtml = false;
    auto style = _composer->input().style();
    style.fontName = "Arial";
    style.fontSize = 13;
    _composer->setTypingStyle(style);
    updateControls();
}

// Archive items with empty content are ignored.
void IMWindowController::archiveItemAdded(const std::shared_ptr<ArchiveItem>& item) {
    if (item && !item->content().empty()) {
        _transcript->setArchive(item->content(), item->date());
    }
}

// Runs after each message the transcript writes. It does nothing when there is no session or the
// session cannot save, or when the transcript has no HTML to archive.
void IMWindowController::archiveTranscript() {
    if (!_chat.session || !_chat.session->canSave()) {
        return;
    }
    if (auto html = _transcript->currentHTMLToArchive()) {
        saveToArchive(*html);
    }
}

// save returns a reason only when it refuses. The warning appears once for each run of refusals,
// because a success resets the flag. For example, refuse, refuse, succeed, refuse gives two
// warnings.
void IMWindowController::saveToArchive(const std::string& html) {
    const auto refused = _chat.session->save(html);
    if (!refused) {
        _archiveRefusalTold = false;
        return;
    }
    if (std::exchange(_archiveRefusalTold, true)) {
        return;
    }
    _transcript->addWarning(chat_html::escapeHtmlEntities(platform::formatString(
        QXLS("msg.imchat.archive_not_saved",
             "This chat could not be archived (%@): it shows only until the window closes. Free "
             "some disk space; the chat is archived again with its next message."),
        *refused)));
}

// The count rises on every call, but the work below runs only while a session remains, so a second
// call returns early. The final transcript is saved before the session pointer is dropped.
void IMWindowController::sessionTerminated() {
    ++_sessionTerminatedCount;
    _typing->stop();
    if (!_chat.session) {
        return;
    }
    if (auto html = _transcript->htmlToArchive()) {
        saveToArchive(*html);
    }
    // The delegate is removed before the reset, so the ended session cannot call back into this
    // controller. The typing state forgets its session only after that.
    _chat.session->removeDelegate(this);
    _chat.session.reset();
    _typing->forget();
    _chat.ended = true;
    _transcript->addWarning(chat_html::escapeHtmlEntities(
        QXLS("msg.imchat.messagestatus.session_terminated", "Session terminated.")));
    setChatStateText("");
    // With no session left, updateControls also disables sending. In a room, any open
    // contact-picking sheet is cancelled.
    _composer->inputView()->setEditable(false);
    updateControls();
    _party->updateControls();
    if (_participants) {
        _participants->sessionEnded();
        _invitations->pickContactsCancel();
    }
}

// The other party.

void IMWindowController::chatParticipantPresenceUpdate(const std::shared_ptr<ChatParticipant>&) {
    _party->participantPresenceUpdated();
}

// Going offline shows the dated status block and, in a one-to-one chat, clears the status line.
// Coming back online resets the offline time and hides the block, but only in one-to-one chats.
void IMWindowController::remotePartyPresenceChanged(bool offline) {
    if (offline) {
        updateStatusBlock();
        if (!_chat.groupChat) {
            setChatStateText("");
        }
    } else if (!_chat.groupChat) {
        _offlineSince.reset();
        _transcript->setPartyOffline(false);
        _transcript->hideStatus();
    }
}

// The status line and block are touched only if a message has been received.
void IMWindowController::remotePartyCameBack() {
    if (!_lastMessageReceived.empty()) {
        setChatStateText(_lastMessageReceived);
        _transcript->hideStatus();
    }
}

// The offline time is taken the first time the party is seen offline and kept through later calls
// until it comes back online, so the block always shows when it went offline.
void IMWindowController::updateStatusBlock() {
    if (_chat.groupChat) {
        return;
    }
    const bool offline = _party->isOffline();
    _transcript->setPartyOffline(offline);
    if (offline) {
        if (!_offlineSince)
            _offlineSince = currentDate();
        _transcript->showStatus("statusmessage_offline",
                                platform::formatString(QXLS("msg.imchat.messagestatus.offline",
                                                            "%@ appears to be offline %@"),
                                                       _party->remoteDisplayName(),
                                                       _transcript->formattedTime(*_offlineSince)));
    } else {
        _offlineSince.reset();
        _transcript->hideStatus();
    }
}

// Group chats.

void IMWindowController::chatParticipantAdded(const std::shared_ptr<ChatParticipant>& participant) {
    if (_participants) {
        _participants->participantAdded(*participant);
    }
}

void IMWindowController::chatParticipantRemoved(
    const std::shared_ptr<ChatParticipant>& participant) {
    if (_participants) {
        _participants->participantRemoved(*participant);
    }
}

void IMWindowController::chatStatusUpdate(int code, const std::string& info,
                                          const std::string& reason) {
    if (_participants) {
        _participants->statusUpdate(code, info, reason);
    }
}

std::string IMWindowController::roomName() const {
    return _participants ? _participants->roomName() : std::string();
}

std::string IMWindowController::participantName(const ChatParticipant& participant) const {
    return _participants ? _participants->participantName(participant)
                         : participant.displayName();
}

platform::TableView* IMWindowController::participantTable() const {
    return _participants ? _participants->table() : nullptr;
}

platform::Button* IMWindowController::removeParticipantButton() const {
    return _participants ? _participants->removeButton().get() : nullptr;
}

platform::Button* IMWindowController::addParticipantButton() const {
    return _participants ? _participants->addButton().get() : nullptr;
}

std::vector<std::shared_ptr<platform::MenuItem>>
IMWindowController::participantMenuItems(long row) const {
    return _participants ? _participants->menuItems(row)
                         : std::vector<std::shared_ptr<platform::MenuItem>>{};
}

void IMWindowController::removeSelectedParticipants() {
    // A one-to-one chat has no participant list.
    if (_participants) {
        _participants->removeSelected();
    }
}

void IMWindowController::promptForNicknameAndPassword(const std::string& caption) {
    if (_participants) {
        _participants->promptForNicknameAndPassword(caption);
    }
}

void IMWindowController::displayUnrecoverableError(const std::string& text) {
    if (_participants) {
        _participants->displayUnrecoverableError(text);
    }
}

// As a table data source, a chat without a participant list reports zero rows and empty values.
long IMWindowController::numberOfRowsInTableView(platform::TableView& tableView) {
    return _participants ? _participants->numberOfRowsInTableView(tableView) : 0;
}

platform::Value IMWindowController::tableViewObjectValueForTableColumn(
    platform::TableView& tableView, platform::TableColumn* column, long row) {
    return _participants ? _participants->tableViewObjectValueForTableColumn(tableView, column, row)
                         : platform::Value();
}

// Drops are handled only on the participant list's own table; every other table refuses them.
platform::DragOperation IMWindowController::tableViewValidateDrop(
    platform::TableView& tableView, platform::DraggingInfo& info, long row,
    platform::TableViewDropOperation op) {
    return _participants && &tableView == _participants->table()
               ? _participants->tableViewValidateDrop(tableView, info, row, op)
               : platform::DragOperationNone;
}

bool IMWindowController::tableViewAcceptDrop(platform::TableView& tableView,
                                             platform::DraggingInfo& info, long row,
                                             platform::TableViewDropOperation op) {
    return _participants && &tableView == _participants->table() &&
           _participants->tableViewAcceptDrop(tableView, info, row, op);
}

// Inviting.

void IMWindowController::addParticipants(const std::vector<std::shared_ptr<OVEntity>>& contacts) {
    if (_invitations) {
        _invitations->addParticipants(contacts);
    }
}

void IMWindowController::addParticipant() {
    if (_invitations) {
        _invitations->addParticipant();
    }
}

const std::vector<std::shared_ptr<OVEntity>>& IMWindowController::inviteCandidates() const {
    // A static empty list lets callers keep the returned reference even when there are no
    // invitations.
    static const std::vector<std::shared_ptr<OVEntity>> none;
    return _invitations ? _invitations->candidates() : none;
}

platform::TableView* IMWindowController::pickContactsTable() const {
    return _invitations ? _invitations->pickTable() : nullptr;
}

platform::Button* IMWindowController::pickContactsSelectButton() const {
    return _invitations ? _invitations->pickSelectButton() : nullptr;
}

bool IMWindowController::isPickContactsSheetShown() const {
    return _invitations && _invitations->isPickSheetShown();
}

bool IMWindowController::isInvitationSheetShown() const {
    return _invitations && _invitations->isInvitationSheetShown();
}

void IMWindowController::pickContactsSelect() {
    if (_invitations) {
        _invitations->pickContactsSelect();
    }
}

void IMWindowController::pickContactsCancel() {
    if (_invitations) {
        _invitations->pickContactsCancel();
    }
}

std::string IMWindowController::invitationCaption() const {
    return _invitations ? _invitations->caption() : std::string();
}

platform::TextField* IMWindowController::invitationTextField() const {
    return _invitations ? _invitations->invitationTextField() : nullptr;
}

void IMWindowController::chatInvitationOK() {
    if (_invitations) {
        _invitations->chatInvitationOK();
    }
}

void IMWindowController::chatInvitationCancel() {
    if (_invitations) {
        _invitations->chatInvitationCancel();
    }
}

const std::vector<std::string>& IMWindowController::invitedParticipants() const {
    static const std::vector<std::string> none;
    return _invitations ? _invitations->invited() : none;
}

// Composing and sending.

bool IMWindowController::presenceAvailable() const {
    auto p = currentPhone();
    return p && p->getPresenceService()->isAvailable();
}

bool IMWindowController::newIMAllowed() const {
    auto p = currentPhone();
    return p && p->getIMService()->newIMAllowed();
}

void IMWindowController::setChatStateText(std::string text) {
    _composer->setStateText(std::move(text));
}

std::string IMWindowController::chatStateText() const {
    return _composer->stateText();
}

bool IMWindowController::isSendEnabled() const {
    return _composer->sendButton()->isEnabled();
}

// Input stays editable as long as the session can send. The send button also needs text in the
// input, plus permission for new messages (SMS) or available presence (IM).
void IMWindowController::updateControls() {
    const bool canSend = _chat.session && _chat.session->canSendMessage();
    _composer->inputView()->setEditable(canSend);
    const bool allowed = _chat.sms ? newIMAllowed() : presenceAvailable();
    _composer->sendButton()->setEnabled(_composer->hasText() && canSend && allowed);
}

// The HTML is built from the input's trimmed text.
std::string IMWindowController::composedHTML() const {
    return chat_html::formSimpleHTML(chat_html::trimmed(_composer->input().text()));
}

void IMWindowController::sendUserInput() {
    addToChatUserInput();
}

// When sending is not allowed, it returns before clearing the input, so the text is kept.
// Otherwise the input is cleared even if nothing was sent, for example when only whitespace was
// typed.
void IMWindowController::addToChatUserInput() {
    if ((_chat.sms && !newIMAllowed()) || (!_chat.sms && !presenceAvailable())) {
        return;
    }
    platform::AttributedString text = _composer->text();
    // Attributes are dropped when the other side cannot take HTML.
    if (!_supportHtml) {
        text = platform::AttributedString(text.string());
    }
    text = chat_html::trimmed(text);
    const std::string html = chat_html::formSimpleHTML(text);
    const std::string plain = text.string();
    const auto& session = _chat.session;
    if (!plain.empty() && session && session->canSendMessage()) {
        session->sendMessage(plain, html);
        // Only one-to-one chats add the sent message to the transcript here, under the local name
        // and marked as not received.
        if (!_chat.groupChat) {
            _transcript->addMessage(html, session->localDisplayName(), false, currentDate());
        }
    }
    _composer->clear();
    _layout->fitInputPane();
    _typing->stop();
    updateControls();
    // Sending again clears a leftover delivery-failure text. In SMS chats, the
    // remaining-characters text then replaces whatever the line showed.
    if (chatStateText() ==
        QXLS("msg.imchat.messagestatus.failedtodelivermessage", "Failed to deliver message")) {
        setChatStateText("");
    }
    if (_chat.sms && session && session->textLeft("") >= 0) {
        setChatStateText(ChatComposer::charactersLeftText(session->textLeft("")));
    }
}

// The typing state is told whether the input is now empty. For SMS, the composer caps the text by
// the session's remaining count; the lambda holds its own copy of the shared pointer to the
// session.
void IMWindowController::textChanged() {
    updateControls();
    _typing->inputChanged(_composer->inputView()->string().empty());
    if (_chat.sms && _chat.session) {
        const auto session = _chat.session;
        _composer->limitText([session](std::string_view text) { return session->textLeft(text); },
                             _window->isKeyWindow());
    }
    _layout->fitInputPane();
}

// A dropped path that names a smiley image inserts that smiley's code; any other text is inserted
// as it is.
void IMWindowController::dropText(std::string_view text) {
    if (const auto* smiley = ChatSmileys::smileyForImagePath(text)) {
        _composer->insertSmiley(smiley->code);
    } else {
        _composer->inputView()->insertText(text);
    }
}

// Files can be sent only in a live one-to-one XMPP chat. Folders and missing paths are skipped,
// and the error_code overloads keep the filesystem checks from throwing. If a folder and a missing
// file are dropped, nothing is left and the result is false.
bool IMWindowController::dropFiles(const std::vector<std::string>& paths) {
    const auto& session = _chat.session;
    if (!session || _chat.groupChat || !session->isXMPP() || session->isEnded()) {
        return false;
    }
    std::vector<std::string> files;
    for (const auto& path : paths) {
        std::error_code error;
        if (std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error)) {
            files.push_back(path);
        }
    }
    auto p = currentPhone();
    auto service = p ? p->getFileTransferService() : nullptr;
    const auto& contact = _party->contact();
    if (!service || !service->canNewOutgoingFileTransfer() || files.empty() || !contact) {
        return false;
    }
    // The contact needs a default presence that is neither none nor offline. The result is true
    // only if the service returns a transfer.
    const auto presence = contact->defaultPresence();
    if (!presence || presence->status() == OVPresenceData::statusNone ||
        presence->status() == OVPresenceData::statusOffline) {
        return false;
    }
    return service->newOutgoingFileTransfer(_party->remoteAddress(), presenceResourceOf(*contact),
                                            contact->displayName(), std::move(files)) != nullptr;
}

// Transcript page.

void IMWindowController::webViewDidFinishLoad(platform::WebView&, const std::string&) {
    _transcript->pageLoaded();
    updateStatusBlock();
}

// Without a current phone, the defaults are returned. The local identity is set only when the
// screen-sharing viewer is enabled and a session exists.
ChatTranscript::Options IMWindowController::transcriptOptions() const {
    ChatTranscript::Options options;
    if (!currentPhone()) {
        return options;
    }
    options.showTimestamps = SettingPath<bool>("preferences/application/imShowTimestamps").read();
    options.bareMessages = featureOn("connectServiceEnabled");
    if (ChatTranscriptLinks::screenSharingViewerEnabled()) {
        options.screenShareViewerURL = defaultScreenShareURL();
        if (_chat.session) {
            const IMAccount account = _chat.session->account();
            options.localIdentity = account.userName + "@" + account.domain;
        }
    }
    return options;
}

// Opens the shared archive window, filtered to this party's address.
void IMWindowController::viewArchive() {
    auto& archive = IMArchiveWindowController::sharedIMArchiveWindowController();
    archive.showWindow(nullptr);
    archive.showChatsForAddress(_party->remoteAddress());
}

platform::WebPolicyDecision IMWindowController::webViewDecidePolicyForNavigationAction(
    platform::WebView& sender, const platform::WebNavigationAction& action) {
    return _links->webViewDecidePolicyForNavigationAction(sender, action);
}

platform::WebPolicyDecision IMWindowController::webViewDecidePolicyForNewWindowAction(
    platform::WebView& sender, const platform::WebNavigationAction& action,
    const std::string& frameName) {
    return _links->webViewDecidePolicyForNewWindowAction(sender, action, frameName);
}

std::vector<std::shared_ptr<platform::MenuItem>>
IMWindowController::webViewContextMenuItemsForElement(
    platform::WebView& sender, const platform::WebElementInfo& element,
    std::vector<std::shared_ptr<platform::MenuItem>> items) {
    return _links->webViewContextMenuItemsForElement(sender, element, std::move(items));
}

// Actions.

namespace {

// The object a menu item sending an action stands for (none from a button).
platform::Value representedObjectOf(platform::Object* sender) {
    // Any sender that is not a menu item, such as a button, gives an empty value.
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    return item ? item->representedObject() : platform::Value();
}

} // namespace

// The table is built once, on the first call, and shared by every controller. Its entries take the
// controller as an argument and capture nothing per window.
const ActionTable<IMWindowController>& IMWindowController::actions() {
    using C = IMWindowController;
    // call(false) and call(true) differ only in the video flag passed to callParty.
    const auto call = [](bool video) {
        return [video](C& chat, platform::Object* sender) {
            chat.callParty(representedObjectOf(sender), video);
        };
    };
    const auto addToCall = [](C& chat, platform::Object* sender) {
        chat.addPartyToCall(representedObjectOf(sender));
    };
    // The participant list's menu; a one-to-one chat has none.
    const auto participants = [](void (ChatParticipantList::*act)(platform::Object*)) {
        return [act](C& chat, platform::Object* sender) {
            if (chat._participants) {
                ((*chat._participants).*act)(sender);
            }
        };
    };
    static const ActionTable<C> table{
        {"endChat:", &C::endChat},
        {"addContact:", &C::addContact},
        // The pull-down shows the menu; its delegate fills it.
        {"showOptionMenu:", [](C&, platform::Object*) {}},
        {"contextEditContact:", &C::editContact},
        {"contextViewIMArchive:", &C::viewContactArchive},
        {"contextCallContact:", call(false)},
        {"contextVideoCallContact:", call(true)},
        {"call:", call(false)},
        {"videoCall:", call(true)},
        {"contextAddContactToCall:", addToCall},
        {"addToCall:", addToCall},
        {"addParticipant:", &C::addParticipant},
        {"removeParticipant:", &C::removeSelectedParticipants},
        {"contextRemoveParticipant:", participants(&ChatParticipantList::removeParticipant)},
        {"contextStartPrivateConversation:",
         participants(&ChatParticipantList::startPrivateConversation)},
        {"pickContactsSelect:", &C::pickContactsSelect},
        {"pickContactsCancel:", &C::pickContactsCancel},
        {"chatInvitationOK:", &C::chatInvitationOK},
        {"chatInvitationCancel:", &C::chatInvitationCancel},
    };
    return table;
}

// The composer is asked first, so an action it handles never reaches the table below.
bool IMWindowController::respondsToAction(std::string_view action) const {
    return _composer->respondsToAction(action) || actions().responds(action);
}

bool IMWindowController::tryToPerform(std::string_view action, platform::Object* sender) {
    return _composer->tryToPerform(action, sender) || actions().perform(*this, action, sender);
}
