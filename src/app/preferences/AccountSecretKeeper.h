#pragma once

#include "engine/SettingsTreeStore.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

class PasswordStore;
class PhoneService;

// The account passwords of the settings tree, kept as the login password is: in the
// desktop's secret store (one item per setting, told apart by its key) when the password
// store in use is that one, else each in a file of mode 0600 in the settings folder. Never in
// the settings file.
class AccountSecretKeeper : public SettingsSecretKeeper {
public:
    // Follows PasswordStore::shared(): the secret store when it is the desktop's, else files
    // in `folder` ("account-secrets" in the settings folder when empty).
    explicit AccountSecretKeeper(std::filesystem::path folder = {});

    std::optional<std::string> secret(const std::string& key) override;
    bool setSecret(const std::string& key, const std::string& value, std::string* error) override;
    bool removeSecret(const std::string& key) override;

    // Installs a keeper on the phone service's settings tree.
    static void install(PhoneService& phone);

private:
    PasswordStore& storeFor(const std::string& key);
    std::filesystem::path folder_;
    std::map<std::string, std::unique_ptr<PasswordStore>> stores_;
};
