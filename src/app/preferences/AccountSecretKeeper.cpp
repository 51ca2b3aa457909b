/*
 * Keeps each settings secret in a password store of its own, made on first use for its key and
 * cached in stores_. When the shared store is the desktop secret service and connecting works, the
 * store is a secret-service item named by the application and the key. Otherwise it is a file
 * named after the key. secret(), setSecret() and removeSecret() all reach their store through
 * storeFor().
 */
#include "app/preferences/AccountSecretKeeper.h"

#include "app/base/FilePasswordStore.h"
#include "app/base/SecretServicePasswordStore.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Bundle.h"

AccountSecretKeeper::AccountSecretKeeper(std::filesystem::path folder)
    : folder_(std::move(folder)) {}

PasswordStore& AccountSecretKeeper::storeFor(const std::string& key) {
    // operator[] adds an empty entry for a new key, and the code below fills it in.
    auto& store = stores_[key];
    if (store)
        return *store;
    auto* shared = dynamic_cast<SecretServicePasswordStore*>(&PasswordStore::shared());
    if (shared) {
        store = SecretServicePasswordStore::connect(shared->application() + ":" + key);
        if (store)
            return *store;
    }
    std::string name;
    for (char c : key)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    const std::filesystem::path folder =
        folder_.empty() ? FilePasswordStore::defaultFile().parent_path() / "account-secrets"
                        : folder_;
    store = std::make_unique<FilePasswordStore>(folder / name);
    return *store;
}

std::optional<std::string> AccountSecretKeeper::secret(const std::string& key) {
    return storeFor(key).password();
}

bool AccountSecretKeeper::setSecret(const std::string& key, const std::string& value,
                                    std::string* error) {
    return storeFor(key).setPassword(value, error);
}

bool AccountSecretKeeper::removeSecret(const std::string& key) {
    const bool removed = storeFor(key).removePassword();
    // The cached store is dropped after removal, so the next use of the key builds a fresh one.
    stores_.erase(key);
    return removed;
}

void AccountSecretKeeper::install(PhoneService& phone) {
    // A default-constructed keeper, so its files go to "account-secrets" beside the default
    // password file.
    phone.setSettingsSecretKeeper(std::make_shared<AccountSecretKeeper>());
}
