/*
 * Runs the list of emergency addresses. The list loads from the service after the network delay,
 * and each action is gated on idle() (loaded, not busy, not closed). Windows are asked for through
 * pendingWindow_, and the view reports their closing back through windowClosedResult. Removal
 * waits for the confirmation and a delay before asking the service. Next provisions the chosen
 * address on the backend, marks it provisioned in the service, opens the disclaimer and closes
 * with YES.
 */
#include "engine/OVE911ProvisioningModel.h"

#include <algorithm>

std::shared_ptr<OVE911ProvisioningModel> OVE911ProvisioningModel::create() {
    auto model = std::make_shared<OVE911ProvisioningModel>();
    // Registered with the service so that OVE911AddressInputModel::keep can reach it and reload
    // the list.
    if (const auto engine = service())
        engine->setProvisioningModel(model);
    // The view becomes the delegate after create: everything is told on later passes.
    later(model, 0, [](OVE911ProvisioningModel& self) {
        self.setPrompt(statusMessageInitial);
    });
    // Until this runs, loaded_ is false, so idle() blocks add, modify, remove and next.
    later(model, latency("e911List"), [](OVE911ProvisioningModel& self) {
        self.loaded_ = true;
        self.setPrompt(statusMessageNone);
        self.reloadAddresses();
    });
    return model;
}

void OVE911ProvisioningModel::setSelectedAddress(const std::shared_ptr<OVE911Address>& address) {
    if (std::find(list_.begin(), list_.end(), address) != list_.end())
        selected_ = address;
}

bool OVE911ProvisioningModel::canAdd() const {
    return idle();
}

void OVE911ProvisioningModel::add() {
    if (canAdd())
        showChildWindow(e911AddressAdd);
}

bool OVE911ProvisioningModel::canModify() const {
    return idle() && selected_;
}

void OVE911ProvisioningModel::modify() {
    if (canModify())
        showChildWindow(e911AddressModify);
}

bool OVE911ProvisioningModel::canRemove() const {
    return idle() && selected_;
}

void OVE911ProvisioningModel::remove() {
    if (!canRemove())
        return;
    // The address to remove is fixed now, so a selection change while the confirmation is open
    // does not change it.
    pendingRemoval_ = selected_;
    showChildWindow(e911ConfirmRemove);
}

bool OVE911ProvisioningModel::canCancel() const {
    return !closed_;
}

void OVE911ProvisioningModel::cancel() {
    if (!canCancel())
        return;
    // A request under way is forgotten: its answer finds the model closed.
    busy_ = false;
    finish(false);
}

bool OVE911ProvisioningModel::canNext() const {
    // Only an address the service found, or one already provisioned, can be made the line's.
    return idle() && selected_ &&
           (selected_->status() == E911Service::provisionedStatus ||
            selected_->status() == E911Service::geocodedStatus);
}

void OVE911ProvisioningModel::next() {
    const auto engine = service();
    if (!canNext() || !engine)
        return;
    busy_ = true;
    setPrompt(statusMessageProvisioning);
    // Captured so that a later selection or reload does not change which row makeProvisioned
    // marks.
    const auto chosen = selected_;
    std::weak_ptr<OVE911ProvisioningModel> weak = weak_from_this();
    engine->backend()->provisionEmergencyAddress(
        chosen->fields(), engine->context().guard([weak, chosen](bool provisioned) {
            const auto self = weak.lock();
            const auto engine = service();
            if (!self || self->closed_ || !engine)
                return;
            self->busy_ = false;
            if (!provisioned) {
                self->setPrompt(statusMessageUnknownError);
                return;
            }
            // The backend took the address but the service could not store the change, so the
            // prompt shows NotSaved and the model stays open.
            if (!engine->makeProvisioned(chosen->identifier())) {
                self->setPrompt(statusMessageNotSaved);
                return;
            }
            self->setPrompt(statusMessageNone);
            self->reloadAddresses();
            // The disclaimer comes first, so that the view knows it decides the outcome.
            self->pendingWindow_ = disclaimer;
            self->notifyDelegates(
                [](OVE911ProvisioningModelPro& d) { d.ove911ProvisionDisplayChildWindow(disclaimer); });
            // The close request is posted for a later pass, so the delegates hear of the
            // disclaimer before the close.
            self->finish(true);
        }));
}

void OVE911ProvisioningModel::windowClosedResult(bool result) {
    const auto window = pendingWindow_;
    pendingWindow_.reset();
    // Add and modify windows only clear pendingWindow_; only the removal confirmation carries a
    // result this model acts on.
    if (window != e911ConfirmRemove)
        return;
    const auto removal = std::move(pendingRemoval_);
    pendingRemoval_.reset();
    if (!result || !removal || closed_)
        return;
    busy_ = true;
    setPrompt(statusMessageRemoving);
    later(shared_from_this(), latency("e911Remove"), [removal](OVE911ProvisioningModel& self) {
        // A cancel during the delay drops the removal.
        if (self.closed_)
            return;
        self.busy_ = false;
        const auto engine = service();
        if (!engine || !engine->remove(removal->identifier())) {
            self.setPrompt(engine ? statusMessageNotSaved : statusMessageUnknownError);
            return;
        }
        self.setPrompt(statusMessageNone);
        self.reloadAddresses();
    });
}

void OVE911ProvisioningModel::reloadAddresses() {
    const auto engine = service();
    list_ = engine ? engine->addresses() : std::vector<std::shared_ptr<OVE911Address>>{};
    // list_ now holds fresh objects, so the selection is carried over by identifier; if its row is
    // gone, nothing stays selected.
    const auto previous = std::move(selected_);
    selected_.reset();
    if (previous)
        for (const auto& address : list_)
            if (address->identifier() == previous->identifier())
                selected_ = address;
    notifyDelegates([](OVE911ProvisioningModelPro& d) { d.ove911ProvisionAddressListChanged(); });
}

void OVE911ProvisioningModel::setPrompt(OVE911StatusMessage prompt) {
    prompt_ = prompt;
    reportPropertyChanged(statusPromptProperty);
}

void OVE911ProvisioningModel::showChildWindow(OVE911ChildWindow kind) {
    pendingWindow_ = kind;
    later(shared_from_this(), 0, [kind](OVE911ProvisioningModel& self) {
        // A window asked for just before closing is not opened.
        if (self.closed_)
            return;
        self.notifyDelegates(
            [kind](OVE911ProvisioningModelPro& d) { d.ove911ProvisionDisplayChildWindow(kind); });
    });
}

void OVE911ProvisioningModel::finish(bool result) {
    closed_ = true;
    result_ = result;
    later(shared_from_this(), 0,
          [](OVE911ProvisioningModel& self) { self.reportCloseRequested(); });
}
