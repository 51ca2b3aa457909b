/*
 * Pauses and resumes MPRIS media players on the session bus. pausePlaying works on a detached
 * thread: it connects, lists the bus names with the MPRIS prefix, reads each one's PlaybackStatus
 * and sends Pause to those playing. It then posts the names it paused to the main run loop. resume
 * sends Play to the given names on another detached thread. Each bus call goes through call, which
 * waits at most kTimeoutMilliseconds, logs a failure and returns nullptr.
 */
#include "platform/system/MediaPlayersMpris.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <gio/gio.h>
#include <string_view>
#include <thread>

namespace platform {
namespace {

constexpr std::string_view kPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr int kTimeoutMilliseconds = 500;

GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, GVariant* parameters, const GVariantType* reply) {
    GError* error = nullptr;
    // NO_AUTO_START keeps the bus from starting a player that is not running just to answer. The
    // caller owns the returned reply.
    GVariant* answer = g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                                   reply, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                   kTimeoutMilliseconds, nullptr, &error);
    if (!answer && error)
        Logf("Media players: %@ of %@ failed (%@)", method, name, error->message);
    g_clear_error(&error);
    return answer;
}

GDBusConnection* sessionBus() {
    GError* error = nullptr;
    // The caller holds a reference to the connection and must release it with g_object_unref.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
        Logf("Media players: no session bus (%@)", error ? error->message : "no answer");
    g_clear_error(&error);
    return bus;
}

std::vector<std::string> playersOnBus(GDBusConnection* bus) {
    std::vector<std::string> players;
    GVariant* names = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"));
    if (!names)
        return players;
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(names, "(as)", &iter);
    // "&s" borrows each name without copying it, and g_variant_iter_loop releases the previous
    // item on each turn.
    while (g_variant_iter_loop(iter, "&s", &name))
        if (std::string_view(name).starts_with(kPrefix))
            players.emplace_back(name);
    g_variant_iter_free(iter);
    g_variant_unref(names);
    return players;
}

bool isPlaying(GDBusConnection* bus, const std::string& player) {
    GVariant* answer =
        call(bus, player.c_str(), kPath, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", kPlayer, "PlaybackStatus"), G_VARIANT_TYPE("(v)"));
    if (!answer)
        return false;
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    // A status of any other type or value, such as "Paused" or "Stopped", counts as not playing.
    const bool playing = value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) &&
                         std::string_view(g_variant_get_string(value, nullptr)) == "Playing";
    if (value)
        g_variant_unref(value);
    g_variant_unref(answer);
    return playing;
}

bool send(GDBusConnection* bus, const std::string& player, const char* method) {
    // A null reply type accepts any reply; only success matters here.
    GVariant* answer = call(bus, player.c_str(), kPath, kPlayer, method, nullptr, nullptr);
    if (answer)
        g_variant_unref(answer);
    return answer != nullptr;
}

class MprisPlayers : public MediaPlayers {
public:
    void pausePlaying(Paused paused) override {
        std::thread([paused = std::move(paused)]() mutable {
            std::vector<std::string> done;
            if (GDBusConnection* bus = sessionBus()) {
                // Only players that were playing and accepted Pause are recorded. Resuming that
                // list therefore never starts a player the user had stopped.
                for (const auto& player : playersOnBus(bus))
                    if (isPlaying(bus, player) && send(bus, player, "Pause"))
                        done.push_back(player);
                g_object_unref(bus);
            }
            // The callback is posted even with no bus or no players, in which case it gets an
            // empty list.
            RunLoop::main().postFromAnyThread(
                [paused = std::move(paused), done = std::move(done)]() mutable {
                    if (paused)
                        paused(std::move(done));
                });
        }).detach();
    }

    void resume(const std::vector<std::string>& players) override {
        // An empty list starts no thread.
        if (players.empty())
            return;
        // The names are copied into the thread, since the caller's vector need not outlive it. A
        // failed Play is only logged by call.
        std::thread([players] {
            if (GDBusConnection* bus = sessionBus()) {
                for (const auto& player : players)
                    send(bus, player, "Play");
                g_object_unref(bus);
            }
        }).detach();
    }
};

} // namespace

std::unique_ptr<MediaPlayers> makeDesktopMediaPlayers() {
    return std::make_unique<MprisPlayers>();
}

} // namespace platform
