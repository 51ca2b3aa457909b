/*
 * Collects a feedback form (a type, free comments and two scored items) and sends it to the
 * support service. canSubmit needs a type or at least one score. submit builds a dictionary, posts
 * it as a property list and reports the reply to the delegates.
 */
#include "engine/OVFeedback.h"

#include "engine/EngineBackend.h"
#include "engine/EngineContext.h"
#include "engine/StartupService.h"
#include "engine/SupportServiceClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

namespace {

// Indexed by type_, which setFeedbackType keeps within 0 to typeCount - 1.
constexpr const char* kTypeNames[OVFeedback::typeCount] = {
    "none", "install", "use", "network", "callim", "performance", "other"};

} // namespace

void OVFeedbackItem::setScore(int score) {
    // Any score outside 1 to highestScore becomes none, for example 0 or highestScore + 1. The
    // delegates hear of every call, whether the score changed or not.
    score_ = score >= 1 && score <= highestScore ? score : feedbackItemScoreNone;
    notifyDelegates([](OVFeedbackItemPro& d) { d.ovfbScoreSetEvent(); });
}

std::shared_ptr<OVFeedback> OVFeedback::create() {
    return std::make_shared<OVFeedback>(StartupService::instance().context());
}

OVFeedback::OVFeedback(std::shared_ptr<EngineContext> context) : context_(std::move(context)) {
    // Product satisfaction comes first, then usefulness; submit writes each under its own key.
    items_.push_back(
        std::make_shared<OVFeedbackItem>(OVFeedbackItem::feedbackItemIdProductSatisfaction));
    items_.push_back(std::make_shared<OVFeedbackItem>(OVFeedbackItem::feedbackItemIdUsefulness));
}

std::string OVFeedback::privacyPolicyUrl() const {
    if (context_) {
        const std::string configured =
            context_->backend()->configuration("supportService")["privacyPolicyUrl"].stringValue();
        // An empty or missing configured value falls back to the built-in address.
        if (!configured.empty())
            return configured;
    }
    return "https://www.lumiq.example/privacy";
}

void OVFeedback::setFeedbackType(int type) {
    // An out-of-range type resets to 0, which canSubmit treats as no type chosen.
    type_ = type >= 0 && type < typeCount ? type : 0;
}

bool OVFeedback::canSubmit() const {
    if (submitting_ || submitted_)
        return false;
    if (type_ != 0)
        return true;
    for (const auto& item : items_)
        if (item->score() != OVFeedbackItem::feedbackItemScoreNone)
            return true;
    return false;
}

void OVFeedback::submit() {
    if (!canSubmit())
        return;
    submitting_ = true;
    platform::Value body{platform::Value::Dictionary{}};
    body.setObject("type", type_);
    body.setObject("typeName", kTypeNames[type_]);
    body.setObject("comments", comments_);
    for (const auto& item : items_)
        body.setObject(item->itemId() == OVFeedbackItem::feedbackItemIdProductSatisfaction
                           ? "productSatisfaction"
                           : "usefulness",
                       item->score());
    const auto& bundle = platform::Bundle::mainBundle();
    body.setObject("version",
                   bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue());
    std::weak_ptr<OVFeedback> weak = weak_from_this();
    SupportServiceClient::post(context_, "/feedback", "application/xml", body.toPropertyList(),
                               nullptr, [weak](SupportReply reply) {
                                   auto self = weak.lock();
                                   if (!self)
                                       return;
                                   self->submitting_ = false;
                                   // Only an accepted reply marks the form submitted; a refused
                                   // one clears submitting_, so canSubmit allows another try.
                                   self->submitted_ = reply.accepted();
                                   const bool success = reply.accepted();
                                   const int code = reply.code();
                                   self->notifyDelegates([&](OVFeedbackPro& d) {
                                       d.ovfbSubmitComplete(success, code);
                                   });
                               });
}
