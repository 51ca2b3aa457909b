/*
 * Turns storage failures into dialogs. The settings-save handler, the call-history listener and
 * the settings-moved notice each queue a warning through warnOnNextPass, whose texts are built
 * only when the run loop reaches it. The two startup questions instead run a modal alert at once
 * and return the user's choice. Both questions add Quit as the first button, so only the second
 * button leads on. offerToStartAfresh also performs the move through moveStoreAside, which hands
 * it to SqliteOpening, and reports a failed move before answering false.
 */
#include "app/base/StorageAlerts.h"

#include "engine/CallHistoryService.h"
#include "engine/SqliteOpening.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Alert.h"
#include "platform/kit/WindowServer.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"

#include <utility>

namespace {

// A warning shown on the run loop's next ordinary pass, not from inside the caller (a save
// while the application quits or in a pass of a modal loop, an engine callback). `texts`
// gives its caption and message then, and only then.
template <typename Texts> void warnOnNextPass(Texts texts) {
    // A zero delay queues the block instead of running it now. texts is moved into the block, so
    // what it captured outlives the caller.
    platform::RunLoop::main().performAfterDelay(0, [texts = std::move(texts)] {
        // The localized strings are looked up here, when the warning shows, not at the moment of
        // the failure.
        const auto [caption, message] = texts();
        OrvantaExtensions::dialogOK(caption, message, platform::AlertStyle::Warning);
    });
}

} // namespace

namespace StorageAlerts {

void reportSettingsSaveFailures() {
    // The handler is given the file and a reason; only the reason reaches the message, filling its
    // "%@".
    platform::UserDefaults::setSaveFailureHandler(
        [](const std::filesystem::path& /*file*/, const std::string& reason) {
            // reason is captured by value because the warning runs after this handler has
            // returned.
            warnOnNextPass([reason] {
                return std::pair(
                    QXLS("msg.opt.dialog.caption.settings_not_saved", "Settings Not Saved"),
                    platform::formatString(
                        QXLS("msg.opt.dialog.message.settings_not_saved",
                             "Your settings could not be saved (%@). Changes you make may be lost "
                             "when ${PRODUCT_NAME} quits; free some disk space or check the "
                             "folder's permissions."),
                        reason));
            });
        });
}

void reportCallHistoryFailures(CallHistoryService& history) {
    // Listener overrides only callHistoryNotSaved, and its warning takes the same deferred path as
    // the settings one.
    struct Listener : OVCallHistoryServicePro {
        void callHistoryNotSaved(const std::string& reason) override {
            warnOnNextPass([reason] {
                return std::pair(
                    QXLS("msg.opt.dialog.caption.history_not_saved", "Call History Not Saved"),
                    platform::formatString(
                        QXLS("msg.opt.dialog.message.history_not_saved",
                             "A call could not be kept in your call history (%@). Calls are "
                             "not kept until there is room again; free some disk space or "
                             "check the folder's permissions."),
                        reason));
            });
        }
    };
    // One listener for the process, as the history is: registered once.
    static Listener listener;
    // The static listener has the same address on every call, so this removes whatever an earlier
    // call registered before it is set again.
    history.removeDelegate(&listener);
    history.setDelegate(&listener);
}

void tellSettingsMovedAside(const std::filesystem::path& aside, const std::string& reason) {
    // aside and reason are copied into the block; the path becomes a string only when the warning
    // is built.
    warnOnNextPass([aside, reason] {
        return std::pair(
            QXLS("msg.opt.dialog.caption.settings_damaged", "Settings Reset"),
            platform::formatString(
                QXLS("msg.opt.dialog.message.settings_damaged",
                     "Your settings file could not be read (%@), so ${PRODUCT_NAME} started "
                     "with its default settings. The damaged file was kept as %@."),
                reason, aside.string()));
    });
}

bool offerToTryAgain(const std::filesystem::path& where, const std::string& reason) {
    // Unlike the warnings, this alert runs modally at once, and the caller waits for the answer.
    auto alert = platform::Alert::alert();
    alert->setAlertStyle(platform::AlertStyle::Critical);
    alert->setMessageText(QXLS("msg.opt.dialog.caption.folder_not_writable",
                               "${PRODUCT_NAME} cannot write its data folder"));
    alert->setInformativeText(platform::formatString(
        QXLS("msg.opt.dialog.message.folder_not_writable",
             "%@ cannot be written (%@). ${PRODUCT_NAME} keeps your contacts, messages and "
             "settings there. Make it writable, then try again."),
        where.string(), reason));
    // Quitting comes first: it is what an answer nobody gives does, and it changes nothing.
    alert->addButtonWithTitle(QXLS("msg.opt.dialog.button.quit", "Quit"));
    alert->addButtonWithTitle(QXLS("msg.opt.dialog.button.try_again", "Try Again"));
    // The second button is Try Again; any other return, the first button included, is read as
    // quit.
    return alert->runModal() == platform::AlertSecondButtonReturn;
}

std::optional<std::filesystem::path> moveStoreAside(const std::filesystem::path& storeFile,
                                                    std::string* error) {
    return SqliteOpening::moveAside(storeFile, error);
}

bool offerToStartAfresh(const std::string& reason, const std::filesystem::path& storeFile) {
    std::error_code code;
    // The error_code overload makes a missing file or an unreadable folder answer false instead of
    // throwing, which leaves canMoveAside false.
    const bool canMoveAside =
        !storeFile.empty() && std::filesystem::is_regular_file(storeFile, code);
    auto alert = platform::Alert::alert();
    alert->setAlertStyle(platform::AlertStyle::Critical);
    alert->setMessageText(QXLS("msg.opt.dialog.caption.store_failed",
                               "${PRODUCT_NAME} could not be started correctly"));
    std::string info = platform::formatString(
        QXLS("msg.opt.dialog.message.store_failed", "Its data store cannot be opened: %@."),
        reason);
    // The second paragraph matches the buttons: the choice text only when Start Afresh will be
    // offered, the closing notice otherwise.
    if (canMoveAside)
        info += "\n\n" + QXLS("msg.opt.dialog.message.store_failed_choice",
                              "You can quit, or move the store aside and start afresh: "
                              "contacts and settings kept in it will no longer show, but the "
                              "file is kept next to the new one.");
    else
        info += "\n\n" +
                QXLS("msg.opt.dialog.message.store_failed_quit", "${PRODUCT_NAME} will close now.");
    alert->setInformativeText(info);
    // Quitting comes first: it is what an answer nobody gives (Return, a headless run) does,
    // and it changes nothing on disk.
    alert->addButtonWithTitle(QXLS("msg.opt.dialog.button.quit", "Quit"));
    // With only Quit shown, the check below does not see a second-button answer, so the function
    // returns false.
    if (canMoveAside)
        alert->addButtonWithTitle(QXLS("msg.opt.dialog.button.start_afresh", "Start Afresh"));
    if (alert->runModal() != platform::AlertSecondButtonReturn)
        return false;

    std::string error;
    // A successful move is logged with the new name and answers true.
    if (auto aside = moveStoreAside(storeFile, &error)) {
        platform::Logf("The engine's store was moved to %@", aside->string());
        return true;
    }
    // A failed move is logged and also shown in a modal warning, not a deferred one, because the
    // false answered next means the program closes.
    platform::Logf("The engine's store could not be moved aside: %@", error);
    OrvantaExtensions::dialogOK(
        QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
        platform::formatString(QXLS("msg.opt.dialog.message.store_not_moved",
                                    "The store could not be moved aside (%@). "
                                    "${PRODUCT_NAME} will close now."),
                               error),
        platform::AlertStyle::Critical);
    return false;
}

} // namespace StorageAlerts
