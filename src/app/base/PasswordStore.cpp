/*
 * Keeps one process-wide password store, chosen lazily on the first call to shared(): a store set
 * with setShared() if there is one, else the Secret Service when connect succeeds, else the file
 * store. migrateRememberedPassword reads the old defaults value and hands a decoded password to a
 * store. It deletes the defaults entry only after that.
 */
#include "app/base/PasswordStore.h"

#include "app/base/FilePasswordStore.h"
#include "app/base/PasswordCrypto.h"
#include "app/base/SecretServicePasswordStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// A function-local static, so the pointer exists before any caller uses it; shared() and
// setShared() both reach the store only through it.
std::unique_ptr<PasswordStore>& sharedStore() {
    static std::unique_ptr<PasswordStore> store;
    return store;
}

} // namespace

PasswordStore& PasswordStore::shared() {
    auto& store = sharedStore();
    if (!store) {
        std::string application = platform::Bundle::mainBundle().bundleIdentifier();
        // An empty bundle identifier falls back to a fixed one, so the secret item's application
        // attribute is never empty.
        if (application.empty())
            application = "com.orvanta.lumiq";
        store = SecretServicePasswordStore::connect(application);
        if (!store)
            store = std::make_unique<FilePasswordStore>();
        platform::Logf("The remembered password is kept in %@", store->description());
    }
    return *store;
}

void PasswordStore::setShared(std::unique_ptr<PasswordStore> store) {
    sharedStore() = std::move(store);
}

void migrateRememberedPassword(platform::UserDefaults& defaults, PasswordStore& store) {
    const platform::Value& old = defaults.objectForKey(legacyRememberedPasswordKey);
    if (old.isNull())
        return;
    if (auto password = rememberedPasswordFromValue(old); password && !password->empty()) {
        std::string error;
        if (!store.setPassword(*password, &error)) {
            platform::Logf("Warning: the remembered password could not be moved to %@: %@",
                           store.description(), error);
            return;
        }
    }
    // Also reached when no password, or an empty one, came out of the value: such a value is
    // dropped, since there is nothing to move.
    defaults.removeObjectForKey(legacyRememberedPasswordKey);
    defaults.synchronize();
}
