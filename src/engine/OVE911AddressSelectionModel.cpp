/*
 * Lets the user pick one of the matches the address-input model handed its view. Select or cancel
 * closes it, and result() with selectedAddress() tell the input model what was chosen.
 */
#include "engine/OVE911AddressSelectionModel.h"

#include <algorithm>

std::shared_ptr<OVE911AddressSelectionModel>
OVE911AddressSelectionModel::createWithData(const std::shared_ptr<OVObject>& data) {
    auto model = std::make_shared<OVE911AddressSelectionModel>();
    // Data of any other type, or nullptr, leaves the list empty.
    if (const auto matches = std::dynamic_pointer_cast<OVE911AddressMatches>(data))
        model->list_ = matches->matches();
    later(model, 0, [](OVE911AddressSelectionModel& self) {
        self.notifyDelegates(
            [](OVE911AddressSelectionModelPro& d) { d.ove911AddressSelectionAddressListChanged(); });
    });
    return model;
}

void OVE911AddressSelectionModel::setSelectedAddress(
    const std::shared_ptr<OVE911Address>& address) {
    // Addresses are compared by pointer, so one not in the list, nullptr included, leaves the
    // selection as it was.
    if (std::find(list_.begin(), list_.end(), address) != list_.end())
        selected_ = address;
}

void OVE911AddressSelectionModel::select() {
    if (canSelect())
        finish(true);
}

void OVE911AddressSelectionModel::cancel() {
    if (canCancel())
        finish(false);
}

void OVE911AddressSelectionModel::finish(bool result) {
    closed_ = true;
    result_ = result;
    later(shared_from_this(), 0,
          [](OVE911AddressSelectionModel& self) { self.reportCloseRequested(); });
}
