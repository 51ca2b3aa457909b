#include "engine/TonePlayer.h"

#include "engine/SettingBlock.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/SoundFile.h"
#include "platform/foundation/Bundle.h"

#include <system_error>

namespace {

struct ToneFacts {
    TonePlayer::ToneType type;
    std::string_view fileSetting;
    std::string_view builtIn;
};

constexpr ToneFacts kTones[] = {
    {TonePlayer::incomingCallType, "incomingCallSoundFile", "IncomingCall.wav"},
    {TonePlayer::callwaitingType, "callWaitingSoundFile", "CallWaiting.wav"},
    {TonePlayer::autoAnswerType, "autoAnswerSoundFile", "AutoAnswer.wav"},
    {TonePlayer::hangUpType, "hangupSoundFile", "Hangup.wav"},
    {TonePlayer::newIMType, "newImSoundFile", "NewMessage.wav"},
    {TonePlayer::contactOnlineType, "onlineSoundFile", "ContactOnline.wav"},
    {TonePlayer::contactOfflineType, "offlineSoundFile", "ContactOffline.wav"},
};

const ToneFacts& factsOf(TonePlayer::ToneType type) {
    for (const ToneFacts& facts : kTones)
        if (facts.type == type)
            return facts;
    return kTones[0];
}

} // namespace

std::string_view TonePlayer::fileSettingOf(ToneType type) {
    return factsOf(type).fileSetting;
}

std::filesystem::path TonePlayer::builtInSoundOf(ToneType type) {
    return platform::Bundle::mainBundle().resourcePath() / "sounds" / factsOf(type).builtIn;
}

std::filesystem::path TonePlayer::userSoundsFolder(const std::filesystem::path& userSettingFolder) {
    return userSettingFolder / "Media" / "Sounds";
}

std::filesystem::path TonePlayer::soundFileFor(ToneType type) const {
    if (settings_ && !folder_.empty()) {
        const std::string name = settings_->sub("preferences")
                                     ->sub("alerts")
                                     ->sub(std::string(fileSettingOf(type)))
                                     ->stringSetting();
        // Only a plain name is taken: the setting never leads outside the sounds folder.
        const std::filesystem::path file(name);
        if (!name.empty() && file.filename() == file && name != "." && name != "..") {
            const auto path = userSoundsFolder(folder_) / file;
            std::error_code error;
            if (std::filesystem::is_regular_file(path, error))
                return path;
        }
    }
    return builtInSoundOf(type);
}

bool TonePlayer::playAlertTone(ToneType type) {
    played_.push_back(type);
    std::string whyNot;
    auto sound = platform::readSoundFile(soundFileFor(type).string(), &whyNot);
    // A user's file spoilt since it was chosen falls back to the program's own sound.
    if (!sound)
        sound = platform::readSoundFile(builtInSoundOf(type).string(), &whyNot);
    return sound && platform::AudioOutput::shared().play(*sound);
}

bool TonePlayer::testSoundFile(const std::string& path, std::string* whyNot) const {
    return platform::readSoundFile(path, whyNot).has_value();
}
