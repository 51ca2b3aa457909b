/*
 * Posts a body to the support service through a transport the program installs, and turns the
 * transport's response into a SupportReply. The transport sits in one process-wide slot that
 * setTransport fills and post reads once per call. The address and the time limit come from the
 * "preferences/support" settings. When the address is not set, it falls back to the demo service
 * if the backend configuration names one.
 */
#include "engine/SupportServiceClient.h"

#include "engine/EngineBackend.h"
#include "engine/EngineContext.h"
#include "engine/PhoneService.h"
#include "engine/SimulatedSupportService.h"
#include "platform/foundation/Value.h"

namespace {

std::shared_ptr<SupportServiceTransport>& sharedTransport() {
    static std::shared_ptr<SupportServiceTransport> transport;
    return transport;
}

// Walks phone, preference settings, "preferences", "support" and the key, returning null as soon
// as any step is missing, including when the context is null.
std::shared_ptr<SettingBlock> supportLeaf(EngineContext* context, const char* key) {
    const auto phone = context ? context->phone() : nullptr;
    const auto root = phone ? phone->getPreferenceSettings() : nullptr;
    const auto preferences = root ? root->existingSub("preferences") : nullptr;
    const auto group = preferences ? preferences->existingSub("support") : nullptr;
    return group ? group->existingSub(key) : nullptr;
}

} // namespace

// Refused keeps the HTTP status, so a 200 answer whose "result" is not "ok" gives refused with
// code() 200. The final return covers a value outside the listed outcomes.
int SupportReply::code() const {
    switch (outcome) {
    case Outcome::accepted:
    case Outcome::refused:
        return static_cast<int>(httpStatus);
    case Outcome::unreachable:
        return -1;
    case Outcome::timedOut:
        return -2;
    case Outcome::unreadable:
        return -3;
    }
    return -3;
}

void SupportServiceClient::setTransport(std::shared_ptr<SupportServiceTransport> transport) {
    sharedTransport() = std::move(transport);
}

std::shared_ptr<SupportServiceTransport> SupportServiceClient::transport() {
    return sharedTransport();
}

std::string SupportServiceClient::serviceAddress(EngineContext* context) {
    if (const auto leaf = supportLeaf(context, "serviceAddress")) {
        std::string set = leaf->stringSetting();
        while (!set.empty() && set.back() == '/')
            set.pop_back();
        if (!set.empty())
            return set;
    }
    // The short-circuit keeps backend() from being called on a null context; without either, the
    // address is empty.
    if (!context || context->backend()->configuration("supportService").isNull())
        return {};
    return SimulatedSupportService::demo().address();
}

double SupportServiceClient::timeout(EngineContext* context) {
    const auto leaf = supportLeaf(context, "timeout");
    const double seconds = leaf ? static_cast<double>(leaf->longSetting(0, 3600)) : 0;
    return seconds > 0 ? seconds : 30;
}

void SupportServiceClient::post(const std::shared_ptr<EngineContext>& context,
                                const std::string& path, const std::string& contentType,
                                std::string body, std::function<void(double)> progress,
                                std::function<void(SupportReply)> done) {
    const std::string address = serviceAddress(context.get());
    const auto road = transport();
    // With a context, done and progress are replaced by their guarded versions before any lambda
    // below captures them.
    auto answer = context ? context->guard(std::move(done)) : std::move(done);
    std::function<void(double)> heard;
    if (progress)
        heard = context ? context->guard(std::move(progress)) : std::move(progress);
    // No address or no transport reports a default reply: unreachable with status 0, so code() is
    // -1.
    if (address.empty() || !road) {
        // Told on a later pass, as every answer.
        if (context)
            context->post([answer] { answer(SupportReply{}); });
        return;
    }
    // A backend that does not reach the service fails after its "supportServiceCut" latency,
    // without touching the transport.
    if (context && !context->backend()->reachesSupportService()) {
        // The connection is cut before anything arrives, after the time a connection takes.
        context->post(context->backend()->latency("supportServiceCut"), [answer] {
            SupportReply reply;
            reply.outcome = SupportReply::Outcome::unreachable;
            answer(reply);
        });
        return;
    }
    road->post(
        address + path, contentType, std::move(body), timeout(context.get()),
        [heard](double sent) {
            if (heard)
                heard(sent);
        },
        [answer](SupportServiceTransport::Response response) {
            SupportReply reply;
            reply.httpStatus = response.status;
            // A response that never arrived becomes timedOut or unreachable, and any status other
            // than 200 becomes refused. Only a 200 body that parses as a property-list dictionary
            // is judged by its "result".
            if (!response.reached) {
                reply.outcome = response.timedOut ? SupportReply::Outcome::timedOut
                                                  : SupportReply::Outcome::unreachable;
                answer(reply);
                return;
            }
            if (response.status != 200) {
                reply.outcome = SupportReply::Outcome::refused;
                answer(reply);
                return;
            }
            const auto parsed = platform::Value::fromPropertyList(response.body);
            if (!parsed || !parsed->isDictionary()) {
                reply.outcome = SupportReply::Outcome::unreadable;
                answer(reply);
                return;
            }
            const bool taken = (*parsed)["result"].stringValue() == "ok";
            reply.outcome = taken ? SupportReply::Outcome::accepted : SupportReply::Outcome::refused;
            reply.reference = (*parsed)["reference"].stringValue();
            answer(reply);
        });
}
