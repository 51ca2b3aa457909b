// The two configurations of the statistics pane: the "Audio" and "Video" panes.
#include "app/troubleshooting/TrsAudioController.h"
#include "app/troubleshooting/TrsVideoController.h"
#include "engine/CallStatistics.h"
#include "platform/foundation/Format.h"
#include "support/Localization.h"

namespace {

using Figure = TrsStatisticsConfig::Figure;

// Integer division truncates, e.g. 64999 bits per second shows "64 kbps".
std::string kbps(unsigned bitsPerSecond) {
    return platform::formatString(QXLS("msg.diagnostics.audio.kbps", "%i kbps"),
                                  bitsPerSecond / 1000);
}

std::string milliseconds(int ms) {
    return platform::formatString(QXLS("msg.diagnostics.audio.time_ms", "%i ms"), ms);
}

std::string packets(int count) {
    return platform::formatString(QXLS("msg.diagnostics.audio.num_packets", "%i packets"), count);
}

// The figures both panes begin with: the codecs and the bandwidths of their kind of media.
std::vector<Figure> codecFigures(const std::string& (CallStatistics::*local)() const,
                                 const std::string& (CallStatistics::*remote)() const,
                                 unsigned (CallStatistics::*incoming)() const,
                                 unsigned (CallStatistics::*outgoing)() const) {
    // Each figure captures one member-function pointer and calls it on the statistics passed in.
    // The rows appear in this order, ahead of any figures a configuration appends.
    return {
        {"msg.diagnostics.audio.local_codec",
         "Sending codec:", [local](const CallStatistics& s) { return (s.*local)(); }},
        {"msg.diagnostics.audio.remote_codec",
         "Receiving codec:", [remote](const CallStatistics& s) { return (s.*remote)(); }},
        {"msg.diagnostics.audio.incoming", "Incoming bandwidth:",
         [incoming](const CallStatistics& s) { return kbps((s.*incoming)()); }},
        {"msg.diagnostics.audio.outgoing", "Outgoing bandwidth:",
         [outgoing](const CallStatistics& s) { return kbps((s.*outgoing)()); }},
    };
}

// Four verdict rows and ten figures, hence the taller pane; judgesAudio adds the send/receive and
// quality verdicts.
TrsStatisticsConfig audioConfig() {
    TrsStatisticsConfig config;
    config.height = 520;
    config.refreshInterval = TrsAudioController::refreshInterval;
    config.judgesAudio = true;
    config.validRegistration = "You are successfully registered with a SIP server.";
    config.localCodec = &CallStatistics::localAudioCodec;
    config.remoteCodec = &CallStatistics::remoteAudioCodec;
    // codecFigures takes incoming before outgoing, so "Incoming" shows the remote side's bandwidth
    // and "Outgoing" shows the local side's.
    config.figures = codecFigures(
        &CallStatistics::localAudioCodec, &CallStatistics::remoteAudioCodec,
        &CallStatistics::remoteAudioCodecBandwidth, &CallStatistics::localAudioCodecBandwidth);
    config.figures.insert(
        config.figures.end(),
        {
            {"msg.diagnostics.audio.mos", "Received quality (MOS):",
             [](const CallStatistics& s) {
                 // A score of zero or below reads as Unavailable; otherwise one decimal place is
                 // shown, e.g. 4.26 becomes "4.3".
                 const float mos = s.localAudioMosScore();
                 return mos > 0 ? platform::formatString("%.1f", mos)
                                : QXLS("msg.diagnostics.audio.unavailable", "Unavailable");
             }},
            {"msg.diagnostics.audio.audio_latency", "Audio layer latency:",
             [](const CallStatistics& s) { return milliseconds(s.localAudioSpeakerLatency()); }},
            {"msg.diagnostics.audio.network_latency", "Network layer latency:",
             [](const CallStatistics& s) { return milliseconds(s.localAudioCurrentLatency()); }},
            {"msg.diagnostics.audio.received", "Received:",
             [](const CallStatistics& s) { return packets(s.localAudioPacketsReceived()); }},
            {"msg.diagnostics.audio.lost",
             "Lost:", [](const CallStatistics& s) { return packets(s.localAudioPacketsLost()); }},
            {"msg.diagnostics.audio.dropped", "Dropped:",
             [](const CallStatistics& s) { return packets(s.localAudioPacketsDropped()); }},
        });
    // Shown in place of the results box while there are no statistics to show.
    config.noResultsKey = "msg.diagnostics.audio.no_results";
    config.noResultsEnglish = "Call statistics are shown here after your first call.";
    return config;
}

// judgesAudio is not set here, and the two extra verdicts are left out of the layout. Two verdicts
// and six figures fit the shorter 330-point pane.
TrsStatisticsConfig videoConfig() {
    TrsStatisticsConfig config;
    config.height = 330;
    config.refreshInterval = TrsVideoController::refreshInterval;
    config.validRegistration = "You are sucessfully registered with a SIP server.";
    config.localCodec = &CallStatistics::localVideoCodec;
    config.remoteCodec = &CallStatistics::remoteVideoCodec;
    config.figures = codecFigures(
        &CallStatistics::localVideoCodec, &CallStatistics::remoteVideoCodec,
        &CallStatistics::remoteVideoCodecBandwidth, &CallStatistics::localVideoCodecBandwidth);
    // Reuses the audio pane's message keys, so "Received" and "Lost" read the same in both panes.
    config.figures.insert(
        config.figures.end(),
        {
            {"msg.diagnostics.audio.received", "Received:",
             [](const CallStatistics& s) { return packets(s.localVideoPacketsReceived()); }},
            {"msg.diagnostics.audio.lost",
             "Lost:", [](const CallStatistics& s) { return packets(s.localVideoPacketsLost()); }},
        });
    config.noResultsKey = "msg.diagnostics.video.no_results";
    config.noResultsEnglish = "Video statistics are shown here after your first video call.";
    return config;
}

} // namespace

// Each pane differs only in the configuration it passes; all behaviour lives in TrsStatisticsPane.
TrsAudioController::TrsAudioController() : TrsStatisticsPane(audioConfig()) {}

TrsVideoController::TrsVideoController() : TrsStatisticsPane(videoConfig()) {}
