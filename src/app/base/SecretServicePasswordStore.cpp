/*
 * Keeps the remembered password as one Secret Service item through libsecret, identified by an
 * application attribute. connect first asks the session bus whether the service name has an owner
 * or can be activated, and only then loads the client library. The store methods call the
 * library's synchronous functions through the pointers secretLibrary found, and turn each GError
 * into a message for the caller.
 */
#include "app/base/SecretServicePasswordStore.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SharedLibrary.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <libsecret/secret.h>

namespace {

// The secret store's client library is loaded when a store is first connected, not at start
// (its header gives the types only): a session without a Secret Service never loads it.
struct SecretLibrary {
    decltype(&secret_password_lookup_sync) lookup = nullptr;
    decltype(&secret_password_store_sync) store = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_free) free = nullptr;
};

const SecretLibrary* secretLibrary() {
    return platform::loadOnce<SecretLibrary>(
        {"libsecret-1.so.0"}, [](const platform::SharedLibrary& shared, SecretLibrary& library) {
            // All four symbols must be found for the load to succeed; connect treats a null result
            // as no store, and the store methods dereference it unchecked, relying on that.
            return shared.find(library.lookup, "secret_password_lookup_sync") &&
                   shared.find(library.store, "secret_password_store_sync") &&
                   shared.find(library.clear, "secret_password_clear_sync") &&
                   shared.find(library.free, "secret_password_free");
        });
}

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";
// How long the bus may take to say whether a Secret Service is there.
constexpr int kProbeTimeoutMilliseconds = 2000;

// One item for the application, told apart by its identifier.
SecretSchema schema() {
    // Zero-initialised so the unused attribute slots are empty; the entry with a null name at
    // index 1 ends the attribute list libsecret reads.
    SecretSchema s{};
    s.name = "org.lumiq.RememberedPassword";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
}

std::string takeMessage(GError* error) {
    // Takes ownership of the error and frees it, so callers must not use it afterwards.
    std::string message = error && error->message ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return message;
}

// Asks the bus a question answered by one boolean or one list of names.
bool busAnswers(GDBusConnection* bus, const char* method, GVariant* arguments,
                const GVariantType* reply, const std::function<bool(GVariant*)>& check) {
    GError* error = nullptr;
    // Sent to the bus daemon itself with a 2-second timeout; a failed or timed-out call counts as
    // no, so a slow bus makes connect give up rather than wait on.
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        arguments, reply, G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMilliseconds, nullptr, &error);
    if (!result) {
        if (error)
            g_error_free(error);
        return false;
    }
    const bool yes = check(result);
    g_variant_unref(result);
    return yes;
}

bool secretServiceReachable() {
    // Without an address or the runtime folder's bus, GIO would try to start a bus itself.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::error_code code;
    if ((!address || !*address) &&
        !std::filesystem::exists(platform::runtimeDirectory() / "bus", code))
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error)
            g_error_free(error);
        return false;
    }
    const bool owned = busAnswers(bus, "NameHasOwner", g_variant_new("(s)", kSecretServiceName),
                                  G_VARIANT_TYPE("(b)"), [](GVariant* result) {
                                      gboolean has = FALSE;
                                      g_variant_get(result, "(b)", &has);
                                      return has != FALSE;
                                  });
    // ListActivatableNames is asked only when no process owns the name yet, that is, when the
    // service would have to be started on demand.
    const bool reachable =
        owned || busAnswers(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"),
                            [](GVariant* result) {
                                GVariantIter* names = nullptr;
                                g_variant_get(result, "(as)", &names);
                                bool found = false;
                                const gchar* name = nullptr;
                                // "&s" borrows each string from the variant instead of copying it,
                                // so nothing is freed per name; the iterator itself is freed after
                                // the loop.
                                while (g_variant_iter_loop(names, "&s", &name))
                                    found = found || g_strcmp0(name, kSecretServiceName) == 0;
                                g_variant_iter_free(names);
                                return found;
                            });
    // Drops only the reference g_bus_get_sync gave this function.
    g_object_unref(bus);
    return reachable;
}

} // namespace

std::unique_ptr<SecretServicePasswordStore>
SecretServicePasswordStore::connect(std::string application) {
    // The bus probe runs first, so the library is loaded only when a service is there.
    if (!secretServiceReachable() || !secretLibrary())
        return nullptr;
    return std::unique_ptr<SecretServicePasswordStore>(
        new SecretServicePasswordStore(std::move(application)));
}

std::string SecretServicePasswordStore::description() const {
    return "the desktop's secret store (" + application_ + ")";
}

std::optional<std::string> SecretServicePasswordStore::password() {
    const SecretSchema s = schema();
    GError* error = nullptr;
    gchar* found = secretLibrary()->lookup(&s, nullptr, &error, "application",
                                           application_.c_str(), nullptr);
    if (error)
        g_error_free(error);
    if (!found)
        return std::nullopt;
    std::string password(found);
    secretLibrary()->free(found);
    // An item holding an empty string is reported as no password, like a missing one; a lookup
    // error is discarded the same way.
    if (password.empty())
        return std::nullopt;
    return password;
}

bool SecretServicePasswordStore::setPassword(const std::string& password, std::string* error) {
    const SecretSchema s = schema();
    GError* failure = nullptr;
    const std::string label = application_ + " remembered password";
    const gboolean stored =
        secretLibrary()->store(&s, SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
                               nullptr, &failure, "application", application_.c_str(), nullptr);
    if (!stored) {
        const std::string message = takeMessage(failure);
        if (error)
            *error = message;
        return false;
    }
    if (failure)
        g_error_free(failure);
    return true;
}

bool SecretServicePasswordStore::removePassword(std::string* error) {
    const SecretSchema s = schema();
    GError* failure = nullptr;
    // The boolean result is ignored: only a GError counts as failure, so clearing when nothing is
    // stored returns true.
    secretLibrary()->clear(&s, nullptr, &failure, "application", application_.c_str(), nullptr);
    if (failure) {
        const std::string message = takeMessage(failure);
        if (error)
            *error = message;
        return false;
    }
    return true;
}
