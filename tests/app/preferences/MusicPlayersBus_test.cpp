// "Pause music players during calls" against a real session bus: a bus daemon of the test's
// own, and small players on it that answer as desktop players do (MPRIS).

#include "app/PrivateBus.h"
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
#include <string>
#include <thread>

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
        : status_(std::move(status)), object_(address, "org.mpris.MediaPlayer2." + std::move(name),
                                              "/org/mpris/MediaPlayer2", kPlayerXml, vtable, this) {
    }

    bool registered() const { return object_.registered(); }
    std::string status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }
    int plays() const { return plays_; }
    int pauses() const { return pauses_; }

private:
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

    static constexpr GDBusInterfaceVTable vtable = {
        &FakePlayer::methodCall, &FakePlayer::property, nullptr, {}};
    mutable std::mutex mutex_;
    std::string status_;
    std::atomic<int> plays_{0}, pauses_{0};
    // Last: the object answers from its thread as soon as it is made.
    app_test::BusObject object_;
};

class MusicPlayersBusTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        daemon = std::make_unique<app_test::PrivateBus>();
        if (!daemon->whyNot().empty())
            GTEST_SKIP() << daemon->whyNot();
        address = daemon->address();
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
    std::unique_ptr<app_test::PrivateBus> daemon;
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
