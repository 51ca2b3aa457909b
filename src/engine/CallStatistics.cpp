/*
 * Simulates per-call media statistics. CallMediaRecorder registers as delegate of the conversation
 * service and of each conversation it follows, and each status, hold or video event runs update.
 * update adds up the time media ran, picks codecs and rates from the preferences when media first
 * runs, and marks the call ended once it stops being live. fill turns a call's path (jitter, loss,
 * round trip) and its media seconds into packet, byte, latency and MOS figures. callStatistics
 * reports the call that last had media, else the last finished call; paths come from setMediaPath
 * or are derived from the address.
 */
#include "engine/CallStatistics.h"

#include "engine/EngineContext.h"
#include "engine/PhoneService.h"
#include "engine/SettingLists.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Audio goes in packets of 20 ms; each carries 40 bytes of IP, UDP and RTP headers.
constexpr double kAudioPacketsPerSecond = 50;
constexpr double kHeaderBytes = 40;
// The size assumed for one video packet when video packets are counted from the received rate.
constexpr double kVideoPacketBytes = 1200;
// The sound card's own buffers, on top of the jitter buffer.
constexpr double kDeviceLatencyMs = 40;
// One packet's worth of audio: the smallest jitter buffer and one part of the one-way delay.
constexpr double kPacketisationMs = 20;
// Seconds of audio heard before a listening quality is given.
constexpr double kSecondsBeforeMos = 5;
// audioQualityOK passes any score at or above this.
constexpr double kGoodMos = 3.6;

// A codec's own distortion and its tolerance of loss, as mosScore takes them; a higher
// lossRobustness makes the same loss cost less.
struct CodecTraits {
    double impairment;
    double lossRobustness;
};

// The prefix test lets every G.711 variant match; any codec not listed gets {10, 15}.
CodecTraits traitsOf(const std::string& codec) {
    if (codec.rfind("G.711", 0) == 0)
        return {0, 25.1};
    if (codec == "G.722" || codec == "Opus")
        return {0, 20};
    if (codec == "G.729")
        return {11, 19};
    if (codec == "GSM")
        return {20, 10};
    if (codec == "iLBC")
        return {11, 32};
    if (codec == "Speex")
        return {11, 17};
    return {10, 15};
}

// Walks preferences, then group, then key in the phone's preference settings; the result is
// nullptr when the phone or any level is missing.
std::shared_ptr<SettingBlock> leaf(const std::shared_ptr<PhoneService>& phone, const char* group,
                                   const char* key) {
    if (!phone)
        return nullptr;
    auto root = phone->getPreferenceSettings();
    auto preferences = root ? root->existingSub("preferences") : nullptr;
    auto block = preferences ? preferences->existingSub(group) : nullptr;
    return block ? block->existingSub(key) : nullptr;
}

std::vector<std::string> stringList(const std::shared_ptr<PhoneService>& phone, const char* group,
                                    const char* key) {
    auto block = leaf(phone, group, key);
    return block ? stringListSetting(*block) : std::vector<std::string>{};
}

// The most bits per second a setting is read as: a call never uses more.
constexpr std::int64_t kMostBandwidth = 1'000'000'000;

// When the setting is missing this gives 0, which the callers read as no limit.
std::int64_t longValue(const std::shared_ptr<PhoneService>& phone, const char* group,
                       const char* key, std::int64_t most) {
    auto block = leaf(phone, group, key);
    return block ? block->longSetting(0, most) : 0;
}

// The most a call may use each way, in bits per second (0: no limit): where the bandwidth
// saver is the choice offered, what its quality allows; else the network preferences.
std::int64_t networkLimit(const std::shared_ptr<EngineContext>& context,
                          const std::shared_ptr<PhoneService>& phone, bool upstream) {
    auto* startup = context ? context->startup() : nullptr;
    if (startup && startup->featuresService()->featureAvailable("bandwidth_saver_prefs_page")) {
        // Quality 0, 1 and 2 allow 48, 512 and 2000 kbit/s; a missing setting reads as 0, which is
        // the lowest.
        static constexpr std::int64_t kByQuality[] = {48'000, 512'000, 2'000'000};
        const auto quality = longValue(phone, "bandwidthSaver", "currentQuality", 2);
        return kByQuality[quality];
    }
    // Upstream and downstream limits are separate settings, so the two directions can differ.
    return longValue(phone, "network", upstream ? "upstreamBandwidth" : "downstreamBandwidth",
                     kMostBandwidth);
}

// The codec's rate in bits per second: its most, within what the network setting allows,
// never below its least.
unsigned audioBandwidth(const std::shared_ptr<PhoneService>& phone, const std::string& codec,
                        std::int64_t networkLimit) {
    // The codec's index in audioCodecNames picks its entries in the max and min lists; when the
    // codec is not named, or an entry is missing or not positive, the 64000 and 8000 defaults
    // stay.
    const auto names = stringList(phone, "audioCodecs", "audioCodecNames");
    const auto it = std::find(names.begin(), names.end(), codec);
    std::int64_t most = 64000, least = 8000;
    if (it != names.end()) {
        const auto index = static_cast<std::size_t>(it - names.begin());
        auto maxima = leaf(phone, "audioCodecs", "audioCodecMaxBandwidths");
        auto minima = leaf(phone, "audioCodecs", "audioCodecMinBandwidths");
        const auto maxList = maxima ? longListSetting(*maxima) : std::vector<std::int64_t>{};
        const auto minList = minima ? longListSetting(*minima) : std::vector<std::int64_t>{};
        if (index < maxList.size() && maxList[index] > 0)
            most = std::min(maxList[index], kMostBandwidth);
        // The least is capped at the most, so the final max with it can never exceed the most.
        if (index < minList.size() && minList[index] > 0)
            least = std::min(minList[index], most);
    }
    std::int64_t rate = most;
    if (networkLimit > 0)
        rate = std::min(rate, networkLimit);
    // For example, with max 32000, min 16000 and a limit of 24000 the rate is 24000; with a limit
    // of 8000 the least wins and the rate is 16000.
    return static_cast<unsigned>(std::max(rate, least));
}

} // namespace

double mosScore(double oneWayDelayMs, double lossFraction, double codecImpairment,
                double lossRobustness) {
    const double d = std::max(0.0, oneWayDelayMs);
    // Delay costs 0.024 per ms, and a further 0.11 per ms beyond 177.3 ms.
    const double delayImpairment = 0.024 * d + (d > 177.3 ? 0.11 * (d - 177.3) : 0);
    const double loss = std::clamp(lossFraction, 0.0, 1.0) * 100;
    // Loss, in percent, moves the impairment from the codec's own toward 95: 1 % loss with
    // robustness 25.1 and impairment 0 adds 95 × 1 / 26.1 ≈ 3.6. Robustness is raised to at least
    // 1, which keeps the divisor positive at zero loss.
    const double equipment =
        codecImpairment + (95 - codecImpairment) * loss / (loss + std::max(lossRobustness, 1.0));
    const double r = 93.2 - delayImpairment - equipment;
    if (r <= 0)
        return 1;
    if (r >= 100)
        return 4.5;
    return std::clamp(1 + 0.035 * r + 7e-6 * r * (r - 60) * (100 - r), 1.0, 4.5);
}

// One followed conversation. Codecs and rates are set when media first runs; audioSeconds and
// videoSeconds hold the closed intervals, and runningSince marks the start of the open one.
struct CallMediaRecorder::Call {
    std::weak_ptr<Conversation> conversation;
    std::string address;
    MediaPath path;
    std::string localAudioCodec;
    std::string remoteAudioCodec;
    unsigned localAudioBandwidth = 0;
    unsigned remoteAudioBandwidth = 0;
    std::string videoCodec;
    unsigned localVideoBandwidth = 0;
    unsigned remoteVideoBandwidth = 0;
    bool mediaRunning = false;
    bool videoRunning = false;
    double runningSince = 0;
    double audioSeconds = 0;
    double videoSeconds = 0;
    bool ended = false;
    double endedAtWallTime = 0;
};

// The service keeps the raw this pointer, so the destructor must unregister it.
CallMediaRecorder::CallMediaRecorder(std::shared_ptr<EngineContext> context,
                                     std::weak_ptr<ConversationService> calls)
    : context_(std::move(context)), calls_(std::move(calls)) {
    if (auto service = calls_.lock())
        service->setDelegate(this);
}

// Unregisters from the service and from every followed conversation, so that none of them keeps
// calling a destroyed recorder.
CallMediaRecorder::~CallMediaRecorder() {
    if (auto service = calls_.lock())
        service->removeDelegate(this);
    for (auto& [key, call] : followed_)
        if (auto conversation = call->conversation.lock())
            conversation->removeDelegate(this);
}

void CallMediaRecorder::setMediaPath(const std::string& address, MediaPath path) {
    // Overrides the derived path for that address; follow copies the path, so only calls followed
    // afterwards see it.
    paths_[address] = std::move(path);
}

MediaPath CallMediaRecorder::mediaPathTo(const std::string& address) const {
    if (auto it = paths_.find(address); it != paths_.end())
        return it->second;
    // A path of its own for each address, steady from call to call: a fair office or home
    // connection.
    const std::size_t seed = std::hash<std::string>{}(address);
    MediaPath path;
    path.jitterMs = 3 + static_cast<double>(seed % 16);
    path.lossFraction = static_cast<double>((seed / 16) % 9) / 1000.0;
    path.roundTripMs = 30 + static_cast<double>((seed / 144) % 81);
    return path;
}

void CallMediaRecorder::conversationAdded(const std::shared_ptr<Conversation>& conversation,
                                          bool /*isIncoming*/, bool /*remoteConferenceFocus*/) {
    follow(conversation);
}

void CallMediaRecorder::follow(const std::shared_ptr<Conversation>& conversation) {
    // A conversation already followed is ignored, so a repeated add neither registers twice nor
    // resets the counts.
    if (!conversation || followed_.count(conversation.get()))
        return;
    auto call = std::make_unique<Call>();
    call->conversation = conversation;
    // The address is the first participant's; with no participants it stays empty.
    if (!conversation->participants().empty())
        call->address = conversation->participants().front()->address();
    call->path = mediaPathTo(call->address);
    conversation->setDelegate(this);
    // The reference is taken before the move. The unique_ptr keeps the Call at the same address
    // inside the map, and current_ depends on that.
    Call& followed = *call;
    followed_[conversation.get()] = std::move(call);
    // Runs update at once, so a call that is already established starts counting now.
    update(followed);
}

void CallMediaRecorder::conversationStatusChanged(
    const std::shared_ptr<Conversation>& conversation, int /*status*/) {
    // Events from conversations that are not followed are ignored.
    if (auto it = followed_.find(conversation.get()); it != followed_.end())
        update(*it->second);
}

// The hold and video events name no conversation, so every followed call is evaluated again.
void CallMediaRecorder::isHoldingLocallyChange(bool /*holding*/) {
    for (auto& [key, call] : followed_)
        update(*call);
}

void CallMediaRecorder::isHoldingRemotelyChange(bool /*holding*/) {
    for (auto& [key, call] : followed_)
        update(*call);
}

void CallMediaRecorder::canStopMyVideoUpdate() {
    for (auto& [key, call] : followed_)
        update(*call);
}

void CallMediaRecorder::conversationEnded() {
    // The loop erases through the iterator that erase returns, so entries can be removed while the
    // loop walks the map.
    for (auto it = followed_.begin(); it != followed_.end();) {
        Call& call = *it->second;
        update(call);
        // Only update sets ended, and it does so once a conversation is no longer live.
        if (call.ended) {
            if (auto conversation = call.conversation.lock())
                conversation->removeDelegate(this);
            // Only a call that carried media replaces the last call's figures.
            if (call.audioSeconds > 0 || current_ == &call) {
                // current_ is cleared, so callStatistics falls back to last_, which now owns this
                // same Call.
                if (current_ == &call)
                    current_ = nullptr;
                last_ = std::move(it->second);
            }
            it = followed_.erase(it);
        } else {
            ++it;
        }
    }
}

// Closes the open interval first, crediting the time to audio and, if video ran, to video; the
// state decided below then counts only from now on.
void CallMediaRecorder::update(Call& call) {
    auto conversation = call.conversation.lock();
    const double now = platform::RunLoop::main().now();
    if (call.mediaRunning) {
        // The max keeps a clock that has stepped backwards from subtracting time.
        const double elapsed = std::max(0.0, now - call.runningSince);
        call.audioSeconds += elapsed;
        if (call.videoRunning)
            call.videoSeconds += elapsed;
        call.runningSince = now;
    }
    // Media runs only while the call is live, established and not held on either side.
    const bool live = conversation && conversation->isLive();
    const bool media = live && conversation->isEstablished() &&
                       !conversation->isHoldingLocally() && !conversation->isHoldingRemotely();
    // Codecs are chosen once per call: an empty local codec means not yet chosen, so a hold and a
    // resume keep them.
    if (media && call.localAudioCodec.empty()) {
        // The codecs are agreed when the call connects: ours is the first the user enabled.
        const auto phone = context_ ? context_->phone() : nullptr;
        auto enabled = stringList(phone, "audioCodecs", "enabledAudioCodecs");
        // The remote codec is the path's when it is set, else the same as the local one.
        call.localAudioCodec = enabled.empty() ? "G.711 u-law" : enabled.front();
        call.remoteAudioCodec =
            call.path.remoteAudioCodec.empty() ? call.localAudioCodec : call.path.remoteAudioCodec;
        call.localAudioBandwidth =
            audioBandwidth(phone, call.localAudioCodec, networkLimit(context_, phone, true));
        call.remoteAudioBandwidth =
            audioBandwidth(phone, call.remoteAudioCodec, networkLimit(context_, phone, false));
        if (record_)
            record_(platform::formatString(
                "Audio with %@ started: sending %@ at %u bit/s, receiving %@ at %u bit/s; "
                "jitter %.0f ms, loss %.1f%%, round trip %.0f ms",
                call.address, call.localAudioCodec, call.localAudioBandwidth,
                call.remoteAudioCodec, call.remoteAudioBandwidth, call.path.jitterMs,
                call.path.lossFraction * 100, call.path.roundTripMs));
    }
    // Video counts only while audio media runs.
    const bool video = media && conversation->hasVideo();
    if (video && call.videoCodec.empty()) {
        const auto phone = context_ ? context_->phone() : nullptr;
        auto enabled = stringList(phone, "videoCodecs", "enabledVideoCodecs");
        call.videoCodec = enabled.empty() ? "H.264" : enabled.front();
        // What the network leaves beside the audio, up to a megabit.
        auto share = [&](bool upstream, unsigned audio) {
            const std::int64_t limit = networkLimit(context_, phone, upstream);
            const std::int64_t left = limit > 0 ? limit - audio : 1'000'000;
            // What the network leaves beside the audio: a limit of 512000 with 64000 of audio
            // leaves 448000, no limit gives 1000000, and the result is kept between 128000 and
            // 1000000.
            return static_cast<unsigned>(std::clamp<std::int64_t>(left, 128'000, 1'000'000));
        };
        call.localVideoBandwidth = share(true, call.localAudioBandwidth);
        call.remoteVideoBandwidth = share(false, call.remoteAudioBandwidth);
        if (record_)
            record_(platform::formatString("Video with %@ started: %@ at %u bit/s out, %u in",
                                           call.address, call.videoCodec,
                                           call.localVideoBandwidth, call.remoteVideoBandwidth));
    }
    // The state and runningSince are reset on every update, which opens the next interval.
    call.mediaRunning = media;
    call.videoRunning = video;
    call.runningSince = now;
    // current_ follows the most recent call that had media.
    if (media)
        current_ = &call;
    // The end is handled once per call, and it is logged only when audio codecs were ever chosen.
    if (!live && !call.ended) {
        call.ended = true;
        call.endedAtWallTime = platform::Date::now().unixTime();
        if (record_ && !call.localAudioCodec.empty()) {
            CallStatistics figures;
            fill(figures, call);
            record_(platform::formatString(
                "Audio with %@ ended after %.1f s: %d packets sent, %d received, %d lost, "
                "%d dropped; %lld bytes sent, %lld received; MOS %.1f",
                call.address, figures.mediaSeconds(), figures.audioPacketsSent(),
                figures.localAudioPacketsReceived(), figures.localAudioPacketsLost(),
                figures.localAudioPacketsDropped(), static_cast<long long>(figures.bytesSent()),
                static_cast<long long>(figures.bytesReceived()),
                static_cast<double>(figures.localAudioMosScore())));
        }
    }
}

void CallMediaRecorder::fill(CallStatistics& s, const Call& call) const {
    // Adds the open interval to local copies, so the figures are current between events while the
    // call itself stays unchanged.
    double audioSeconds = call.audioSeconds;
    double videoSeconds = call.videoSeconds;
    if (call.mediaRunning) {
        const double elapsed = std::max(0.0, platform::RunLoop::main().now() - call.runningSince);
        audioSeconds += elapsed;
        if (call.videoRunning)
            videoSeconds += elapsed;
    }
    s.localAudioCodec_ = call.localAudioCodec;
    s.remoteAudioCodec_ = call.remoteAudioCodec;
    s.localAudioCodecBandwidth_ = call.localAudioBandwidth;
    s.remoteAudioCodecBandwidth_ = call.remoteAudioBandwidth;
    // An ended call keeps its end time; a live call is stamped now.
    s.timeStamp_ = static_cast<int>(call.ended ? call.endedAtWallTime
                                               : platform::Date::now().unixTime());
    s.mediaSeconds_ = audioSeconds;
    s.jitterMs_ = call.path.jitterMs;
    s.roundTripMs_ = call.path.roundTripMs;

    const double loss = std::clamp(call.path.lossFraction, 0.0, 1.0);
    // For example, 60 s of audio gives 3000 packets sent, and 0.5 % loss makes 15 lost and 2985
    // received.
    const int sent = static_cast<int>(std::floor(audioSeconds * kAudioPacketsPerSecond));
    const int lost = static_cast<int>(std::lround(sent * loss));
    // The jitter buffer is twice the jitter, but never less than one packet: jitter of 10 ms gives
    // 20 ms.
    const double jitterBufferMs = std::max(kPacketisationMs, 2 * call.path.jitterMs);
    // Packets later than the jitter buffer allows are thrown away; on a steady path none.
    const double dropShare =
        call.path.jitterMs > 30 ? std::min(0.5, (call.path.jitterMs - 30) / 500) : 0;
    const int received = sent - lost;
    // Only jitter above 30 ms drops packets: jitter of 40 ms gives a share of 0.02, so 60 of 2985
    // received packets are dropped; the share never passes 0.5.
    const int dropped = static_cast<int>(std::lround(received * dropShare));
    s.audioPacketsSent_ = sent;
    s.localAudioPacketsReceived_ = received;
    s.localAudioPacketsLost_ = lost;
    s.localAudioPacketsDropped_ = dropped;
    // With jitter of 10 ms and a round trip of 60 ms, the speaker latency is 40 + 20 = 60 ms and
    // the current latency is 30 + 10 = 40 ms.
    s.localAudioSpeakerLatency_ = static_cast<int>(std::lround(kDeviceLatencyMs + jitterBufferMs));
    s.localAudioCurrentLatency_ =
        static_cast<int>(std::lround(call.path.roundTripMs / 2 + call.path.jitterMs));
    // Bytes per packet are the codec's share of one 20 ms packet plus the headers: 64000 bit/s
    // gives 160 + 40 = 200 bytes.
    auto payload = [](unsigned bandwidth) {
        return bandwidth / 8.0 / kAudioPacketsPerSecond + kHeaderBytes;
    };
    s.bytesSent_ = static_cast<std::int64_t>(sent * payload(call.localAudioBandwidth));
    s.bytesReceived_ = static_cast<std::int64_t>(received * payload(call.remoteAudioBandwidth));
    // A score is given only after five seconds of audio; lost and dropped packets both count as
    // loss.
    if (audioSeconds >= kSecondsBeforeMos && sent > 0) {
        const CodecTraits traits = traitsOf(call.remoteAudioCodec);
        // For example, a 60 ms round trip and 10 ms of jitter give 30 + 20 + 20 + 40 = 110 ms one
        // way.
        const double oneWay = call.path.roundTripMs / 2 + jitterBufferMs + kPacketisationMs +
                              kDeviceLatencyMs;
        s.localAudioMosScore_ = static_cast<float>(
            mosScore(oneWay, static_cast<double>(lost + dropped) / sent, traits.impairment,
                     traits.lossRobustness));
    }
    if (!call.videoCodec.empty()) {
        s.localVideoCodec_ = call.videoCodec;
        s.remoteVideoCodec_ = call.videoCodec;
        s.localVideoCodecBandwidth_ = call.localVideoBandwidth;
        s.remoteVideoCodecBandwidth_ = call.remoteVideoBandwidth;
        // For example, 448000 bit/s makes about 46.7 packets of 1200 bytes each second.
        const double perSecond = call.remoteVideoBandwidth / 8.0 / kVideoPacketBytes;
        const int videoSent = static_cast<int>(std::floor(videoSeconds * perSecond));
        const int videoLost = static_cast<int>(std::lround(videoSent * loss));
        s.localVideoPacketsReceived_ = videoSent - videoLost;
        s.localVideoPacketsLost_ = videoLost;
        // Video sent is counted from the local rate and the seconds, not from packets.
        s.bytesSent_ += static_cast<std::int64_t>(videoSeconds * call.localVideoBandwidth / 8);
        s.bytesReceived_ += static_cast<std::int64_t>((videoSent - videoLost) * kVideoPacketBytes);
    }
}

std::shared_ptr<CallStatistics> CallMediaRecorder::callStatistics() const {
    auto statistics = std::make_shared<CallStatistics>();
    // The call with media now comes first; with none of either kind the statistics stay at their
    // defaults.
    if (current_)
        fill(*statistics, *current_);
    else if (last_)
        fill(*statistics, *last_);
    return statistics;
}

bool CallMediaRecorder::audioSentReceivedOK() const {
    const auto s = callStatistics();
    // Passes only when both sides use the same codec and packets went out and came in.
    return !s->localAudioCodec().empty() && s->localAudioCodec() == s->remoteAudioCodec() &&
           s->audioPacketsSent() > 0 && s->localAudioPacketsReceived() > 0;
}

bool CallMediaRecorder::audioQualityOK() const {
    const auto s = callStatistics();
    // A score of zero or less passes, as does one of 3.6 or more; fill writes a score only after
    // five seconds of audio.
    return s->localAudioMosScore() <= 0 || s->localAudioMosScore() >= kGoodMos;
}
