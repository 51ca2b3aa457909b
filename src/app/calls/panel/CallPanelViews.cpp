/*
 * Builds one call panel's view tree in code and returns every view in a ConversationViewOutlets by
 * value. build creates the panel view, then each builder fills its part of the outlets. The status
 * line views and the two rows are added to the panel afterwards; the hold view and the buttons'
 * holder row stay out of it. Buttons come from two helpers that make them 24 high at the origin
 * and add them to a row. Fixed frames measured from kWidth are set only on the status line, its
 * marks and the hold view; the buttons and number-entry rows keep their controls at x 0.
 */
#include "app/calls/panel/CallPanelViews.h"

#include "app/base/Labels.h"
#include "app/base/NumberEntrySuggestions.h"
#include "app/calls/ConversationView.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXSearchField.h"

#include <initializer_list>
#include <string>
#include <string_view>

using platform::Rect;

namespace {

// The "…" button that opens the actions menu: wide enough for its ellipsis inside the bezel.
constexpr double kActionMenuButtonWidth = 28;

// Makes a non-toggling image button of the given width, titled and carrying its action string,
// adds it to row, and returns it so the caller can store it in the outlets.
std::shared_ptr<QXImageButton> imageButton(platform::View& row, std::string title,
                                           std::string_view action, double width = 60) {
    auto button = platform::make<QXImageButton>(Rect(0, 0, width, 24));
    button->setTitle(std::move(title));
    button->setButtonToggles(false);
    button->setAction(std::string(action));
    row.addSubview(button);
    return button;
}

// Same as imageButton but for a plain platform button, which needs no toggle setting.
std::shared_ptr<platform::Button> plainButton(platform::View& row, std::string title,
                                              std::string_view action, double width = 60) {
    auto button = std::make_shared<platform::Button>(Rect(0, 0, width, 24));
    button->setTitle(std::move(title));
    button->setAction(std::string(action));
    row.addSubview(button);
    return button;
}

// Flexible left and bottom margins keep each view at its distance from the panel's right and top
// edges as the panel is resized.
void pinTopRight(std::initializer_list<std::shared_ptr<platform::View>> views) {
    for (const auto& view : views)
        view->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMinYMargin);
}

} // namespace

ConversationViewOutlets CallPanelViews::build() {
    ConversationViewOutlets o;
    // 84 high: the status row sits at y 62 and the parties' line at y 40, above the 36-high rows
    // that start at y 0.
    o.conversationView = std::make_shared<ConversationView>(Rect(0, 0, kWidth, 84));
    buildStatusLine(o);
    buildButtonsRow(o);
    buildNumberEntryRow(o);
    buildHoldView(o);
    // The buttons row and the number-entry row both go in at the same bottom frame. The holder row
    // and the hold view are not added here.
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             o.connectionStatus, o.holdParticipant, o.speakerIndicator, o.micIndicator,
             o.encryptedIndicator, o.recordingProgress, o.recordingLabel, o.buttonsView,
             o.numberEntryView})
        o.conversationView->addSubview(view);
    // Last, so that the status line, which runs under the recording marks, does not take its
    // clicks.
    buildRecordingStop(o);
    return o;
}

// The status line, the parties' line and, at the top right, the level meters, the lock and the
// recording marks.
void CallPanelViews::buildStatusLine(ConversationViewOutlets& o) {
    // The status line spans x 10 to 250 and widens with the panel, so its right end runs under the
    // recording marks that start at x 190.
    o.connectionStatus = plainLabel(Rect(10, 62, 240, 15), 10);
    o.connectionStatus->setTextColor(platform::Color(0.3, 0.33, 0.4, 1));
    o.connectionStatus->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    o.holdParticipant = plainLabel(Rect(10, 40, 300, 18), 13, true);
    o.holdParticipant->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    // With kWidth 330 the top-right marks sit, left to right: progress 210 to 224, recording label
    // 226 to 260, lock 264 to 280, speaker 284 to 300, mic 304 to 320. That leaves 10 points at
    // the right edge, and the stop button at 190 to 208 is added later.
    o.speakerIndicator = std::make_shared<platform::ImageView>(Rect(kWidth - 46, 62, 16, 16));
    o.micIndicator = std::make_shared<platform::ImageView>(Rect(kWidth - 26, 62, 16, 16));
    o.encryptedIndicator = std::make_shared<platform::ImageView>(Rect(kWidth - 66, 62, 16, 16));
    // The lock of a secure call: shown only while the call is encrypted.
    o.encryptedIndicator->setImage(platform::Image::imageNamed("CallEncrypted"));
    o.encryptedIndicator->setHidden(true);
    pinTopRight({o.speakerIndicator, o.micIndicator, o.encryptedIndicator});
    o.recordingProgress =
        std::make_shared<platform::ProgressIndicator>(Rect(kWidth - 120, 62, 14, 14));
    o.recordingLabel = recordingLabel(Rect(kWidth - 104, 62, 34, 14));
    pinTopRight({o.recordingProgress, o.recordingLabel});
}

// The buttons are made in a holder row; the controller moves them into the panel's row when it
// wakes, and its layout places them.
void CallPanelViews::buildButtonsRow(ConversationViewOutlets& o) {
    // The visible row starts empty at the panel's full width and widens with it.
    o.buttonsView = std::make_shared<platform::View>(Rect(0, 0, kWidth, 36));
    o.buttonsView->setAutoresizingMask(platform::ViewWidthSizable);
    // The holder row is not added to any view here; it only holds the buttons until they are
    // moved.
    o.buttonsPlaceholderView = std::make_shared<platform::View>(Rect(0, 0, kWidth, 36));
    auto& row = *o.buttonsPlaceholderView;
    // Each button is 24 high, with its width set per title, for example 72 for "Stop Video" and
    // for "Audio only".
    o.muteMic = imageButton(row, QXLS("msg.call.button.mute", "Mute"), "muteMic:", 52);
    o.hold = imageButton(row, QXLS("msg.call.button.hold", "Hold"), "hold:", 48);
    o.transfer =
        imageButton(row, QXLS("msg.call.button.transfer", "Transfer"), "startTransfer:", 64);
    // Five buttons get an empty action here: the quick transfer arrow, the actions menu button,
    // and the inert mute, transfer and video buttons.
    o.quickTransfer = imageButton(row, "\u25be", "", 16);
    o.startVideo =
        imageButton(row, QXLS("msg.call.button.start_video", "Video"), "startVideo:", 52);
    o.stopVideo =
        imageButton(row, QXLS("msg.call.button.stop_video", "Stop Video"), "stopVideo:", 72);
    o.close = imageButton(row, QXLS("msg.call.button.end", "End"), "end:", 48);
    o.actionMenuButton = plainButton(row, "\u2026", "", kActionMenuButtonWidth);
    o.mute = imageButton(row, QXLS("msg.call.button.mute", "Mute"), "", 52);
    o.resume = imageButton(row, QXLS("msg.call.button.resume", "Resume"), "resume:", 64);
    o.transferInert = imageButton(row, QXLS("msg.call.button.transfer", "Transfer"), "", 64);
    o.video = imageButton(row, QXLS("msg.call.button.start_video", "Video"), "", 52);
    // The video answer button and the plain answer button send the same answer: action.
    o.answerVideo = imageButton(row, QXLS("msg.call.button.answer_video", "Video"), "answer:", 56);
    o.answerAudio = imageButton(row, QXLS("msg.call.button.answer_audio", "Audio only"),
                                "answerWithAudioOnly:", 72);
    o.answer = imageButton(row, QXLS("msg.call.button.answer", "Answer"), "answer:", 64);
    o.callForward = imageButton(row, QXLS("msg.call.button.forward", "Forward"), "forward:", 64);
    o.decline = imageButton(row, QXLS("msg.call.button.decline", "Decline"), "decline:", 64);
    o.im = plainButton(row, QXLS("msg.call.button.im", "IM"), "im:", 32);
    o.addContact = plainButton(row, "+", "addContact:", 24);
}

// The field for a transfer, forward or added party's number, with the buttons that act on it.
void CallPanelViews::buildNumberEntryRow(ConversationViewOutlets& o) {
    // Like the buttons row, this row is 36 high and widens with the panel; every control in it is
    // made at x 0.
    o.numberEntryView = std::make_shared<platform::View>(Rect(0, 0, kWidth, 36));
    o.numberEntryView->setAutoresizingMask(platform::ViewWidthSizable);
    auto& entry = *o.numberEntryView;
    o.numberEntryTextField = platform::make<QXSearchField>(Rect(0, 4, 170, 24));
    // Compact, as the panel's other texts: its placeholder fits beside Transfer and Cancel.
    o.numberEntryTextField->setFont(platform::Font::systemFontOfSize(11));
    // The field's suggestion list comes from NumberEntrySuggestions' table.
    o.numberEntryTextField->setDataView(NumberEntrySuggestions::makeTable());
    entry.addSubview(o.numberEntryTextField);
    // The transfer button is a combo button rather than an image button, so it gets its title and
    // action directly instead of through imageButton.
    o.transferNow = platform::make<QXBezierComboButton>(Rect(0, 4, 76, 24));
    o.transferNow->setTitle(QXLS("msg.call.button.transfer_now", "Transfer"));
    o.transferNow->setAction("blindTransfer:");
    entry.addSubview(o.transferNow);
    o.forwardNow =
        imageButton(entry, QXLS("msg.call.button.forward_now", "Forward"), "forward:", 64);
    o.add = imageButton(entry, QXLS("msg.call.button.add", "Add"), "add:", 48);
    o.cancel = plainButton(entry, QXLS("msg.call.button.cancel", "Cancel"), "cancel:", 56);
}

// The one-line view a held call folds into, where the brand asks for it.
void CallPanelViews::buildHoldView(ConversationViewOutlets& o) {
    // The hold view is 40 high and has controls of its own; none are shared with the panel's rows.
    o.conversationHoldView = std::make_shared<ConversationView>(Rect(0, 0, kWidth, 40));
    auto& holdView = *o.conversationHoldView;
    // Left of the buttons: the status line above the recording marks.
    o.connectionStatusHoldView = plainLabel(Rect(10, 21, 136, 14), 10);
    // Fixed x positions from kWidth, left to right: mute 150 to 198, resume 202 to 262, end 270 to
    // 318, all at y 8. This leaves the status line's 10 to 146 clear.
    o.resumeOnHold = imageButton(holdView, QXLS("msg.call.button.resume", "Resume"), "resume:", 60);
    o.resumeOnHold->setFrameOrigin({kWidth - 128, 8});
    o.closeOnHold = imageButton(holdView, QXLS("msg.call.button.end", "End"), "end:", 48);
    o.closeOnHold->setFrameOrigin({kWidth - 60, 8});
    o.muteOnHold = imageButton(holdView, QXLS("msg.call.button.mute", "Mute"), "", 48);
    o.muteOnHold->setFrameOrigin({kWidth - 180, 8});
    o.forwardOnHold = imageButton(holdView, QXLS("msg.call.button.transfer", "Transfer"), "", 48);
    o.videoOnHold = imageButton(holdView, QXLS("msg.call.button.start_video", "Video"), "", 48);
    o.answerOnHold = imageButton(holdView, QXLS("msg.call.button.answer", "Answer"), "answer:", 60);
    o.declineOnHold =
        imageButton(holdView, QXLS("msg.call.button.decline", "Decline"), "decline:", 60);
    // These four are made hidden and left at the origin.
    for (const auto& b : {o.forwardOnHold, o.videoOnHold, o.answerOnHold, o.declineOnHold})
        b->setHidden(true);
    // The recording marks run along the bottom: progress 10 to 24, label 26 to 56, stop 58 to 76.
    o.recordingProgressOnHold = std::make_shared<platform::ProgressIndicator>(Rect(10, 4, 14, 14));
    o.recordingLabelOnHold = recordingLabel(Rect(26, 4, 30, 14));
    // The labels are added after the buttons, and the stop button after them, so it is the hold
    // view's last subview.
    holdView.addSubview(o.connectionStatusHoldView);
    holdView.addSubview(o.recordingLabelOnHold);
    holdView.addSubview(o.recordingProgressOnHold);
    o.recordingStopOnHold = plainButton(holdView, "\u25a0", "stopRecording:", 20);
    o.recordingStopOnHold->setFrame(Rect(58, 3, 18, 16));
}

void CallPanelViews::buildRecordingStop(ConversationViewOutlets& o) {
    // Added to the panel itself after every other subview, so it lies above the status line it
    // overlaps. It keeps its place at the top right like the other marks.
    o.recordingStop = plainButton(*o.conversationView, "\u25a0", "stopRecording:", 20);
    o.recordingStop->setFrame(Rect(kWidth - 140, 61, 18, 16));
    o.recordingStop->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMinYMargin);
}
