#pragma once

#include "engine/OVE911ModelBase.h"

#include <memory>
#include <vector>

// Callbacks of the selection model.
class OVE911AddressSelectionModelPro : public virtual OVE911ModelBasePro {
public:
    virtual void ove911AddressSelectionAddressListChanged() {}
};

// The choice among the addresses the service found for a typed one. Select and Cancel each
// end it: the model asks to close, its result saying whether an address was chosen.
class OVE911AddressSelectionModel
    : public OVE911Model<OVE911AddressSelectionModelPro>,
      public std::enable_shared_from_this<OVE911AddressSelectionModel> {
public:
    // `data` is what the address-input model handed its view with the request.
    static std::shared_ptr<OVE911AddressSelectionModel>
    createWithData(const std::shared_ptr<OVObject>& data);

    std::string_view sourceName() const override { return "OVE911AddressSelectionModel"; }

    const std::vector<std::shared_ptr<OVE911Address>>& addressList() const { return list_; }
    void setSelectedAddress(const std::shared_ptr<OVE911Address>& address);
    const std::shared_ptr<OVE911Address>& selectedAddress() const { return selected_; }

    bool canSelect() const { return !closed_ && selected_ != nullptr; }
    void select();
    bool canCancel() const { return !closed_; }
    void cancel();
    bool result() const { return result_; }

private:
    void finish(bool result);

    std::vector<std::shared_ptr<OVE911Address>> list_;
    std::shared_ptr<OVE911Address> selected_;
    bool closed_ = false;
    bool result_ = false;
};
