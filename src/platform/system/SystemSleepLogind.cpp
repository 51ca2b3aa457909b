/*
 * Watches the computer going to sleep and waking through logind on the system D-Bus, on a thread
 * of its own running a private GLib main context. While idle it holds a delay lock, a file
 * descriptor that sleep waits on. At PrepareForSleep(true) the descriptor moves into a task posted
 * to the main run loop, which calls the handler and only then closes it, letting sleep go on. On
 * waking a new lock is taken at once. The destructor clears the handler, quits and joins the
 * thread, then closes any lock still held.
 */
#include "platform/system/SystemSleepLogind.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr const char* kManagerName = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
// The longest wait for the answer to the Inhibit call.
constexpr int kTimeoutMilliseconds = 5000;

// What the posted sleep news reaches: the handler while the watch lasts.
struct Listener {
    // Guards handler: the destroying thread clears it while tasks on the main run loop read it.
    std::mutex mutex;
    SystemSleep::Handler handler;
};

class LogindSleep : public SystemSleep {
public:
    // The context and loop exist before the thread starts, and the thread starts last because
    // serve() uses every other member.
    explicit LogindSleep(Handler handler) : listener_(std::make_shared<Listener>()) {
        listener_->handler = std::move(handler);
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        who_ = Bundle::mainBundle().bundleName();
        if (who_.empty())
            who_ = "Lumiq";
        thread_ = std::thread([this] { serve(); });
    }

    ~LogindSleep() override {
        {
            // Cleared first, so tasks that run later call nothing but still close their lock.
            std::lock_guard lock(listener_->mutex);
            listener_->handler = nullptr;
        }
        // Quit from inside the loop: a quit sent before it runs would be lost.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        // The thread has ended, so any lock it left is closed here.
        releaseLock(takeLock());
    }

private:
    void serve() {
        // Made this thread's default so the bus connection made below delivers its signals on this
        // context.
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        // A connection built from the address belongs to this thread alone, so closing it below
        // touches no other user of the system bus.
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        GDBusConnection* bus = address ? g_dbus_connection_new_for_address_sync(
                                             address,
                                             static_cast<GDBusConnectionFlags>(
                                                 G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                             nullptr, nullptr, &error)
                                       : nullptr;
        g_free(address);
        if (!bus) {
            Logf("The computer's sleep goes unnoticed: no system bus (%@)",
                 error ? error->message : "no answer");
            g_clear_error(&error);
            g_main_context_pop_thread_default(context_);
            return;
        }
        bus_ = bus;
        // A bus that goes away must not end the program.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        const guint subscription = g_dbus_connection_signal_subscribe(
            bus, kManagerName, kManagerInterface, "PrepareForSleep", kManagerPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &LogindSleep::prepareForSleep, this, nullptr);
        // The first lock is taken before the loop runs, so sleep waits from the start of the
        // watch.
        takeDelayLock();
        g_main_loop_run(loop_);
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        bus_ = nullptr;
        g_main_context_pop_thread_default(context_);
    }

    // The manager's delay lock: a file descriptor the computer's sleep waits for until closed.
    void takeDelayLock() {
        GUnixFDList* fds = nullptr;
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_with_unix_fd_list_sync(
            bus_, kManagerName, kManagerPath, kManagerInterface, "Inhibit",
            g_variant_new("(ssss)", "sleep", who_.c_str(), "Accounts are unregistered first",
                          "delay"),
            G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMilliseconds, nullptr, &fds,
            nullptr, &error);
        if (!answer) {
            Logf("The computer may sleep before the accounts are unregistered: %@",
                 error ? error->message : "no answer");
            g_clear_error(&error);
            return;
        }
        // The answer gives an index into the returned descriptor list, not a descriptor.
        gint32 index = -1;
        g_variant_get(answer, "(h)", &index);
        const int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
        g_variant_unref(answer);
        if (fds)
            g_object_unref(fds);
        // Stores the new descriptor and closes any earlier one; a failed lookup stores -1.
        releaseLock(putLock(fd));
    }

    static void prepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
        auto* self = static_cast<LogindSleep*>(data);
        // Signals of any other shape are ignored.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean suspending = FALSE;
        g_variant_get(parameters, "(b)", &suspending);
        // Woken: the lock for the next sleep is taken at once.
        if (!suspending)
            self->takeDelayLock();
        // Going to sleep: the lock goes once the handler has done its work.
        const int lock = suspending ? self->takeLock() : -1;
        RunLoop::main().postFromAnyThread(
            [listener = std::weak_ptr<Listener>(self->listener_), suspending, lock] {
                if (const auto alive = listener.lock()) {
                    Handler handler;
                    {
                        std::lock_guard guard(alive->mutex);
                        handler = alive->handler;
                    }
                    if (handler)
                        handler(suspending != FALSE);
                }
                // Closed after the handler, and closed even when the watch is gone, so the lock
                // lasts no longer than this task.
                releaseLock(lock);
            });
    }

    // Hands over the held lock and leaves -1, so each descriptor has a single owner that closes
    // it.
    int takeLock() {
        std::lock_guard lock(mutex_);
        return std::exchange(lock_, -1);
    }
    int putLock(int fd) {
        std::lock_guard lock(mutex_);
        return std::exchange(lock_, fd);
    }
    static void releaseLock(int fd) {
        if (fd >= 0)
            close(fd);
    }

    std::shared_ptr<Listener> listener_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::string who_;
    std::mutex mutex_;
    int lock_ = -1;
    std::thread thread_;
};

} // namespace

// The watch starts at once: the constructor starts the thread that connects to the bus.
std::unique_ptr<SystemSleep> makeLogindSystemSleep(SystemSleep::Handler handler) {
    return std::make_unique<LogindSleep>(std::move(handler));
}

} // namespace platform
