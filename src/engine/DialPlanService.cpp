#include "engine/DialPlanService.h"

#include "engine/DialString.h"
#include "engine/EngineContext.h"
#include "engine/PhoneService.h"

bool DialPlanService::isPhoneNumber(std::string_view text) {
    return DialString::isPhoneNumber(text);
}

DialPlanService::Resolution DialPlanService::resolve(std::string_view text) const {
    const DialString dial(text);
    switch (dial.kind()) {
    case DialString::Kind::nothing:
        return {{}, dial.whyNot()};
    case DialString::Kind::phoneNumber:
        return {dial.text(), {}};
    case DialString::Kind::address:
        // A user at a domain typed without a scheme is a SIP address, as on any phone.
        if (const auto at = dial.text().find('@');
            at != 0 && at != std::string::npos &&
            (dial.text().find(':') == std::string::npos || at < dial.text().find(':')))
            return {"sip:" + dial.text(), {}};
        return {dial.text(), {}};
    case DialString::Kind::name:
        break;
    }
    // A name alone is a user at the calling account's domain.
    const std::string domain = callingDomain();
    if (domain.empty())
        return {dial.text(), {}};
    return {"sip:" + dial.text() + "@" + domain, {}};
}

DialPlanService::Resolution DialPlanService::resolveParty(std::string_view text) const {
    Resolution resolved = resolve(text);
    if (resolved && DialString(text).kind() == DialString::Kind::phoneNumber)
        if (const std::string domain = callingDomain(); !domain.empty())
            resolved.address = "sip:" + resolved.address + "@" + domain;
    return resolved;
}

std::string DialPlanService::callingDomain() const {
    const auto phone = context_ ? context_->phone() : nullptr;
    const auto account =
        phone ? phone->getAccountService()->defaultAccount(OVAccountFeature::featureCall) : nullptr;
    return account ? account->domain() : std::string();
}

bool DialPlanService::isNumberCallable(std::string_view text) {
    if (dialString(text).empty())
        return false;
    if (context_) {
        std::weak_ptr<DialPlanService> weak = weak_from_this();
        context_->post([weak] {
            if (auto self = weak.lock())
                self->notifyDelegates([](OVDialPlanServicePro& d) { d.ovdsReadyToDial(); });
        });
    }
    return true;
}
