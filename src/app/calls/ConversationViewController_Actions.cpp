/*
 * Turns the call panel's buttons and menu items into requests on the current conversation and its
 * conversation model. The selector names are mapped to handlers in one static ActionTable, which
 * respondsToAction, tryToPerform and validateMenuItem all consult. Forward and transfer work in
 * two steps: the first press puts the model into a target-entry state, and a later press sends the
 * target read by numberEntry(). Cancel and Escape back out of those states. The recording
 * callbacks at the end drive the recording indicator and the alerts.
 */
#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/VideoWindow.h"
#include "app/calls/panel/CallPanelIndicators.h"
#include "app/calls/panel/CallPanelMenus.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Window.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/StringExtensions.h"
#include "widgets/QXImageButton.h"

#include <algorithm>

namespace {

using Model = OVConversationModel;

// Gives the OVMenuItem carried as the represented object of a platform menu item. It yields null
// when the sender is not a menu item, carries no object, or carries an object of another type.
std::shared_ptr<OVMenuItem> menuItemOf(platform::Object* sender) {
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    if (!item || !item->representedObject().isObject())
        return nullptr;
    return std::dynamic_pointer_cast<OVMenuItem>(item->representedObject().object());
}

} // namespace

// Gives the typed target with surrounding whitespace trimmed, or an empty string when there is no
// entry model or the text starts with '@'. For example, "  5551234 " gives "5551234" and " @bob"
// gives "". Every number-based action treats an empty result as nothing to do.
std::string ConversationViewController::numberEntry() const {
    if (!_numberEntryModel)
        return {};
    std::string target = platform::trimmedWhitespace(_numberEntryModel->realizedNumberEntered());
    return !target.empty() && target.front() == '@' ? std::string() : target;
}

void ConversationViewController::answer(platform::Object*) {
    if (_conversation)
        _conversation->answer();
}

void ConversationViewController::decline(platform::Object*) {
    if (_conversation)
        _conversation->decline();
}

// Falls back to a normal answer when the conversation cannot be answered audio-only, so the call
// is still picked up.
void ConversationViewController::answerWithAudioOnly(platform::Object*) {
    if (!_conversation)
        return;
    if (_conversation->canAnswerWithAudioOnly())
        _conversation->answerWithAudioOnly();
    else
        _conversation->answer();
}

void ConversationViewController::end(platform::Object*) {
    if (_conversation)
        _conversation->declineOrEnd();
}

void ConversationViewController::hold(platform::Object*) {
    if (_conversation)
        _conversation->hold();
}

void ConversationViewController::resume(platform::Object*) {
    if (_conversation)
        _conversation->resume();
}

void ConversationViewController::im(platform::Object*) {
    if (_conversation)
        _conversation->im();
}

// Toggles the mute state by inverting what the phone service reports. The buttons are refreshed
// even when there is no phone service.
void ConversationViewController::muteMic(platform::Object*) {
    if (_phoneService)
        _phoneService->muteMic(!_phoneService->micMuted());
    updateCallButtons();
}

void ConversationViewController::stopRecording(platform::Object*) {
    if (_conversation)
        _conversation->stopRecording();
}

void ConversationViewController::startVideo(platform::Object*) {
    if (!_conversation)
        return;
    // The video window's controller hears how the request ends, so it must be there first;
    // it comes to the front at once, showing this side's picture while the other side answers.
    auto& video = VideoWindow::sharedVideoWindow();
    if (!video.isVisible())
        video.orderFront(nullptr);
    _conversation->startMyVideo();
}

void ConversationViewController::stopVideo(platform::Object*) {
    if (_conversation)
        _conversation->stopMyVideo();
}

void ConversationViewController::canStartMyVideoUpdate() {
    updateCallButtons();
}

// Video can be stopped only once it is running, so the video window is brought forward here if it
// is hidden. videoWindowExist() is checked first so that this path never creates the shared window
// just to show it.
void ConversationViewController::canStopMyVideoUpdate() {
    if (_conversation && _conversation->canStopMyVideo() && VideoWindow::videoWindowExist() &&
        !VideoWindow::sharedVideoWindow().isVisible())
        VideoWindow::sharedVideoWindow().orderFront(nullptr);
    updateCallButtons();
}

void ConversationViewController::forward(platform::Object*) {
    if (!_conversationModel)
        return;
    // First press: enter the forward state so the user can type a target. A press while already in
    // that state falls through to send the call.
    if (_conversationModel->canForwardBegin()) {
        _conversationModel->forwardBegin();
        return;
    }
    const std::string target = numberEntry();
    // With no target the model stays in the forward state, so the user can still type one or
    // cancel.
    if (target.empty())
        return;
    _conversation->forward(target);
    // Leaves the forward state once the call has been sent on.
    _conversationModel->forwardCancel();
}

void ConversationViewController::startTransfer(platform::Object* sender) {
    if (!_conversationModel)
        return;
    // While the transfer state is open, pressing Transfer again completes it as a blind transfer
    // with the typed target.
    if (isTransfering())
        blindTransfer(sender);
    else
        _conversationModel->transferBegin();
}

void ConversationViewController::blindTransfer(platform::Object* sender) {
    // The number field is tidied before the target is read, so its suggestion state does not
    // linger past the transfer.
    if (_o.numberEntryTextField)
        _o.numberEntryTextField->tidyup(false);
    const std::string target = numberEntry();
    if (target.empty() || !_conversation)
        return;
    // When unattended transfers are switched off, the same button falls back to a consultation
    // call to the target.
    if (featureOn("un_attended_transfers"))
        _conversation->blindTransfer(target);
    else
        createRelatedConversation(sender);
}

void ConversationViewController::createRelatedConversation(platform::Object*) {
    // A consultation call to the target: the party waits on hold until it is handed over.
    const std::string target = numberEntry();
    if (target.empty() || !_conversation)
        return;
    _conversation->createRelatedConversation(target);
}

void ConversationViewController::add(platform::Object*) {
    const std::string target = numberEntry();
    if (target.empty() || !_conversation || !_conversation->canCallAndAddParticipant())
        return;
    // Passes the raw realized entry rather than the trimmed target; the trimmed value is only used
    // to decide whether anything was typed.
    _conversation->callAndAddParticipant(_numberEntryModel->realizedNumberEntered(), -1);
}

void ConversationViewController::cancel(platform::Object*) {
    if (!_conversationModel)
        return;
    // A local copy of the shared pointer keeps the model alive across the cancel calls below.
    // Unlike escapeKeyPressed, every entry state that can be cancelled is cancelled, not just the
    // first one found.
    auto model = _conversationModel;
    if (model->canForwardCancel())
        model->forwardCancel();
    if (model->canTransferCancel())
        model->transferCancel();
    if (model->canAddToConferenceCancel())
        model->addToConferenceCancel();
}

void ConversationViewController::addContact(platform::Object*) {
    if (_o.addContact)
        _o.addContact->setHidden(true);
    // Contacts are added only for a one-to-one call. With more parties nothing is added, but the
    // button is still hidden.
    if (_conversation && _conversation->participants().size() == 1) {
        const auto& party = _conversation->participants().front();
        hub::addPartyToContacts(party->displayName(), party->address(),
                                OVFieldNames::fieldSoftphone);
    }
}

void ConversationViewController::contextCommand(platform::Object* sender) {
    auto item = menuItemOf(sender);
    if (!item)
        return;
    // Video started from the menu shows the window at once, as the Start Video button does.
    if (item->getType() == Model::menuItemStartVideo) {
        auto& video = VideoWindow::sharedVideoWindow();
        if (!video.isVisible())
            video.orderFront(nullptr);
    }
    // Runs whatever command the engine attached to the menu item; any video window is shown before
    // this point.
    item->executeCommand();
}

void ConversationViewController::contextTransfer(platform::Object* sender) {
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    // Quick-transfer menu items carry the target itself as a string. It is always sent as a blind
    // transfer, whatever the unattended-transfer feature says.
    if (!item || !item->representedObject().isString())
        return;
    if (_o.quickTransfer)
        _o.quickTransfer->highlight(false);
    const std::string target = item->representedObject().stringValue();
    if (!target.empty() && _conversation)
        _conversation->blindTransfer(target);
}

void ConversationViewController::contextEditQuickTransfer(platform::Object*) {
    hub::showPreferencesPane(this, "QuickTransfer");
    if (_o.quickTransfer)
        _o.quickTransfer->highlight(false);
}

void ConversationViewController::escapeKeyPressed() {
    // While the number field has an editor, Escape belongs to the field and reaches
    // controlTextViewDoCommandBySelector instead. Only the first cancellable entry state is
    // closed.
    if (!_conversationModel || textEditor())
        return;
    auto model = _conversationModel;
    if (model->canForwardCancel())
        model->forwardCancel();
    else if (model->canTransferCancel())
        model->transferCancel();
    else if (model->canAddToConferenceCancel())
        model->addToConferenceCancel();
    // A call that rings in, or one placed that the other side has not answered yet, is
    // declined or given up; a call the user talks on is never ended by Escape alone.
    else if (_conversation && (_conversation->isRinging() || _conversation->isConnecting()))
        end(nullptr);
}

void ConversationViewController::menuNeedsUpdate(platform::Menu& menu) {
    _menus->fill(menu, *this, _conversationModel, _conversation);
}

std::optional<bool> ConversationViewController::validateMenuItem(platform::MenuItem& item) {
    // Items the table gives no answer for stay enabled. In this table only
    // createRelatedConversation: has a validator.
    return actions().validate(*this, item).value_or(true);
}

void ConversationViewController::recordingStarted() {
    _indicators->showRecording(true);
}

void ConversationViewController::recordingStopped(const std::string& folder,
                                                  const std::string& name,
                                                  const std::string& extension) {
    _indicators->showRecording(false);
    // The module controller is handed the finished file's folder, name and extension so it can
    // prompt the user about the recording.
    CallModuleController::sharedController().addCallRecordingPrompt(folder, name, extension);
}

void ConversationViewController::startRecordingFailed() {
    // The warning is shown as a sheet on the panel's window; when the panel has no view, the
    // window passed is null.
    auto* window = _o.conversationView ? _o.conversationView->window() : nullptr;
    OrvantaExtensions::sheetOK(
        window, QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
        QXLS("msg.opt.dialog.message.call_recording_failed",
             "Failed to start call recording. Make sure you have enough disk space and the "
             "reocording path has proper write permission."),
        platform::AlertStyle::Critical);
}

// Built once, on first use, as a function-local static. Every selector here must name a member
// with the action signature.
const ActionTable<ConversationViewController>& ConversationViewController::actions() {
    static const ActionTable<ConversationViewController> table{
        {"answer:", &ConversationViewController::answer},
        {"decline:", &ConversationViewController::decline},
        {"answerWithAudioOnly:", &ConversationViewController::answerWithAudioOnly},
        {"end:", &ConversationViewController::end},
        {"hold:", &ConversationViewController::hold},
        {"resume:", &ConversationViewController::resume},
        {"im:", &ConversationViewController::im},
        {"muteMic:", &ConversationViewController::muteMic},
        {"stopRecording:", &ConversationViewController::stopRecording},
        {"startVideo:", &ConversationViewController::startVideo},
        {"stopVideo:", &ConversationViewController::stopVideo},
        {"forward:", &ConversationViewController::forward},
        {"startTransfer:", &ConversationViewController::startTransfer},
        {"blindTransfer:", &ConversationViewController::blindTransfer},
        {"createRelatedConversation:", &ConversationViewController::createRelatedConversation,
         [](ConversationViewController& c) {
             // Enabled only while attended transfer is possible, the current phone can hold audio
             // conversations and a target has been typed.
             auto phone = currentPhone();
             return c._conversation && c._conversation->canAttendedTransfer() && phone &&
                    phone->getConversationService()->canAudioConversation() &&
                    !c.numberEntry().empty();
         }},
        {"add:", &ConversationViewController::add},
        {"cancel:", &ConversationViewController::cancel},
        {"addContact:", &ConversationViewController::addContact},
        {"contextCommand:", &ConversationViewController::contextCommand},
        {"contextTransfer:", &ConversationViewController::contextTransfer},
        {"contextEditQuickTransfer:", &ConversationViewController::contextEditQuickTransfer},
        {"contextRedialItemPicked:", &ConversationViewController::contextRedialItemPicked},
        {"contextCallDroppedAddress:", &ConversationViewController::contextCallDroppedAddress},
    };
    return table;
}

bool ConversationViewController::respondsToAction(std::string_view action) const {
    return actions().responds(action);
}

// Returns whether the table found a handler for the action and ran it.
bool ConversationViewController::tryToPerform(std::string_view action, platform::Object* sender) {
    return actions().perform(*this, action, sender);
}
