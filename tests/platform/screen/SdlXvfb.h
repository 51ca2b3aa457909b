#pragma once

#include <memory>
#include <string>
#include <utility>
#include <sys/types.h>

namespace sdltest {

// A virtual X server of our own, 1280 x 800 x 24 unless another size is asked for, on a
// display number nobody uses.
class Xvfb {
public:
    Xvfb() = default;
    // The screen as Xvfb takes it ("1280x768x24").
    explicit Xvfb(std::string screen) : screen_(std::move(screen)) {}
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Starts the server and waits until it takes connections; false with the reason in `why`
    // when it cannot be started.
    bool start(std::string& why);
    // A started server for a test suite, or null with the reason in `why`.
    static std::unique_ptr<Xvfb> started(std::string& why, std::string screen = "1280x800x24") {
        auto server = std::make_unique<Xvfb>(std::move(screen));
        if (!server->start(why))
            server.reset();
        return server;
    }
    void stop();
    bool running() const { return pid_ > 0; }
    // ":N"
    std::string display() const { return ":" + std::to_string(number_); }

private:
    std::string screen_ = "1280x800x24";
    pid_t pid_ = -1;
    int number_ = -1;
};

} // namespace sdltest
