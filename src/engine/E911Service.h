#pragma once

#include "engine/EngineBackend.h"
#include "engine/EngineContext.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVE911Address;
class OVE911ProvisioningModel;

// The engine's side of emergency addresses for the signed-in user: the addresses on file,
// kept in the engine's SQLite database (one table, by owner), the provisioning service behind
// the network, and the feature switches the service sets for the session. The models of the
// emergency-address views work through it.
class E911Service : public std::enable_shared_from_this<E911Service> {
public:
    static constexpr const char* provisionedStatus = "PROVISIONED";
    static constexpr const char* geocodedStatus = "GEOCODED";

    explicit E911Service(std::shared_ptr<EngineContext> context);
    ~E911Service();
    E911Service(const E911Service&) = delete;
    E911Service& operator=(const E911Service&) = delete;

    // The user's addresses come from `file` (the engine's database; in memory without one).
    // nullopt on success, else why the file cannot be used (the addresses then last the
    // session).
    std::optional<std::string> beginSession(const std::string& owner,
                                            const std::optional<std::filesystem::path>& file);
    void endSession();
    const std::string& owner() const { return owner_; }
    // Forgets every address `owner` has on file in `file`, outside any session (on a connection
    // of its own): the next sign-in of that user provisions one as a first one does. False
    // when the file cannot be written.
    static bool forgetAddresses(const std::string& owner, const std::filesystem::path& file);

    // Whether the user's line needs an emergency address, and whether one is on file.
    bool addressRequired() const;
    bool hasProvisionedAddress() const;
    // The switches the service sets for the session: a line that needs an address provisions
    // one while none is on file, and confirms the one on file otherwise. Empty for other lines.
    std::map<std::string, bool> sessionFeatures() const;

    // The addresses on file, in the order they were added.
    std::vector<std::shared_ptr<OVE911Address>> addresses() const;
    // Keeps an address (replacing the one of `replacing`); answers its row, or nullopt when it
    // could not be written.
    std::optional<long long> keep(const E911AddressFields& fields, const std::string& status,
                                  std::optional<long long> replacing = std::nullopt);
    bool remove(long long identifier);
    // The address becomes the line's emergency address; one that was before stays on file.
    bool makeProvisioned(long long identifier);
    // The user says the address on file is no longer right: it stays on file, to be
    // provisioned again.
    bool withdrawProvisioned();

    // The provisioning model open now, told when an address is kept.
    void setProvisioningModel(const std::shared_ptr<OVE911ProvisioningModel>& model) {
        provisioningModel_ = model;
    }
    std::shared_ptr<OVE911ProvisioningModel> provisioningModel() const {
        return provisioningModel_.lock();
    }

    EngineContext& context() const { return *context_; }
    std::shared_ptr<EngineBackend> backend() const { return context_->backend(); }

private:
    bool setStatus(long long identifier, const std::string& status);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<EngineContext> context_;
    std::string owner_;
    std::weak_ptr<OVE911ProvisioningModel> provisioningModel_;
};
