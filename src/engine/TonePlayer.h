#pragma once

#include "engine/DelegateList.h"
#include "platform/audio/SoundFile.h"
#include "platform/foundation/Object.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SettingBlock;
namespace platform {
class SoundServer;
class SoundStream;
} // namespace platform

class OVTonePlayerPro {
public:
    virtual ~OVTonePlayerPro() = default;
};

// Plays the engine's alert tones through the desktop's sound output. The sound of an event is
// the user's file named by its setting (preferences/alerts/<event>SoundFile, a name in the
// user-settings folder's "Media/Sounds") when that file is there and plays, else the
// program's own. Each request is also kept, so the demo can show it and tests can check it.
class TonePlayer : public platform::Object, public DelegatingService<OVTonePlayerPro> {
public:
    enum class ToneType {
        contactOnlineType,
        contactOfflineType,
        newIMType,
        incomingCallType,
        callwaitingType,
        autoAnswerType,
        hangUpType,
    };
    static constexpr ToneType contactOnlineType = ToneType::contactOnlineType;
    static constexpr ToneType contactOfflineType = ToneType::contactOfflineType;
    static constexpr ToneType newIMType = ToneType::newIMType;
    static constexpr ToneType incomingCallType = ToneType::incomingCallType;
    static constexpr ToneType callwaitingType = ToneType::callwaitingType;
    static constexpr ToneType autoAnswerType = ToneType::autoAnswerType;
    static constexpr ToneType hangUpType = ToneType::hangUpType;

    // Plays the event's sound; false when it could not sound (no output device), with the
    // reason in lastError().
    bool playAlertTone(ToneType type);
    const std::string& lastError() const { return lastError_; }
    // The alert of an event that happened (a message, a contact coming online).
    void playAlertTone2(ToneType type) { playAlertTone(type); }
    // Whether the file is a sound the player can play; the reason when not.
    bool testSoundFile(const std::string& path, std::string* whyNot = nullptr) const;

    // The file that sounds for the event now.
    std::filesystem::path soundFileFor(ToneType type) const;
    // The key of the event's file setting in preferences/alerts ("incomingCallSoundFile").
    static std::string_view fileSettingOf(ToneType type);
    // The program's own sound of the event (a file of the main bundle's "sounds").
    static std::filesystem::path builtInSoundOf(ToneType type);
    // Where the user's sounds are kept: "<user-settings folder>/Media/Sounds".
    static std::filesystem::path userSoundsFolder(const std::filesystem::path& userSettingFolder);

    // Where a call rings: the incoming-call and call-waiting sounds go to `device` of the
    // sound server (by its name; "" for its default) at `volume` (0 to 100). Without a server
    // they play on the desktop's default output at that volume.
    struct RingOutput {
        std::shared_ptr<platform::SoundServer> server;
        std::string device;
        int volume = 100;
    };
    // Asked at each ring; unset, calls ring like the other sounds.
    void setRingOutput(std::function<RingOutput()> ringOutput) {
        ringOutput_ = std::move(ringOutput);
    }
    // The output and volume of the last ring (for the demo and tests); nullopt before one.
    const std::optional<RingOutput>& lastRing() const { return lastRing_; }
    // Silences a ring still sounding (the call was answered or went).
    void stopRinging();
    // Whether a ring is sounding on the ring output: from the ring until its sound has been
    // played out or stopRinging().
    bool isRinging() const { return ringStream_ != nullptr; }

    TonePlayer();
    ~TonePlayer() override;

    void setPreferenceSettings(std::shared_ptr<SettingBlock> root) { settings_ = std::move(root); }
    void setUserSettingFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

    // The key's dual tone (a dialpad key pressed in a call), as the user hears it; false when
    // there is no such key or no output.
    bool playKeyTone(char key);
    // The key tones played, in order (for tests and the demo).
    const std::string& playedKeyTones() const { return playedKeys_; }
    // The samples of the key's tone at `sampleRate` (empty for a character that is no key).
    static platform::SoundData keyTone(char key, int sampleRate = 48000);

    const std::vector<ToneType>& playedTones() const { return played_; }
    void clearPlayedTones() { played_.clear(); }

private:
    bool ring(platform::SoundData sound);
    bool playOnDesktopOutput(const platform::SoundData& sound);

    std::function<RingOutput()> ringOutput_;
    std::optional<RingOutput> lastRing_;
    std::unique_ptr<platform::SoundStream> ringStream_;
    std::shared_ptr<SettingBlock> settings_;
    std::filesystem::path folder_;
    std::vector<ToneType> played_;
    std::string playedKeys_;
    std::string lastError_;
};
