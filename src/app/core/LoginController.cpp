/*
 * Builds the login view in code as the interface definition "Login" and keeps one shared
 * controller for it. instance() registers the builder, creates the controller and loads the view
 * with the controller as owner. The builder fills the controller's view fields, sets the targets
 * and asks for awake, which adds the layout constraints. initializeWithWindow reads the profiles,
 * the stored choices and the password, and puts the view into the collection window. It then
 * starts either the no-login delay or the automatic sign-in countdown. discard detaches the view
 * and releases the shared controller on a later pass of the run loop.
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

// The login view: what it is built of and how it is set up in its window. The profiles and the
// sign-in it asks of the engine are in LoginController_SignIn.cpp, what it shows in each state
// and what the user's clicks ask in LoginController_View.cpp.

// The sign-in's timers run in every mode of the run loop: an open menu (event tracking) or a
// modal panel must not hold the sign-in up.
std::shared_ptr<platform::Timer> login_parts::scheduledInAllModes(platform::TimeInterval interval,
                                                                  bool repeats,
                                                                  platform::Timer::Callback callback) {
    // The timer is created unscheduled and then added to the main run loop for the common modes.
    // The caller keeps the returned timer to invalidate it later.
    auto timer = platform::Timer::timerWithTimeInterval(interval, repeats, std::move(callback));
    platform::RunLoop::main().addTimer(timer, platform::commonModes());
    return timer;
}

// A function-local static that stays null until instance() fills it. releaseSharedInstance and
// discard empty it again.
std::shared_ptr<LoginController>& login_parts::sharedInstance() {
    static std::shared_ptr<LoginController> controller;
    return controller;
}

LoginController::URLOpener& login_parts::urlOpener() {
    // The default opener, which setURLOpener restores whenever it is given an empty one.
    static LoginController::URLOpener opener = AppController::openWithDesktop;
    return opener;
}

std::shared_ptr<LoginProfileItem> login_parts::profileOf(const platform::MenuItem* item) {
    // A null item, or an item whose represented object is not a LoginProfileItem, yields null.
    return item ? std::dynamic_pointer_cast<LoginProfileItem>(item->representedObject().object())
                : nullptr;
}

bool login_parts::isManual(LoginProfileItem::Type type) {
    // These three types count as manual. Any other type does not.
    return type == LoginProfileItem::MANUAL || type == LoginProfileItem::USER_MANUAL ||
           type == LoginProfileItem::SEMI_MANUAL;
}

namespace {

platform::Font loginFont(double size = 12) {
    return platform::Font::systemFontOfSize(size);
}

std::shared_ptr<TextField>
makeLabel(const Rect& frame, std::string text, double fontSize = 12,
          platform::TextAlignment alignment = platform::TextAlignment::Left) {
    auto label = TextField::labelWithString(std::move(text), frame, loginFont(fontSize));
    label->setAlignment(alignment);
    return label;
}

std::shared_ptr<TextField> makeMessage(const Rect& frame, double fontSize) {
    auto message = makeLabel(frame, "", fontSize);
    message->cell()->setWraps(true);
    return message;
}

// Used for both TextField and SecureTextField, giving each the same editable, bezeled look and the
// 12-point font.
template <class Field> std::shared_ptr<Field> makeField(const Rect& frame) {
    auto field = std::make_shared<Field>(frame);
    field->setEditable(true);
    field->setSelectable(true);
    field->setBezeled(true);
    field->setDrawsBackground(true);
    field->setFont(loginFont());
    return field;
}

std::shared_ptr<platform::Button> makeCheckBox(const Rect& frame, std::string title) {
    auto box = std::make_shared<platform::Button>(frame);
    box->setButtonType(platform::SwitchButton);
    box->setTitle(std::move(title));
    box->setFont(loginFont(11));
    return box;
}

std::shared_ptr<QXButton> makeLink(const Rect& frame, std::string title) {
    auto link = std::make_shared<QXButton>(frame);
    link->setButtonType(QXButtonTypeHyperlink);
    link->setTitle(std::move(title));
    link->setFont(loginFont(11));
    link->setAlignment(platform::TextAlignment::Left);
    return link;
}

// A transparent view that only holds a gap open for the layout manager.
std::shared_ptr<platform::View> makeSpacer(const Rect& frame, platform::AutoresizingMask mask) {
    auto spacer = std::make_shared<platform::View>(frame);
    spacer->setAutoresizingMask(mask);
    return spacer;
}

// The first field row gets kPinnedTop. Every control below it gets kBelowNeighbour, with both
// vertical margins flexible.
constexpr platform::AutoresizingMask kPinnedTop = platform::ViewMinYMargin;
constexpr platform::AutoresizingMask kBelowNeighbour =
    platform::ViewMinYMargin | platform::ViewMaxYMargin;

} // namespace

// The interface definition "Login": the view's parts and controls, with the controller as
// owner. Geometry is that of the controls all shown; the layout closes the gaps of hidden
// ones.
struct LoginController::Builder {
    // All four parts of the view share this width.
    static constexpr double kWidth = 360;

    static void build(platform::InterfaceDefinitionLoad& load) {
        auto* owner = dynamic_cast<LoginController*>(load.owner());
        // Loaded for another owner, nothing is built and no top-level object is added.
        if (!owner)
            return;
        LoginController& c = *owner;

        c._myView = platform::make<QXContentView>(Rect(0, 0, kWidth, 420));

        // Top: greeting, profiles menu, server field.
        c._topView = std::make_shared<platform::View>(Rect(0, 0, kWidth, 96));
        // 34 points high, so the wrapped greeting has room for two lines.
        c._primaryMsg = makeMessage(Rect(15, 58, kWidth - 30, 34), 12);
        c._primaryMsg->setAutoresizingMask(kPinnedTop);
        c._profilesMenu = std::make_shared<platform::PopUpButton>(Rect(20, 30, kWidth - 40, 24));
        c._profilesMenu->setFont(loginFont());
        c._profilesMenu->setAutoresizingMask(kBelowNeighbour);
        c._server = makeField<TextField>(Rect(20, 4, kWidth - 40, 22));
        c._server->setAutoresizingMask(kBelowNeighbour);
        for (auto view : {std::static_pointer_cast<platform::View>(c._primaryMsg),
                          std::static_pointer_cast<platform::View>(c._profilesMenu),
                          std::static_pointer_cast<platform::View>(c._server)})
            c._topView->addSubview(view);
        c._topView->addSubview(makeSpacer(Rect(20, 0, kWidth - 40, 3), kBelowNeighbour));

        // Middle: the fields in one right-aligned column, their labels to the left, then the
        // countdown, the progress, the remember boxes and the links. Frames as the
        // constraints place them when every control is shown.
        c._mainView = std::make_shared<platform::View>(Rect(0, 0, kWidth, 250));
        // fieldX = 360 − 20 − 180 = 160, so every field spans x 160 to 340.
        const double fieldX = kWidth - 20 - 180;
        double top = 250 - 5;
        // Each row puts its field 22 high with its top at top, and its label 17 high with its top
        // 2 lower, then moves top down by 27. The first row's field spans y 223 to 245 and its
        // label is 143 wide (160 − 2 − 15). After four rows, the password field's bottom is 245 −
        // 22 − 81 = 142.
        auto fieldRow = [&](std::shared_ptr<TextField> field, std::shared_ptr<TextField> label,
                            bool first) {
            field->setFrame(Rect(fieldX, top - 22, 180, 22));
            field->setAutoresizingMask(first ? kPinnedTop : kBelowNeighbour);
            // Right-aligned labels take the whole room left of the fields, so that the
            // longest ("Authorization Name:") is not cut.
            label->setFrame(Rect(15, top - 2 - 17, fieldX - 2 - 15, 17));
            label->setAutoresizingMask(first ? kPinnedTop : kBelowNeighbour);
            c._mainView->addSubview(label);
            c._mainView->addSubview(field);
            top -= 22 + 5;
        };
        c._username = makeField<TextField>({});
        c._usernameLabel = makeLabel({}, QXLS("msg.login.username", "User Name:"), 12,
                                     platform::TextAlignment::Right);
        c._displayName = makeField<TextField>({});
        c._displayNameLabel = makeLabel({}, QXLS("msg.login.displayname", "Display Name:"), 12,
                                        platform::TextAlignment::Right);
        c._authName = makeField<TextField>({});
        c._authNameLabel = makeLabel({}, QXLS("msg.login.authname", "Authorization Name:"), 12,
                                     platform::TextAlignment::Right);
        c._password = makeField<SecureTextField>({});
        c._passwordLabel = makeLabel({}, QXLS("msg.login.password", "Password:"), 12,
                                     platform::TextAlignment::Right);
        fieldRow(c._username, c._usernameLabel, true);
        fieldRow(c._displayName, c._displayNameLabel, false);
        fieldRow(c._authName, c._authNameLabel, false);
        fieldRow(c._password, c._passwordLabel, false);

        const double passwordBottom = c._password->frame().minY();
        // With passwordBottom at 142, the countdown text sits at y 120 and the level bar below it
        // at y 105.
        c._autoLoginMessage = makeLabel(Rect(20, passwordBottom - 5 - 17, kWidth - 40, 17), "", 11);
        c._autoLoginLevel = std::make_shared<LevelIndicator>(
            Rect(20, c._autoLoginMessage->frame().minY() - 5 - 10, kWidth - 40, 10));
        // The spinner and, right of it, its text share a row right of the remember boxes,
        // which keep their place while a request is under way.
        c._loginProgressIndicator = std::make_shared<platform::ProgressIndicator>(
            Rect(fieldX + 20, passwordBottom - 15 - 16, 16, 16));
        c._loginProgressIndicator->setStyle(platform::ProgressIndicatorStyle::Spinning);
        c._loginProgressIndicator->setDisplayedWhenStopped(false);
        c._loginStatusMessage = makeLabel(Rect(fieldX + 20 + 16 + 6, passwordBottom - 15 - 8 - 9,
                                               kWidth - 20 - (fieldX + 20 + 16 + 6), 17),
                                          "", 11, platform::TextAlignment::Left);
        // Remember password sits at x 210, y 67, and the boxes and links below it at y 47, 21 and
        // 3, following the same gap-then-height rule.
        c._remPassword = makeCheckBox(
            Rect(kWidth / 2 + 30, c._autoLoginLevel->frame().minY() - 20 - 18, 145, 18),
            QXLS("msg.login.remember_password", "Remember password"));
        c._remAutoSignIn =
            makeCheckBox(Rect(kWidth / 2 + 30, c._remPassword->frame().minY() - 2 - 18, 145, 18),
                         QXLS("msg.login.auto_signin", "Sign in automatically"));
        c._forgotPasswordButton =
            makeLink(Rect(fieldX, c._remAutoSignIn->frame().minY() - 10 - 16, 150, 16),
                     QXLS("msg.login.forgot_password", "Forgot your password?"));
        c._helpButton =
            makeLink(Rect(fieldX, c._forgotPasswordButton->frame().minY() - 2 - 16, 150, 16),
                     QXLS("msg.login.help", "Need help signing in?"));
        // The cells are kept so that awake can set the hyperlink type on them once loading is
        // done.
        c._helpButtonCell = c._helpButton->qxCell();
        c._forgotPasswordButtonCell = c._forgotPasswordButton->qxCell();
        // The product remembers the user name and the other details together with the
        // password; their own boxes are kept for the stored choices but not shown.
        c._remUsername = makeCheckBox(Rect(20, 2, 120, 18), "");
        c._remDisplayName = makeCheckBox(Rect(20, 2, 120, 18), "");
        c._remAuthName = makeCheckBox(Rect(20, 2, 120, 18), "");
        // Hidden, but still added to the view and given the checkBoxChanged: action like the shown
        // boxes.
        for (auto* box : {c._remUsername.get(), c._remDisplayName.get(), c._remAuthName.get()})
            box->setHidden(true);
        // Hidden from the start; both appear only while a sign-in request is under way.
        c._loginProgressIndicator->setHidden(true);
        c._loginStatusMessage->setHidden(true);
        for (auto view : std::initializer_list<std::shared_ptr<platform::View>>{
                 c._autoLoginMessage, c._autoLoginLevel, c._loginProgressIndicator,
                 c._loginStatusMessage, c._remPassword, c._remAutoSignIn, c._forgotPasswordButton,
                 c._helpButton}) {
            // Every control here gets both vertical margins flexible, so the layout can close the
            // gap a hidden neighbour leaves.
            view->setAutoresizingMask(kBelowNeighbour);
            c._mainView->addSubview(view);
        }
        for (auto view : {c._remUsername, c._remDisplayName, c._remAuthName})
            c._mainView->addSubview(view);
        c._mainView->addSubview(
            makeSpacer(Rect(0, c._helpButton->frame().minY() - 1 - 6, kWidth, 6), kBelowNeighbour));

        // The part shown in place of the middle one for a profile without sign-in.
        c._noLoginView = std::make_shared<platform::View>(Rect(0, 0, kWidth, 150));
        c._noLoginText = makeMessage(Rect(20, 10, kWidth - 40, 130), 12);
        // Resizes in both directions with its part, so long text can use whatever room the layout
        // gives it.
        c._noLoginText->setAutoresizingMask(platform::ViewWidthSizable |
                                            platform::ViewHeightSizable);
        c._noLoginView->addSubview(c._noLoginText);
        c._noLoginView->setHidden(true);

        // Bottom: the error text and the Login button.
        c._bottomView = std::make_shared<platform::View>(Rect(0, 0, kWidth, 64));
        c._bottomView->addSubview(makeSpacer(Rect(0, 60, kWidth, 2), kPinnedTop));
        c._errorMsg = makeMessage(Rect(15, 36, kWidth - 30, 20), 12);
        c._errorMsg->setTextColor(platform::Color(0.75, 0.1, 0.1, 1));
        c._errorMsg->setAutoresizingMask(kBelowNeighbour);
        // x = 360 − 20 − 100 = 240, leaving a 20-point right margin. The key equivalent "\r" makes
        // Return press it.
        c._loginButton = std::make_shared<QXButton>(Rect(kWidth - 20 - 100, 8, 100, 24));
        c._loginButton->setButtonType(QXButtonTypeScalable);
        c._loginButton->setBezelStyle(platform::BezelStyle::Rounded);
        c._loginButton->setFont(loginFont(13));
        c._loginButton->setKeyEquivalent("\r");
        c._loginButton->setAutoresizingMask(platform::ViewMinXMargin | kBelowNeighbour);
        c._bottomView->addSubview(c._errorMsg);
        c._bottomView->addSubview(c._loginButton);
        c._bottomView->addSubview(makeSpacer(Rect(0, 0, kWidth, 4), kBelowNeighbour));

        // The action strings name the controller's own handlers. The destructor clears these
        // targets again.
        c._loginButton->setTarget(&c);
        c._loginButton->setAction("login:");
        c._helpButton->setTarget(&c);
        c._helpButton->setAction("help:");
        c._forgotPasswordButton->setTarget(&c);
        c._forgotPasswordButton->setAction("forgotPassword:");
        for (auto* box : {c._remUsername.get(), c._remPassword.get(), c._remDisplayName.get(),
                          c._remAuthName.get(), c._remAutoSignIn.get()}) {
            box->setTarget(&c);
            box->setAction("checkBoxChanged:");
        }
        // The only top-level object is _myView. The load is also asked to wake the owner once it
        // has finished.
        load.addTopLevelObject(c._myView);
        load.wakeLater(owner);
    }
};

LoginController::LoginController() = default;

LoginController::~LoginController() {
    // The timers' callbacks capture this, so they are invalidated here. Delegates are cleared only
    // where they still point at this controller.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_autoLoginTimer)
        _autoLoginTimer->invalidate();
    if (_loginDelayTimer)
        _loginDelayTimer->invalidate();
    for (auto* field : {_username.get(), static_cast<TextField*>(_password.get()), _server.get(),
                        _authName.get(), _displayName.get()})
        if (field && field->delegate() == this)
            field->setDelegate(nullptr);
    if (_myView && _myView->delegate() == this)
        _myView->setDelegate(nullptr);
    // The controls point at the controller as their target.
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             _loginButton.get(), _helpButton.get(), _forgotPasswordButton.get(), _remUsername.get(),
             _remPassword.get(), _remDisplayName.get(), _remAuthName.get(), _remAutoSignIn.get()})
        if (control)
            control->setTarget(nullptr);
    // The profile menu items also target the controller, so their targets are cleared too.
    if (_profilesMenu && _profilesMenu->menu())
        for (const auto& item : _profilesMenu->menu()->itemArray())
            item->setTarget(nullptr);
}

void LoginController::registerInterfaceDefinition() {
    // Registered once, however many times instance() is called.
    if (!platform::InterfaceDefinition::isRegistered("Login"))
        platform::InterfaceDefinition::registerDefinition("Login", &Builder::build);
}

std::shared_ptr<LoginController> LoginController::instance() {
    // Created on the first call. If the load fails, the failure is only logged, and the controller
    // is still kept and returned.
    auto& shared = sharedInstance();
    if (!shared) {
        registerInterfaceDefinition();
        shared = std::make_shared<LoginController>();
        if (!platform::InterfaceDefinition::load("Login", shared.get()))
            platform::Log("The login view cannot be loaded");
    }
    return shared;
}

bool LoginController::instanceExists() {
    return sharedInstance() != nullptr;
}

void LoginController::releaseSharedInstance() {
    sharedInstance().reset();
}

void LoginController::setURLOpener(URLOpener opener) {
    // An empty opener puts back the default one instead of storing an empty callback.
    urlOpener() = opener ? std::move(opener) : URLOpener(AppController::openWithDesktop);
}

void LoginController::awake() {
    if (_helpButtonCell)
        _helpButtonCell->setButtonType(QXButtonTypeHyperlink);
    if (_forgotPasswordButtonCell)
        _forgotPasswordButtonCell->setButtonType(QXButtonTypeHyperlink);

    auto& m = _layoutManagerMainView;
    auto add = [&m](const std::shared_ptr<platform::View>& view, Attribute attr,
                    const std::shared_ptr<platform::View>& source, Attribute srcAttr,
                    double offset) {
        // The offsets match the builder's frames. For example, a field's MaxX at −20 against the
        // null source's MaxX puts its right edge at 340 of 360, and each label's MaxX 2 points
        // left of its field's MinX.
        m.addConstraint(QXViewConstraint::constraintWithAttribute(attr, source, srcAttr, offset),
                        view);
    };
    using C = QXViewConstraint;
    add(_username, C::MaxX, nullptr, C::MaxX, -20);
    add(_username, C::MaxY, nullptr, C::MaxY, -5);
    add(_usernameLabel, C::MaxX, _username, C::MinX, -2);
    add(_usernameLabel, C::MaxY, _username, C::MaxY, -2);
    add(_displayName, C::MaxX, nullptr, C::MaxX, -20);
    add(_displayName, C::MaxY, _username, C::MinY, -5);
    add(_displayNameLabel, C::MaxX, _displayName, C::MinX, -2);
    add(_displayNameLabel, C::MaxY, _displayName, C::MaxY, -2);
    add(_authName, C::MaxX, nullptr, C::MaxX, -20);
    add(_authName, C::MaxY, _displayName, C::MinY, -5);
    add(_authNameLabel, C::MaxX, _authName, C::MinX, -2);
    add(_authNameLabel, C::MaxY, _authName, C::MaxY, -2);
    add(_password, C::MaxX, nullptr, C::MaxX, -20);
    add(_password, C::MaxY, _authName, C::MinY, -5);
    add(_passwordLabel, C::MaxX, _password, C::MinX, -2);
    add(_passwordLabel, C::MaxY, _password, C::MaxY, -2);
    add(_remPassword, C::MinX, nullptr, C::MidX, 30);
    add(_remPassword, C::MaxY, _autoLoginLevel, C::MinY, -20);
    add(_remAutoSignIn, C::MinX, _remPassword, C::MinX, 0);
    add(_remAutoSignIn, C::MaxY, _remPassword, C::MinY, -2);
    add(_forgotPasswordButton, C::MinX, _username, C::MinX, 0);
    add(_forgotPasswordButton, C::MaxY, _remAutoSignIn, C::MinY, -10);
    // The help link gets constraints only when a help URL exists. Otherwise it is hidden and left
    // unconstrained.
    if (!loginHelpURL().empty()) {
        add(_helpButton, C::MinX, _username, C::MinX, 0);
        add(_helpButton, C::MaxY, _forgotPasswordButton, C::MinY, -2);
    } else if (_helpButton) {
        _helpButton->setHidden(true);
    }
    add(_autoLoginMessage, C::MinX, nullptr, C::MinX, 20);
    add(_autoLoginMessage, C::MaxY, _password, C::MinY, -5);
    add(_autoLoginLevel, C::MinX, nullptr, C::MinX, 20);
    add(_autoLoginLevel, C::MaxY, _autoLoginMessage, C::MinY, -5);
    // The spinner sits 20 points right of the password field's left edge with its top 15 below
    // that field's bottom. The status text is centred on the spinner vertically, 6 points to its
    // right.
    add(_loginProgressIndicator, C::MinX, _password, C::MinX, 20);
    add(_loginProgressIndicator, C::MaxY, _password, C::MinY, -15);
    add(_loginStatusMessage, C::MinX, _loginProgressIndicator, C::MaxX, 6);
    add(_loginStatusMessage, C::MidY, _loginProgressIndicator, C::MidY, 0);
}

std::string LoginController::loginHelpURL() const {
    AppController* controller = AppController::sharedAppController();
    // Empty when there is no app controller. Otherwise the URL comes from the brand dictionary
    // under Menus, Help.
    if (!controller)
        return {};
    return controller->brandDict()["Menus"]["Help"]["login_help_url"].stringValue();
}

void LoginController::updateHelpButton(bool idleOnly) {
    // Hidden when there is no help URL, or, when idleOnly is set, while a sign-in is in progress.
    if (_helpButton)
        _helpButton->setHidden(loginHelpURL().empty() || (idleOnly && _loggingIn));
}

void LoginController::initializeWithWindow(QXCollectionWindow& window) {
    // The controller becomes the delegate of all five fields and of the view. discard and the
    // destructor undo this only where the delegate is still this controller.
    for (TextField* field : {_username.get(), static_cast<TextField*>(_password.get()),
                             _server.get(), _authName.get(), _displayName.get()})
        if (field)
            field->setDelegate(this);
    if (_myView)
        _myView->setDelegate(this);

    if (_errorMsg) {
        _errorMsg->setStringValue("");
        AppController* controller = AppController::sharedAppController();
        // The error text is cleared first, and the re-registration message is shown only for that
        // logout reason.
        if (controller && controller->logoutReason() == StartupService::reRegistrationFailed)
            _errorMsg->setStringValue(
                QXLS("msg.login.error.reregfailed",
                     "You have been automatically logged out due to a server registration "
                     "error. Please try to log in again."));
    }

    readProfiles();

    // When the menu holds exactly two items and the second one's profile has a non-empty token,
    // that item's represented object is cleared and the item is removed.
    if (_profilesMenu && _profilesMenu->numberOfItems() == 2) {
        platform::MenuItem* second = _profilesMenu->itemAtIndex(1);
        auto profile = profileOf(second);
        if (profile && !profile->token().empty()) {
            second->setRepresentedObject(Value());
            _profilesMenu->removeItemAtIndex(1);
        }
    }

    // Each part's minimum and maximum size are both set to its built size. The no-login part is
    // left out of the vertical layout, unlike the other three.
    for (const auto& part : {_topView, _mainView, _noLoginView, _bottomView}) {
        const Size size = part ? part->frame().size : Size();
        _layoutManager.addView(part, size, size);
    }
    for (const auto& part : {_topView, _mainView, _bottomView})
        _layoutManager.registerViewForVerticalLayout(part.get());

    // Reset on every call, so only the countdown started below can set it again.
    _autoLoginInProgress = false;
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const std::pair<platform::Button*, std::string_view> boxes[] = {
        {_remUsername.get(), "login.remember.username"},
        {_remDisplayName.get(), "login.remember.displayname"},
        {_remAuthName.get(), "login.remember.authname"},
        {_remPassword.get(), "login.remember.password"},
        {_remAutoSignIn.get(), "login.remember.autosignin"},
    };
    for (const auto& [box, key] : boxes)
        if (box)
            box->setState(defaults.boolForKey(key) ? platform::OnState : platform::OffState);

    const std::pair<TextField*, std::string_view> remembered[] = {
        {_username.get(), "login.last_value.username"},
        {_displayName.get(), "login.last_value.displayname"},
        {_authName.get(), "login.last_value.authname"},
    };
    // A field is filled only when a stored value exists and the field was built.
    for (const auto& [field, key] : remembered)
        if (auto value = defaults.stringForKey(key); value && field)
            field->setStringValue(*value);
    // A password older versions kept in the defaults moves to the password store once; one
    // that does not decrypt to text is dropped, never shown.
    PasswordStore& passwords = PasswordStore::shared();
    // The migration runs before the store is read, so a password moved in on this run is shown at
    // once.
    migrateRememberedPassword(defaults, passwords);
    if (auto password = passwords.password(); password && _password)
        _password->setStringValue(*password);
    if (auto server = defaults.stringForKey("login.last_value.server"); server && _server)
        _server->setStringValue(*server);

    setNoLoginMessage(QXLS(
        "msg.login.no_login_message",
        "You chose not to use the login feature of ${PRODUCT_NAME}.\n\nPress continue to start "
        "${PRODUCT_NAME}. The next time you start, this login dialog will not be shown.\nYou "
        "can reset to the default behaviour in your preferences under the applications "
        "settings tab."));

    window.addView(_myView, "login");
    layoutSubviews();
    updateVisuals();

    const std::shared_ptr<LoginProfileItem> profile = loginProfile();
    // For a profile without sign-in, the splash view is shown and a one-shot timer calls
    // doLoginNow after kNoLoginDelay. The rest of the setup is skipped, including _parentWindow
    // and the text observer.
    if (profile && profile->type() == LoginProfileItem::NO_LOGIN) {
        window.swapViewWithName("splash");
        if (!window.isVisible())
            window.makeKeyAndOrderFront(nullptr);
        _loginDelayTimer = scheduledInAllModes(
            kNoLoginDelay, false, [this](platform::Timer& timer) { doLoginNow(&timer); });
        return;
    }

    // The countdown below starts only when the timeout is at least 0, the auto sign-in box is on,
    // no detail is missing and the user is not logged out.
    window.swapViewWithName("login");
    // A remembered detail that went missing (a password the secret store no longer has) would
    // only make the automatic sign-in fail once its countdown ends: the user fills it in first.
    if (profile && profile->autoLoginTimeout() >= 0 && _remAutoSignIn &&
        _remAutoSignIn->state() == platform::OnState && missingFieldMessage().empty()) {
        AppController* controller = AppController::sharedAppController();
        if (!controller || !controller->isLoggedOut()) {
            _loginCountdown = static_cast<float>(profile->autoLoginTimeout());
            // A timeout of one tick or less, 0 for example, signs in at once. A longer one fills
            // the level bar to 10 of 10 and ticks every kCountdownTick.
            if (_loginCountdown > kCountdownTick) {
                _autoLoginInProgress = true;
                if (_autoLoginLevel) {
                    _autoLoginLevel->setMaxValue(10);
                    _autoLoginLevel->setDoubleValue(10);
                }
                _autoLoginTimer =
                    scheduledInAllModes(kCountdownTick, true, [this](platform::Timer& timer) {
                        loginTimerFired(&timer);
                    });
            } else {
                login(nullptr);
            }
        }
    }
    if (profile && !profile->allowRemember())
        setHideAllowRemember(true);
    // With no remembered user name and the feature on, both remember boxes start checked.
    if (_username && _username->stringValue().empty() && featureOn("remember_details_default_on")) {
        if (_remPassword)
            _remPassword->setState(platform::OnState);
        if (_remAutoSignIn)
            _remAutoSignIn->setState(platform::OnState);
    }
    setHasForgotPassword(featureOn("login_forgot_password"));
    updateVisuals();
    if (!window.isVisible())
        window.makeKeyAndOrderFront(nullptr);
    // Set only on this path. discard uses it to remove the view.
    _parentWindow = &window;
    if (_username && _username->stringValue().empty())
        window.makeFirstResponder(nullptr);
    // The flag keeps repeated calls from adding a second observer. The destructor removes the
    // observer.
    if (!_observingTextChanges) {
        _observingTextChanges = true;
        platform::NotificationCenter::defaultCenter().addObserver(
            this, platform::ControlTextDidChangeNotification, nullptr,
            [this](const platform::Notification& notification) { textChanged(&notification); });
    }
    updateHelpButton(false);
}

void LoginController::discard() {
    for (TextField* field : {_username.get(), static_cast<TextField*>(_password.get()),
                             _server.get(), _authName.get(), _displayName.get()})
        if (field && field->delegate() == this)
            field->setDelegate(nullptr);
    if (_myView && _myView->delegate() == this)
        _myView->setDelegate(nullptr);
    // Without a parent window, nothing is removed, which is the case after the no-login path or a
    // second discard.
    if (_parentWindow) {
        _parentWindow->removeView(_myView.get());
        _parentWindow = nullptr;
    }
    // Discarding may run inside one of the controller's own callbacks: the shared reference
    // is let go on the next pass of the run loop, never here.
    if (auto shared = std::move(sharedInstance()))
        platform::RunLoop::main().performInModes([shared] {}, platform::commonModes());
}
