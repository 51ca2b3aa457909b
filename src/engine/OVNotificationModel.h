#pragma once

#include "engine/OVModel.h"
#include "engine/PhoneService.h"

#include <memory>
#include <string>
#include <vector>

// Callbacks of the notification model.
class OVNotificationModelPro : public virtual OVModelPro {
public:
    virtual void ovmdNotificationModelPropertyChanged(const std::string& /*propertyName*/) {}
    virtual void ovmdNotificationModelFocusRequested() {}
    virtual void ovmdNotificationModelMessageAdded(const std::string& /*message*/) {}
    // The engine withdrew a notice: whatever the interface shows for it is out of date.
    virtual void ovmdNotificationModelMessageRemoved(const std::string& /*message*/) {}
};

// The engine's notices to the user about the phone as a whole. While the network is down the
// model holds the notice "networkProblem" and withdraws it as soon as the network is back,
// before the phone reports its new status. Made with create(), it follows the running phone
// until it is released.
class OVNotificationModel : public OVModelOf<OVNotificationModelPro>,
                            public OVPhoneServicePro,
                            public std::enable_shared_from_this<OVNotificationModel> {
public:
    static constexpr const char* messageNetworkProblem = "networkProblem";

    static std::shared_ptr<OVNotificationModel> create();
    ~OVNotificationModel() override;

    // The notices held, oldest first.
    const std::vector<std::string>& messages() const { return messages_; }

    void networkStatusChanged(bool up) override;

private:
    std::weak_ptr<PhoneService> phone_;
    std::vector<std::string> messages_;
};
