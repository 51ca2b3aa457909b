#pragma once

#include "engine/OVE911ModelBase.h"

#include <memory>

// The emergency-service disclaimer: accepted or declined, then the model asks to close.
class OVE911DisclaimerModel : public OVE911Model<OVE911ModelBasePro>,
                              public std::enable_shared_from_this<OVE911DisclaimerModel> {
public:
    static std::shared_ptr<OVE911DisclaimerModel> create();

    std::string_view sourceName() const override { return "OVE911DisclaimerModel"; }

    bool canAccept() const { return !closed_; }
    void accept();
    bool canDecline() const { return !closed_; }
    void decline();
    bool result() const { return result_; }

private:
    void finish(bool result);
    bool closed_ = false;
    bool result_ = false;
};

// Whether the emergency address on file is still right: Yes or No, then the model asks to
// close. No tells the service, which asks the user to provision an address at the next
// sign-in.
class OVE911AddressConfirmationModel
    : public OVE911Model<OVE911ModelBasePro>,
      public std::enable_shared_from_this<OVE911AddressConfirmationModel> {
public:
    static std::shared_ptr<OVE911AddressConfirmationModel> create();

    std::string_view sourceName() const override { return "OVE911AddressConfirmationModel"; }

    bool canYes() const { return !closed_; }
    void yes();
    bool canNo() const { return !closed_; }
    void no();
    bool result() const { return result_; }
    // The line's emergency address the user is asked about; nullptr when none is on file.
    std::shared_ptr<OVE911Address> addressOnFile() const;

private:
    void finish(bool result);
    bool closed_ = false;
    bool result_ = false;
};
