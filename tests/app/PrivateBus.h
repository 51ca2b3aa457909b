#pragma once

#include "app/ChildProcess.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <gio/gio.h>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace app_test {

// A message bus daemon of the test's own, listening on a socket in a short folder of its own:
// whatever is given its address speaks to no desktop's bus. whyNot() tells why there is none.
class PrivateBus {
public:
    PrivateBus() {
        const std::string program = onPath("dbus-daemon");
        if (program.empty()) {
            whyNot_ = "dbus-daemon is not installed (scripts/setup installs it)";
            return;
        }
        const auto socket = folder_ / "bus";
        address_ = "unix:path=" + socket.string();
        daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{program, "--session",
                                                                          "--nofork", "--nopidfile",
                                                                          "--address=" + address_},
                                                 std::map<std::string, std::string>{});
        // The daemon is ready once its socket is there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (daemon_->started() && !std::filesystem::exists(socket) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!daemon_->started() || !std::filesystem::exists(socket))
            whyNot_ = "dbus-daemon did not start: " + daemon_->errorOutput();
    }

    const std::string& address() const { return address_; }
    const std::string& whyNot() const { return whyNot_; }

private:
    static std::string onPath(const std::string& program) {
        const char* path = std::getenv("PATH");
        std::stringstream folders(path ? path : "/usr/bin:/bin");
        for (std::string folder; std::getline(folders, folder, ':');)
            if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
                return folder + "/" + program;
        return {};
    }

    foundation_test::SocketFolder folder_{"bus"};
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
    std::string whyNot_;
};

// An object served on a bus under a well-known name by a thread of its own, as a desktop
// service is: its interface is the first of `xml`, its methods and properties are answered by
// `vtable` with `data` (on that thread). registered() says whether the bus gave it the name.
class BusObject {
public:
    BusObject(const std::string& address, const std::string& name, const std::string& path,
              const char* xml, const GDBusInterfaceVTable& vtable, void* data) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        thread_ =
            std::thread([=, this, &vtable] { serve(address, name, path, xml, vtable, data); });
        std::unique_lock lock(mutex_);
        while (!ready_)
            readyChanged_.wait(lock);
    }
    ~BusObject() {
        g_main_loop_quit(loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    BusObject(const BusObject&) = delete;
    BusObject& operator=(const BusObject&) = delete;

    bool registered() const { return registered_; }
    // The object's connection, for the signals it sends; nullptr without a bus.
    GDBusConnection* connection() const { return bus_; }

private:
    void serve(const std::string& address, const std::string& name, const std::string& path,
               const char* xml, const GDBusInterfaceVTable& vtable, void* data) {
        g_main_context_push_thread_default(context_);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        guint object = 0;
        if (bus) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            object = g_dbus_connection_register_object(bus, path.c_str(), node->interfaces[0],
                                                       &vtable, data, nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            registered_ = object != 0 && reply != nullptr;
            if (reply)
                g_variant_unref(reply);
        }
        {
            std::lock_guard lock(mutex_);
            bus_ = bus;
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

    std::mutex mutex_;
    std::condition_variable readyChanged_;
    bool ready_ = false;
    std::atomic<bool> registered_{false};
    GDBusConnection* bus_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

} // namespace app_test
