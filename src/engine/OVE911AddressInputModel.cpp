/*
 * Holds one emergency address being typed and sends it for checking. input() asks the backend to
 * check the fields, and by the answer keeps the first match, opens the selection or an alert
 * through the delegates, or shows an error prompt. A kept address goes to the service with
 * replacing_ naming the row it replaces; the provisioning model then reloads its list and this
 * model closes. closed_ and busy_ gate every action, and answers that come after the model closed
 * or was freed are dropped.
 */
#include "engine/OVE911AddressInputModel.h"

#include "engine/OVE911ProvisioningModel.h"

namespace {

// True for an empty string or one of only spaces, tabs and line breaks, so "  " counts as not
// filled in.
bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

OVE911AddressInputModel::OVE911AddressInputModel(std::string title, std::string buttonText,
                                                 std::optional<long long> replacing)
    : title_(std::move(title)), buttonText_(std::move(buttonText)), replacing_(replacing) {}

std::shared_ptr<OVE911AddressInputModel>
OVE911AddressInputModel::createWithTitle(std::string title, std::string buttonText) {
    return std::shared_ptr<OVE911AddressInputModel>(
        new OVE911AddressInputModel(std::move(title), std::move(buttonText), std::nullopt));
}

std::shared_ptr<OVE911AddressInputModel>
OVE911AddressInputModel::createWithAddress(const std::shared_ptr<OVE911Address>& address,
                                           std::string title, std::string buttonText) {
    // With an address, the model replaces that stored row (its identifier goes into replacing_)
    // and starts from its fields; with nullptr it behaves like createWithTitle.
    auto model = std::shared_ptr<OVE911AddressInputModel>(new OVE911AddressInputModel(
        std::move(title), std::move(buttonText),
        address ? std::optional<long long>(address->identifier()) : std::nullopt));
    if (address)
        model->fields_ = address->fields();
    return model;
}

bool OVE911AddressInputModel::canInput() const {
    // Street, city, state and postal code are required; the second address line may stay blank.
    // busy_ keeps a second check from starting while one is under way.
    return !busy_ && !closed_ && !blank(fields_.address1) && !blank(fields_.community) &&
           !blank(fields_.state) && !blank(fields_.postalCode);
}

void OVE911AddressInputModel::input() {
    const auto engine = service();
    if (!canInput() || !engine)
        return;
    busy_ = true;
    setPrompt(replacing_ ? statusMessageModifying : statusMessageAdding);
    // The answer holds only a weak reference, so a model freed before it arrives is not touched.
    std::weak_ptr<OVE911AddressInputModel> weak = weak_from_this();
    engine->backend()->checkEmergencyAddress(
        fields_, engine->context().guard([weak](const E911CheckAnswer& answer) {
            const auto self = weak.lock();
            // After cancel or a kept address the model is closed, and a late answer is ignored.
            if (!self || self->closed_)
                return;
            self->busy_ = false;
            using Outcome = E911CheckAnswer::Outcome;
            switch (answer.outcome) {
            case Outcome::accepted:
                // An accepted answer with no match falls through to the unknown-error prompt, as a
                // failed one does.
                if (!answer.matches.empty()) {
                    self->keep(answer.matches.front());
                    return;
                }
                break;
            case Outcome::choose: {
                std::vector<std::shared_ptr<OVE911Address>> matches;
                for (const auto& match : answer.matches)
                    matches.push_back(
                        std::make_shared<OVE911Address>(0, match, E911Service::geocodedStatus));
                self->setPrompt(statusMessageNone);
                self->showChildWindow(e911AddressSelection,
                                      std::make_shared<OVE911AddressMatches>(std::move(matches)));
                return;
            }
            case Outcome::invalid:
                self->setPrompt(statusMessageNone);
                self->showChildWindow(invalidDialog, std::make_shared<OVE911InvalidFields>(
                                                         answer.invalidFields));
                return;
            case Outcome::refused:
                self->setPrompt(statusMessageNone);
                self->showChildWindow(errorDialog, nullptr);
                return;
            case Outcome::failed:
                break;
            }
            self->setPrompt(statusMessageUnknownError);
        }));
}

bool OVE911AddressInputModel::canCancel() const {
    return !closed_;
}

void OVE911AddressInputModel::cancel() {
    if (canCancel())
        finish();
}

void OVE911AddressInputModel::setWindowClosedResult(bool result,
                                                    const std::shared_ptr<OVE911Address>& address) {
    // Only a YES with a chosen address keeps it; NO or nullptr leaves the typed fields in place
    // for another try.
    if (result && address && !closed_)
        keep(address->fields());
}

void OVE911AddressInputModel::keep(const E911AddressFields& fields) {
    const auto engine = service();
    // A failed store shows NotSaved and a missing service shows the unknown error; either way the
    // model stays open.
    if (!engine || !engine->keep(fields, E911Service::geocodedStatus, replacing_)) {
        setPrompt(engine ? statusMessageNotSaved : statusMessageUnknownError);
        return;
    }
    setPrompt(statusMessageNone);
    // The provisioning list is reloaded so it shows the kept or replaced row before this model
    // closes.
    if (const auto provisioning = engine->provisioningModel())
        provisioning->reloadAddresses();
    finish();
}

void OVE911AddressInputModel::setPrompt(OVE911StatusMessage prompt) {
    prompt_ = prompt;
    reportPropertyChanged(statusPromptProperty);
}

void OVE911AddressInputModel::showChildWindow(OVE911ChildWindow kind,
                                              std::shared_ptr<OVObject> data) {
    notifyDelegates([&](OVE911AddressInputModelPro& d) {
        d.ove911AddressInputDisplayChildWindow(kind, data);
    });
}

void OVE911AddressInputModel::finish() {
    // closed_ is set at once so further actions and late answers are refused; the close request
    // itself reaches the delegates on a later pass.
    closed_ = true;
    later(shared_from_this(), 0,
          [](OVE911AddressInputModel& self) { self.reportCloseRequested(); });
}
