#pragma once

#include "platform/kit/Window.h"

#include <memory>

// The controller of a window the application shows one of at a time (the archive, the chat
// rooms, the workgroups), held in `shared`: a miniaturized window comes back as it was; one
// closed (hidden) or never made is made anew, the old controller gone first.
template <class Controller>
Controller& sharedWindowController(std::unique_ptr<Controller>& shared) {
    if (shared && shared->window()->isMiniaturized()) {
        shared->window()->deminiaturize(nullptr);
        return *shared;
    }
    if (!shared || !shared->window()->isVisible()) {
        shared.reset();
        shared = std::make_unique<Controller>();
    }
    return *shared;
}
