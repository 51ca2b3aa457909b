#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

class NQSystemIdleTimer;
class PresenceInfoModifier;
class PresenceService;
class PrimaryModuleController;

namespace platform {
class Button;
class IdleTimeSource;
class Image;
class MenuItem;
class Object;
class Panel;
class PopUpButton;
class TextField;
class Window;
} // namespace platform

// The user's own presence for the primary module: the status chosen on the toolbar's pop-up
// (a confirmation first for the statuses that silence calls), the custom status sheet and its
// item at the end of the presence menu, following the engine's reports, and idle auto-away.
// Its controls and sheets send their actions to the module, and its sheets are registered
// under the module, so closing the module's sheets stays one call.
class PrimaryModulePresence {
public:
    explicit PrimaryModulePresence(PrimaryModuleController& owner);
    ~PrimaryModulePresence();
    PrimaryModulePresence(const PrimaryModulePresence&) = delete;
    PrimaryModulePresence& operator=(const PrimaryModulePresence&) = delete;

    // The application became ready (the engine's presence taken into use) or stopped being.
    void applicationReady(bool ready);
    // Lets the engine go: the idle watch stops and nothing chosen waits any more.
    void cleanup();

    void choose(platform::Object* sender);
    void alertDidEnd(int returnCode);
    void publish(int status, const std::string& message);
    std::optional<std::string> presenceMessage(int status) const;

    void customOK(platform::Object* sender);
    void customCancel(platform::Object* sender);
    void customSheetDidEnd(int returnCode);
    // The OK button is enabled unless the text is a status the menu already has, or "Idle".
    void validateCustomText();
    bool customSheetVisible() const;
    void setCustomSheetVisible(bool visible) { _customPresenceSheetVisible = visible; }

    void selfPresenceChanged(const std::shared_ptr<PresenceInfoModifier>& presence);
    const std::shared_ptr<PresenceInfoModifier>& selfPresence() const { return _selfPresence; }

    void refreshIdleInterval();
    void beginIdling(NQSystemIdleTimer& timer);
    void finishIdling(NQSystemIdleTimer& timer);
    // With the status pop-up disabled, the remembered presence is forgotten.
    void forgetWhenStatusDisabled();

    const std::shared_ptr<PresenceInfoModifier>& presenceInfo() const { return _presenceInfo; }
    bool presenceFeatureEnabled() const { return _presenceFeatureEnabled; }
    const std::shared_ptr<NQSystemIdleTimer>& idleTimer() const { return _idleTimer; }
    void setIdleTimeSource(std::shared_ptr<platform::IdleTimeSource> source) {
        _idleTimeSource = std::move(source);
    }
    platform::MenuItem* customStatusMenuItem() const { return _customStatusMenuItem.get(); }
    platform::Panel* customPresenceSheet() const { return _customPresenceSheet.get(); }
    platform::TextField* customPresenceTextField() const { return _customPresenceTextField.get(); }
    platform::PopUpButton* customPresencePopupButton() const {
        return _customPresencePopupButton.get();
    }
    platform::Button* customPresenceOKButton() const { return _customPresenceOKButton.get(); }

private:
    void buildCustomSheet();
    // The steps of choose.
    static std::shared_ptr<platform::MenuItem> chosenItem(platform::Object* sender);
    std::string confirmationFor(long tag) const;
    void askToConfirm(const std::shared_ptr<platform::MenuItem>& item, const std::string& question);
    void applyItem(platform::MenuItem& item);
    void revertPopUp();
    std::string currentTitle() const;
    void openCustomSheet();
    platform::MenuItem& ensureCustomStatusMenuItem();
    void showCustomStatusMenuItem(const std::string& title, long tag);
    std::shared_ptr<platform::Image> customSheetImageForTag(long tag) const;

    PrimaryModuleController& _owner;
    bool _customPresenceSheetVisible = false;
    std::shared_ptr<PresenceInfoModifier> _selfPresence;
    std::shared_ptr<platform::IdleTimeSource> _idleTimeSource;
    std::shared_ptr<platform::MenuItem> _customStatusMenuItem;
    std::shared_ptr<platform::Panel> _customPresenceSheet;
    std::shared_ptr<platform::TextField> _customPresenceTextField;
    std::shared_ptr<platform::PopUpButton> _customPresencePopupButton;
    std::shared_ptr<platform::Button> _customPresenceOKButton;
    std::shared_ptr<platform::Button> _customPresenceCancelButton;
    bool _customPresenceSheetShowing = false;
    std::shared_ptr<PresenceInfoModifier> _presenceInfo;
    bool _presenceFeatureEnabled = false;
    int _previousCustomPresenceStatus = 0;
    std::shared_ptr<NQSystemIdleTimer> _idleTimer;
    int _presenceStateBeforeIdle = 0;
    std::optional<std::string> _presenceMessageBeforeIdle;
    std::shared_ptr<PresenceService> _presenceService;
    // The item chosen while the confirmation sheet asks.
    std::shared_ptr<platform::MenuItem> _pendingPresenceItem;
    std::shared_ptr<platform::Window> _presenceAlertSheet;
};
