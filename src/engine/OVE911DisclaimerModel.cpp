/*
 * Two yes-or-no models: the disclaimer, and the confirmation of the address on file. Each ends
 * once, stores its answer in result_ and posts the close request for a later pass. No on the
 * confirmation also tells the service to withdraw the provisioned address.
 */
#include "engine/OVE911DisclaimerModel.h"

std::shared_ptr<OVE911DisclaimerModel> OVE911DisclaimerModel::create() {
    return std::make_shared<OVE911DisclaimerModel>();
}

void OVE911DisclaimerModel::accept() {
    if (canAccept())
        finish(true);
}

void OVE911DisclaimerModel::decline() {
    if (canDecline())
        finish(false);
}

void OVE911DisclaimerModel::finish(bool result) {
    closed_ = true;
    result_ = result;
    later(shared_from_this(), 0, [](OVE911DisclaimerModel& self) { self.reportCloseRequested(); });
}

std::shared_ptr<OVE911AddressConfirmationModel> OVE911AddressConfirmationModel::create() {
    return std::make_shared<OVE911AddressConfirmationModel>();
}

void OVE911AddressConfirmationModel::yes() {
    if (canYes())
        finish(true);
}

void OVE911AddressConfirmationModel::no() {
    if (!canNo())
        return;
    // With no service running there is nothing to withdraw, but the model still closes with NO.
    if (const auto engine = service())
        engine->withdrawProvisioned();
    finish(false);
}

std::shared_ptr<OVE911Address> OVE911AddressConfirmationModel::addressOnFile() const {
    // Returns the first address whose status is provisioned; nullptr when no service runs or no
    // address has that status.
    if (const auto engine = service())
        for (const auto& address : engine->addresses())
            if (address->status() == E911Service::provisionedStatus)
                return address;
    return nullptr;
}

void OVE911AddressConfirmationModel::finish(bool result) {
    closed_ = true;
    result_ = result;
    later(shared_from_this(), 0,
          [](OVE911AddressConfirmationModel& self) { self.reportCloseRequested(); });
}
