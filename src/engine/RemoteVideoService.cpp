/*
 * Tracks the one call whose far-end video is shown, opens that call's frame stream from the
 * backend, and passes frames to the display layer. videoStarted stops any other call's video,
 * tells delegates how the video began, then opens the stream. videoStopped and closeStream tear
 * the stream down. The call is held weakly, so the service never keeps a conversation alive. The
 * first frame of each stream raises ovvsRemoteVideoRecieived before drawing begins.
 */
#include "engine/RemoteVideoService.h"

#include "engine/CocoaCAOpenGLLayer.h"
#include "engine/ConversationService.h"
#include "engine/EngineBackend.h"
#include "engine/EngineContext.h"
#include "platform/foundation/RunLoop.h"

RemoteVideoService::RemoteVideoService(std::shared_ptr<EngineContext> context)
    : context_(std::move(context)) {}

RemoteVideoService::~RemoteVideoService() {
    // Stopped here directly, not deferred through the run loop as closeStream does.
    if (stream_) {
        stream_->stop();
    }
}

void RemoteVideoService::setDisplayLayer(std::shared_ptr<CocoaCAOpenGLLayer> layer, int width,
                                         int height) {
    layer_ = std::move(layer);
    // The size is kept only with a layer; detaching zeroes it, whatever width and height were
    // passed.
    width_ = layer_ ? width : 0;
    height_ = layer_ ? height : 0;
}

void RemoteVideoService::videoStarted(const std::shared_ptr<Conversation>& conversation, Start how,
                                      bool sendingMyVideo) {
    // Another call's video is stopped first, so delegates hear ovvsRemoteVideoStopped before this
    // call's start notices. Restarting the same call skips that notice but still closes its old
    // stream.
    if (auto previous = conversation_.lock(); previous && previous != conversation) {
        videoStopped(*previous);
    }
    closeStream();
    conversation_ = conversation;
    receiving_ = false;
    // Requires at least one participant. A display name that is empty or equal to the address,
    // such as "bob@x" named "bob@x", falls back to addressToDisplay.
    const auto& party = conversation->participants().front();
    // A party known by its address alone goes by the address as the interface shows it.
    const bool named = !party->displayName().empty() && party->displayName() != party->address();
    displayName_ = named ? party->displayName() : party->addressToDisplay();
    switch (how) {
    case Start::negotiated:
        notifyDelegates([](OVVideoServicePro& d) { d.ovvsInitialNegotiationSucceeded(); });
        break;
    case Start::incomingAccepted:
        notifyDelegates([](OVVideoServicePro& d) { d.ovvsIncomingVideoCallAccepted(); });
        break;
    case Start::requestAccepted:
        notifyDelegates([](OVVideoServicePro& d) { d.ovvsVideoRequestAcceptebByRemote(); });
        break;
    case Start::requestedByRemote:
        notifyDelegates([](OVVideoServicePro& d) { d.ovvsVideoRequestedByRemote(); });
        break;
    }
    notifyDelegates([](OVVideoServicePro& d) { d.ovvsRemoteDisplayNameUpdate(); });
    notifyDelegates(
        [sendingMyVideo](OVVideoServicePro& d) { d.ovvsSendingMyVideo(sendingMyVideo); });
    notifyDelegates([](OVVideoServicePro& d) { d.ovvsWaitingForRemoteVideo(); });
    // Delegates may have stopped or replaced this call's video while being notified; in that case
    // no stream is opened for it.
    if (!context_ || conversation_.lock() != conversation) {
        return;
    }
    stream_ = context_->backend()->remoteVideo(conversation->callIdentifier());
    if (stream_) {
        // The callback captures this, so the stream is stopped before the service goes, by the
        // destructor or closeStream.
        stream_->start([this](std::shared_ptr<const VideoFrame> frame) { deliver(frame); });
    }
}

void RemoteVideoService::sendingMyVideo(bool sending) {
    notifyDelegates([sending](OVVideoServicePro& d) { d.ovvsSendingMyVideo(sending); });
}

void RemoteVideoService::requestFailed() {
    notifyDelegates([](OVVideoServicePro& d) { d.ovvsVideoRequestFailed(); });
}

void RemoteVideoService::videoStopped(const Conversation& conversation) {
    // Ignores a stop for another call that is still alive; if the stored call has expired or none
    // is stored, any stop clears the state.
    if (conversation_.lock().get() != &conversation && !conversation_.expired()) {
        return;
    }
    closeStream();
    conversation_.reset();
    displayName_.clear();
    receiving_ = false;
    notifyDelegates([](OVVideoServicePro& d) { d.ovvsRemoteVideoStopped(); });
}

void RemoteVideoService::joinedConference(const std::shared_ptr<Conversation>& conference) {
    // Only the weak call pointer and the name notice change; the open stream and receiving_ stay
    // as they were.
    conversation_ = conference;
    notifyDelegates([](OVVideoServicePro& d) { d.ovvsRemoteDisplayNameUpdate(); });
}

void RemoteVideoService::closeStream() {
    if (stream_) {
        stream_->stop();
        // Closing may come from inside the stream's own delivery; it goes on the next pass.
        platform::RunLoop::main().performInModes(
            [retired = std::shared_ptr<VideoFrameSource>(std::move(stream_))] {},
            platform::commonModes());
    }
}

void RemoteVideoService::deliver(std::shared_ptr<const VideoFrame> frame) {
    // A delegate answering the first-frame notice may have closed the stream, and then that frame
    // is dropped; later frames skip this check.
    if (!receiving_) {
        receiving_ = true;
        notifyDelegates([](OVVideoServicePro& d) { d.ovvsRemoteVideoRecieived(); });
        if (!stream_) {
            return;
        }
    }
    if (layer_) {
        layer_->renderFrame(std::move(frame));
    }
}
