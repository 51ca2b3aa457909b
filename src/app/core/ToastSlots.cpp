/*
 * Shows toast windows in a fixed number of screen slots and queues any toast that arrives while
 * every slot is taken. The toast service calls toastAdded and toastRemoved on the application
 * controller. toastAdded applies the alert settings, plays sounds and picks either a slot or the
 * toast it replaces. showToast builds the window, places it with the toast_slots helpers and may
 * start a hide timer. Every removal path ends in dropToastWindowController, which frees the slot
 * and then fills free slots from the queue in arrival order. _toastSlots holds one flag per slot;
 * a flag is true while a shown controller holds that slot.
 */
#include "app/core/ToastSlots.h"

#include "app/base/DockController.h"
#include "app/base/Features.h"
#include "app/base/SettingPath.h"
#include "app/calls/ToastWindowController.h"
#include "app/core/AppController.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Screen.h"
#include "platform/kit/Window.h"
#include "support/Notifications.h"
#include "support/ValueTransformers.h"
#include "widgets/QXToolWindow.h"

#include <algorithm>

// ---- Placement ----------------------------------------------------------------------------

namespace toast_slots {

// The vertical distance from one slot to the next: the window's height plus a 5-point gap, or only
// the gap when the size is unknown. For example, a window 85 high gives a pitch of 90.
int pitch(std::optional<platform::Size> windowSize) {
    return windowSize ? static_cast<int>(windowSize->height + 5) : 5;
}

// Divides the screen height, less one pitch, by the pitch, and never returns less than one row.
// For example, a 900-high screen with pitch 90 gives (900 − 90) / 90 = 9 rows.
int rowsPerColumn(double screenHeight, int pitch) {
    return std::max(1, static_cast<int>((screenHeight - pitch) / pitch));
}

// For example, on a 900-high screen with a 300×85 window, rows is 9, so slot 10 lands in column 1,
// row 1. Its x is 300 + 5 + 10 in from the screen's maxX, and its y is 90 + 30 in from its maxY.
platform::Point anchorForSlot(int slot, std::optional<platform::Size> windowSize,
                              const platform::Rect& screen) {
    const int p = pitch(windowSize);
    const int rows = rowsPerColumn(screen.height(), p);
    // The column follows from the rows of a column, so the next column starts exactly where
    // the last one is full and no two slots share a place.
    const int column = slot / rows;
    const int row = slot % rows;
    // With no window size, every column shares the x of column 0.
    const double width = windowSize ? windowSize->width : 0;
    return platform::Point(screen.minX() + screen.width() -
                               static_cast<int>(column * width + column * 5) - 10,
                           screen.minY() + screen.height() - row * p - 30);
}

// Returns the index of the lowest false entry. An empty or all-true table gives nullopt.
std::optional<int> firstFreeSlot(const std::vector<bool>& slots) {
    const auto it = std::find(slots.begin(), slots.end(), false);
    if (it == slots.end()) {
        return std::nullopt;
    }
    return static_cast<int>(it - slots.begin());
}

} // namespace toast_slots

// ---- The application controller's toasts ----------------------------------------------------

namespace {

// The engine's "preferences" / "alerts" setting `name`; off when missing.
bool alertSetting(std::string_view name) {
    return SettingPath<bool>::preference("alerts", name).read();
}

// Built on first use and shared by every later call.
const EnabledOnPhoneStatusTransformer& enabledOnPhoneStatusTransformer() {
    static const EnabledOnPhoneStatusTransformer transformer;
    return transformer;
}

// Returns false when the first toast has no contact, even if the second has one.
bool sameContact(const Toast& a, const Toast& b) {
    return a.contact() && a.contact()->isEqualToInterface(b.contact());
}

} // namespace

// Unregisters from the old service before replacing it, so the old service stops calling this
// controller. Either service may be null.
void AppController::attachToastService(std::shared_ptr<ToastService> toastService,
                                       std::shared_ptr<PhoneStatusService> phoneStatusService) {
    if (_toastService) {
        _toastService->removeDelegate(this);
    }
    _toastService = std::move(toastService);
    _phoneStatusService = std::move(phoneStatusService);
    if (_toastService) {
        _toastService->setDelegate(this);
    }
}

// Clears the timers and the queue, then rebuilds the slot table from scratch. With keepNotices,
// notice controllers stay and re-mark their slots; every other window is force-closed and
// released. The controllers are moved out first, so the list starts empty while they close. A kept
// notice's slot must lie below toastSlotCount.
void AppController::detachToastService(bool keepNotices) {
    if (_toastService) {
        _toastService->removeDelegate(this);
        _toastService.reset();
    }
    for (const auto& timer : _toastHideTimers) {
        timer->invalidate();
    }
    _toastHideTimers.clear();
    _waitingToasts.clear();
    // Clearing after the move leaves a known empty vector for the notices that are kept.
    const auto controllers = std::move(_toastWindowControllers);
    _toastWindowControllers.clear();
    _toastSlots.assign(toastSlotCount, false);
    for (const auto& controller : controllers) {
        if (keepNotices && controller->isNotice()) {
            _toastWindowControllers.push_back(controller);
            _toastSlots[static_cast<std::size_t>(controller->slot())] = true;
            continue;
        }
        controller->window()->forceClose();
        controller->cleanUp();
        controller->close();
    }
}

// Returns the queued toasts, oldest first.
std::vector<std::shared_ptr<Toast>> AppController::waitingToasts() const {
    std::vector<std::shared_ptr<Toast>> toasts;
    for (const auto& waiting : _waitingToasts) {
        toasts.push_back(waiting.toast);
    }
    return toasts;
}

void AppController::toastAdded(const std::shared_ptr<Toast>& toast) {
    if (!toast) {
        return;
    }
    auto& engine = StartupService::instance();
    const auto phone = engine.phoneService();
    // Prefers the status service given at attach time and falls back to the phone's own. With
    // neither, the status is 0.
    auto statusService = _phoneStatusService ? _phoneStatusService
                                             : (phone ? phone->getPhoneStatusService() : nullptr);
    const int phoneStatus =
        statusService && statusService->status() ? statusService->status()->value() : 0;
    const bool phoneEnabled = enabledOnPhoneStatusTransformer()
                                  .transformedValue(platform::Value(phoneStatus))
                                  .boolValue();

    // A device toast takes over the shown one; an alert-list notice takes over the one of the
    // same contact; a second offline toast of a contact is not shown at all.
    int slot = -1;
    std::shared_ptr<ToastWindowController> replaced;
    const int type = toast->type();
    // Looks only at shown toasts of the same type. A device toast matches any shown device toast.
    // Alert-list and offline toasts match only the same contact.
    for (const auto& controller : _toastWindowControllers) {
        const auto& shown = controller->toast();
        if (!shown || shown->type() != type) {
            continue;
        }
        if (type == Toast::typeDevice ||
            ((type == Toast::typeContactOffline || type == Toast::typeAlertList) &&
             sameContact(*shown, *toast))) {
            if (type == Toast::typeContactOffline) {
                return;
            }
            slot = controller->slot();
            replaced = controller;
            break;
        }
    }

    // A duration of 0 means no hide timer is set, so the toast stays until it is removed.
    double duration = 0;
    switch (type) {
    case Toast::typeIncomingCall: {
        // The dock alert and the sound come before the enableIncomingCallAlert and enableAlerts
        // checks. A call therefore still rings and bounces when its toast is turned off.
        DockController::sharedDockController().applicationAlert();
        // The call's sound: call waiting while another call is on, with the user's choices.
        const auto& call = toast->conversation();
        const bool waiting = call && call->connectionStatus() == Conversation::statusRingingWaiting;
        if (alertSetting("enableSounds") && phone &&
            !alertSetting(waiting ? "disableCallWaitingSound" : "disableIncomingCallSound"))
            phone->getTonePlayer()->playAlertTone(waiting ? TonePlayer::callwaitingType
                                                          : TonePlayer::incomingCallType);
        if (!alertSetting("enableIncomingCallAlert")) {
            return;
        }
        break;
    }
    case Toast::typeNewIM: {
        auto& application = platform::Application::sharedApplication();
        platform::Window* mainWindow = DockController::mainWindow();
        // A new chat gets no toast while the app is active and its main window is visible. It also
        // gets none when the chat session has a host.
        const bool inFront = application.isActive() && mainWindow && mainWindow->isVisible();
        if (!alertSetting("enableNewImAlert") ||
            (toast->imSession() && toast->imSession()->host()) || inFront) {
            return;
        }
        duration = 5;
        break;
    }
    case Toast::typeContactOnline:
    case Toast::typeContactOffline: {
        const bool online = type == Toast::typeContactOnline;
        // As with calls, the sound plays even when the presence toast itself is turned off.
        if (alertSetting("enableSounds") &&
            !alertSetting(online ? "disableOnlineSound" : "disableOfflineSound") && phone) {
            phone->getTonePlayer()->playAlertTone2(online ? TonePlayer::contactOnlineType
                                                          : TonePlayer::contactOfflineType);
        }
        if (!alertSetting(online ? "enableOnlineAlert" : "enableOfflineAlert")) {
            return;
        }
        // Presence toasts are dropped while the phone status maps to disabled. The exception is
        // the noSipAccount status, which still shows them.
        if (!phoneEnabled && phoneStatus != OVPhoneStatus::noSipAccount) {
            return;
        }
        duration = 3;
        break;
    }
    case Toast::typeDevice:
        duration = 5;
        break;
    case Toast::typeAlertList:
        if (!phoneEnabled && phoneStatus != OVPhoneStatus::noSipAccount) {
            return;
        }
        break;
    default:
        break;
    }

    // The master switch is checked last, so the sounds and the dock alert above do not depend on
    // it.
    if (!alertSetting("enableAlerts")) {
        return;
    }

    if (slot < 0) {
        const auto free = toast_slots::firstFreeSlot(_toastSlots);
        if (!free) {
            // Every slot is on screen: the toast waits for the first one to be freed rather
            // than take a place that does not exist.
            _waitingToasts.push_back({toast, duration});
            return;
        }
        slot = *free;
    }
    showToast(toast, slot, duration, replaced);
}

// The caller has already chosen the slot, and it must lie inside _toastSlots. With no main screen,
// the anchor is computed against an empty rect.
void AppController::showToast(const std::shared_ptr<Toast>& toast, int slot, double duration,
                              const std::shared_ptr<ToastWindowController>& replaced) {
    auto controller = std::make_shared<ToastWindowController>(toast, slot);
    _toastSlots[static_cast<std::size_t>(slot)] = true;
    QXToolWindow* window = controller->window();
    window->setHasShadow(true);

    const platform::Screen* screen = platform::Screen::mainScreen();
    const platform::Rect screenFrame = screen ? screen->frame() : platform::Rect();
    const platform::Point anchor =
        toast_slots::anchorForSlot(slot, window->frame().size, screenFrame);
    window->showForWindow(nullptr, anchor);

    // The closing handler drops the controller without closing its window again, because the
    // window is already closing.
    controller->setClosingHandler(
        [this](ToastWindowController& closed) { dropToastWindowController(closed, false); });
    _toastWindowControllers.push_back(controller);

    if (replaced) {
        // The new toast has its slot, so the slot stays taken.
        replaced->window()->forceClose();
        replaced->close();
        std::erase(_toastWindowControllers, replaced);
    }

    if (duration > 0) {
        // Timers that have already fired or been invalidated are dropped here, so the list does
        // not keep growing.
        std::erase_if(_toastHideTimers, [](const auto& timer) { return !timer->isValid(); });
        // The timer's block holds the toast, which keeps it alive until the hide callback runs.
        _toastHideTimers.push_back(platform::Timer::scheduledTimerWithTimeInterval(
            duration, false, [this, toast](platform::Timer&) { timerHideToastCallback(toast); }));
    }
}

void AppController::timerHideToastCallback(const std::shared_ptr<Toast>& toast) {
    // Hiding a device toast also announces that the media devices changed, and only after that is
    // the toast removed.
    if (toast && toast->type() == Toast::typeDevice) {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            MediaDevicesChangedNotification, nullptr);
    }
    toastRemoved(toast);
}

// Shown toasts are matched with isEqualToInterface, but queued ones are matched by pointer
// identity. A toast that is neither shown nor queued is ignored.
void AppController::toastRemoved(const std::shared_ptr<Toast>& toast) {
    const auto it = std::find_if(_toastWindowControllers.begin(), _toastWindowControllers.end(),
                                 [&](const auto& controller) {
                                     return controller->toast() &&
                                            controller->toast()->isEqualToInterface(toast);
                                 });
    if (it != _toastWindowControllers.end()) {
        const auto controller = *it;
        dropToastWindowController(*controller, true);
        return;
    }
    // Taken back before it could be shown.
    std::erase_if(_waitingToasts, [&](const WaitingToast& w) { return w.toast == toast; });
}

// Finds the controller by address. A controller that is not listed, for example one already
// dropped, is left alone. The freed slot is refilled from the queue.
void AppController::dropToastWindowController(ToastWindowController& controller, bool closeWindow) {
    const auto it = std::find_if(_toastWindowControllers.begin(), _toastWindowControllers.end(),
                                 [&](const auto& c) { return c.get() == &controller; });
    if (it == _toastWindowControllers.end()) {
        return;
    }
    // This copy keeps the controller alive after erase, since controller refers to the object the
    // list owned.
    const auto keep = *it;
    const int slot = controller.slot();
    if (slot >= 0 && slot < static_cast<int>(_toastSlots.size())) {
        _toastSlots[static_cast<std::size_t>(slot)] = false;
    }
    controller.cleanUp();
    if (closeWindow) {
        controller.close();
    }
    _toastWindowControllers.erase(it);
    showWaitingToasts();
}

// Takes queued toasts in arrival order until the queue is empty or no slot is free.
void AppController::showWaitingToasts() {
    while (!_waitingToasts.empty()) {
        const auto free = toast_slots::firstFreeSlot(_toastSlots);
        if (!free) {
            return;
        }
        // The entry is copied before erase because erase destroys the queued element.
        const WaitingToast next = _waitingToasts.front();
        _waitingToasts.erase(_waitingToasts.begin());
        showToast(next.toast, *free, next.duration, nullptr);
    }
}

void AppController::updateToasts() {
    const bool personalAddressBook = featureOn("allow_pab");
    // Iterates over a copy, so closing a controller can change the list while the loop runs.
    const auto controllers = _toastWindowControllers;
    for (const auto& controller : controllers) {
        const auto& toast = controller->toast();
        const auto contact = toast ? toast->contact() : nullptr;
        if (!contact) {
            continue;
        }
        // A toast stays only if its contact still has parent entities and, with allow_pab on, also
        // has a default presence. Toasts without a contact are left alone.
        const bool keep =
            contact->hasParentEntities() && (!personalAddressBook || contact->defaultPresence());
        if (!keep) {
            controller->close(nullptr);
        }
    }
}
