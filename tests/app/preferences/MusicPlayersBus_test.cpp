// "Pause music players during calls" against a real session bus: a bus daemon of the test's
// own, and small players on it that answer as desktop players do (MPRIS).

#include "app/ChildProcess.h"
#include "engine/ConversationService.h"
#include "engine/EngineTestSupport.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"
#include "engine/SettingBlock.h"
#include "platform/foundation/MediaPlayers.h"
#include "platform/system/MediaPlayersMpris.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gio/gio.h>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace engine_test;

namespace {

constexpr const char* kPlayerXml = R"(<node>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Play"/>
    <method name="Pause"/>
    <property name="PlaybackStatus" type="s" access="read"/>
  </interface>
</node>)";

// Runs the main loop on the wall clock (the bus answers on threads of its own) until `done`.
bool waitOnWallClock(const std::function<bool()>& done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        platform::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    platform::RunLoop::main().runUntilIdle();
    return done();
}

// A player on the bus under org.mpris.MediaPlayer2.<name>, served by a thread of its own: it
// plays or is paused, and counts the Play and Pause it was asked.
class FakePlayer {
public:
    FakePlayer(const std::string& address, std::string name, std::string status)
        : name_("org.mpris.MediaPlayer2." + std::move(name)), status_(std::move(status)) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        thread_ = std::thread([this, address] { serve(address); });
        std::unique_lock lock(mutex_);
        while (!ready_)
            readyChanged_.wait(lock);
    }
    ~FakePlayer() {
        g_main_loop_quit(loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    bool registered() const { return registered_; }
    std::string status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }
    int plays() const { return plays_; }
    int pauses() const { return pauses_; }

private:
    void serve(const std::string& address) {
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kPlayerXml, nullptr);
        guint object = 0;
        if (bus) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            static const GDBusInterfaceVTable vtable = {
                &FakePlayer::methodCall, &FakePlayer::property, nullptr, {}};
            object = g_dbus_connection_register_object(bus, "/org/mpris/MediaPlayer2",
                                                       node->interfaces[0], &vtable, this, nullptr,
                                                       nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", name_.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            registered_ = object != 0 && reply != nullptr;
            if (reply)
                g_variant_unref(reply);
        }
        g_clear_error(&error);
        {
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        readyChanged_.notify_all();
        if (bus) {
            g_main_loop_run(loop_);
            if (object)
                g_dbus_connection_unregister_object(bus, object);
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context_);
    }

    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                           gpointer data) {
        auto* self = static_cast<FakePlayer*>(data);
        const std::string name = method;
        {
            std::lock_guard lock(self->mutex_);
            if (name == "Play") {
                ++self->plays_;
                self->status_ = "Playing";
            } else {
                ++self->pauses_;
                self->status_ = "Paused";
            }
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GError**, gpointer data) {
        return g_variant_new_string(static_cast<FakePlayer*>(data)->status().c_str());
    }

    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable readyChanged_;
    bool ready_ = false;
    std::atomic<bool> registered_{false};
    std::string status_;
    std::atomic<int> plays_{0}, pauses_{0};
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

std::string onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return folder + "/" + program;
    return {};
}

class MusicPlayersBusTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        const std::string program = onPath("dbus-daemon");
        if (program.empty())
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs it)";
        const auto socket = tmp.path() / "bus";
        address = "unix:path=" + socket.string();
        daemon = std::make_unique<app_test::ChildProcess>(
            std::vector<std::string>{program, "--session", "--nofork", "--nopidfile",
                                     "--address=" + address},
            std::map<std::string, std::string>{});
        if (!daemon->started() || !waitOnWallClock([&] { return std::filesystem::exists(socket); }))
            GTEST_SKIP() << "dbus-daemon did not start: " << daemon->errorOutput();
        sessionBus = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address);
        startSession();
        phone = engine().phoneService();
    }
    void TearDown() override {
        platform::MediaPlayers::setShared(nullptr);
        // The program's own connection is the process's session bus: the daemon that goes
        // with the test takes it down, which must not end the test's process.
        if (sessionBus)
            if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
                g_dbus_connection_set_exit_on_close(bus, FALSE);
                g_object_unref(bus);
            }
        phone = nullptr;
        EngineTest::TearDown();
        daemon.reset();
        sessionBus.reset();
    }
    void pauseMusic(bool on) {
        phone->getPreferenceSettings()
            ->sub("preferences")
            ->sub("application")
            ->sub("pauseBackgroundMusic")
            ->setBoolSetting(on, true);
    }

    std::string address;
    std::unique_ptr<app_test::ChildProcess> daemon;
    std::unique_ptr<ScopedEnv> sessionBus;
    std::shared_ptr<PhoneService> phone;
};

// The player playing when the call starts is paused for the call and plays again after it;
// a player that was paused already is not started by the end of the call.
TEST_F(MusicPlayersBusTest, ACallPausesThePlayingPlayerAndResumesItAfter) {
    FakePlayer radio(address, "radio", "Playing");
    FakePlayer podcast(address, "podcast", "Paused");
    ASSERT_TRUE(radio.registered() && podcast.registered());
    platform::MediaPlayers::setShared(platform::makeDesktopMediaPlayers());
    pauseMusic(true);
    auto service = phone->getConversationService();

    service->audioConversation("sip:dave@sip.lumiq.example", -1);
    pass(1.5);
    ASSERT_TRUE(waitOnWallClock([&] { return radio.status() == "Paused"; }))
        << "the playing player is paused while the call goes on";
    Scenario().incomingCall("sip:frank@sip.lumiq.example", "Frank");
    pass(0.5);
    service->endAll();
    ASSERT_TRUE(waitOnWallClock([&] { return radio.status() == "Playing"; }))
        << "the player plays again once the calls are over";
    EXPECT_EQ(radio.pauses(), 1) << "calls that overlap pause once";
    EXPECT_EQ(radio.plays(), 1);
    EXPECT_EQ(podcast.status(), "Paused");
    EXPECT_EQ(podcast.pauses() + podcast.plays(), 0) << "a player that was not playing is left";

    // With the setting off, a call leaves the players alone.
    pauseMusic(false);
    service->audioConversation("sip:dave@sip.lumiq.example", -1);
    pass(1.5);
    service->endAll();
    pass(1);
    EXPECT_EQ(radio.status(), "Playing");
    EXPECT_EQ(radio.pauses(), 1);
}

} // namespace
