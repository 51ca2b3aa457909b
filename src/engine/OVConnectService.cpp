/*
 * Tracks the user's sign-in and connection to the hosted service and offers that state to the
 * menus. OVConnectService reads its addresses, names and test number from the backend
 * configuration, and starts sign-in, sign-out and token fetches through the backend. Each backend
 * answer comes back through a weak pointer, so an answer that arrives after the service is gone is
 * dropped. OVConnectAccountModel registers itself as a delegate of the service for as long as it
 * lives. It turns sign-in changes into property notifications and opens the set-up window through
 * a task posted on the engine context.
 */
#include "engine/OVConnectService.h"

#include "engine/EngineContext.h"
#include "engine/OVConnectServiceSetupModel.h"
#include "engine/OVWindowService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

std::string OVConnectService::portalUrl() const {
    return context_ ? context_->backend()->configuration("portalUrl").stringValue() : "";
}

std::string OVConnectService::portalUrlSignedIn() const {
    return context_ ? context_->backend()->configuration("portalUrlSignedIn").stringValue() : "";
}

namespace {

// Whether the address is the pattern with any text in place of its first "%s" (of either case).
bool matchesPortalPattern(std::string_view address, std::string_view pattern) {
    // An empty pattern matches nothing, so a missing configuration entry never matches an empty or
    // any other address.
    if (pattern.empty())
        return false;
    // Skips each "%" not followed by "s" or "S", and a "%" at the very end. "50%" and "a%db"
    // therefore compare whole.
    std::size_t token = pattern.find('%');
    while (token != std::string_view::npos &&
           (token + 1 >= pattern.size() || (pattern[token + 1] != 's' && pattern[token + 1] != 'S')))
        token = pattern.find('%', token + 1);
    if (token == std::string_view::npos)
        return address == pattern;
    // With pattern "a%sb", the address "aXYZb" matches and so does "ab", because the token may be
    // empty. "ab" needs 2 characters and "b" alone is too short.
    const std::string_view before = pattern.substr(0, token), after = pattern.substr(token + 2);
    return address.size() >= before.size() + after.size() && address.starts_with(before) &&
           address.ends_with(after);
}

} // namespace

bool OVConnectService::isPortalAddress(std::string_view address) const {
    // An empty address is never a portal address, even if a pattern would match it.
    if (!context_ || address.empty())
        return false;
    const auto backend = context_->backend();
    if (!backend)
        return false;
    if (matchesPortalPattern(address, backend->configuration("portalUrl").stringValue()) ||
        matchesPortalPattern(address, backend->configuration("portalUrlSignedIn").stringValue()))
        return true;
    // A missing or non-array "portalUrlsRetired" entry adds no patterns.
    const platform::Value retired = backend->configuration("portalUrlsRetired");
    if (const auto* patterns = retired.array())
        for (const auto& pattern : *patterns)
            if (matchesPortalPattern(address, pattern.stringValue()))
                return true;
    return false;
}

std::string OVConnectService::callAccountName() const {
    std::string name =
        context_ ? context_->backend()->configuration("hostedServiceName").stringValue() : "";
    // An empty or missing "hostedServiceName" falls back to the fixed name.
    return name.empty() ? "Hosted service" : name;
}

void OVConnectService::fetchWebToken() {
    if (!context_) {
        return;
    }
    // The weak pointer lets a token that arrives after the service is destroyed be dropped instead
    // of written into freed memory.
    std::weak_ptr<OVConnectService> weak = weak_from_this();
    context_->backend()->fetchWebToken(context_->guard([weak](const std::string& token) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // The token is stored before delegates hear of it, so ovcsWebTokenChanged handlers can
        // read webToken().
        self->webToken_ = token;
        self->notifyDelegates([](OVConnectServicePro& d) { d.ovcsWebTokenChanged(); });
    }));
}

bool OVConnectService::canTestCall() const {
    auto phone = context_ ? context_->phone() : nullptr;
    if (!phone) {
        return false;
    }
    // Both the configured test address and the conversation service's consent are needed; either
    // one missing disables the test call.
    return !context_->backend()->configuration("testCallAddress").stringValue().empty() &&
           phone->getConversationService()->newConversationAllowed();
}

void OVConnectService::testCall() {
    auto phone = context_ ? context_->phone() : nullptr;
    if (!phone) {
        return;
    }
    const auto address = context_->backend()->configuration("testCallAddress").stringValue();
    // canTestCall is checked again at call time, because newConversationAllowed can change between
    // offering the action and taking it.
    if (!address.empty() && canTestCall()) {
        phone->getConversationService()->audioConversation(address, -1);
    }
}

void OVConnectService::signIn() {
    if (!context_) {
        return;
    }
    std::weak_ptr<OVConnectService> weak = weak_from_this();
    context_->backend()->connectHostedService(true, context_->guard([weak](bool connected) {
        if (auto self = weak.lock()) {
            // A successful connection counts as signed in; a failure leaves both flags false.
            self->setState(connected, connected);
        }
    }));
}

void OVConnectService::signOut() {
    if (!context_) {
        return;
    }
    std::weak_ptr<OVConnectService> weak = weak_from_this();
    // Sign-out clears both flags whatever the backend reports.
    context_->backend()->connectHostedService(false, context_->guard([weak](bool) {
        if (auto self = weak.lock()) {
            self->setState(false, false);
        }
    }));
}

// Only changed flags are reported, signed-in first. From connected but signed out, setState(true,
// true) sends just ovcsIsSignedIn(true). The backend hears hostedServiceSignedIn only on a change.
void OVConnectService::setState(bool connected, bool signedIn) {
    if (signedIn != signedIn_) {
        signedIn_ = signedIn;
        if (context_) {
            context_->backend()->hostedServiceSignedIn(signedIn);
        }
        notifyDelegates([&](OVConnectServicePro& d) { d.ovcsIsSignedIn(signedIn); });
    }
    if (connected != connected_) {
        connected_ = connected;
        notifyDelegates([&](OVConnectServicePro& d) { d.ovcsIsConnected(connected); });
    }
}

std::shared_ptr<OVConnectAccountModel> OVConnectAccountModel::create() {
    // Takes the service from the startup singleton's phone service.
    auto phone = StartupService::instance().phoneService();
    return std::make_shared<OVConnectAccountModel>(phone->getConnectService());
}

OVConnectAccountModel::OVConnectAccountModel(std::shared_ptr<OVConnectService> service)
    : service_(std::move(service)) {
    if (service_) {
        // Registered here and removed in the destructor, so the service never calls back into a
        // destroyed model.
        service_->setDelegate(this);
    }
}

OVConnectAccountModel::~OVConnectAccountModel() {
    if (service_) {
        service_->removeDelegate(this);
    }
}

bool OVConnectAccountModel::showSignUp() const {
    // Sign-up and sign-in are offered under the same condition: signed out.
    return service_ && !service_->isSignedIn();
}

bool OVConnectAccountModel::showSignIn() const {
    return service_ && !service_->isSignedIn();
}

bool OVConnectAccountModel::showSignOut() const {
    return service_ && service_->isSignedIn();
}

namespace {

// The window service hears the request on a later pass, as every engine answer.
void showLater(const std::shared_ptr<OVConnectService>& service, std::shared_ptr<OVModel> model) {
    // Nothing is shown when the service or its context is missing. The model is moved into the
    // posted task, so it stays alive until the window service takes it.
    if (auto context = service ? service->context() : nullptr) {
        context->post([model = std::move(model)] { OVWindowService::showModel(model); });
    }
}

} // namespace

void OVConnectAccountModel::signUp() {
    if (showSignUp()) {
        // The true flag opens the set-up model on its sign-up page; signIn below passes false for
        // the sign-in page.
        showLater(service_, std::make_shared<OVConnectServiceSetupModel>(service_, true));
    }
}

void OVConnectAccountModel::signIn() {
    if (showSignIn()) {
        showLater(service_, std::make_shared<OVConnectServiceSetupModel>(service_, false));
    }
}

void OVConnectAccountModel::signOut() {
    if (showSignOut()) {
        service_->signOut();
    }
}

// The hosted-service window opens on finding friends (while signed in).
void OVConnectAccountModel::findFriends() {
    auto context = service_ ? service_->context() : nullptr;
    auto phone = context ? context->phone() : nullptr;
    // Without a phone service or a signed-in user, no window opens.
    if (!phone || !service_->isSignedIn()) {
        return;
    }
    showLater(service_, std::make_shared<OVConnectServiceSetupModel>(
                            service_, OVConnectServiceSetupModel::findFriendsVisualState));
}

void OVConnectAccountModel::ovcsIsSignedIn(bool /*signedIn*/) {
    // The argument is ignored because the three show* values are read from the service when asked.
    // Every property goes to both the generic and the account-specific callback.
    for (std::string_view property : {"showSignUp", "showSignIn", "showSignOut"}) {
        const std::string name(property);
        notifyDelegates([&](OVConnectAccountModelPro& d) {
            d.ovmdPropertyChanged(name);
            d.ovmdConnectAccountPropertyChanged(name);
        });
    }
}
