/*
 * Shows notifications as alert sheets on a window and turns the chosen button into the
 * notification's response. doNotificationForWindow drops null or handled notifications. While a
 * modal window runs, it keeps the notification with its window and retries after retryInterval.
 * Otherwise showNotification closes the tracked sheets, builds the alert from textsForNotice and
 * registers its sheet with SheetsTracker. When the sheet ends, notificationDidEnd deregisters and
 * hides the panel, calls dismiss, yes or no by type and button, and marks the notification
 * handled.
 */
#include "app/core/NotificationController.h"

#include "app/base/SheetsTracker.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"

#include <optional>

namespace {

// Buttons are added in this order, so the first entry answers to the first-button return code in
// notificationDidEnd.
struct NoticeTexts {
    std::string message;
    std::string information;
    std::vector<std::string> buttons;
    platform::AlertStyle style = platform::AlertStyle::Warning;
};

std::string conflictTitle() {
    return QXLS("msg.notification.conflict.title", "Login information:");
}

// Returns nullopt for any type without an alert, which showNotification then leaves unshown.
std::optional<NoticeTexts> textsForNotice(const Notification& notification) {
    const auto okay = [] { return QXLS("msg.opt.dialog.button.ok", "Okay"); };
    switch (notification.getType()) {
    case Notification::typeResourceConflict_AnotherInstanceWasForcedOut:
        return NoticeTexts{conflictTitle(),
                           QXLS("msg.notification.conflict.other_forced_out",
                                "Ready to Call. Another instance of ${PRODUCT_NAME} was "
                                "automatically logged out."),
                           {QXLS("msg.opt.dialog.button.okay", "Okay")},
                           platform::AlertStyle::Warning};
    case Notification::typeResourceConflict_AnotherInstanceForcedUsOut:
        return NoticeTexts{QXLS("msg.notification.conflict.we_got_forced_out",
                                "You have been logged out by another instance of ${PRODUCT_NAME}."),
                           "",
                           {okay()},
                           platform::AlertStyle::Warning};
    case Notification::typeResourceConflict_AnotherInstanceIsOnACall:
        return NoticeTexts{
            conflictTitle(),
            QXLS("msg.notification.conflict.ask_for_force",
                 "Another instance of ${PRODUCT_NAME} is on a phone call. Would you "
                 "like to log out that other instance and terminate the call?"),
            {QXLS("msg.opt.dialog.button.yes", "Yes"), QXLS("msg.opt.dialog.button.no", "No")},
            platform::AlertStyle::Warning};
    case Notification::typeResourceConflict_AnotherInstanceIsOnAnEmergencyCall:
        return NoticeTexts{conflictTitle(),
                           QXLS("msg.notification.conflict.cant_force",
                                "Cannot log in at this time. Another instance of ${PRODUCT_NAME} "
                                "is on an emergency phone call."),
                           {okay()},
                           platform::AlertStyle::Critical};
    case Notification::typeConfigUpdate_ForcedOut: {
        // The network's extra info becomes the informative text when present; an empty one falls
        // back to a generic line.
        std::string information = notification.getExtraInfo();
        if (information.empty()) {
            information = QXLS("msg.notification.config_update.force_out.generic_info",
                               "You have been logged out by the ${COMPANY_NAME} network.");
        }
        return NoticeTexts{
            QXLS("msg.notification.config_update.force_out", "You have been logged out:"),
            std::move(information),
            {okay()},
            platform::AlertStyle::Warning};
    }
    default:
        return std::nullopt;
    }
}

} // namespace

NotificationController& NotificationController::sharedController() {
    // Never destroyed: sheets and retries may still refer to it while the process ends.
    static NotificationController* const shared =
        std::make_unique<NotificationController>().release();
    return *shared;
}

void NotificationController::doNotificationForWindow(
    const std::shared_ptr<Notification>& notification, platform::Window* window) {
    if (!notification || notification->hasBeenHandled()) {
        return;
    }
    // Without a window there is nothing to attach a sheet to, so the notice is logged and dropped.
    if (!window) {
        platform::Log("Notice not shown: there is no window to attach it to");
        return;
    }
    // While any modal window runs, no sheet is begun; the notification and a shared handle to its
    // window are kept and offered again later.
    if (platform::Application::sharedApplication().modalWindow()) {
        // The timer runs in the default mode only, so it fires once the modal loop is over.
        auto queued = std::make_shared<QueuedNotification>(notification, window->sharedWindow());
        platform::Timer::scheduledTimerWithTimeInterval(
            retryInterval, false,
            [this, queued](platform::Timer&) { tryDisplayQueuedNotification(queued); });
        return;
    }
    showNotification(notification, *window);
}

// Runs every check again, so a notification handled meanwhile is dropped, a modal window still up
// queues it once more, and a null window logs and drops it.
void NotificationController::tryDisplayQueuedNotification(
    const std::shared_ptr<QueuedNotification>& queued) {
    if (!queued) {
        return;
    }
    const auto window = queued->window();
    doNotificationForWindow(queued->notification(), window.get());
}

void NotificationController::showNotification(const std::shared_ptr<Notification>& notification,
                                              platform::Window& window) {
    // Tracked sheets close even when the type has no texts and no alert follows.
    SheetsTracker::sharedController().closeAllSheets();
    const auto texts = textsForNotice(*notification);
    if (!texts) {
        return;
    }
    auto alert = platform::Alert::alert();
    alert->setMessageText(texts->message);
    alert->setInformativeText(texts->information);
    for (const std::string& title : texts->buttons) {
        OrvantaExtensions::addButton(*alert, title);
    }
    alert->setAlertStyle(texts->style);
    // The completion keeps the notice for the life of the sheet; the sheet keeps the alert.
    std::weak_ptr<platform::Alert> weakAlert = alert;
    // If the alert is gone when the sheet ends, nothing runs and the notification stays unhandled.
    alert->beginSheetModalForWindow(window, [this, weakAlert, notification](int returnCode) {
        if (auto shown = weakAlert.lock()) {
            notificationDidEnd(*shown, returnCode, notification);
        }
    });
    // Registering lets a later closeAllSheets close this sheet too; notificationDidEnd deregisters
    // it.
    if (platform::Panel* panel = alert->window(); panel && panel->isSheet()) {
        SheetsTracker::sharedController().registerSheet(panel->sharedWindow(), this);
    }
}

void NotificationController::notificationDidEnd(platform::Alert& alert, int returnCode,
                                                const std::shared_ptr<Notification>& notification) {
    if (platform::Panel* panel = alert.window()) {
        SheetsTracker::sharedController().deRegisterSheet(panel, this);
        panel->orderOut(nullptr);
    }
    // The panel is still deregistered and hidden for a null or already-handled notification.
    if (!notification || notification->hasBeenHandled()) {
        return;
    }
    // For the on-a-call question, Yes calls yes() and No calls no(); any other return code calls
    // neither but still marks the notification handled.
    const bool first = returnCode == platform::AlertFirstButtonReturn;
    const bool second = returnCode == platform::AlertSecondButtonReturn;
    switch (notification->getType()) {
    case Notification::typeResourceConflict_AnotherInstanceWasForcedOut:
    case Notification::typeResourceConflict_AnotherInstanceForcedUsOut:
    case Notification::typeResourceConflict_AnotherInstanceIsOnAnEmergencyCall:
        if (first) {
            notification->dismiss();
        }
        break;
    case Notification::typeResourceConflict_AnotherInstanceIsOnACall:
        if (first) {
            notification->yes();
        } else if (second) {
            notification->no();
        }
        break;
    default:
        // Being logged out by the network is only acknowledged.
        break;
    }
    // Marked handled whatever the button, so a later retry or completion for it does nothing.
    notification->makeHasBeenHandled();
}
