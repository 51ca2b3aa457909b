/*
 * Holds the one sleep-watch factory: watch() hands it the handler, and setFactory replaces it.
 */
#include "platform/foundation/SystemSleep.h"

#include <utility>

namespace platform {
namespace {

SystemSleep::Factory& factory() {
    static SystemSleep::Factory made;
    return made;
}

} // namespace

std::unique_ptr<SystemSleep> SystemSleep::watch(Handler handler) {
    // An empty factory yields no watch.
    return factory() ? factory()(std::move(handler)) : nullptr;
}

void SystemSleep::setFactory(Factory make) {
    factory() = std::move(make);
}

} // namespace platform
