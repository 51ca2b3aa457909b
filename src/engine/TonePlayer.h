#pragma once

#include "engine/DelegateList.h"
#include "platform/foundation/Object.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SettingBlock;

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

    // Plays the event's sound; false when it could not sound (no output device).
    bool playAlertTone(ToneType type);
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

    void setPreferenceSettings(std::shared_ptr<SettingBlock> root) { settings_ = std::move(root); }
    void setUserSettingFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

    const std::vector<ToneType>& playedTones() const { return played_; }
    void clearPlayedTones() { played_.clear(); }

private:
    std::shared_ptr<SettingBlock> settings_;
    std::filesystem::path folder_;
    std::vector<ToneType> played_;
};
