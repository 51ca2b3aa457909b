/*
 * Keeps the user's own presence and relays contacts' presence reports, presence requests and the
 * session's start to delegates. PresenceInfoModifier::publish hands status and message to the
 * backend. When the backend answers, it records them as published and calls selfPresencePublished
 * on the phone's presence service, which notifies selfPresenceUpdated. Custom presences are stored
 * as an array of status and message objects in the phone's preference settings.
 * contactPresenceChanged updates each matching contact, then tells delegates, the IM service, the
 * toast service and the alert list, in that order.
 */
#include "engine/PresenceService.h"

#include "engine/ChatInstances.h"
#include "engine/EngineContext.h"
#include "engine/EngineEvents.h"
#include "engine/OVIMService.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "platform/foundation/Log.h"

void PresenceInfoModifier::publish() {
    if (!context_) {
        return;
    }
    // Status and message are copied now, so the callback records what was actually sent even if
    // setStatus or setMessage run again before the backend answers.
    const auto status = status_;
    const auto message = message_;
    auto self = this;
    auto phone = context_->phone();
    // Held weakly, so if the presence service is gone when the answer arrives, nothing is recorded
    // and no delegate is told. With no phone, the weak pointer is empty from the start.
    std::weak_ptr<PresenceService> presence = phone ? phone->getPresenceService() : nullptr;
    context_->backend()->publishPresence(status, message,
                                         context_->guard([self, presence, status, message] {
                                             // The presence lives as long as its service, which the
                                             // engine keeps.
                                             if (auto service = presence.lock()) {
                                                 self->publishedStatus_ = status;
                                                 self->publishedMessage_ = message;
                                                 service->selfPresencePublished();
                                             }
                                         }));
}

// The published fields are cleared too, so publishedStatus reads as empty until the next confirmed
// publish.
void PresenceInfoModifier::reset() {
    status_ = OVPresenceStatus::statusAvailable;
    message_.clear();
    publishedStatus_.reset();
    publishedMessage_.clear();
}

PresenceService::PresenceService(std::shared_ptr<EngineContext> context)
    : context_(std::move(context)),
      selfPresence_(std::make_shared<PresenceInfoModifier>(context_)) {}

// False when there is no context, the engine has not started, there is no phone, or the account
// service has no default account with the presence feature.
bool PresenceService::presenceAllowed() const {
    if (!context_ || !context_->started()) {
        return false;
    }
    auto phone = context_->phone();
    return phone &&
           phone->getAccountService()->defaultAccount(OVAccountFeature::featurePresence) != nullptr;
}

namespace {

// Any missing link (no context, no phone, no preference root) yields nullptr, and then reading
// custom presences returns nothing and storing them does nothing.
std::shared_ptr<SettingBlock>
customPresencesSetting(const std::shared_ptr<EngineContext>& context) {
    const auto phone = context ? context->phone() : nullptr;
    const auto root = phone ? phone->getPreferenceSettings() : nullptr;
    return root ? root->sub("presence")->sub("customPresences") : nullptr;
}

// Whether the user asked to be told when the contact becomes available.
bool isOnAlertList(const OVEntity& contact) {
    // A missing field counts as not on the list; only the exact true value puts the contact on it.
    const auto field = contact.getFieldByName(OVField::fieldAlertEnabled);
    return field && field->valueStr() == OVField::fieldValueTrue;
}

} // namespace

std::vector<std::shared_ptr<PresenceInfoModifier>> PresenceService::getCustomPresences() const {
    std::vector<std::shared_ptr<PresenceInfoModifier>> presences;
    const auto setting = customPresencesSetting(context_);
    if (!setting)
        return presences;
    // A stored value that is not an array reads as no custom presences. Each entry's stored
    // integer is narrowed and overwrites the statusNone that getNewPresenceInfo starts with.
    if (const platform::Value::Array* stored = setting->value().array()) {
        for (const platform::Value& entry : *stored) {
            auto presence = getNewPresenceInfo();
            presence->setStatus(static_cast<int>(entry["status"].integerValue()));
            presence->setMessage(entry["message"].stringValue());
            presences.push_back(std::move(presence));
        }
    }
    return presences;
}

std::shared_ptr<PresenceInfoModifier> PresenceService::getNewPresenceInfo() const {
    auto presence = std::make_shared<PresenceInfoModifier>(context_);
    presence->setStatus(OVPresenceStatus::statusNone);
    return presence;
}

void PresenceService::setCustomPresences(
    const std::vector<std::shared_ptr<PresenceInfoModifier>>& presences) {
    const auto setting = customPresencesSetting(context_);
    if (!setting)
        return;
    // The whole list replaces what was stored; null entries are skipped, so storing a, nullptr, b
    // keeps two entries in that order.
    platform::Value::Array stored;
    for (const auto& presence : presences) {
        if (!presence)
            continue;
        platform::Value entry;
        entry.setObject("status", platform::Value(static_cast<long long>(presence->status())));
        entry.setObject("message", platform::Value(presence->message()));
        stored.push_back(std::move(entry));
    }
    setting->setValue(platform::Value(std::move(stored)), true);
}

void PresenceService::selfPresencePublished() {
    // Delegates are given the service's own self-presence record, whichever record was published.
    notifyDelegates([&](OVPresenceServicePro& d) { d.selfPresenceUpdated(selfPresence_); });
}

void PresenceService::contactPresenceChanged(const std::string& reported, OVPresenceStatus status,
                                             const std::string& message) {
    auto phone = context_ ? context_->phone() : nullptr;
    if (!phone) {
        return;
    }
    // A chat address may come with the instance it is online on: "bob@chat.example/desk".
    const auto split = splitChatInstance(reported);
    const std::string& address = split.address;
    const std::string& resource = split.instance;
    // Stays SIP unless a matched contact's chat address equals the reported address; if no contact
    // matched, delegates still hear the report as SIP.
    auto protocol = OVAccountProtocol::SIPprotocol;
    std::vector<std::shared_ptr<Toast>> toasts;
    bool announce = false;
    for (const auto& contact : phone->getContactManager()->lookup("", address, "")) {
        auto jid = contact->getFieldByName(OVFieldNames::fieldJidAddr);
        const bool chat = jid && OVEntity::sameAddress(jid->valueStr(), address);
        if (chat) {
            protocol = OVAccountProtocol::XMPPprotocol;
        }
        // The previous state is read before update so that transitions can be detected; each
        // contact sharing the address gets its own update and toast.
        const auto presence = contact->defaultPresence();
        const bool wasOffline = OVPresenceData::isOfflineStatus(presence->status());
        const bool wasAvailable = presence->status() == OVPresenceStatus::statusAvailable;
        presence->update(status, message);
        // The resource is kept only while a chat contact is online; an offline report or a
        // non-chat contact clears it.
        setPresenceResourceOf(
            *contact, chat && !OVPresenceData::isOfflineStatus(status) ? resource : std::string());
        contact->presenceChanged();
        const bool isOffline = OVPresenceData::isOfflineStatus(status);
        // A toast comes only when the contact crosses between offline and online: offline to
        // available gives an online toast, while a change between two statuses on the same side
        // gives none.
        if (wasOffline != isOffline) {
            auto toast = std::make_shared<Toast>(isOffline ? Toast::typeContactOffline
                                                           : Toast::typeContactOnline);
            toast->setContact(contact);
            toast->setDisplay(contact->displayName(), address);
            toasts.push_back(std::move(toast));
        }
        // A contact on the alert list who becomes available is announced as well, whatever
        // the online notices do.
        announce = announce || (!wasAvailable && status == OVPresenceStatus::statusAvailable &&
                                isOnAlertList(*contact));
    }
    // The lists learn of the change before a toast announces it.
    notifyDelegates([&](OVPresenceServicePro& d) {
        d.presenceUpdated(address, protocol, status, message, false);
    });
    // The IM service hears the bare address, without the resource.
    if (auto im = phone->getIMService()) {
        im->participantPresenceChanged(address);
    }
    for (const auto& toast : toasts) {
        phone->getToastService()->addToast(toast);
    }
    // The alert-list notice comes after the toasts. It needs a startup service and at least one
    // matching alert-list contact that just became available.
    if (StartupService* startup = context_->startup(); announce && startup) {
        startup->events().alertListNotice(address);
    }
}

void PresenceService::receivePresenceRequest(std::shared_ptr<PresenceRequest> request) {
    // A blocked party's request is dropped unseen and unanswered. Blocking everyone who is not a
    // contact leaves requests alone: asking is how one becomes a contact.
    if (auto phone = context_ ? context_->phone() : nullptr;
        phone && phone->getPrivacyService()->isBlocked(request->address())) {
        platform::Log("A presence request from a blocked party was dropped");
        return;
    }
    // Also reached with no context or no phone, in which case no block check ran.
    notifyDelegates([&](OVPresenceServicePro& d) { d.presenceRequest(request); });
}

void PresenceService::presenceAccountEnabled(OVAccountProtocol protocol) {
    // Only the first presence account enabled in a session is announced; later ones, even of
    // another protocol, are dropped until resetSession.
    if (initialized_) {
        return;
    }
    initialized_ = true;
    notifyDelegates([&](OVPresenceServicePro& d) { d.presenceInitialized(protocol); });
}

void PresenceService::resetSession() {
    // initialized_ is cleared so the next presenceAccountEnabled announces presenceInitialized
    // again.
    forgetPresenceResources();
    selfPresence_->reset();
    initialized_ = false;
}
