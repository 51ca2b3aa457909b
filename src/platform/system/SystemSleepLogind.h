#pragma once

#include "platform/foundation/SystemSleep.h"

#include <memory>

namespace platform {

// The computer's sleep from the login manager on the system bus (its PrepareForSleep signal).
// While awake the program holds a delay lock of the manager's ("Inhibit", mode "delay"), so
// the computer waits for the handler of a coming sleep; the lock is let go once the handler
// has returned and taken again at the wake. The bus is spoken to on a thread of the watch's
// own; without a system bus or a login manager the sleep goes unnoticed, which is logged.
std::unique_ptr<SystemSleep> makeLogindSystemSleep(SystemSleep::Handler handler);

} // namespace platform
