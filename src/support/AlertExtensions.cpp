/*
 * Builds and shows alerts with localized button titles, either as blocking modal dialogs or as
 * sheets attached to a window. Each entry point creates the alert through makeAlert, adds buttons
 * through addButton and then runs it modally or hands it to beginSheet. The sheet entry points
 * return the alert so callers can keep or adjust it, and the result arrives later through the
 * handler. For a deferred sheet, AlertSheetPoster holds the alert, window, handler and context
 * until the main run loop reaches the requested mode, and only then calls showAlert.
 */
#include "support/AlertExtensions.h"

#include "platform/kit/Button.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "support/Localization.h"

#include <utility>
#include <vector>

namespace OrvantaExtensions {

namespace {

std::shared_ptr<platform::Alert> makeAlert(const std::string& message, const std::string& info,
                                           platform::AlertStyle style) {
    auto alert = platform::Alert::alert();
    alert->setMessageText(message);
    alert->setInformativeText(info);
    alert->setAlertStyle(style);
    return alert;
}

// Each title is looked up by key, with the English text given as the default, so the button labels
// and the comparisons in addButton use the same strings.
std::string yesTitle() {
    return QXLS("msg.opt.dialog.button.yes", "Yes");
}
std::string noTitle() {
    return QXLS("msg.opt.dialog.button.no", "No");
}
std::string okTitle() {
    return QXLS("msg.opt.dialog.button.ok", "OK");
}
std::string cancelTitle() {
    return QXLS("msg.opt.dialog.button.cancel", "Cancel");
}

} // namespace

// A No or Cancel button gets Escape as its key only when another button already exists. With Yes
// then No, No is added second and takes Escape; an alert whose only button is Cancel gets no
// Escape key.
std::shared_ptr<platform::Button> addButton(platform::Alert& alert, std::string title) {
    // The title is tested before it is moved into the alert, because the move leaves it unusable.
    const bool answersNo =
        !alert.buttons().empty() && (title == noTitle() || title == cancelTitle());
    auto button = alert.addButtonWithTitle(std::move(title));
    if (answersNo)
        button->setKeyEquivalent("\x1b");
    return button;
}

namespace {

// With a null window nothing is shown and didEnd never runs, but callers still return the alert
// they built.
void beginSheet(platform::Alert& alert, platform::Window* window, AlertDidEndHandler didEnd) {
    if (!window)
        return;
    // The sheet keeps the alert alive until its completion has run, so a plain pointer is safe.
    platform::Alert* raw = &alert;
    // The handler is moved into the completion, which also receives the button code.
    alert.beginSheetModalForWindow(*window, [raw, didEnd = std::move(didEnd)](int code) {
        if (didEnd)
            didEnd(*raw, code);
    });
}

// The first title becomes the first button, so its return code identifies the affirmative choice.
std::shared_ptr<platform::Alert> twoButtonSheet(platform::Window* window, AlertDidEndHandler didEnd,
                                                const std::string& message, const std::string& info,
                                                platform::AlertStyle style, std::string first,
                                                std::string second) {
    auto alert = makeAlert(message, info, style);
    addButton(*alert, std::move(first));
    addButton(*alert, std::move(second));
    beginSheet(*alert, window, std::move(didEnd));
    return alert;
}

} // namespace

bool dialogYesNo(const std::string& message, const std::string& info, platform::AlertStyle style) {
    auto alert = makeAlert(message, info, style);
    addButton(*alert, yesTitle());
    addButton(*alert, noTitle());
    // True only when the first button, Yes, ends the modal session; No or any other return code
    // gives false.
    return alert->runModal() == platform::AlertFirstButtonReturn;
}

int dialogOK(const std::string& message, const std::string& info, platform::AlertStyle style) {
    auto alert = makeAlert(message, info, style);
    addButton(*alert, okTitle());
    // The raw modal return code is passed back to the caller.
    return alert->runModal();
}

std::shared_ptr<platform::Alert> sheetOK(platform::Window* window, const std::string& message,
                                         const std::string& info, platform::AlertStyle style) {
    auto alert = makeAlert(message, info, style);
    beginSheet(*alert, window, {});
    return alert;
}

std::shared_ptr<platform::Alert> sheetOKCancel(platform::Window* window, AlertDidEndHandler didEnd,
                                               const std::string& message, const std::string& info,
                                               platform::AlertStyle style) {
    return twoButtonSheet(window, std::move(didEnd), message, info, style, okTitle(),
                          cancelTitle());
}

std::shared_ptr<platform::Alert> sheetYesNo(platform::Window* window, AlertDidEndHandler didEnd,
                                            const std::string& message, const std::string& info,
                                            platform::AlertStyle style) {
    return twoButtonSheet(window, std::move(didEnd), message, info, style, yesTitle(), noTitle());
}

// Nothing is queued when the alert or window is null. Otherwise showing the sheet waits until the
// main run loop runs in the given mode.
void beginSheetModalForWindow(const std::shared_ptr<platform::Alert>& alert,
                              std::shared_ptr<platform::Window> window,
                              AlertDidEndContextHandler didEnd, platform::Value contextInfo,
                              platform::RunLoopMode mode) {
    if (!alert || !window)
        return;
    AlertSheetPoster::post(std::make_shared<AlertSheetPoster>(
                               alert, std::move(window), std::move(didEnd), std::move(contextInfo)),
                           mode);
}

} // namespace OrvantaExtensions

AlertSheetPoster::AlertSheetPoster(std::shared_ptr<platform::Alert> alert,
                                   std::shared_ptr<platform::Window> window,
                                   OrvantaExtensions::AlertDidEndContextHandler didEndSelector,
                                   platform::Value contextInfo)
    : alert_(std::move(alert)), window_(std::move(window)),
      didEndSelector_(std::move(didEndSelector)), contextInfo_(std::move(contextInfo)) {}

void AlertSheetPoster::post(std::shared_ptr<AlertSheetPoster> poster, platform::RunLoopMode mode) {
    if (!poster)
        return;
    // The lambda owns the poster, so the alert, window, handler and context stay alive until
    // showAlert runs.
    platform::RunLoop::main().performInModes([poster = std::move(poster)] { poster->showAlert(); },
                                             std::vector<std::string>{std::string(mode)});
}

void AlertSheetPoster::showAlert() {
    if (!alert_ || !window_)
        return;
    platform::Alert* raw = alert_.get();
    alert_->beginSheetModalForWindow(
        *window_, [raw, didEnd = didEndSelector_, context = contextInfo_](int code) {
            if (didEnd)
                didEnd(*raw, code, context);
        });
}
