/*
 * Fills the profiles menu from the engine's login profiles, checks the fields the chosen profile
 * requires, and drives a sign-in through StartupService. login() has several roles: it skips
 * sign-in for a no-login profile, stops a running countdown, cancels a pending request, or
 * schedules doLoginNow after kLoginDelay. The engine's answers come back through loginFailed,
 * profileUpdated and loginSucceeded, which reset _loginName and the logging-in state and refresh
 * the view. On success the profile ID, the field values the user chose to remember and the
 * password (through PasswordStore) are written to the user defaults, and readProfiles reads that
 * profile ID to preselect it next time. _loggingIn, _autoLoginInProgress and the two timers are
 * the state these paths share.
 */
#include "app/core/LoginController.h"

#include "app/core/LoginControllerParts.h"
#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Indicators.h"
#include "app/base/PasswordStore.h"
#include "app/base/SecureTextField.h"
#include "app/core/AppController.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "widgets/QXButton.h"
#include "widgets/QXButtonCell.h"
#include "widgets/QXCollectionWindow.h"
#include "widgets/QXValueTransformers.h"

#include <algorithm>
#include <cmath>

using namespace login_parts;

// The profiles the user signs in with, the sign-in asked of the engine, its answers, and what
// is remembered of it.

namespace {

// The short form of a server for menu titles: at most 20 characters, longer ones cut to 17
// with "..." after them.
std::string shortServer(std::string_view data) {
    std::string server = LoginController::cleanupServerString(data);
    std::size_t count = 0;
    std::size_t cut = 0;
    // Steps by whole characters through characterEnd, so a multi-byte character is never split;
    // cut keeps the byte offset where the 18th character starts.
    for (std::size_t i = 0; i < server.size(); i = platform::characterEnd(server, i)) {
        if (count == 17)
            cut = i;
        ++count;
    }
    // A 25-character host becomes its first 17 characters plus "...", 20 in all; a host of up to
    // 20 characters stays whole.
    if (count >= 21)
        server = server.substr(0, cut) + "...";
    return server;
}

} // namespace

void LoginController::readProfiles() {
    // _profiles is replaced even when there is no menu to fill.
    _profiles = StartupService::instance().loginProfiles();
    if (!_profilesMenu)
        return;
    _profilesMenu->removeAllItems();

    // Fewer than two profiles, including none, get the single-profile greeting.
    if (_primaryMsg)
        _primaryMsg->setStringValue(
            _profiles.size() < 2
                ? QXLS("msg.login.single_profile_greeting",
                       "Welcome!\nPlease enter your login details and press login to start "
                       "${PRODUCT_NAME}")
                : QXLS("msg.login.multi_profile_greeting",
                       "Welcome to ${PRODUCT_NAME}!\nPlease select a profile from the menu "
                       "below to complete the login"));
    // Cleared first so that only a profile that sets the server fills it; if several do, the last
    // one in the list wins.
    if (_server)
        _server->setStringValue("");

    auto menu = std::make_shared<platform::Menu>("profiles");
    const long lastProfileID = static_cast<long>(
        platform::UserDefaults::standardUserDefaults().integerForKey("login.lastProfileID"));
    platform::MenuItem* remembered = nullptr;
    for (const auto& profile : _profiles) {
        std::string title;
        bool setsServer = false;
        switch (profile->type()) {
        case LoginProfileItem::NO_LOGIN:
            title = QXLS("msg.login.profile.no_login", "No login required.");
            break;
        case LoginProfileItem::BUILTIN:
            title = QXLS("msg.login.profile.builtin", "Use preconfigured login server.");
            replaceOccurrencesIgnoringCase(title, "${SERVER}", shortServer(profile->data()));
            break;
        case LoginProfileItem::USER_BUILTIN:
            title = profile->name();
            break;
        case LoginProfileItem::MANUAL:
        case LoginProfileItem::SEMI_MANUAL:
            title = QXLS("msg.login.profile.manual", "Manually configure login server:");
            setsServer = true;
            break;
        case LoginProfileItem::USER_MANUAL:
            title = profile->name();
            setsServer = true;
            break;
        case LoginProfileItem::AUTODETECT:
            title = QXLS("msg.login.profile.autodetect", "DHCP provided: \"${SERVER}\"");
            replaceOccurrencesIgnoringCase(title, "${SERVER}", shortServer(profile->data()));
            break;
        case LoginProfileItem::LOCAL:
            title = QXLS("msg.login.profile.local", "Use local login.");
            setsServer = true;
            break;
        }
        if (setsServer && _server)
            _server->setStringValue(profile->data());
        // Choosing an item sends "updateVisuals" to this controller, so the layout follows the
        // newly selected profile.
        auto item = std::make_shared<platform::MenuItem>(title, "updateVisuals", "");
        // The profile rides on the item, and profileOf reads it back for loginProfile().
        item->setRepresentedObject(Value(std::static_pointer_cast<platform::Object>(profile)));
        item->setTarget(this);
        menu->addItem(item);
        // If more than one profile carries the remembered ID, the last one is selected.
        if (profile->profileID() == lastProfileID)
            remembered = item.get();
    }
    _profilesMenu->setMenu(menu);
    if (remembered)
        _profilesMenu->selectItem(remembered);
    else if (_profilesMenu->numberOfItems() >= 2) {
        auto first = profileOf(_profilesMenu->itemAtIndex(0));
        _profilesMenu->selectItemAtIndex(first && first->type() == LoginProfileItem::NO_LOGIN ? 1
                                                                                              : 0);
    }
}

std::string LoginController::cleanupServerString(std::string_view text) {
    std::string_view host = text;
    if (const auto slashes = host.find("//"); slashes != std::string_view::npos)
        host = host.substr(slashes + 2);
    if (const auto slash = host.find('/'); slash != std::string_view::npos)
        host = host.substr(0, slash);
    return std::string(host);
}

std::shared_ptr<LoginProfileItem> LoginController::loginProfile() const {
    // nullptr also when the selected item carries no profile.
    return _profilesMenu ? profileOf(_profilesMenu->selectedItem()) : nullptr;
}

void LoginController::setLoggingIn(bool loggingIn) {
    _loggingIn = loggingIn;
}

void LoginController::stopCountdown() {
    _autoLoginInProgress = false;
    if (_autoLoginTimer)
        _autoLoginTimer->invalidate();
    // Dropping the pointer makes loginTimerFired ignore any tick that arrives late from the old
    // timer.
    _autoLoginTimer = nullptr;
}

void LoginController::login(platform::Object* /*sender*/) {
    const std::shared_ptr<LoginProfileItem> profile = loginProfile();
    // A no-login profile sends empty fields with no delay, hides the main view and returns before
    // updateVisuals.
    if (profile && profile->type() == LoginProfileItem::NO_LOGIN) {
        setSkipping(true);
        setLoggingIn(true);
        if (_helpButton)
            _helpButton->setHidden(true);
        if (_profilesMenu)
            _profilesMenu->setEnabled(false);
        for (TextField* field : {_username.get(), _displayName.get(), _authName.get(),
                                 static_cast<TextField*>(_password.get())})
            if (field)
                field->setStringValue("");
        doLoginNow(nullptr);
        if (_mainView)
            _mainView->setHidden(true);
        return;
    }

    // The countdown is checked before _loggingIn, so pressing the button during a countdown only
    // stops it.
    if (_autoLoginInProgress) {
        stopCountdown();
    } else if (_loggingIn) {
        if (_loginDelayTimer)
            _loginDelayTimer->invalidate();
        StartupService::instance().cancelLogin();
        setLoggingIn(false);
        updateHelpButton(false);
    } else {
        // Set before validation; if validation fails, loginFailed sets it back to false and calls
        // updateVisuals, so the early return skips nothing.
        setLoggingIn(true);
        if (_helpButton)
            _helpButton->setHidden(true);
        setLoginStatusMsg(QXLS("msg.login.LOGGING_IN", "Logging in..."));
        if (_errorMsg)
            _errorMsg->setStringValue("");
        _errorNamesMissingField = false;
        if (!validateLogin())
            return;
        _loginDelayTimer = scheduledInAllModes(
            kLoginDelay, false, [this](platform::Timer& timer) { doLoginNow(&timer); });
    }
    updateVisuals();
}

bool LoginController::validateLogin() {
    // Name fields are trimmed in place but the password is not, so leading and trailing spaces in
    // a password are kept.
    for (TextField* field : {_username.get(), _displayName.get(), _authName.get()})
        if (field)
            field->setStringValue(platform::trimmedWhitespace(field->stringValue()));
    const std::string missing = missingFieldMessage();
    if (missing.empty())
        return true;
    loginFailed(missing);
    // Set after loginFailed, which clears this flag.
    _errorNamesMissingField = true;
    return false;
}

std::string LoginController::missingFieldMessage() const {
    const std::shared_ptr<LoginProfileItem> profile = loginProfile();
    if (!profile)
        return {};
    // A field that is absent counts as empty.
    auto empty = [](const TextField* field) {
        return !field || platform::trimmedWhitespace(field->stringValue()).empty();
    };
    // Checked in this order, so only the first missing field is named, even when several are
    // empty.
    if (profile->requiresUsername() && empty(_username.get()))
        return QXLS("msg.login.profile.username_missing", "Please enter User Name");
    if (profile->requiresDisplayName() && empty(_displayName.get()))
        return QXLS("msg.login.profile.displayname_missing", "Please enter Display Name");
    if (profile->requiresAuthName() && empty(_authName.get()))
        return QXLS("msg.login.profile.authname_missing", "Please enter Authorization Name");
    // The password is not trimmed, so a password of only spaces counts as entered.
    if (profile->requiresPassword() && (!_password || _password->stringValue().empty()))
        return QXLS("msg.login.profile.password_missing", "Please enter Password");
    return {};
}

platform::Value::Dictionary LoginController::requestData() const {
    // Absent fields are sent as empty strings; every key is always present.
    auto text = [](const TextField* field) { return field ? field->stringValue() : std::string(); };
    return {
        {"username", Value(text(_username.get()))},
        {"displayname", Value(text(_displayName.get()))},
        {"authname", Value(text(_authName.get()))},
        {"password", Value(text(_password.get()))},
    };
}

void LoginController::doLoginNow(platform::Timer* /*timer*/) {
    // Also called directly from login() and profileUpdated, so a pending delay timer is stopped
    // here to keep a request from going out twice.
    if (_loginDelayTimer)
        _loginDelayTimer->invalidate();
    _loginDelayTimer = nullptr;

    const std::shared_ptr<LoginProfileItem> profile = loginProfile();
    // Manual profiles take the typed server text into the profile before it is sent.
    if (profile && isManual(profile->type())) {
        if (_server)
            profile->setData(_server->stringValue());
    } else if (profile && !profile->token().empty() && !_lastLoggedInUsername.empty() &&
               _username) {
        _username->setStringValue(_lastLoggedInUsername);
    }
    // Recorded before the engine answers, so it holds the last name sent even if that sign-in
    // fails.
    _lastLoggedInUsername = _username ? _username->stringValue() : std::string();
    StartupService::instance().login(profile, Value(requestData()));
}

void LoginController::cancelLogin() {
    // When no sign-in is under way the engine is not called, but the view is still refreshed.
    if (_loggingIn) {
        if (_loginDelayTimer)
            _loginDelayTimer->invalidate();
        StartupService::instance().cancelLogin();
        setLoggingIn(false);
        updateHelpButton(false);
    }
    updateVisuals();
}

void LoginController::loginTimerFired(platform::Timer* timer) {
    if (!timer || timer != _autoLoginTimer.get())
        return;
    // With a countdown starting at 1.0, ticks leave 0.75, 0.5, 0.25 and 0.0, so the fourth tick
    // signs in; testing below 0.2 rather than zero absorbs float rounding.
    _loginCountdown -= static_cast<float>(kCountdownTick);
    if (_loginCountdown < 0.2f) {
        // Stopped first so that login() finds no countdown under way and, when idle, starts a
        // request instead of just stopping.
        stopCountdown();
        login(nullptr);
    } else {
        updateVisuals();
    }
}

void LoginController::loginFailed(const std::string& message) {
    // After a failure validLoginName() returns "" again.
    _loginName.clear();
    _errorNamesMissingField = false;
    if (_errorMsg)
        _errorMsg->setStringValue(message);
    setLoggingIn(false);
    updateHelpButton(false);
    updateVisuals();
}

void LoginController::profileUpdated(const std::string& message) {
    _loginName.clear();
    // Rereading replaces the menu and clears the server field before the new message is shown.
    readProfiles();
    if (!message.empty()) {
        if (_primaryMsg)
            _primaryMsg->setStringValue(message);
    } else if (_errorMsg) {
        _errorMsg->setStringValue("");
    }
    // This overrides the selection readProfiles made: with exactly two items the second is chosen,
    // the menu hidden and a request sent at once; with more the second is chosen and the view
    // waits; with fewer nothing is selected.
    const long count = _profilesMenu ? _profilesMenu->numberOfItems() : 0;
    if (count >= 2)
        _profilesMenu->selectItemAtIndex(1);
    if (count == 2) {
        _profilesMenu->setHidden(true);
        doLoginNow(nullptr);
    } else {
        setLoggingIn(false);
        updateHelpButton(false);
        updateVisuals();
    }
}

void LoginController::loginSucceeded() {
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    if (auto profile = loginProfile())
        defaults.setInteger("login.lastProfileID", profile->profileID());
    _loginName = _username ? _username->stringValue() : std::string();
    writeRememberedValues();
}

void LoginController::writeRememberedValues() {
    auto on = [](const platform::Button* box) { return box && box->state() == platform::OnState; };
    bool username = on(_remUsername.get());
    bool displayName = on(_remDisplayName.get());
    bool authName = on(_remAuthName.get());
    bool password = false;
    bool autoSignIn = false;
    // Auto sign-in implies remembering every value, and remembering the password implies every
    // name; with only the auto sign-in box on, all five flags become true.
    if (on(_remAutoSignIn.get())) {
        username = displayName = authName = password = autoSignIn = true;
    } else if (on(_remPassword.get())) {
        username = displayName = authName = password = true;
    }

    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBool("login.remember.username", username);
    defaults.setBool("login.remember.displayname", displayName);
    defaults.setBool("login.remember.authname", authName);
    defaults.setBool("login.remember.password", password);
    defaults.setBool("login.remember.autosignin", autoSignIn);
    auto text = [](const TextField* field) { return field ? field->stringValue() : std::string(); };
    // Values not remembered are stored as "", so an earlier value does not linger.
    defaults.setString("login.last_value.username", username ? text(_username.get()) : "");
    defaults.setString("login.last_value.displayname", displayName ? text(_displayName.get()) : "");
    defaults.setString("login.last_value.authname", authName ? text(_authName.get()) : "");
    PasswordStore& passwords = PasswordStore::shared();
    std::string error;
    const std::string typed = text(_password.get());
    // The password is stored only when it is to be remembered and is not empty; otherwise any
    // stored one is removed.
    const bool kept = password && !typed.empty() ? passwords.setPassword(typed, &error)
                                                 : passwords.removePassword(&error);
    // A failure is only logged; the sign-in still counts as successful.
    if (!kept)
        platform::Logf("Warning: the remembered password could not be updated in %@: %@",
                       passwords.description(), error);
    // The server text is stored whatever the boxes say.
    defaults.setString("login.last_value.server", text(_server.get()));
    defaults.synchronize();
}
