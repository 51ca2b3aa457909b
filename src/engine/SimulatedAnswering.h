#pragma once

#include "platform/foundation/Log.h"
#include "platform/foundation/LoopbackHTTPServer.h"

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// How a simulated web service of the demo answers, as tests set it: as it should, only after
// a delay, or with nonsense. Set from any thread; read by the server's threads.
class SimulatedAnswering {
public:
    enum class Behaviour { normal, slow, nonsense };

    void set(Behaviour behaviour, double slowSeconds) {
        std::lock_guard lock(mutex_);
        behaviour_ = behaviour;
        slowSeconds_ = slowSeconds;
    }

    // Waits as a slow service does (until its delay passes or the server stops) and answers
    // the behaviour in force for this request.
    Behaviour await(const platform::LoopbackHTTPServer& server) const {
        Behaviour behaviour;
        double slow;
        {
            std::lock_guard lock(mutex_);
            behaviour = behaviour_;
            slow = slowSeconds_;
        }
        if (behaviour == Behaviour::slow) {
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(slow);
            while (!server.stopping() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return behaviour;
    }

    // Starts the demo's own service and tells the log where it answers, or that it cannot.
    template <class Service> static void startDemo(Service& service, std::string_view name) {
        if (service.start())
            platform::Log(std::string(name) + ": the demo service answers at " + service.address());
        else
            platform::Log(std::string(name) + ": the demo service cannot listen on the loopback");
    }

private:
    mutable std::mutex mutex_;
    Behaviour behaviour_ = Behaviour::normal;
    double slowSeconds_ = 0;
};
