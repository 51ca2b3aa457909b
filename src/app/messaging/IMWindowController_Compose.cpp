// The chat window: composing and sending.
#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatSmileys.h"
#include "app/messaging/DragTextView.h"
#include "app/messaging/IMWindowController.h"
#include "engine/FileTransferService.h"
#include "engine/OVContactManager.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TextField.h"
#include "support/DateFormatting.h"
#include "support/Localization.h"

#include <algorithm>
#include <filesystem>

bool IMWindowController::isSendEnabled() const {
    return _composer->sendButton()->isEnabled();
}

// The input is editable only while the session can send. Send also needs text in the input, and a
// further check: for SMS, whether a new message is allowed, otherwise whether presence is
// available.
void IMWindowController::updateControls() {
    const bool canSend = _imSession && _imSession->canSendMessage();
    _composer->inputView()->setEditable(canSend);
    const bool allowed = _isSMS ? newIMAllowed() : presenceAvailable();
    _composer->sendButton()->setEnabled(_composer->hasText() && canSend && allowed);
}

std::string IMWindowController::composedHTML() const {
    return chat_html::formSimpleHTML(chat_html::trimmed(_composer->input().text()));
}

void IMWindowController::sendUserInput() {
    addToChatUserInput();
}

void IMWindowController::addToChatUserInput() {
    // This uses the same check as updateControls. When it fails, nothing is sent and the input is
    // left untouched, not even cleared.
    if ((_isSMS && !newIMAllowed()) || (!_isSMS && !presenceAvailable())) {
        return;
    }
    platform::AttributedString text = _composer->text();
    // When the party has refused HTML, the formatting is dropped and only the characters are kept,
    // so the HTML sent below is built from plain text.
    if (!_supportHtml) {
        text = platform::AttributedString(text.string());
    }
    text = chat_html::trimmed(text);
    const std::string html = chat_html::formSimpleHTML(text);
    const std::string plain = text.string();
    // Input of nothing but blanks trims to an empty string and is not sent, yet the input is still
    // cleared and the controls updated below.
    if (!plain.empty() && _imSession && _imSession->canSendMessage()) {
        _imSession->sendMessage(plain, html);
        // Only a one-to-one chat writes the sent message into the transcript here, under the local
        // display name and the current date.
        if (!_groupChat) {
            _transcript->addMessage(html, _imSession->localDisplayName(), false, currentDate());
        }
    }
    _composer->clear();
    stopTypingTimer();
    updateControls();
    // A new send takes down an earlier delivery failure notice; any other state text stays.
    if (chatStateText() ==
        QXLS("msg.imchat.messagestatus.failedtodelivermessage", "Failed to deliver message")) {
        setChatStateText("");
    }
    // For SMS, the state line then shows the characters left for an empty message, but only when
    // the session reports a count of zero or more.
    if (_isSMS && _imSession && _imSession->textLeft("") >= 0) {
        setChatStateText(ChatComposer::charactersLeftText(_imSession->textLeft("")));
    }
}

void IMWindowController::textChanged() {
    updateControls();
    // Each change restarts the typing timer. Non-empty input reports composing, and after
    // typingInterval with no further change it reports paused. Input that has been emptied reports
    // active at once.
    if (_chatState) {
        stopTypingTimer();
        if (!_composer->inputView()->string().empty()) {
            _chatState->composing();
            // The timer holds the chat state weakly, so a firing after that state is gone reports
            // nothing.
            std::weak_ptr<ChatState> state = _chatState;
            _typingTimer = platform::Timer::scheduledTimerWithTimeInterval(
                typingInterval, false, [this, state](platform::Timer&) {
                    _typingTimer.reset();
                    if (auto typing = state.lock()) {
                        typing->paused();
                    }
                });
        } else {
            _chatState->active();
        }
    }
    if (_isSMS && _imSession) {
        // For SMS, the composer cuts the input to what the session's textLeft allows for it. It is
        // also told whether the window is key.
        _composer->limitText([this](std::string_view text) { return _imSession->textLeft(text); },
                             _window->isKeyWindow());
    }
}

void IMWindowController::dropText(std::string_view text) {
    // A dropped path that names a smiley's picture becomes that smiley's code; any other text is
    // inserted as it is.
    if (const auto* smiley = ChatSmileys::smileyForImagePath(text)) {
        _composer->insertSmiley(smiley->code);
    } else {
        _composer->inputView()->insertText(text);
    }
}

bool IMWindowController::dropFiles(const std::vector<std::string>& paths) {
    // Files go only in a one-to-one chat over XMPP whose session has not ended.
    if (!_imSession || _groupChat || !_imSession->isXMPP() || _imSession->isEnded()) {
        return false;
    }
    std::vector<std::string> files;
    // Paths that do not exist, directories, and paths whose check fails (which yields false
    // through the error_code form) are left out.
    for (const auto& path : paths) {
        std::error_code error;
        if (std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error)) {
            files.push_back(path);
        }
    }
    auto p = StartupService::instance().phoneService();
    auto service = p ? p->getFileTransferService() : nullptr;
    // A transfer needs a service that accepts a new outgoing transfer, at least one remaining
    // file, and a contact.
    if (!service || !service->canNewOutgoingFileTransfer() || files.empty() || !_contact) {
        return false;
    }
    const auto presence = _contact->defaultPresence();
    // A missing presence, or one whose status is none or offline, refuses the drop.
    if (!presence || presence->status() == OVPresenceData::statusNone ||
        presence->status() == OVPresenceData::statusOffline) {
        return false;
    }
    // The drop counts as started only when the service hands back a transfer object.
    return service->newOutgoingFileTransfer(_remoteAddress, "", _contact->displayName(),
                                            std::move(files)) != nullptr;
}
