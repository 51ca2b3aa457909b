/*
 * Runs the engine's life cycle from sign-in to stop, on the main run loop. One lazily made
 * instance owns the context, hub, phone and feature services, and the store. Each public request
 * is posted through the context and runs later, where it checks and changes the flags
 * `initialized_`, `loggingIn_` and `started_` and answers the delegates. The flags impose an
 * order: the posted `completeInitialization` must succeed before `login` or `start` proceed, and
 * `logout` or `stop` clear them again through `endSession`. Sign-in answers carry a generation
 * number, so one from a cancelled or replaced sign-in is dropped.
 */
#include "engine/StartupService.h"

#include "engine/E911Service.h"
#include "engine/EngineHub.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>

namespace {

// Never destroyed at exit: the application controller, which outlives every static of a
// process that ends through exit(), still talks to it. main() lets the engine go itself.
std::shared_ptr<StartupService>& sharedInstance() {
    static auto* instance = new std::shared_ptr<StartupService>();
    return *instance;
}

} // namespace

StartupService& StartupService::instance() {
    auto& shared = sharedInstance();
    // Made on the first call and again on the first call after `resetInstance`.
    if (!shared) {
        shared = std::make_shared<StartupService>();
    }
    return *shared;
}

void StartupService::resetInstance() {
    // Only this shared_ptr is dropped; the engine is destroyed when no other owner, such as one
    // from shared_from_this, is left.
    sharedInstance().reset();
}

// `phoneService_` is built from `context_`, which is declared and so constructed before it;
// `hub_`, declared between them, is made only in the body, once the context knows the phone and
// this engine.
StartupService::StartupService()
    : context_(std::make_shared<EngineContext>()),
      featuresService_(std::make_shared<FeaturesService>()),
      phoneService_(std::make_shared<PhoneService>(context_)) {
    context_->setPhone(phoneService_);
    context_->setStartup(this);
    hub_ = std::make_unique<EngineHub>(context_);
}

StartupService::~StartupService() {
    // Nothing queued for this engine may run once it is gone: neither answers nor the
    // network's completions.
    context_->shutDown();
    // Leaves the context with no pointer to the engine being destroyed.
    context_->setStartup(nullptr);
}

void StartupService::setBackend(std::shared_ptr<EngineBackend> backend) {
    // The cached profiles came from the previous backend; marking them unread makes the next
    // `loginProfiles()` ask the new one.
    context_->setBackend(std::move(backend));
    loginProfiles_.clear();
    profilesRead_ = false;
}

EngineEvents& StartupService::events() const {
    return *hub_;
}

void StartupService::post(std::function<void(StartupService&)> work, platform::TimeInterval delay) {
    // Answers also reach the interface while it waits in a modal loop (quitting waits for
    // ovssStopped in the modal-panel mode); the context queues them in every mode.
    context_->post(delay, [this, work = std::move(work)] { work(*this); });
}

void StartupService::intialize(std::optional<std::string> userName,
                               std::vector<std::string> defaultGroups,
                               std::string upgroupedGrouopName,
                               std::string addedFriendsGrouopName) {
    // The user name reaches the phone service at once, while the store is opened only when the
    // posted completion runs.
    phoneService_->setUserName(userName.value_or(""));
    initializeArguments_ =
        InitializeArguments{std::move(userName), std::move(defaultGroups),
                            std::move(upgroupedGrouopName), std::move(addedFriendsGrouopName)};
    post([](StartupService& self) { self.completeInitialization(); });
}

void StartupService::completeInitialization() {
    // On failure `initialized_` stays false, so a later `login` or `start` answers a failure
    // instead of going on.
    if (auto error = store_.open(phoneService_->getUserSettingFolder())) {
        initialized_ = false;
        platform::Logf("Engine: the store cannot be opened: %@", *error);
        notifyDelegates([&](OVStartupServicePro& d) { d.ovssInitFailed(*error); });
        return;
    }
    initialized_ = true;
    // A culture set before the store opened is held in `culture_` and written here; `setCulture`
    // writes only while the store is open.
    store_.setValue("culture", culture_);
    // A settings store that cannot be opened is logged but does not fail initialisation.
    if (auto error = phoneService_->openSettingsStore()) {
        platform::Logf("Engine: the settings are kept for this run only: %@", *error);
    }
    // A new round of sign-in reads the provisioned profiles afresh.
    profilesRead_ = false;
    notifyDelegates([](OVStartupServicePro& d) { d.ovssInitCompleted(); });
}

void StartupService::setCulture(std::string culture) {
    culture_ = std::move(culture);
    phoneService_->setCulture(culture_);
    if (store_.isOpen()) {
        store_.setValue("culture", culture_);
    }
}

void StartupService::readProfiles() const {
    // Cached until `profilesRead_` is cleared; the mutable members let the const `loginProfiles`
    // fill it.
    if (profilesRead_) {
        return;
    }
    profilesRead_ = true;
    std::vector<std::string> allowed;
    auto setting = phoneService_->getPreferenceSettings()->existingSub("login");
    // When "login" or its "profileTypes" is missing, `setting` is null and every profile passes
    // the filter below.
    setting = setting ? setting->existingSub("profileTypes") : nullptr;
    if (setting) {
        // A setting that exists but holds no array leaves `allowed` empty, so no profile passes.
        if (const auto* names = setting->value().array()) {
            for (const auto& name : *names) {
                allowed.push_back(name.stringValue());
            }
        }
    }
    std::vector<std::shared_ptr<LoginProfileItem>> profiles;
    for (const auto& profile : context_->backend()->loginProfiles()) {
        const auto name = LoginProfileItem::typeName(profile.type());
        if (!setting || std::find(allowed.begin(), allowed.end(), name) != allowed.end()) {
            profiles.push_back(std::make_shared<LoginProfileItem>(profile));
        }
    }
    loginProfiles_ = std::move(profiles);
}

std::vector<std::shared_ptr<LoginProfileItem>> StartupService::loginProfiles() const {
    readProfiles();
    return loginProfiles_;
}

void StartupService::login(std::shared_ptr<LoginProfileItem> profile, platform::Value data) {
    loggingIn_ = true;
    // Each sign-in gets a new number: after login (1) and a second login (2), the answer to 1
    // fails the check in `loginAnswered` and is dropped.
    const unsigned generation = ++loginGeneration_;
    LoginRequest request;
    // A null profile leaves the request's profile fields at their defaults.
    if (profile) {
        request.profileID = profile->profileID();
        request.profileType = profile->type();
        request.server = profile->data();
    }
    request.username = data["username"].stringValue();
    request.displayname = data["displayname"].stringValue();
    request.authname = data["authname"].stringValue();
    request.password = data["password"].stringValue();
    post([generation, request](StartupService& self) {
        // The sign-in may have been cancelled or replaced between the post and this run.
        if (!self.loggingIn_ || generation != self.loginGeneration_) {
            return;
        }
        self.notifyDelegates([](OVStartupServicePro& d) { d.ovssLoginStarted(); });
        if (!self.initialized_) {
            // Cleared so that this failure ends the sign-in and `loggingIn()` reads false.
            self.loggingIn_ = false;
            self.notifyDelegates([](OVStartupServicePro& d) {
                d.ovssLoginFailed(LoginFailureReason::loginFailureUnknown,
                                  "The engine is not initialised.");
            });
            return;
        }
        // The engine is captured as a raw pointer; the answer reaches `loginAnswered` with this
        // request's generation.
        auto* engine = &self;
        self.context_->backend()->authenticate(
            request, self.context_->guard([engine, generation](const LoginAnswer& answer) {
                engine->loginAnswered(generation, answer);
            }));
    });
}

void StartupService::loginAnswered(unsigned generation, const LoginAnswer& answer) {
    if (!loggingIn_ || generation != loginGeneration_) {
        return;
    }
    // Cleared before the delegates hear the outcome, so they see no sign-in under way.
    loggingIn_ = false;
    switch (answer.outcome) {
    case LoginAnswer::Outcome::succeeded:
        phoneService_->updateUserName(answer.userName);
        notifyDelegates([&](OVStartupServicePro& d) { d.ovssLoginSucceeded(answer.userName); });
        break;
    case LoginAnswer::Outcome::failed:
        notifyDelegates(
            [&](OVStartupServicePro& d) { d.ovssLoginFailed(answer.reason, answer.message); });
        break;
    case LoginAnswer::Outcome::profileUpdated:
        // The next `loginProfiles()` reads the network's profiles afresh.
        profilesRead_ = false;
        notifyDelegates([&](OVStartupServicePro& d) { d.ovssLoginProfileUpdated(answer.message); });
        break;
    }
}

void StartupService::cancelLogin() {
    // With nothing in flight there is no backend cancel and no ovssLoginCancelled.
    if (!loggingIn_) {
        return;
    }
    loggingIn_ = false;
    // Bumping the generation makes any answer still to come fail the check in `loginAnswered`.
    ++loginGeneration_;
    context_->backend()->cancelAuthentication();
    post([](StartupService& self) {
        self.notifyDelegates([](OVStartupServicePro& d) { d.ovssLoginCancelled(); });
    });
}

bool StartupService::playIntroVideo(std::string_view loginName) {
    // The video is off unless the provisioning's "introVideo" reads true.
    if (!context_->backend()->configuration("introVideo").boolValue()) {
        return false;
    }
    // The store remembers who has seen it; without a store it plays every time.
    const std::string key = "introVideoPlayed." + std::string(loginName);
    // Marked as played before true is answered, so a second call with the same login name answers
    // false.
    if (store_.isOpen() && store_.value(key)) {
        return false;
    }
    if (store_.isOpen()) {
        store_.setValue(key, "1");
    }
    return true;
}

std::filesystem::path StartupService::introVideoFile() const {
    const auto resources = platform::Bundle::mainBundle().resourcePath();
    const std::string configured =
        context_ ? context_->backend()->configuration("introVideoFile").stringValue() : "";
    if (configured.empty())
        return resources / "video" / "intro.webm";
    // A relative value such as "media/intro.webm" is taken inside the resources folder.
    const std::filesystem::path file(configured);
    return file.is_absolute() ? file : resources / file;
}

void StartupService::start(std::string loginName) {
    post([loginName = std::move(loginName)](StartupService& self) {
        if (!self.initialized_) {
            self.notifyDelegates([](OVStartupServicePro& d) {
                d.ovssStartFailed("The engine is not initialised.");
            });
            return;
        }
        // A repeated start only answers ovssStartCompleted; nothing is started again.
        if (self.started_) {
            self.notifyDelegates([](OVStartupServicePro& d) { d.ovssStartCompleted(); });
            return;
        }
        if (self.failNextStart_) {
            // The reason is moved out before the optional is reset, since the delegate lambda
            // below reads it by reference; this failure is used once, and `started_` stays false.
            const std::string reason = std::move(*self.failNextStart_);
            self.failNextStart_.reset();
            self.notifyDelegates([&](OVStartupServicePro& d) { d.ovssStartFailed(reason); });
            return;
        }
        if (!loginName.empty()) {
            self.phoneService_->setUserName(loginName);
        }
        // The flags are set before the phone status is updated, so the status reflects a started
        // engine.
        self.started_ = true;
        self.context_->setStarted(true);
        // The session's accounts are on their way: the phone reads enabling until they came.
        self.context_->setSessionComing(true);
        self.phoneService_->getPhoneStatusService()->update();
        self.hub_->watchSystemSleep();
        self.beginEmergencyAddresses();
        self.notifyDelegates([](OVStartupServicePro& d) { d.ovssStartCompleted(); });
        // The session comes up after the interface has heard that the engine started, so
        // that it hears the accounts arrive.
        self.post([loginName](StartupService& self) {
            // Checked again because a stop or logout run in between may already have ended the
            // session.
            if (self.started_) {
                self.phoneService_->startSession(loginName);
            }
        });
    });
}

// The emergency-address service reads the user's addresses before the interface hears of the
// start, since the switches it sets decide the interface's first steps.
void StartupService::beginEmergencyAddresses() {
    const auto e911 = phoneService_->getE911Service();
    std::optional<std::filesystem::path> file;
    // Without an open store the emergency service gets no file.
    if (store_.isOpen()) {
        file = store_.file();
    }
    if (auto error = e911->beginSession(phoneService_->userName(), file)) {
        platform::Log("Emergency addresses cannot be kept: " + *error);
    }
    // The network's switches for the user first; the emergency service's over them.
    auto features = context_->backend()->sessionFeatures(phoneService_->userName());
    // Switches named by both sources take the emergency service's value.
    for (auto& [name, on] : e911->sessionFeatures()) {
        features[name] = on;
    }
    // A session the network opens in service mode (an installer's or a technician's).
    const auto serviceMode = features.find(kServiceModeSwitch);
    // Service mode is on only when the switch is present and true.
    backdoor_ = serviceMode != features.end() && serviceMode->second;
    // The delegates are told only when the service reports a change.
    if (featuresService_->setSessionFeatures(std::move(features))) {
        notifyDelegates([](OVStartupServicePro& d) { d.ovssSessionFeaturesChanged(); });
    }
    // What the network provisions for the user is in the settings before anything reads them.
    auto preferences = phoneService_->getPreferenceSettings()->sub("preferences");
    for (const auto& provisioned :
         context_->backend()->provisionedPreferences(phoneService_->userName())) {
        preferences->sub(provisioned.group)->sub(provisioned.key)->setValue(provisioned.value, true);
    }
}

void StartupService::endSession() {
    // The switches are cleared first, but the change is announced only after the status and
    // availability have been updated.
    const bool featuresChanged = featuresService_->setSessionFeatures({});
    backdoor_ = false;
    const bool wasStarted = started_;
    // Marked stopped first, so that the status falls straight to 0 as the session ends
    // instead of passing through the states of accounts going down one by one.
    started_ = false;
    context_->setStarted(false);
    context_->setSessionComing(false);
    // The phone's session is ended only if one was started; the status and availability are
    // refreshed either way.
    if (wasStarted) {
        phoneService_->endSession();
    }
    phoneService_->getPhoneStatusService()->update();
    phoneService_->getConversationService()->updateAvailability();
    if (featuresChanged) {
        notifyDelegates([](OVStartupServicePro& d) { d.ovssSessionFeaturesChanged(); });
    }
}

void StartupService::logout(LogoutReason reason) {
    post([reason](StartupService& self) {
        // A pending sign-in is abandoned as in `cancelLogin`, but without ovssLoginCancelled.
        if (self.loggingIn_) {
            self.loggingIn_ = false;
            ++self.loginGeneration_;
            self.context_->backend()->cancelAuthentication();
        }
        self.notifyDelegates([&](OVStartupServicePro& d) { d.ovssLogoutStarted(reason); });
        self.endSession();
        auto* engine = &self;
        self.context_->backend()->signOut(self.context_->guard([engine] {
            // `initialized_` falls only once the backend's sign-out completes; after that, login
            // and start fail until `intialize` runs again.
            engine->initialized_ = false;
            engine->notifyDelegates([](OVStartupServicePro& d) { d.ovssLogoutComplete(); });
        }));
    });
}

void StartupService::stop() {
    post([](StartupService& self) {
        if (self.loggingIn_) {
            self.loggingIn_ = false;
            ++self.loginGeneration_;
            self.context_->backend()->cancelAuthentication();
        }
        self.endSession();
        // The store closes at once, so later culture changes are not written and `playIntroVideo`
        // answers true on every call.
        self.initialized_ = false;
        self.store_.close();
        self.phoneService_->closeSettingsStore();
        self.notifyDelegates([](OVStartupServicePro& d) { d.ovssStopped(); });
    });
}

void StartupService::requestLogout(LogoutReason reason) {
    // Unlike the other requests, this is answered synchronously rather than posted.
    notifyDelegates([&](OVStartupServicePro& d) { d.ovssLogoutRequested(reason); });
}

void StartupService::setHibernating(bool suspended) {
    // A repeated value is ignored, so the delegates hear each change once.
    if (suspended == hibernating_) {
        return;
    }
    hibernating_ = suspended;
    auto accounts = phoneService_->getAccountService();
    if (suspended) {
        notifyDelegates([](OVStartupServicePro& d) { d.ovssHibernationSuspend(); });
        // Asleep, no account stays registered.
        if (started_) {
            // Accounts are disabled on sleep and enabled on wake only while a session is started.
            accounts->disableAll(false);
        }
    } else {
        notifyDelegates([](OVStartupServicePro& d) { d.ovssHibernationResume(); });
        if (started_) {
            accounts->enableAll();
        }
    }
}
