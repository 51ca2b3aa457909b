/*
 * Builds every engine service on one shared EngineContext, loads the bundled defaults into the
 * preference tree, and links the services to each other: the index, the archive's name resolver,
 * the device test and the ring output. The destructor undoes those links. openSettingsStore
 * attaches the disk store to the preferences. startSession opens the per-login stores, loads
 * contacts, watches presence and callers, and brings up accounts; endSession takes all of that
 * down again. The audio setters change a field at once and post the delegate notification through
 * the context. Each post holds a weak pointer, so a service destroyed in the meantime is never
 * called.
 */
#include "engine/PhoneService.h"

#include "engine/AudioDeviceTest.h"
#include "engine/ChatRoomNames.h"
#include "engine/DefaultPhoneHandler.h"
#include "engine/E911Service.h"
#include "engine/MediaDevices.h"
#include "engine/StartupService.h"
#include "engine/TonePlayer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <thread>

namespace {

// Compares byte by byte after std::tolower. The cast to unsigned char keeps bytes above 127 from
// reaching tolower as negative values. Different lengths never match, which is what makes a
// clipped substr at the end of the text fail.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Copies a property-list dictionary into the settings tree: a dictionary is a block, anything
// else a committed leaf value.
void applyDefaults(SettingBlock& block, const platform::Value& values) {
    // A property list whose root is not a dictionary adds nothing.
    const auto* entries = values.dictionary();
    if (!entries) {
        return;
    }
    for (const auto& [name, value] : *entries) {
        auto child = block.sub(name);
        if (value.isDictionary()) {
            // A nested dictionary recurses into the child block, so the plist's nesting becomes
            // the tree's path; a preferences dictionary holding a devices dictionary becomes
            // preferences/devices.
            applyDefaults(*child, value);
        } else {
            child->setValue(value, true);
        }
    }
}

} // namespace

// Delegates to the other constructor with a fresh EngineContext, so a standalone service has a
// context of its own.
PhoneService::PhoneService() : PhoneService(std::make_shared<EngineContext>()) {}

// Members are initialised in their declaration order in the header, not in this list's order.
// context_ and conversationService_ are declared before the services that take them; reordering
// the header would hand those services empty pointers.
PhoneService::PhoneService(std::shared_ptr<EngineContext> context)
    : context_(std::move(context)), preferenceSettings_(std::make_shared<SettingBlock>()),
      userSettings_(std::make_shared<SettingBlock>()),
      conversationService_(std::make_shared<ConversationService>(context_)),
      accountService_(std::make_shared<AccountService>(context_)),
      contactManager_(std::make_shared<OVContactManager>(context_)),
      imService_(std::make_shared<OVIMService>(context_)),
      phoneStatusService_(std::make_shared<PhoneStatusService>(context_)),
      connectService_(std::make_shared<OVConnectService>(context_)),
      privacyService_(std::make_shared<OVPrivacyService>(context_)),
      presenceService_(std::make_shared<PresenceService>(context_)),
      diagnosticService_(std::make_shared<DiagnosticService>(context_, conversationService_)),
      fileTransferService_(std::make_shared<FileTransferService>(context_)),
      dtmfService_(std::make_shared<DTMFService>()), tonePlayer_(std::make_shared<TonePlayer>()),
      callHistoryService_(std::make_shared<CallHistoryService>(conversationService_)),
      archiveService_(std::make_shared<ArchiveService>()),
      e911Service_(std::make_shared<E911Service>(context_)),
      remoteVideoService_(std::make_shared<RemoteVideoService>(context_)),
      localVideoService_(std::make_shared<LocalVideoService>()),
      directoryService_(std::make_shared<DirectoryService>(context_)),
      deskphoneService_(std::make_shared<OVDeskphoneService>(context_)),
      workgroupService_(std::make_shared<WorkgroupService>(context_)),
      toastService_(std::make_shared<ToastService>(context_)),
      notificationService_(std::make_shared<NotificationService>(context_)),
      mucListService_(std::make_shared<MUCListService>(context_)),
      dialPlanService_(std::make_shared<DialPlanService>(context_)),
      contactImporterExporter_(std::make_shared<OVContactImporterExporter>(context_)),
      autoUpdater_(std::make_shared<AutoUpdater>(context_)) {
    // The product's defaults ("engine/settings-defaults.plist" of the main bundle) are what a
    // new user starts with; without them every switch would read off.
    const auto defaults =
        platform::Bundle::mainBundle().resourcePath() / "engine" / "settings-defaults.plist";
    // When the file cannot be read as a property list, nothing is applied and the tree starts
    // empty.
    if (auto values = platform::Value::readPropertyListFile(defaults)) {
        applyDefaults(*preferenceSettings_, *values);
    }
    tonePlayer_->setPreferenceSettings(preferenceSettings_);
    // The tone player gets the folder as a string computed now. setUserSettingFolder hands it the
    // new one again on each change.
    tonePlayer_->setUserSettingFolder(getUserSettingFolder());
    // The index hears the contact manager's changes as its delegate through a raw pointer; the
    // destructor removes it again.
    contactManager_->setDelegate(autoCompleteIndex_.get());
    // Work from the index is posted through the engine context. Only a weak reference is held, so
    // the index does not keep the context alive, and work posted after the context is gone is
    // dropped.
    autoCompleteIndex_->setPoster([context = std::weak_ptr<EngineContext>(context_)](
                                      std::function<void()> work) {
        if (auto alive = context.lock())
            alive->post(std::move(work));
    });
    callHistoryService_->setIndex(autoCompleteIndex_.get());
    callHistoryService_->setContactManager(contactManager_);
    callHistoryService_->setPrivacyService(privacyService_);
    // The archive names its parties as the contact list does, and a server's room as its
    // window does: by the name the server lists it under.
    std::weak_ptr<OVContactManager> contacts = contactManager_;
    std::weak_ptr<EngineContext> engine = context_;
    // Tries the first contact the lookup finds, when its display name is not empty. Next it tries
    // the room name listed in the backend's chatRooms configuration. With neither it answers "".
    // Both sources are held weakly, so the resolver keeps neither alive.
    archiveService_->setNameResolver([contacts, engine](const std::string& address) {
        if (auto manager = contacts.lock()) {
            const auto found = manager->lookup({}, address, {});
            if (!found.empty() && !found.front()->displayName().empty())
                return found.front()->displayName();
        }
        auto context = engine.lock();
        auto backend = context ? context->backend() : nullptr;
        return backend ? listedRoomName(backend->configuration("chatRooms"), address)
                       : std::string();
    });
    // mediaDevices_ is made before deviceTest_, which is given it by reference. Being declared in
    // that order, they are destroyed in reverse, deviceTest_ first.
    mediaDevices_ = std::make_unique<MediaDevices>(context_);
    deviceTest_ = std::make_unique<AudioDeviceTest>(context_, *mediaDevices_);
    // The test starts at the current speaker volume (50 unless set); setSpeakerVolume keeps it in
    // step afterwards.
    deviceTest_->setVolume(speakerVolume_);
    diagnosticService_->setDeviceTest(deviceTest_.get());
    // A device chosen in the Devices pane or the device test is the one a running test uses.
    AudioDeviceTest* test = deviceTest_.get();
    // The observer captures the raw test pointer, so the destructor clears it before the test is
    // destroyed.
    preferenceSettings_->setCommitObserver([test] { test->devicesMayHaveChanged(); });
    // A call rings on the device chosen for ringing at the ring volume; with no ringer of its
    // own ("None", or a device gone) on the output of the audio mode in use.
    tonePlayer_->setRingOutput([this] {
        TonePlayer::RingOutput output;
        MediaDevices& devices = *mediaDevices_;
        // The outputs can only be named while devices are followed, so a ring follows them itself
        // when no pane has done so yet.
        if (!devices.following())
            devices.follow();
        const auto block = preferenceSettings_->sub("preferences")->sub("devices");
        output.server = devices.real() ? platform::SoundServer::shared() : nullptr;
        output.device = devices.outputNamed(block->sub("phoneRingLineOutChoice")->stringSetting());
        // speakerEnabled_ is read at ring time, so toggling the speaker between calls changes
        // which mode's output this falls back to.
        if (output.device.empty())
            output.device = devices.outputNamed(
                block->sub(speakerEnabled_ ? "speakerModeLineOutChoice" : "headsetModeLineOutChoice")
                    ->stringSetting());
        const auto volume = block->sub("ringVolume");
        // An unset ringVolume rings at 100 instead of taking what longSetting gives for no value;
        // a set one is read with the bounds 0 and 100.
        output.volume =
            volume->value().isNull() ? 100 : static_cast<int>(volume->longSetting(0, 100));
        return output;
    });
}

PhoneService::~PhoneService() {
    // The ring output callback captures this, so it goes first, and ringing is stopped before
    // anything else. The remaining steps undo each raw-pointer link the constructor made, while
    // the members they point to still exist.
    tonePlayer_->setRingOutput(nullptr);
    tonePlayer_->stopRinging();
    preferenceSettings_->setCommitObserver(nullptr);
    diagnosticService_->setDeviceTest(nullptr);
    contactManager_->removeDelegate(autoCompleteIndex_.get());
    callHistoryService_->setIndex(nullptr);
}

bool PhoneService::areWeTheDefaultPhoneApplication() const {
    // True only when the desktop entry is installed and the desktop also names it the default.
    return default_phone_handler::desktopEntryInstalled() && default_phone_handler::isDefault();
}

namespace {

// xdg-mime may take its time (it starts a shell and reads the desktop's databases): the window
// is not held up meanwhile.
void changeDesktopHandler(bool (*change)(), std::function<void(bool)> done) {
    // The thread is detached and may outlive this service. It captures only the function pointer
    // and the callback, nothing of the service.
    std::thread([change, done = std::move(done)]() mutable {
        // Without an installed desktop entry nothing is changed and the answer is true. done(true)
        // therefore means nothing failed, not that a change was made.
        const bool ok = !default_phone_handler::desktopEntryInstalled() || change();
        // The answer goes back to the main run loop, so `done` runs there and never on the worker
        // thread; a null `done` is skipped.
        platform::RunLoop::main().postFromAnyThread([done = std::move(done), ok] {
            if (done)
                done(ok);
        });
    }).detach();
}

} // namespace

void PhoneService::makeUsTheDefaultPhoneApplication(std::function<void(bool ok)> done) {
    // Counted before the change runs, so each request counts whether or not it succeeds. Clearing
    // is not counted.
    ++defaultPhoneApplicationRequests_;
    changeDesktopHandler(&default_phone_handler::makeDefault, std::move(done));
}

void PhoneService::clearDefaultPhoneApplication(std::function<void(bool ok)> done) {
    changeDesktopHandler(&default_phone_handler::clearDefault, std::move(done));
}

std::string PhoneService::getUserSettingFolder() const {
    // An override set by setUserSettingFolder wins. Otherwise the path is rebuilt on each call
    // from the bundle's CompanyName and bundle name.
    if (userSettingFolder_) {
        return userSettingFolder_->string();
    }
    const auto& bundle = platform::Bundle::mainBundle();
    const std::string company = bundle.objectForInfoDictionaryKey("CompanyName").stringValue();
    return (platform::applicationSupportDirectory() / company / bundle.bundleName()).string();
}

void PhoneService::setUserSettingFolder(std::optional<std::filesystem::path> folder) {
    userSettingFolder_ = std::move(folder);
    // The tone player keeps its own folder string, so it is told again on every change. That
    // includes a reset to nullopt, which brings back the default folder.
    tonePlayer_->setUserSettingFolder(getUserSettingFolder());
}

std::optional<std::string> PhoneService::openSettingsStore() {
    // Closing first detaches the trees from any store already open, so calling this twice leaves
    // one store attached.
    closeSettingsStore();
    const std::filesystem::path folder(getUserSettingFolder());
    // The log is what a user sends when something went wrong: it never depends on the
    // settings file.
    diagnosticService_->keepLogsIn(folder / "Logs");
    auto store = std::make_shared<SettingsTreeStore>();
    // The keeper is set before open; a keeper installed later reaches an open store through
    // setSettingsSecretKeeper.
    store->setSecretKeeper(secretKeeper_);
    // On failure the error text is returned, settingsStore_ stays empty and the trees stay in
    // memory only.
    if (auto error = store->open(folder / SettingsTreeStore::fileName)) {
        return error;
    }
    settingsStore_ = store;
    const auto firstWebTab = preferenceSettings_->sub("preferences")->sub("webBrowser")->sub("url1");
    // Read before attachStore, so productPage is the value that came from the defaults, not the
    // stored one.
    const platform::Value productPage = firstWebTab->committedValue();
    preferenceSettings_->attachStore(store, "preferences");
    // The hosted service's portal address was once kept here, as every user's first web tab.
    // Nothing says whose it was: the tab shows the product's page again, and the service gives
    // its user the portal anew at the next sign-in to it.
    if (connectService_->isPortalAddress(firstWebTab->stringSetting()))
        firstWebTab->setValue(productPage, true);
    return std::nullopt;
}

void PhoneService::closeSettingsStore() {
    // A second call finds settingsStore_ null and returns at once. Otherwise both trees are
    // detached first, then the store is closed and dropped.
    if (!settingsStore_) {
        return;
    }
    preferenceSettings_->attachStore(nullptr, {});
    userSettings_->attachStore(nullptr, {});
    settingsStore_->close();
    settingsStore_.reset();
}

void PhoneService::setSettingsSecretKeeper(std::shared_ptr<SettingsSecretKeeper> keeper) {
    secretKeeper_ = std::move(keeper);
    // With no store open the keeper is only remembered, and openSettingsStore hands it over.
    if (settingsStore_) {
        settingsStore_->setSecretKeeper(secretKeeper_);
    }
}

std::string PhoneService::resolveUrlMacros(std::string_view text) const {
    const std::string version = platform::Bundle::mainBundle()
                                    .objectForInfoDictionaryKey("CFBundleShortVersionString")
                                    .stringValue();
    // The table points into userName_, culture_ and the local version string, so it is valid only
    // within this call.
    const std::pair<std::string_view, std::string_view> macros[] = {
        {"$username$", userName_}, {"$culture$", culture_}, {"$version$", version}};

    std::string result;
    result.reserve(text.size());
    // Scans left to right, trying each macro at each position. With user "bob" and version "2.1",
    // "u=$UserName$&v=$version$" becomes "u=bob&v=2.1". Inserted values are not scanned again, so
    // a name containing "$culture$" stays as written.
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        for (const auto& [macro, value] : macros) {
            // substr clips at the end of the text, so a partial macro there is shorter and never
            // matches.
            if (equalsIgnoringCase(text.substr(i, macro.size()), macro)) {
                result += value;
                i += macro.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            result += text[i++];
        }
    }
    return result;
}

std::string PhoneService::configurationText(std::string_view key) const {
    // Needs a backend: the pointer is used without a check.
    return context_->backend()->configuration(key).stringValue();
}

void PhoneService::updateUserName(std::string name) {
    // An unchanged name notifies nothing, so delegates hear only real changes.
    if (name == userName_) {
        return;
    }
    userName_ = std::move(name);
    notifyDelegates([](OVPhoneServicePro& d) { d.userNameUpdated(); });
}

bool PhoneService::contactMigrationRequired() const {
    // Until migrateContacts has finished, the backend's contactMigrationRequired configuration
    // decides; after that the stored false answers.
    if (!contactMigrationRequired_) {
        return context_->backend()->configuration("contactMigrationRequired").boolValue();
    }
    return *contactMigrationRequired_;
}

void PhoneService::migrateContacts() {
    std::weak_ptr<PhoneService> weak = weak_from_this();
    // Runs after the backend's latency for migrateContacts. It only sets the flag and tells the
    // delegates; a service destroyed in the meantime is skipped through the weak pointer.
    context_->post(context_->backend()->latency("migrateContacts"), [weak] {
        if (auto self = weak.lock()) {
            self->contactMigrationRequired_ = false;
            self->notifyDelegates([](OVPhoneServicePro& d) { d.contactMigrationComplete(); });
        }
    });
}

std::string PhoneService::disclaimerAcceptUrl() const {
    // Each URL getter returns the backend's configuration string for its key as it is.
    return configurationText("disclaimerAcceptUrl");
}

std::string PhoneService::disclaimerRejectUrl() const {
    return configurationText("disclaimerRejectUrl");
}

std::string PhoneService::menuShareTwitterUrl() const {
    return configurationText("menuShareTwitterUrl");
}

std::string PhoneService::menuShareFacebookUrl() const {
    return configurationText("menuShareFacebookUrl");
}

std::string PhoneService::menuShareLinkedInUrl() const {
    return configurationText("menuShareLinkedInUrl");
}

std::string PhoneService::stringSetting(OVSettingsSource source, std::string_view field) const {
    if (source == OVSettingsSource::appSettingsSource) {
        // The field is one key of appSettings, not split at slashes.
        return context_->backend()->configuration("appSettings")[field].stringValue();
    }
    // A path of the settings tree; a missing block reads as "" without being made.
    std::shared_ptr<SettingBlock> block = preferenceSettings_;
    // Walks one slash-separated name at a time. "preferences/devices/ringVolume" steps through
    // preferences, then devices, then ringVolume. An empty field reads the root tree's own value,
    // and a trailing slash is ignored.
    while (block && !field.empty()) {
        const auto slash = field.find('/');
        block = block->existingSub(field.substr(0, slash));
        field = slash == std::string_view::npos ? std::string_view() : field.substr(slash + 1);
    }
    return block ? block->stringSetting() : "";
}

void PhoneService::muteMic(bool muted) {
    // With no call being talked on, or no conversation service, only the engine's flag changes.
    if (auto talking = conversationService_ ? conversationService_->talkingCall() : nullptr) {
        talking->setMicMuted(muted);
    }
    followCallMute(muted);
}

void PhoneService::followCallMute(bool muted) {
    // An unchanged value posts nothing. The flag changes now, and the delegates hear later with
    // the value captured at this moment.
    if (muted == micMuted_) {
        return;
    }
    micMuted_ = muted;
    std::weak_ptr<PhoneService> weak = weak_from_this();
    context_->post([weak, muted] {
        if (auto self = weak.lock()) {
            self->notifyDelegates([&](OVPhoneServicePro& d) { d.micMutedChanged(muted); });
        }
    });
}

void PhoneService::enableSpeaker(bool enabled) {
    // Same pattern as followCallMute: an unchanged value does nothing, the flag changes at once,
    // and the notice is posted.
    if (enabled == speakerEnabled_) {
        return;
    }
    speakerEnabled_ = enabled;
    // The other mode has devices of its own.
    deviceTest_->devicesMayHaveChanged();
    std::weak_ptr<PhoneService> weak = weak_from_this();
    context_->post([weak, enabled] {
        if (auto self = weak.lock()) {
            self->notifyDelegates([&](OVPhoneServicePro& d) { d.speakerEnabledChanged(enabled); });
        }
    });
}

void PhoneService::muteSpeaker(bool muted) {
    // Same pattern as followCallMute: an unchanged value does nothing, the flag changes at once,
    // and the notice is posted.
    if (muted == speakerMuted_) {
        return;
    }
    speakerMuted_ = muted;
    std::weak_ptr<PhoneService> weak = weak_from_this();
    context_->post([weak, muted] {
        if (auto self = weak.lock()) {
            self->notifyDelegates([&](OVPhoneServicePro& d) { d.speakerMutedChanged(muted); });
        }
    });
}

void PhoneService::setSpeakerVolume(int volume) {
    // 130 becomes 100 and -5 becomes 0. A value that clamps to the current volume changes and
    // notifies nothing.
    volume = std::clamp(volume, 0, 100);
    if (volume == speakerVolume_) {
        return;
    }
    speakerVolume_ = volume;
    // The device test follows at once; the delegates hear after the post.
    deviceTest_->setVolume(volume);
    std::weak_ptr<PhoneService> weak = weak_from_this();
    context_->post([weak, volume] {
        if (auto self = weak.lock()) {
            self->notifyDelegates([&](OVPhoneServicePro& d) { d.speakerVolumeChanged(volume); });
        }
    });
}

void PhoneService::reportMediaDevicesChanged() {
    deviceTest_->devicesMayHaveChanged();
    // Unlike the setters, this tells the delegates directly instead of through context_->post.
    notifyDelegates([](OVPhoneServicePro& d) { d.mediaDevicesChanged(); });
}

void PhoneService::followMediaDevices() {
    mediaDevices_->follow();
}

void PhoneService::reportMicrophoneLevel(int level) {
    if (reportingLevels_) {
        // 140 is told as 100. While reporting is off, nothing is told at all.
        level = std::clamp(level, 0, 100);
        notifyDelegates([&](OVPhoneServicePro& d) { d.microphoneInputLevelChanged(level); });
    }
}

void PhoneService::reportSpeakerLevel(int level) {
    if (reportingLevels_) {
        level = std::clamp(level, 0, 100);
        notifyDelegates([&](OVPhoneServicePro& d) { d.speakerOutputLevelChanged(level); });
    }
}

void PhoneService::reportAudioLevels(int speakerPercent, int microphonePercent) {
    if (!reportingLevels_) {
        return;
    }
    speakerPercent = std::clamp(speakerPercent, 0, 100);
    microphonePercent = std::clamp(microphonePercent, 0, 100);
    // Two separate notifications, speaker first, then microphone.
    notifyDelegates([&](OVPhoneServicePro& d) { d.speakerOutputLevelChanged(speakerPercent); });
    notifyDelegates(
        [&](OVPhoneServicePro& d) { d.microphoneInputLevelChanged(microphonePercent); });
}

void PhoneService::reportNetworkStatus(bool up) {
    // The context is set before the delegates and services are told.
    context_->setNetworkUp(up);
    notifyDelegates([&](OVPhoneServicePro& d) { d.networkStatusChanged(up); });
    diagnosticService_->networkConnectionChanged();
    phoneStatusService_->update();
    conversationService_->updateAvailability();
}

void PhoneService::startSession(const std::string& loginName) {
    const auto backend = context_->backend();
    // Ungrouped contacts go to "Others" unless the startup arguments name another group; an empty
    // name there keeps "Others".
    std::string ungrouped = "Others";
    if (auto* startup = context_->startup()) {
        if (const auto& arguments = startup->initializeArguments();
            arguments && !arguments->upgroupedGrouopName.empty()) {
            ungrouped = arguments->upgroupedGrouopName;
        }
    }
    // The contacts live in the engine's database next to its other facts.
    std::optional<std::filesystem::path> contactStoreFile;
    // Without an open startup store the file stays unset, and each store below runs in memory.
    if (auto* startup = context_->startup(); startup && startup->store().isOpen()) {
        contactStoreFile = startup->store().file();
    }
    // Suggestions and the history share that database; without it they last the session.
    autoCompleteIndex_->setOwner(loginName);
    if (auto error = autoCompleteIndex_->open(contactStoreFile)) {
        platform::Log("The call history cannot be kept: " + *error);
        autoCompleteIndex_->open(std::nullopt);
    }
    if (auto error = archiveService_->open(contactStoreFile, loginName)) {
        platform::Log("The message archive cannot be kept: " + *error);
        archiveService_->open(std::nullopt, loginName);
    }
    // The shared groups are set before loadSession, which gets the backend's contacts, the
    // ungrouped name and the same file.
    contactManager_->setSharedGroups(backend->sharedGroupsFor(loginName));
    contactManager_->loadSession(loginName, backend->contactsFor(loginName), ungrouped,
                                 contactStoreFile);
    // Reloaded after the index is opened, since it was given that index in the constructor.
    callHistoryService_->reload();
    presenceService_->resetSession();
    std::weak_ptr<PresenceService> presence = presenceService_;
    // The callback is wrapped by context_->guard and holds the presence service weakly, so an
    // event after the service is gone does nothing.
    backend->watchPresence(
        loginName, context_->guard([presence](const std::string& address, OVPresenceStatus status,
                                              const std::string& message) {
            if (auto service = presence.lock()) {
                service->contactPresenceChanged(address, status, message);
            }
        }));
    backend->keepStoresIn(contactStoreFile);
    std::weak_ptr<ConversationService> calls = conversationService_;
    backend->watchCallers(
        loginName,
        context_->guard([calls, context = std::weak_ptr<EngineContext>(context_)](
                            const std::string& address, const std::string& displayName,
                            bool video, double givesUpAfter) {
            auto service = calls.lock();
            auto call = service ? service->receiveCall(address, displayName, video) : nullptr;
            auto engine = context.lock();
            // Nothing is timed when no call was made, the engine is gone, or givesUpAfter is zero
            // or negative.
            if (!call || !engine || givesUpAfter <= 0) {
                return;
            }
            // A caller nobody answers hangs up after a while: the call is missed, and the
            // network hears of it.
            std::weak_ptr<Conversation> ringing = call;
            // After givesUpAfter, a call still ringing ends as a remote hang-up and the backend is
            // told the caller gave up. A call answered or gone by then is left alone.
            engine->post(givesUpAfter, [ringing, context, address] {
                if (auto c = ringing.lock(); c && c->isRinging()) {
                    c->remoteEvent(RemoteCallEvent::ended);
                    if (auto alive = context.lock(); alive && alive->backend()) {
                        alive->backend()->callerGaveUp(address);
                    }
                }
            });
        }));
    // A fresh tree for each session, so no earlier user's values carry over. It is stored under
    // "user/<loginName>" only when a settings store is open.
    userSettings_ = std::make_shared<SettingBlock>();
    if (settingsStore_)
        userSettings_->attachStore(settingsStore_, "user/" + loginName);
    accountService_->beginSession(settingsStore_, loginName);
    // The backend's accounts are added first, then the stored ones.
    for (const auto& config : backend->accountsFor(loginName)) {
        accountService_->addAccount(config);
    }
    accountService_->addStoredAccounts();
    // The line's box as the network has it: a line without one has no messages to count.
    if (const auto voiceMails = backend->newVoiceMails()) {
        // A line without a box answers nothing, and the count is left as it was.
        accountService_->setNewVoiceMailCount(*voiceMails);
    }
    if (const auto& problem = contactManager_->storeProblem()) {
        accountService_->reportPabEvent(
            "The personal address book cannot be kept on this computer (" + *problem +
            "). Contacts added now are gone after the next sign-in.");
    }
    accountService_->enableAll();
    // The session's accounts are here: they report their own way up; without any to enable,
    // the status is settled now.
    context_->setSessionComing(false);
    const auto& accounts = accountService_->accounts();
    // When no account waits to be enabled, none will report its way up, so the status and
    // availability are updated here.
    if (std::none_of(accounts.begin(), accounts.end(),
                     [](const auto& a) { return a->toEnable(); })) {
        phoneStatusService_->update();
        conversationService_->updateAvailability();
    }
    // The name told at the sign-in came before the engine ran, when the interface takes none:
    // the session tells it again.
    notifyDelegates([](OVPhoneServicePro& d) { d.userNameUpdated(); });
}

void PhoneService::endSession() {
    // The device test stops first, then the backend's watches, so no caller or presence event
    // arrives while the session is taken down.
    deviceTest_->stopMicrophone();
    deviceTest_->stopSound();
    if (const auto backend = context_->backend()) {
        backend->stopWatchingPresence();
        backend->stopWatchingCallers();
    }
    // An update offer belongs to the session that received it: a round under way is dropped
    // and the menus lose their update item.
    autoUpdater_->close();
    autoUpdater_->announce(UpdateInfo{});
    // Calls, chats, transfers and toasts end before the accounts are disabled and the contacts
    // cleared.
    conversationService_->endAll();
    conversationService_->useLocalAccountForCall();
    imService_->endAll();
    fileTransferService_->cancelAll();
    toastService_->removeAll();
    accountService_->disableAll(true);
    contactManager_->clear();
    autoCompleteIndex_->close();
    archiveService_->close();
    // Reloaded after the index is closed, so the history matches the closed index.
    callHistoryService_->reload();
    e911Service_->endSession();
    directoryService_->endSession();
    presenceService_->resetSession();
    connectService_->setState(false, false);
    phoneStatusService_->update();
    conversationService_->updateAvailability();
    // A fresh, unattached tree, so the signed-out user's settings are no longer reachable through
    // getUserSettings.
    userSettings_ = std::make_shared<SettingBlock>();
}
