/*
 * The video window's controller, taking the camera's and the far end's video services from the
 * current phone and answering as their delegate. The engine's video callbacks arrive here and
 * become calls on the VideoView: handing its rendering layers to the services, switching its
 * waiting and sending states, and showing or hiding the remote pane. The controller also raises
 * the window when a call's video begins. It keeps the title in step with the live conversation and
 * closes the window once no live conversation carries video. Each method checks the view and the
 * services before use, since both may be absent.
 */
#include "app/calls/VideoController.h"

#include "app/base/Features.h"
#include "app/calls/VideoView.h"
#include "app/calls/VideoWindow.h"
#include "engine/ConversationService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"

#include <algorithm>
#include <cmath>

VideoController::~VideoController() {
    // It removes itself from each service it registered with in awakeFromNib.
    if (localVideoService_) {
        localVideoService_->removeDelegate(this);
    }
    if (remoteVideoService_) {
        remoteVideoService_->removeDelegate(this);
    }
}

void VideoController::awakeFromNib() {
    // Without a current phone all three services stay null, and the camera and callback methods
    // below then do nothing or fall back to the default title.
    if (auto phone = currentPhone()) {
        localVideoService_ = phone->getLocalVideoService();
        remoteVideoService_ = phone->getRemoteVideoService();
        conversationService_ = phone->getConversationService();
        localVideoService_->setDelegate(this);
        remoteVideoService_->setDelegate(this);
    }
    setWindowTitle(QXLS("msg.video.window_title", "Video display"));
}

void VideoController::setWindowTitle(const std::string& title) {
    if (window_) {
        window_->setTitle(title);
    }
}

void VideoController::startCamera(platform::Object* /*sender*/) {
    // A second start while the camera runs is ignored. The view shows its waiting text before the
    // start, and the text stays until frames arrive.
    if (!localVideoService_ || localVideoService_->started()) {
        return;
    }
    if (view_) {
        view_->displayLocalWaiting();
    }
    localVideoService_->start();
}

void VideoController::stopCamera(platform::Object* /*sender*/) {
    if (!localVideoService_) {
        return;
    }
    if (localVideoService_->started()) {
        localVideoService_->stop();
    }
    // The display layer is detached even when the camera was not running, so a stop always leaves
    // the service drawing nowhere.
    localVideoService_->setDisplayLayer(nullptr);
}

bool VideoController::localVideoStarted() const {
    return localVideoService_ && localVideoService_->started();
}

void VideoController::pauseCamera(platform::Object* /*sender*/) {
    if (localVideoService_) {
        // It calls pause(true) unless the state is PAUSED, in which case it calls pause(false), so
        // repeated calls alternate.
        localVideoService_->pause(localVideoService_->state() != LocalVideoService::PAUSED);
    }
}

void VideoController::attachRemoteVideo() {
    if (!remoteVideoService_ || !view_) {
        return;
    }
    const platform::Size size = view_->contentSize();
    // The size is the view's pane plus its margins, truncated to whole pixels: for example 657.77
    // by 370 is passed as 657 by 370.
    remoteVideoService_->setDisplayLayer(view_->remoteLayer(), static_cast<int>(size.width),
                                         static_cast<int>(size.height));
    view_->setHasRemote(true);
}

void VideoController::attachRemoteVideoUnlessShown() {
    // This avoids attaching a second time, which would also replay the remote pane's waiting state
    // through setHasRemote.
    if (view_ && !view_->hasRemote()) {
        attachRemoteVideo();
    }
}

// The window tells the toolbar's camera button that it shows.
void VideoController::orderWindowFront() {
    if (window_) {
        window_->orderFront(videoButton_);
    }
}

void VideoController::ovvsStateChangedTo(int state) {
    if (!view_ || !localVideoService_) {
        return;
    }
    // Only in RECEIVING or IDLE does the camera get the local layer to draw into. Any other state
    // shows the waiting text, which also resets that layer.
    if (state == LocalVideoService::RECEIVING || state == LocalVideoService::IDLE) {
        localVideoService_->setDisplayLayer(view_->localLayer());
    } else {
        view_->displayLocalWaiting();
    }
}

void VideoController::ovvsSendingMyVideo(bool sending) {
    if (view_) {
        view_->setSendingLocal(sending);
    }
}

void VideoController::ovvsWaitingForRemoteVideo() {
    if (!view_) {
        return;
    }
    view_->displayRemoteWaiting();
    attachRemoteVideoUnlessShown();
}

void VideoController::ovvsRemoteVideoStopped() {
    if (remoteVideoService_) {
        remoteVideoService_->setDisplayLayer(nullptr, 0, 0);
    }
    if (view_) {
        view_->setHasRemote(false);
    }
    // The far end's video stops when its call ends (or gives way to another call's video,
    // which already carries it). With the last call that carried video the window goes, and
    // the camera stops with it: nothing of the call stays on the screen to be raised later.
    if (videoCallGoesOn()) {
        return;
    }
    setWindowTitle(QXLS("msg.video.window_title", "Video display"));
    // It closes only a window that is on screen or in the Dock, so a window never opened stays
    // unopened.
    if (window_ && (window_->isVisible() || window_->isMiniaturized())) {
        window_->close();
    }
}

bool VideoController::videoCallGoesOn() const {
    if (!conversationService_) {
        return false;
    }
    const auto calls = conversationService_->getAllConversations();
    // It is true if any conversation is both live and carrying video, whether or not it is the one
    // that just stopped.
    return std::any_of(calls.begin(), calls.end(),
                       [](const auto& call) { return call->isLive() && call->hasVideo(); });
}

void VideoController::ovvsRemoteVideoRecieived() {
    attachRemoteVideoUnlessShown();
    ovvsRemoteDisplayNameUpdate();
}

void VideoController::ovvsRemoteDisplayNameUpdate() {
    auto live = conversationService_ ? conversationService_->getLiveConversation() : nullptr;
    // A conference takes its own title whatever the remote name is. Otherwise the name replaces %@
    // in the active title, and an empty name falls back to the plain title.
    if (live && live->isConference()) {
        setWindowTitle(QXLS("msg.video.window_tile_conference", "Conference"));
        return;
    }
    const std::string name =
        remoteVideoService_ ? remoteVideoService_->remoteVideoDisplayName() : std::string();
    if (!name.empty()) {
        setWindowTitle(platform::formatString(
            QXLS("msg.video.window_tile_active", "Video call with %@"), name));
    } else {
        setWindowTitle(QXLS("msg.video.window_title", "Video display"));
    }
}

void VideoController::ovvsInitialNegotiationSucceeded() {
    // On the first successful negotiation the remote pane appears and the local video is marked as
    // not sending. The remote waiting text is shown in every case until frames arrive.
    if (view_ && !view_->hasRemote()) {
        attachRemoteVideo();
        view_->setSendingLocal(false);
    }
    if (view_) {
        view_->displayRemoteWaiting();
    }
    orderWindowFront();
}

void VideoController::ovvsVideoRequestAcceptebByRemote() {
    attachRemoteVideoUnlessShown();
    orderWindowFront();
}

void VideoController::ovvsVideoRequestFailed() {
    orderWindowFront();
    // The window is raised first so that the warning sheet attaches to a visible window. The
    // remote pane is then hidden, which also restores the local pane to full size.
    OrvantaExtensions::sheetOK(window_, QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
                               QXLS("msg.opt.dialog.message.video_failed", "Failed to start video"),
                               platform::AlertStyle::Critical);
    if (view_) {
        view_->setHasRemote(false);
    }
}

void VideoController::ovvsVideoRequestedByRemote() {
    orderWindowFront();
    if (view_ && !view_->hasRemote()) {
        attachRemoteVideo();
        view_->setSendingLocal(false);
    }
    if (view_) {
        view_->displayRemoteWaiting();
    }
}

void VideoController::ovvsIncomingVideoCallAccepted() {
    attachRemoteVideoUnlessShown();
    orderWindowFront();
}
