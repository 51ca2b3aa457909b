#pragma once

#include <functional>
#include <memory>

namespace platform {

// The computer's sleep, as the desktop announces it. The handler hears on the main run loop
// `true` before the computer sleeps and `false` once it has woken. The computer waits for the
// handler of `true` to return (as long as the system allows), so whatever must happen before
// the sleep happens in it. The watch is made by the factory main() sets; tests set their own.
class SystemSleep {
public:
    using Handler = std::function<void(bool suspending)>;
    using Factory = std::function<std::unique_ptr<SystemSleep>(Handler)>;

    virtual ~SystemSleep() = default;

    // Starts watching without blocking the caller; nullptr without a factory, and the sleep
    // then goes unnoticed. Ending the watch ends the computer's wait for it.
    static std::unique_ptr<SystemSleep> watch(Handler handler);
    static void setFactory(Factory factory);
};

} // namespace platform
