#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ConversationService;
class DialpadViewController;
class PrimaryModuleController;
namespace platform {
class MenuItem;
class Object;
} // namespace platform

// The module's toolbar and menu commands: the dialpad (docked in the module's stack or in a
// window of its own), the speaker, the video window, the deskphone, missed calls and the call
// options the engine keeps (anonymous calling, auto-answer, letters to numbers). Each command
// is recorded by its action name, in order. The menu items of the toggles show the engine's
// state.
class PrimaryModuleCommands {
public:
    explicit PrimaryModuleCommands(PrimaryModuleController& owner) : _owner(owner) {}
    ~PrimaryModuleCommands();
    PrimaryModuleCommands(const PrimaryModuleCommands&) = delete;
    PrimaryModuleCommands& operator=(const PrimaryModuleCommands&) = delete;

    void record(std::string action) { _performed.push_back(std::move(action)); }
    const std::vector<std::string>& performed() const { return _performed; }

    void toggleDialpad(platform::Object* sender);
    void toggleSpeakerPhone(platform::Object* sender);
    void toggleVideo(platform::Object* sender);
    void toggleDeskphone();
    void voiceMailPressed();
    void missedCallsPressed();
    void toggleAnonymousCalling();
    void toggleAutoAnswer();
    void toggleLettersToNumbers();

    // The item of a toggle under `action` shows the engine's state; answers whether it may be
    // chosen, nullopt for any other action.
    std::optional<bool> validateToggle(platform::MenuItem& item, std::string_view action) const;
    // The engine's conversation service (null before the engine has one).
    static std::shared_ptr<ConversationService> conversationService();

    DialpadViewController* dockedDialpad() const { return _dockedDialpad.get(); }

private:
    void showDockedDialpad(bool show);
    void giveFocusBack();
    // Records `action` and turns over one of the engine's call options, read through `on` and
    // written through `set`.
    void toggleCallOption(const char* action, bool (ConversationService::*on)() const,
                          void (ConversationService::*set)(bool));
    static bool deskphoneAvailable();

    PrimaryModuleController& _owner;
    std::vector<std::string> _performed;
    // The docked dialpad while it is in the module stack.
    std::shared_ptr<DialpadViewController> _dockedDialpad;
};
