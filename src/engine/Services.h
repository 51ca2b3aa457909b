#pragma once

#include "engine/AccountService.h"
#include "engine/ArchiveService.h"
#include "engine/CallStatistics.h"
#include "engine/CallHistoryService.h"
#include "engine/ConversationService.h"
#include "engine/DelegateList.h"
#include "engine/DiagnosticLogging.h"
#include "engine/DialPlanService.h"
#include "engine/DirectoryService.h"
#include "engine/FileTransferService.h"
#include "engine/LocalVideoService.h"
#include "engine/MUCListService.h"
#include "engine/NetworkCheck.h"
#include "engine/NotificationService.h"
#include "engine/OVConnectService.h"
#include "engine/OVContactImporterExporter.h"
#include "engine/OVContactManager.h"
#include "engine/OVDeskphoneService.h"
#include "engine/OVIMService.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneStatusService.h"
#include "engine/PresenceService.h"
#include "engine/RemoteVideoService.h"
#include "engine/ToastService.h"
#include "engine/WorkgroupService.h"
#include "platform/foundation/Object.h"

#include <filesystem>
#include <memory>

// The phone service's smaller services. Those with behaviour of their own have their own
// files (included above); the rest keep their delegate protocol here until a feature needs
// more of them.

class AudioDeviceTest;
class OVDiagnosticServicePro {
public:
    virtual ~OVDiagnosticServicePro() = default;
    // The network came or went.
    virtual void ovdsNetworkConnectionChanged() {}
};
// The troubleshooting figures: the verdicts on the network, the registration and the last
// call, that call's statistics, and the diagnostic and standard logs (their files in
// engine/DiagnosticLogging.h, the call figures in engine/CallStatistics.h).
class DiagnosticService : public platform::Object,
                          public DelegatingService<OVDiagnosticServicePro> {
public:
    static constexpr OVFirewallType firewallTypeBlock = OVFirewallType::block;
    static constexpr OVFirewallType firewallTypeSymmetric = OVFirewallType::symmetric;
    static constexpr OVFirewallType firewallTypeNonSymmetric = OVFirewallType::nonSymmetric;
    static constexpr OVFirewallType firewallTypePortRestricted = OVFirewallType::portRestricted;

    explicit DiagnosticService(std::shared_ptr<EngineContext> context = nullptr,
                               std::weak_ptr<ConversationService> calls = {});
    ~DiagnosticService() override;

    std::shared_ptr<OVDiagnosticLogging> getDiagnosticLogging() const { return logging_; }
    std::shared_ptr<OVStandardLogging> getStandardLogging() const { return standardLogging_; }

    bool connectedToNetwork() const;
    // Some account for calls is enabled and registered.
    bool accountRegisteredOK() const;
    bool audioSentReceivedOK() const { return recorder_.audioSentReceivedOK(); }
    bool audioQualityOK() const { return recorder_.audioQualityOK(); }
    std::shared_ptr<CallStatistics> callStatistics() const { return recorder_.callStatistics(); }
    // The firewall in front of this computer (the network's "firewallType"; blocking while the
    // network is down) and whether calls get through it.
    OVFirewallType firewallType() const;
    bool firewallTypeOK() const;
    std::string ipAddress() const;

    // Engine side.
    CallMediaRecorder& mediaRecorder() { return recorder_; }
    void networkConnectionChanged();
    // The engine's folder is known: the program's log lines go to the log files there from now
    // on, and a diagnostic session left running by the last start goes on.
    void keepLogsIn(const std::filesystem::path& folder);

    // The microphone and speaker test (AudioDeviceTest.h); nothing without the phone service.
    void startTestMicrophone();
    void stopTestMicrophone();
    void playTestSound();
    void stopTestSound();
    void setDeviceTest(AudioDeviceTest* test) { deviceTest_ = test; }

private:
    AudioDeviceTest* deviceTest_ = nullptr;
    std::shared_ptr<EngineContext> context_;
    std::shared_ptr<EngineLogFiles> logFiles_ = std::make_shared<EngineLogFiles>();
    std::shared_ptr<OVDiagnosticLogging> logging_;
    std::shared_ptr<OVStandardLogging> standardLogging_;
    CallMediaRecorder recorder_;
};

class OVDTMFServicePro {
public:
    virtual ~OVDTMFServicePro() = default;
};
// Key tones of the dialpad and the in-call number fields.
class DTMFService : public platform::Object, public DelegatingService<OVDTMFServicePro> {
public:
    void startTone(char key) { tone_ = key; }
    void stopTone() { tone_ = 0; }
    bool isPlayingTone() const { return tone_ != 0; }
    char currentTone() const { return tone_; }

private:
    char tone_ = 0;
};

