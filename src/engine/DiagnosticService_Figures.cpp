/*
 * Answers the diagnostic service's network and account checks and routes the program's log lines
 * into the engine's log files. Construction builds the diagnostic and standard logging over the
 * shared log files and feeds the recorder's lines into the diagnostic log. keepLogsIn points the
 * files at a folder, installs the process-wide log observer and makes this service its owner. The
 * destructor undoes that only while no later service has taken over. The firewall and address
 * answers first ask connectedToNetwork, so a dropped network reads as blocked with no address.
 */
#include "engine/EngineBackend.h"
#include "engine/EngineContext.h"
#include "engine/PhoneService.h"
#include "engine/Services.h"
#include "platform/foundation/Log.h"

namespace {

// The engine whose log files receive the program's log lines: the last one told its folder.
const DiagnosticService*& loggingOwner() {
    static const DiagnosticService* owner = nullptr;
    return owner;
}

} // namespace

DiagnosticService::DiagnosticService(std::shared_ptr<EngineContext> context,
                                     std::weak_ptr<ConversationService> calls)
    : context_(context), logging_(std::make_shared<OVDiagnosticLogging>(context, logFiles_)),
      standardLogging_(std::make_shared<OVStandardLogging>(context, logFiles_)),
      recorder_(context, std::move(calls)) {
    // The recorder holds the logging only weakly, so it does not keep it alive and drops lines
    // once it is gone. Its lines are filed under audio, so they are kept only while logging runs
    // for audio or for all parts.
    std::weak_ptr<OVDiagnosticLogging> logging = logging_;
    recorder_.setRecorder([logging](const std::string& line) {
        if (auto kept = logging.lock())
            kept->record(OVDiagnosticLogging::appComponentAudio, line);
    });
}

DiagnosticService::~DiagnosticService() {
    // Only the owner detaches the observer, because a later service's keepLogsIn has replaced it
    // and clearing it here would silence that service's log files.
    if (loggingOwner() == this) {
        platform::setLogObserver(nullptr);
        loggingOwner() = nullptr;
    }
}

void DiagnosticService::keepLogsIn(const std::filesystem::path& folder) {
    logFiles_->setFolder(folder);
    std::weak_ptr<EngineLogFiles> files = logFiles_;
    platform::setLogObserver([files](std::string_view line) {
        if (auto kept = files.lock())
            kept->write(line);
    });
    loggingOwner() = this;
    // Reads the state the last start left, and goes on with its session.
    logging_->isLoggingStarted();
}

bool DiagnosticService::connectedToNetwork() const {
    // With no context the network counts as up, so firewallType then reaches its unknown case
    // rather than block.
    return !context_ || context_->networkUp();
}

bool DiagnosticService::accountRegisteredOK() const {
    const auto phone = context_ ? context_->phone() : nullptr;
    if (!phone)
        return false;
    for (const auto& account : phone->getAccountService()->accounts())
        if (account->protocol() == OVAccountProtocol::SIPprotocol &&
            account->status() == OVAccount::statusEnabled)
            return true;
    return false;
}

OVFirewallType DiagnosticService::firewallType() const {
    if (!connectedToNetwork())
        return OVFirewallType::block;
    if (!context_)
        return OVFirewallType::unknown;
    const auto network = context_->backend()->configuration("network");
    const std::string word = network["firewallType"].stringValue();
    // A network configuration without a firewall type reads as port restricted, which
    // firewallTypeOK accepts.
    return word.empty() ? OVFirewallType::portRestricted : firewallTypeNamed(word);
}

bool DiagnosticService::firewallTypeOK() const {
    const OVFirewallType type = firewallType();
    return type == OVFirewallType::nonSymmetric || type == OVFirewallType::portRestricted;
}

std::string DiagnosticService::ipAddress() const {
    return connectedToNetwork() ? localIPAddress() : std::string();
}

void DiagnosticService::networkConnectionChanged() {
    const bool up = connectedToNetwork();
    logging_->record(OVDiagnosticLogging::appComponentAll,
                     up ? "The network is reachable" : "The network is down");
    notifyDelegates([](OVDiagnosticServicePro& d) { d.ovdsNetworkConnectionChanged(); });
}
