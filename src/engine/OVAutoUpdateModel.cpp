/*
 * Ties the update dialog model and the availability model to a shared AutoUpdater. The models hold
 * the updater weakly and pass user actions to it. The updater posts each action onto the engine
 * context, where a generation counter, raised by every check, download, cancel and close, drops
 * stale posted work and stale backend replies. It keeps at most one dialog model, reuses it while
 * it is open, and pushes update info and visual states into it. Changes in availability go out to
 * the registered models, which it holds weakly.
 */
#include "engine/OVAutoUpdateModel.h"

#include "engine/EngineContext.h"
#include "engine/OVWindowService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

#include <algorithm>

namespace {

bool isOneOf(std::string_view state, std::initializer_list<std::string_view> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

} // namespace

bool OVAutoUpdateDialogModel::canClose() const {
    return !closed_;
}

// Closing a second time does nothing. The updater's close drops its dialog and makes any pending
// work of it be ignored.
void OVAutoUpdateDialogModel::close() {
    if (!canClose()) {
        return;
    }
    closed_ = true;
    if (auto updater = updater_.lock()) {
        updater->close();
    }
}

// Download is offered from the two offer states and also after a failed download, so a retry takes
// the same path as the first attempt.
bool OVAutoUpdateDialogModel::canDownloadAndInstall() const {
    return !closed_ &&
           isOneOf(visualState_, {updateAvailableVisualState, mandatoryUpdateVisualState,
                                  downloadFailedVisualState});
}

void OVAutoUpdateDialogModel::downloadAndInstall() {
    if (canDownloadAndInstall()) {
        if (auto updater = updater_.lock()) {
            updater->downloadAndInstall();
        }
    }
}

bool OVAutoUpdateDialogModel::canCancel() const {
    return !closed_ &&
           isOneOf(visualState_, {checkingForUpdatesVisualState, downloadingVisualState});
}

void OVAutoUpdateDialogModel::cancel() {
    if (canCancel()) {
        if (auto updater = updater_.lock()) {
            updater->cancel();
        }
    }
}

// Setting the state it already has sends no change notice.
void OVAutoUpdateDialogModel::setVisualState(std::string_view state) {
    if (state == visualState_) {
        return;
    }
    visualState_ = std::string(state);
    propertyChanged(visualStateNameProperty);
}

void OVAutoUpdateDialogModel::setInstallFileName(std::string file) {
    installFileName_ = std::move(file);
    // Unlike the visual state, the file name is announced on every call, even when it is
    // unchanged.
    propertyChanged("installFileName");
}

void OVAutoUpdateDialogModel::requestClose() {
    // This only asks the delegates to close. closed_ stays as it is until close() is called.
    notifyDelegates([](OVAutoUpdateDialogModelPro& d) { d.ovmdCloseRequested(); });
}

// The model is registered with the updater, which keeps only a weak reference, so the returned
// shared pointer is what keeps the model alive.
std::shared_ptr<OVAutoUpdateModel> OVAutoUpdateModel::create() {
    auto updater = StartupService::instance().phoneService()->autoUpdater();
    auto model = std::make_shared<OVAutoUpdateModel>(updater);
    updater->addModel(model);
    return model;
}

// Gives false once the updater is gone.
bool OVAutoUpdateModel::isUpdateAvailable() const {
    auto updater = updater_.lock();
    return updater && updater->isUpdateAvailable();
}

void OVAutoUpdateModel::checkForUpdates() {
    if (auto updater = updater_.lock()) {
        updater->checkForUpdates();
    }
}

// Turns the stored info into one of three offer states: no update, mandatory update or optional
// update.
std::string_view AutoUpdater::offerState() const {
    if (!info_.available) {
        return OVAutoUpdateDialogModel::noUpdateAvailableVisualState;
    }
    return info_.mandatory ? OVAutoUpdateDialogModel::mandatoryUpdateVisualState
                           : OVAutoUpdateDialogModel::updateAvailableVisualState;
}

// An open dialog is reused and only gets new info and a new state. A closed or absent one is
// replaced by a new model that points back weakly, and only that new model is shown through the
// window service.
std::shared_ptr<OVAutoUpdateDialogModel> AutoUpdater::showDialog(std::string_view state) {
    if (dialog_ && !dialog_->isClosed()) {
        dialog_->setInfo(info_);
        dialog_->setVisualState(state);
        return dialog_;
    }
    dialog_ = std::make_shared<OVAutoUpdateDialogModel>(weak_from_this());
    dialog_->setInfo(info_);
    dialog_->setVisualState(state);
    OVWindowService::showModel(dialog_);
    return dialog_;
}

void AutoUpdater::setInfo(const UpdateInfo& info) {
    // The info always reaches the dialog, but models are told only when availability flips.
    const bool changed = info.available != info_.available;
    info_ = info;
    if (dialog_) {
        dialog_->setInfo(info_);
    }
    if (changed) {
        // Expired models are purged, and the list is copied so that a model reacting to the change
        // cannot disturb the iteration.
        std::erase_if(models_, [](const auto& weak) { return weak.expired(); });
        const auto models = models_;
        for (const auto& weak : models) {
            if (auto model = weak.lock()) {
                model->availabilityChanged();
            }
        }
    }
}

void AutoUpdater::checkForUpdates() {
    if (!context_) {
        return;
    }
    // Each call takes a new generation, which both the posted work and the backend reply check.
    // Example: a check gets generation 1, then a cancel gets 2 before the reply arrives; the reply
    // sees 1 ≠ 2 and is dropped.
    const unsigned generation = ++generation_;
    std::weak_ptr<AutoUpdater> weak = weak_from_this();
    context_->post([weak, generation] {
        auto self = weak.lock();
        if (!self || generation != self->generation_) {
            return;
        }
        // The dialog shows "checking" before the backend is asked. The user name is empty when
        // there is no phone.
        self->showDialog(OVAutoUpdateDialogModel::checkingForUpdatesVisualState);
        const auto phone = self->context_->phone();
        self->context_->backend()->checkForUpdates(
            phone ? phone->userName() : std::string(),
            self->context_->guard([weak, generation](const UpdateInfo& info) {
                auto updater = weak.lock();
                if (!updater || generation != updater->generation_) {
                    return;
                }
                updater->setInfo(info);
                // The info is stored in any case, but the offer state is shown only when a dialog
                // is still open.
                if (updater->dialog_ && !updater->dialog_->isClosed()) {
                    updater->dialog_->setVisualState(updater->offerState());
                }
            }));
    });
}

// Update info that comes in from elsewhere. Only a mandatory update pops up the dialog; an
// optional one only updates the info and the models.
void AutoUpdater::announce(const UpdateInfo& info) {
    setInfo(info);
    if (info.available && info.mandatory) {
        showDialog(OVAutoUpdateDialogModel::mandatoryUpdateVisualState);
    }
}

void AutoUpdater::downloadAndInstall() {
    if (!context_) {
        return;
    }
    const unsigned generation = ++generation_;
    std::weak_ptr<AutoUpdater> weak = weak_from_this();
    context_->post([weak, generation] {
        auto self = weak.lock();
        auto phone = self ? self->context_->phone() : nullptr;
        // These conditions are checked when the posted work runs, not when the call is made. It
        // needs a phone for the settings folder and a dialog that still allows downloading.
        if (!phone || generation != self->generation_ || !self->dialog_ ||
            !self->dialog_->canDownloadAndInstall()) {
            return;
        }
        self->dialog_->setVisualState(OVAutoUpdateDialogModel::downloadingVisualState);
        // The version named in the stored info is downloaded into the user's settings folder.
        self->context_->backend()->downloadUpdate(
            self->info_.newAppVersion, phone->getUserSettingFolder(),
            self->context_->guard(
                [weak, generation](const std::optional<std::filesystem::path>& file) {
                    auto updater = weak.lock();
                    if (!updater || generation != updater->generation_ || !updater->dialog_) {
                        return;
                    }
                    auto dialog = updater->dialog_;
                    // The file name is set before the installing state, so the installing page
                    // reads the new name.
                    if (file) {
                        dialog->setInstallFileName(file->string());
                        dialog->setVisualState(OVAutoUpdateDialogModel::installingVisualState);
                    } else {
                        dialog->setVisualState(OVAutoUpdateDialogModel::downloadFailedVisualState);
                    }
                }));
    });
}

void AutoUpdater::cancel() {
    if (!context_) {
        return;
    }
    const unsigned generation = ++generation_;
    std::weak_ptr<AutoUpdater> weak = weak_from_this();
    context_->post([weak, generation] {
        auto self = weak.lock();
        if (!self || generation != self->generation_ || !self->dialog_) {
            return;
        }
        // A cancel during a check ends at "no update available". A cancel during a download goes
        // back to the offer that the stored info gives.
        const bool wasChecking = self->dialog_->getVisualStateName() ==
                                 OVAutoUpdateDialogModel::checkingForUpdatesVisualState;
        self->dialog_->setVisualState(wasChecking
                                          ? OVAutoUpdateDialogModel::noUpdateAvailableVisualState
                                          : self->offerState());
    });
}

void AutoUpdater::close() {
    // Unlike the other actions, close acts at once. Bumping the generation makes pending posts and
    // replies be ignored, and dropping the dialog makes the next showDialog create a new one.
    ++generation_;
    dialog_.reset();
}
