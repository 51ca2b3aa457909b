// The chat window: what the session reports, and its end.
#include "app/core/AppController.h"
#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/IMWindowController.h"
#include "engine/ArchiveService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/DockTile.h"
#include "platform/kit/TextField.h"
#include "support/DateFormatting.h"
#include "support/Localization.h"

void IMWindowController::imMessageReceivedPlain(
    const std::string& plainText, const std::string& richText, platform::Date timeStamp,
    bool firstOne, const std::shared_ptr<ChatParticipant>& participant) {
    // The rich text is used as is while the remote side takes HTML. Otherwise the plain text is
    // wrapped into simple HTML.
    const std::string html =
        _supportHtml ? richText : chat_html::formSimpleHTML(platform::AttributedString(plainText));
    // A message with no participant, or from one that is not self, counts as received.
    const bool received = !participant || !participant->isSelf();
    // In a room each member goes by the name the user knows them by.
    const std::string sender = !participant ? std::string()
                               : _groupChat ? participantName(*participant)
                                            : participant->displayName();
    _transcript->addMessage(html, sender, received, timeStamp);
    // The status line shows the time this message arrived. remoteChatStateUpdate and
    // ovpdOnPropertyChanged return to this text later.
    _lastMessageReceived = platform::formatString(
        QXLS("msg.imchat.messagestatus.lastmessagereceived", "Last message received: %@"),
        _transcript->formattedTime(currentDate()));
    setChatStateText(_lastMessageReceived);

    const bool key = _window->isKeyWindow();
    // The tone plays for the first message, or whenever the window is not key, and only if sounds
    // are enabled and the new-IM sound is not disabled. The unread timer starts only when the
    // window is not key.
    if (firstOne || !key) {
        if (settingOn("alerts", "enableSounds") && !settingOn("alerts", "disableNewImSound")) {
            if (auto p = StartupService::instance().phoneService()) {
                p->getTonePlayer()->playAlertTone2(TonePlayer::newIMType);
            }
        }
        if (!key) {
            startUnreadTimer();
        }
    }
    auto& application = platform::Application::sharedApplication();
    // User attention is requested for every message, whether or not the window is key.
    application.requestUserAttention(platform::RequestUserAttentionType::InformationalRequest);
    // A miniaturized window is restored only while the app is active and no modal window is up.
    // Unless the app says chat windows should come to the front, the restored window is placed
    // below the current key chat window.
    if (application.isActive() && !application.modalWindow() && _window->isMiniaturized()) {
        _window->deminiaturize(nullptr);
        AppController* app = AppController::sharedAppController();
        if (app && !app->shouldOrderIMWindowFront()) {
            if (platform::Window* keyChat = app->currentKeyIMWindow()) {
                _window->orderWindow(platform::WindowOrderingMode::Below, keyChat->windowNumber());
            }
        }
    }
}

void IMWindowController::imSendMessageFailure(const std::string&) {
    _transcript->addWarning(
        chat_html::escapeHtmlEntities(QXLS("msg.imchat.messagestatus.failedtodelivermessagelong",
                                           "Sorry, your message cannot be delivered. Please try "
                                           "again later.")));
    setChatStateText(
        QXLS("msg.imchat.messagestatus.failedtodelivermessage", "Failed to deliver message"));
}

void IMWindowController::remoteChatStateUpdate(int state) {
    // Value 1 shows the typing text. Values 3 and 4 show the last-received time, or the idle text
    // if nothing has arrived yet. Any other value clears the line.
    if (state == 1) {
        setChatStateText(platform::formatString(
            QXLS("msg.imchat.messagestatus.buddyistypingamessage", "%@ is typing"),
            _remoteDisplayName));
    } else if (state == 3 || state == 4) {
        setChatStateText(
            !_lastMessageReceived.empty()
                ? _lastMessageReceived
                : platform::formatString(QXLS("msg.imchat.messagestatus.idle", "%@ is idle"),
                                         _remoteDisplayName));
    } else {
        setChatStateText("");
    }
}

void IMWindowController::imRemoteNotSupportHTML() {
    // From now on, received messages are built from plain text, and the typing style is fixed to
    // Arial 13 before the controls refresh.
    _supportHtml = false;
    auto style = _composer->input().style();
    style.fontName = "Arial";
    style.fontSize = 13;
    _composer->setTypingStyle(style);
    updateControls();
}

void IMWindowController::archiveItemAdded(const std::shared_ptr<ArchiveItem>& item) {
    // An empty archive item is ignored, so whatever archive the transcript already shows stays.
    if (item && !item->content().empty()) {
        _transcript->setArchive(item->content(), item->date());
    }
}

void IMWindowController::archiveTranscript() {
    // Saves a snapshot only when the session allows saving; a null snapshot saves nothing.
    if (!_imSession || !_imSession->canSave()) {
        return;
    }
    if (auto html = _transcript->currentHTMLToArchive()) {
        _imSession->save(*html);
    }
}

// The counter and typing timer change on every call. The rest runs once, because _imSession is
// reset below and a second call returns early.
void IMWindowController::sessionTerminated() {
    ++_sessionTerminatedCount;
    stopTypingTimer();
    if (!_imSession) {
        return;
    }
    // The transcript is saved while the session still exists, before this controller stops being
    // its delegate and the session is dropped.
    if (auto html = _transcript->htmlToArchive()) {
        _imSession->save(*html);
    }
    _imSession->removeDelegate(this);
    _imSession.reset();
    _chatState.reset();
    // _isEnded stops later table drops from inviting and keeps the add-contact button disabled.
    _isEnded = true;
    _transcript->addWarning(chat_html::escapeHtmlEntities(
        QXLS("msg.imchat.messagestatus.session_terminated", "Session terminated.")));
    setChatStateText("");
    _composer->inputView()->setEditable(false);
    updateControls();
    _addContactButton->setEnabled(false);
    if (_addButton) {
        _addButton->setEnabled(false);
        // Cancelling does nothing unless the pick sheet is showing.
        pickContactsCancel();
    }
}
