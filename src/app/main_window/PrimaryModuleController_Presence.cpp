// The user's own presence is kept by PrimaryModulePresence; the module answers for it.
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/PrimaryModulePresence.h"

// Each handler here forwards to the PrimaryModulePresence held in _presence, which keeps the
// presence state; the controller itself keeps none of it.
void PrimaryModuleController::presenceChanged(platform::Object* sender) {
    // The selector is recorded in _commands before the choice is handed on, so the record is made
    // even if choose does nothing with the sender.
    _commands->record("presenceChanged:");
    _presence->choose(sender);
}

void PrimaryModuleController::presenceAlertDidEnd(int returnCode) {
    _presence->alertDidEnd(returnCode);
}

void PrimaryModuleController::publishPresence(int status, const std::string& message) {
    _presence->publish(status, message);
}

std::optional<std::string> PrimaryModuleController::getPresenceMessage(int status) const {
    return _presence->presenceMessage(status);
}

// The OK, Cancel and sheet-end handlers are routed separately, so the sheet's buttons and its
// closing reach _presence as distinct calls.
void PrimaryModuleController::customPresenceOK(platform::Object* sender) {
    _presence->customOK(sender);
}

void PrimaryModuleController::customPresenceCancel(platform::Object* sender) {
    _presence->customCancel(sender);
}

void PrimaryModuleController::customPresenceSheetDidEnd(int returnCode) {
    _presence->customSheetDidEnd(returnCode);
}

// A change of the popup's status and an edit of the text both lead to the same check of the custom
// text.
void PrimaryModuleController::customPresenceStatusChanged(platform::Object* /*sender*/) {
    _presence->validateCustomText();
}

void PrimaryModuleController::textChanged(const platform::Notification& /*notification*/) {
    _presence->validateCustomText();
}

bool PrimaryModuleController::customPresenceSheetVisible() const {
    return _presence->customSheetVisible();
}

void PrimaryModuleController::setCustomPresenceSheetVisible(bool visible) {
    _presence->setCustomSheetVisible(visible);
}

void PrimaryModuleController::selfPresenceChanged(
    const std::shared_ptr<PresenceInfoModifier>& presence) {
    _presence->selfPresenceChanged(presence);
}

// The reference comes straight from _presence's own accessor; a caller that needs the pointer past
// _presence's lifetime must copy it.
const std::shared_ptr<PresenceInfoModifier>& PrimaryModuleController::selfPresence() const {
    return _presence->selfPresence();
}

void PrimaryModuleController::refreshIdleInterval() {
    _presence->refreshIdleInterval();
}

// The idle timer's start and end of idling are passed on with the timer itself, so _presence can
// tell which timer reported.
void PrimaryModuleController::timerBeginsIdling(NQSystemIdleTimer& timer) {
    _presence->beginIdling(timer);
}

void PrimaryModuleController::timerFinishedIdling(NQSystemIdleTimer& timer) {
    _presence->finishIdling(timer);
}

void PrimaryModuleController::saveUserSetting() {
    // This runs before the interface state is saved, so whatever forgetWhenStatusDisabled clears
    // is already gone when saveUserInterfaceStateUsingOVSettings writes.
    _presence->forgetWhenStatusDisabled();
    saveUserInterfaceStateUsingOVSettings();
}

const std::shared_ptr<PresenceInfoModifier>& PrimaryModuleController::presenceInfo() const {
    return _presence->presenceInfo();
}

bool PrimaryModuleController::presenceFeatureEnabled() const {
    return _presence->presenceFeatureEnabled();
}

const std::shared_ptr<NQSystemIdleTimer>& PrimaryModuleController::idleTimer() const {
    return _presence->idleTimer();
}

// The source is moved into _presence, so this controller keeps no reference to it.
void PrimaryModuleController::setIdleTimeSource(std::shared_ptr<platform::IdleTimeSource> source) {
    _presence->setIdleTimeSource(std::move(source));
}

platform::MenuItem* PrimaryModuleController::customStatusMenuItem() const {
    return _presence->customStatusMenuItem();
}

platform::Panel* PrimaryModuleController::customPresenceSheet() const {
    return _presence->customPresenceSheet();
}

platform::TextField* PrimaryModuleController::customPresenceTextField() const {
    return _presence->customPresenceTextField();
}

platform::PopUpButton* PrimaryModuleController::customPresencePopupButton() const {
    return _presence->customPresencePopupButton();
}

platform::Button* PrimaryModuleController::customPresenceOKButton() const {
    return _presence->customPresenceOKButton();
}
