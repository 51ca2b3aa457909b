#pragma once

#include "engine/ConversationService.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class EngineContext;

// How the network between this phone and the other party behaves for one call's media: the
// variation of the packets' arrival (jitter), the share lost on the way, the time a packet
// takes there and back, and the codec the other side sends with ("" answers with ours).
struct MediaPath {
    double jitterMs = 0;
    double lossFraction = 0;
    double roundTripMs = 0;
    std::string remoteAudioCodec;
};

// The figures of one call's media as the engine measured them, the last call's once it has
// ended. Codec names are empty when there was no such media; bandwidths are bits per second,
// latencies milliseconds, timeStamp seconds since 1970 (when the figures were taken).
class CallStatistics : public platform::Object {
public:
    const std::string& localAudioCodec() const { return localAudioCodec_; }
    const std::string& remoteAudioCodec() const { return remoteAudioCodec_; }
    const std::string& localVideoCodec() const { return localVideoCodec_; }
    const std::string& remoteVideoCodec() const { return remoteVideoCodec_; }
    int timeStamp() const { return timeStamp_; }
    unsigned localAudioCodecBandwidth() const { return localAudioCodecBandwidth_; }
    unsigned remoteAudioCodecBandwidth() const { return remoteAudioCodecBandwidth_; }
    unsigned localVideoCodecBandwidth() const { return localVideoCodecBandwidth_; }
    unsigned remoteVideoCodecBandwidth() const { return remoteVideoCodecBandwidth_; }
    // The listening quality from 1 to 4.5 (E-model); 0 until enough audio has been heard.
    float localAudioMosScore() const { return localAudioMosScore_; }
    // Time a sound spends in this phone's audio layer (device buffers and jitter buffer).
    int localAudioSpeakerLatency() const { return localAudioSpeakerLatency_; }
    // Time a packet takes from the other phone to this one (network and jitter).
    int localAudioCurrentLatency() const { return localAudioCurrentLatency_; }
    int localAudioPacketsReceived() const { return localAudioPacketsReceived_; }
    int localAudioPacketsLost() const { return localAudioPacketsLost_; }
    // Arrived too late for the jitter buffer and thrown away.
    int localAudioPacketsDropped() const { return localAudioPacketsDropped_; }
    int localVideoPacketsReceived() const { return localVideoPacketsReceived_; }
    int localVideoPacketsLost() const { return localVideoPacketsLost_; }

    // The path's own figures, behind the ones above.
    double jitterMs() const { return jitterMs_; }
    double roundTripMs() const { return roundTripMs_; }
    std::int64_t bytesSent() const { return bytesSent_; }
    std::int64_t bytesReceived() const { return bytesReceived_; }
    int audioPacketsSent() const { return audioPacketsSent_; }
    // Seconds of media (the call connected and not on hold).
    double mediaSeconds() const { return mediaSeconds_; }

private:
    friend class CallMediaRecorder;
    std::string localAudioCodec_;
    std::string remoteAudioCodec_;
    std::string localVideoCodec_;
    std::string remoteVideoCodec_;
    int timeStamp_ = 0;
    unsigned localAudioCodecBandwidth_ = 0;
    unsigned remoteAudioCodecBandwidth_ = 0;
    unsigned localVideoCodecBandwidth_ = 0;
    unsigned remoteVideoCodecBandwidth_ = 0;
    float localAudioMosScore_ = 0;
    int localAudioSpeakerLatency_ = 0;
    int localAudioCurrentLatency_ = 0;
    int localAudioPacketsReceived_ = 0;
    int localAudioPacketsLost_ = 0;
    int localAudioPacketsDropped_ = 0;
    int localVideoPacketsReceived_ = 0;
    int localVideoPacketsLost_ = 0;
    double jitterMs_ = 0;
    double roundTripMs_ = 0;
    std::int64_t bytesSent_ = 0;
    std::int64_t bytesReceived_ = 0;
    int audioPacketsSent_ = 0;
    double mediaSeconds_ = 0;
};

// The listening quality (MOS, 1 to 4.5) of a call by the E-model: the one-way delay in
// milliseconds, the share of packets lost or dropped, and the codec's impairment and its
// robustness to loss.
double mosScore(double oneWayDelayMs, double lossFraction, double codecImpairment,
                double lossRobustness);

// Follows the calls of one engine and keeps the media figures of the last call that carried
// media: it hears each call's state, hold and video, and counts the packets and bytes of the
// time the media ran, from the codecs chosen by the settings and the path to the other party.
class CallMediaRecorder : public OVConversationServicePro, public OVConversationBasePro {
public:
    CallMediaRecorder(std::shared_ptr<EngineContext> context,
                      std::weak_ptr<ConversationService> calls);
    ~CallMediaRecorder() override;
    CallMediaRecorder(const CallMediaRecorder&) = delete;
    CallMediaRecorder& operator=(const CallMediaRecorder&) = delete;

    // The figures of the call under way, or of the last one; empty codecs before any call.
    std::shared_ptr<CallStatistics> callStatistics() const;
    // Whether the last call's audio went both ways: packets sent and received with the same
    // codec on both sides.
    bool audioSentReceivedOK() const;
    // Whether the last call sounded good (MOS 3.6 or more); true while nothing is known.
    bool audioQualityOK() const;

    // Engine side: the path to an address (tests and the demo choose bad ones); other
    // addresses get a path of their own, the same each time.
    void setMediaPath(const std::string& address, MediaPath path);
    MediaPath mediaPathTo(const std::string& address) const;
    // Hears a line for the diagnostic log when a call's media starts, adds video or ends.
    void setRecorder(std::function<void(const std::string&)> record) { record_ = std::move(record); }

    void conversationAdded(const std::shared_ptr<Conversation>& conversation, bool isIncoming,
                           bool remoteConferenceFocus) override;
    void conversationStatusChanged(const std::shared_ptr<Conversation>& conversation,
                                   int status) override;
    void isHoldingLocallyChange(bool holding) override;
    void isHoldingRemotelyChange(bool holding) override;
    // Video came or went (the call's video buttons change with it).
    void canStopMyVideoUpdate() override;
    void conversationEnded() override;

private:
    struct Call;
    void follow(const std::shared_ptr<Conversation>& conversation);
    // Brings the running media's counts up to now and starts or stops it as the call stands.
    void update(Call& call);
    void fill(CallStatistics& statistics, const Call& call) const;

    std::shared_ptr<EngineContext> context_;
    std::weak_ptr<ConversationService> calls_;
    std::map<const Conversation*, std::unique_ptr<Call>> followed_;
    // The call whose figures are shown: the last one that carried media.
    std::unique_ptr<Call> last_;
    const Call* current_ = nullptr;
    std::map<std::string, MediaPath> paths_;
    std::function<void(const std::string&)> record_;
};
