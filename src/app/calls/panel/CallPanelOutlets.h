/*
 * Holds shared pointers to the widgets of the call panel's interface definition, and
 * CallPanelLook, CallPanelMenus and CallPanelPartyRows each keep a reference to this one struct.
 * Many members come in pairs: one for the full view and an "OnHold" one for the hold view, so code
 * that changes one usually loops over both. Those classes check a member for null before using it.
 */
#pragma once

#include <memory>

class ConversationView;
class QXBezierComboButton;
class QXImageButton;
class QXSearchField;

namespace platform {
class Button;
class ImageView;
class ProgressIndicator;
class TextField;
class View;
} // namespace platform

// The outlets of the interface definition "ConversationView", as its builder hands them over.
struct ConversationViewOutlets {
    std::shared_ptr<ConversationView> conversationView, conversationHoldView;
    std::shared_ptr<platform::TextField> connectionStatus, connectionStatusHoldView,
        holdParticipant;
    std::shared_ptr<platform::ImageView> speakerIndicator, micIndicator, encryptedIndicator;
    std::shared_ptr<platform::View> buttonsView, buttonsPlaceholderView, numberEntryView;
    std::shared_ptr<QXImageButton> answer, answerVideo, answerAudio, decline, callForward, muteMic,
        hold, startVideo, stopVideo, transfer, quickTransfer, close, resume, mute, transferInert,
        video, forwardNow, add;
    std::shared_ptr<QXImageButton> resumeOnHold, closeOnHold, muteOnHold, forwardOnHold,
        videoOnHold, answerOnHold, declineOnHold;
    std::shared_ptr<platform::Button> actionMenuButton, addContact, im, cancel;
    std::shared_ptr<QXBezierComboButton> transferNow;
    std::shared_ptr<platform::Button> recordingStop, recordingStopOnHold;
    std::shared_ptr<platform::TextField> recordingLabel, recordingLabelOnHold;
    std::shared_ptr<platform::ProgressIndicator> recordingProgress, recordingProgressOnHold;
    std::shared_ptr<QXSearchField> numberEntryTextField;
};
