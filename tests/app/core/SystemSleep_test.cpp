// The computer's sleep as the login manager announces it on the system bus: a bus daemon of
// the test's own stands for the system bus, and a small login manager on it hands out delay
// locks and sends PrepareForSleep around a sleep.

#include "app/PrivateBus.h"
#include "app/RemotePageTestSupport.h"
#include "app/calls/VideoWindow.h"
#include "app/core/SignInTestSupport.h"
#include "engine/AccountService.h"
#include "engine/LocalVideoService.h"
#include "engine/PhoneStatusService.h"
#include "platform/foundation/SystemSleep.h"
#include "platform/system/SystemSleepLogind.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

using namespace app_test;

namespace {

constexpr const char* kManagerXml = R"(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg name="what" type="s" direction="in"/>
      <arg name="who" type="s" direction="in"/>
      <arg name="why" type="s" direction="in"/>
      <arg name="mode" type="s" direction="in"/>
      <arg name="fd" type="h" direction="out"/>
    </method>
    <signal name="PrepareForSleep"><arg name="start" type="b"/></signal>
  </interface>
</node>)";

// The login manager. Each delay lock it hands out is the write end of a pipe; the lock is held
// while the program keeps that end open.
class FakeLoginManager {
public:
    explicit FakeLoginManager(const std::string& address)
        : object_(address, "org.freedesktop.login1", "/org/freedesktop/login1", kManagerXml, vtable,
                  this) {}
    ~FakeLoginManager() {
        for (const auto& taken : locks_)
            close(taken.readEnd);
    }

    bool registered() const { return object_.registered(); }
    // The locks handed out that the program still holds.
    int heldLocks() const {
        std::lock_guard lock(mutex_);
        int held = 0;
        for (const auto& taken : locks_) {
            pollfd p{taken.readEnd, POLLIN, 0};
            if (poll(&p, 1, 0) == 0 || !(p.revents & POLLHUP))
                ++held;
        }
        return held;
    }
    // What and how the last lock was asked for ("sleep delay").
    std::string lastLock() const {
        std::lock_guard lock(mutex_);
        return locks_.empty() ? std::string() : locks_.back().what;
    }
    void prepareForSleep(bool going) {
        g_dbus_connection_emit_signal(object_.connection(), nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", going), nullptr);
        g_dbus_connection_flush_sync(object_.connection(), nullptr, nullptr);
    }

private:
    struct Lock {
        int readEnd;
        std::string what;
    };

    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeLoginManager*>(data);
        const gchar* what = nullptr;
        const gchar* who = nullptr;
        const gchar* why = nullptr;
        const gchar* mode = nullptr;
        g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.Failed", "no pipe");
            return;
        }
        {
            std::lock_guard lock(self->mutex_);
            self->locks_.push_back({ends[0], std::string(what) + " " + mode});
        }
        GUnixFDList* fds = g_unix_fd_list_new();
        const gint index = g_unix_fd_list_append(fds, ends[1], nullptr);
        close(ends[1]);
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation,
                                                                g_variant_new("(h)", index), fds);
        g_object_unref(fds);
    }

    static constexpr GDBusInterfaceVTable vtable = {
        &FakeLoginManager::methodCall, nullptr, nullptr, {}};
    mutable std::mutex mutex_;
    std::vector<Lock> locks_;
    // Last: the object answers from its thread as soon as it is made.
    BusObject object_;
};

// The camera's states, as its delegate hears them.
struct CameraStates : OVVideoServicePro {
    void ovvsStateChangedTo(int state) override { seen.push_back(state); }
    std::vector<int> seen;
};

class SystemSleepTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        bus = std::make_unique<PrivateBus>();
        if (!bus->whyNot().empty())
            GTEST_SKIP() << bus->whyNot();
        systemBus = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", bus->address());
        manager = std::make_unique<FakeLoginManager>(bus->address());
        ASSERT_TRUE(manager->registered());
        platform::SystemSleep::setFactory(platform::makeLogindSystemSleep);
    }
    void TearDown() override {
        platform::SystemSleep::setFactory({});
        // The engine, and with it the watch, goes before the bus it listens to.
        SignInTest::TearDown();
        manager.reset();
        bus.reset();
        systemBus.reset();
    }
    static std::string message() {
        return PrimaryModuleController::sharedController().statusMessage().string();
    }
    static long phoneStatus() {
        return engine().phoneService()->getPhoneStatusService()->status()->value();
    }
    static bool anAccountRegistered() {
        for (const auto& account : engine().phoneService()->getAccountService()->accounts())
            if (account->status() == OVAccount::statusEnabled)
                return true;
        return false;
    }

    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<ScopedEnv> systemBus;
    std::unique_ptr<FakeLoginManager> manager;
};

// The accounts are unregistered before the computer sleeps, which waits for that, and the user
// is told why; at the wake they come back and the camera of the video window is opened afresh.
TEST_F(SystemSleepTest, AccountsGoDownBeforeTheComputerSleepsAndComeBackAtTheWake) {
    signInToMainView();
    ASSERT_TRUE(anAccountRegistered());
    ASSERT_TRUE(waitOnWallClock([this] { return manager->heldLocks() == 1; }))
        << "a delay lock is held while the computer is awake";
    EXPECT_EQ(manager->lastLock(), "sleep delay");

    auto camera = engine().phoneService()->getLocalVideoService();
    camera->setDevicePaths({});
    VideoWindow& video = VideoWindow::sharedVideoWindow();
    video.orderFront(nullptr);
    settle();
    ASSERT_TRUE(camera->started());
    CameraStates states;
    camera->setDelegate(&states);

    manager->prepareForSleep(true);
    ASSERT_TRUE(waitOnWallClock([this] { return manager->heldLocks() == 0; }))
        << "the lock goes once the accounts are down";
    EXPECT_FALSE(anAccountRegistered());
    EXPECT_TRUE(controller().hibernationSuspend());
    settle();
    EXPECT_EQ(message(), "No accounts are registered. System is going into sleep mode");

    manager->prepareForSleep(false);
    ASSERT_TRUE(waitOnWallClock([] { return !controller().hibernationSuspend(); }));
    EXPECT_TRUE(waitOnWallClock([this] { return manager->heldLocks() == 1; }))
        << "the lock for the next sleep is taken at the wake";
    runFor(2);
    settle();
    EXPECT_TRUE(anAccountRegistered());
    EXPECT_EQ(phoneStatus(), OVPhoneStatus::ready);
    EXPECT_EQ(message().find("sleep mode"), std::string::npos) << message();
    ASSERT_GE(states.seen.size(), 2u);
    EXPECT_EQ(states.seen[0], LocalVideoService::IDLE) << "the camera was closed at the wake";
    EXPECT_EQ(states.seen[1], LocalVideoService::STARTING) << "and opened again";
    EXPECT_TRUE(camera->started());
    camera->removeDelegate(&states);
}

} // namespace
