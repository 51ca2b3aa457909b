/*
 * Builds one fixed 400-by-150 panel holding a wrapped notice, a hidden Log In button and a Close
 * button, and shows it as a sheet on a parent window. showAccountSheet() begins the sheet and
 * close() ends it with code 1. accountSheetDidEnd() clears _showing and orders the panel out, so
 * the same panel can be shown again later. The action table maps the buttons' selector strings to
 * close() and login().
 */
#include "app/preferences/PrefsAccountNoticeSheetController.h"

#include "app/base/ActionTable.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

PrefsAccountNoticeSheetController::PrefsAccountNoticeSheetController() {
    constexpr double width = 400, height = 150;
    _window = platform::make<platform::Panel>(platform::Rect(0, 0, width, height),
                                              platform::TitledWindowMask);
    // The panel is kept after it closes, so each later showing reuses it.
    _window->setReleasedWhenClosed(false);
    auto content = std::make_shared<platform::View>(platform::Rect(0, 0, width, height));
    auto text = platform::TextField::labelWithString(
        QXLS("msg.accountnotice.text",
             "This account belongs to a social network. ${PRODUCT_NAME} shows it but keeps no "
             "settings for it."),
        platform::Rect(20, 60, width - 40, 70));
    text->cell()->setWraps(true);
    _closeButton = std::make_shared<platform::Button>(platform::Rect(width - 110, 14, 90, 28));
    _closeButton->setTitle(QXLS("msg.accountnotice.close", "Close"));
    // Return presses Close.
    _closeButton->setKeyEquivalent("\r");
    // Clicks reach close() through the action table under the selector "close:".
    _closeButton->setTarget(this);
    _closeButton->setAction("close:");
    _loginButton = std::make_shared<platform::Button>(platform::Rect(width - 210, 14, 90, 28));
    _loginButton->setTitle(QXLS("msg.accountnotice.login", "Log In"));
    _loginButton->setTarget(this);
    _loginButton->setAction("login:");
    // A hook for signing in to the network; until it does something, no button shows it.
    _loginButton->setHidden(true);
    content->addSubview(text);
    content->addSubview(_loginButton);
    content->addSubview(_closeButton);
    _window->setContentView(content);
}

void PrefsAccountNoticeSheetController::showAccountSheet(const std::shared_ptr<OVAccount>&,
                                                         platform::Window& parent,
                                                         bool newAccount) {
    // _showing stops the same panel from being begun twice.
    if (_showing)
        return;
    // One sheet at a time on a window: another one up (a question) leaves this one unshown.
    if (parent.attachedSheet())
        return;
    _newAccount = newAccount;
    _parentWindow = &parent;
    _showing = true;
    platform::Application::sharedApplication().beginSheet(
        *_window, parent, [this](int code) { accountSheetDidEnd(code); });
}

void PrefsAccountNoticeSheetController::close() {
    if (!_showing)
        return;
    // The first responder is cleared before the sheet ends.
    _window->makeFirstResponder(nullptr);
    // The return code does not matter here, because accountSheetDidEnd() ignores it.
    platform::Application::sharedApplication().endSheet(*_window, 1);
}

void PrefsAccountNoticeSheetController::accountSheetDidEnd(int /*returnCode*/) {
    // Cleared before the panel is ordered out, so a later showAccountSheet() can begin the sheet
    // again.
    _showing = false;
    _window->orderOut(nullptr);
}

const ActionTable<PrefsAccountNoticeSheetController>& PrefsAccountNoticeSheetController::actions() {
    // The selector strings must match those passed to setAction() in the constructor exactly, or
    // the button does nothing.
    static const ActionTable<PrefsAccountNoticeSheetController> table{
        {"close:", &PrefsAccountNoticeSheetController::close},
        {"login:", &PrefsAccountNoticeSheetController::login},
    };
    return table;
}
