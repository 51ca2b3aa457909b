/*
 * Keeps the phone's notices to the user. create registers the model as the phone's delegate, and
 * the destructor removes it. networkStatusChanged adds the network notice when the network goes
 * down and withdraws it when it comes back, telling delegates each time.
 */
#include "engine/OVNotificationModel.h"

#include "engine/StartupService.h"

#include <algorithm>

std::shared_ptr<OVNotificationModel> OVNotificationModel::create() {
    auto model = std::make_shared<OVNotificationModel>();
    if (auto phone = StartupService::instance().phoneService()) {
        model->phone_ = phone;
        phone->setDelegate(model.get());
    }
    return model;
}

OVNotificationModel::~OVNotificationModel() {
    if (auto phone = phone_.lock())
        phone->removeDelegate(this);
}

void OVNotificationModel::networkStatusChanged(bool up) {
    // Holds a strong reference so the model stays alive while its delegates are called.
    auto self = shared_from_this();
    const std::string notice = messageNetworkProblem;
    // Looking for the held notice first means repeated reports of the same state add or remove
    // nothing and notify no one.
    const auto held = std::find(messages_.begin(), messages_.end(), notice);
    if (up && held != messages_.end()) {
        messages_.erase(held);
        notifyDelegates(
            [&](OVNotificationModelPro& d) { d.ovmdNotificationModelMessageRemoved(notice); });
    } else if (!up && held == messages_.end()) {
        messages_.push_back(notice);
        notifyDelegates(
            [&](OVNotificationModelPro& d) { d.ovmdNotificationModelMessageAdded(notice); });
    }
}
