/*
 * Builds two small preferences panes. The dialling pane shows whether calls go over the hosted
 * service or over the user's own SIP account. While shown, it reads and writes that switch on the
 * connect service and listens to it as its delegate; its radio buttons are usable only when signed
 * in. The privacy pane binds a three-way presence-visibility choice to a setting while it is
 * shown, and enables it only when the connectServiceEnabled feature is on. Each pane builds its
 * view once and uses the same constants for setAction and its action table.
 */
#include "app/preferences/PrefsHostedServicePanes.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/preferences/PrefsPaneKit.h"
#include "engine/PhoneService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Cell.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "support/Localization.h"

namespace {
constexpr double kWidth = 520;
// These names serve both setAction and the action tables, which keeps the two matched.
constexpr std::string_view kRouteChanged = "routeChanged:";
constexpr std::string_view kVisibilityChanged = "visibilityChanged:";
} // namespace

PrefsDiallingController::PrefsDiallingController() = default;

// Removes the delegate so the connect service no longer refers to this pane once it is destroyed.
PrefsDiallingController::~PrefsDiallingController() {
    stopWatching();
}

std::shared_ptr<platform::View> PrefsDiallingController::view() {
    if (!_view) {
        using namespace prefs_pane;
        constexpr double height = 120;
        _view = paneView(kWidth, height);
        _view->addSubview(label(QXLS("msg.preferences.dialling.route", "Place my calls:"),
                                platform::Rect(16, height - 36, 160, 20)));
        _routeMatrix = radioMatrix(
            platform::Rect(180, height - 78, 320, 60),
            {{QXLS("msg.preferences.dialling.overService", "Over Corvane"), kOverService},
             {QXLS("msg.preferences.dialling.overOwnAccount", "Over my own SIP account"),
              kOverOwnAccount}});
        _view->addSubview(_routeMatrix);
        _note = label({}, platform::Rect(16, 16, kWidth - 32, 20));
        _view->addSubview(_note);
    }
    return _view;
}

void PrefsDiallingController::viewWillShow(QXPrefWindowController&) {
    view();
    _routeMatrix->setTarget(this);
    _routeMatrix->setAction(std::string(kRouteChanged));
    // The service is fetched, and this pane made its delegate, once per show. stopWatching clears
    // it on hide, so the next show fetches it again.
    if (!_connectService) {
        auto phone = currentPhone();
        _connectService = phone ? phone->getConnectService() : nullptr;
        if (_connectService)
            _connectService->setDelegate(this);
    }
    showRoute();
}

void PrefsDiallingController::viewDidHide(QXPrefWindowController&) {
    // Without a target, the matrix's clicks reach no handler while the pane is hidden.
    _routeMatrix->setTarget(nullptr);
    stopWatching();
}

void PrefsDiallingController::stopWatching() {
    if (_connectService)
        _connectService->removeDelegate(this);
    _connectService.reset();
}

void PrefsDiallingController::showRoute() {
    if (!_routeMatrix)
        return;
    // Signed out, ownAccount is false, so the matrix shows the hosted-service choice, is disabled,
    // and the note asks for a sign-in.
    const bool signedIn = _connectService && _connectService->isSignedIn();
    const bool ownAccount = signedIn && _connectService->byPassConnectAccountForCall();
    _routeMatrix->selectCellWithTag(ownAccount ? kOverOwnAccount : kOverService);
    _routeMatrix->setEnabled(signedIn);
    _note->setStringValue(signedIn
                              ? QXLS("msg.preferences.dialling.session",
                                     "Each sign-in to Corvane starts with calls over Corvane.")
                              : QXLS("msg.preferences.dialling.signIn",
                                     "Sign in to Corvane to choose how your calls are placed."));
}

// The same switch as the toolbar's hosted-service button, which then shows the choice.
void PrefsDiallingController::routeChanged() {
    // The switch is written only while signed in. showRoute then re-reads the service, so the
    // matrix always ends up showing the switch's actual state.
    if (_connectService && _connectService->isSignedIn())
        _connectService->setByPassConnectAccountForCall(_routeMatrix->selectedTag() ==
                                                        kOverOwnAccount);
    hub::updateToolbar();
    showRoute();
}

// Any change in connection state redraws the choice and the note.
void PrefsDiallingController::ovcsIsConnected(bool) {
    showRoute();
}

// A sign-in sends calls over the service again; the application does that when it hears of
// the sign-in too, so the pane reads the switch once every listener has heard.
void PrefsDiallingController::ovcsIsSignedIn(bool) {
    // Deferred with a zero delay on the main run loop. The weak pointer to _alive lets the
    // callback skip showRoute if the pane is gone by then.
    platform::RunLoop::main().performAfterDelay(0, [this, alive = std::weak_ptr<bool>(_alive)] {
        if (alive.lock())
            showRoute();
    });
}

// Maps kRouteChanged, the action set in viewWillShow, to routeChanged.
const ActionTable<PrefsDiallingController>& PrefsDiallingController::actions() {
    static const ActionTable<PrefsDiallingController> table{
        {kRouteChanged, &PrefsDiallingController::routeChanged},
    };
    return table;
}

PrefsPrivacyOptionsController::PrefsPrivacyOptionsController() = default;
PrefsPrivacyOptionsController::~PrefsPrivacyOptionsController() = default;

std::shared_ptr<platform::View> PrefsPrivacyOptionsController::view() {
    if (!_view) {
        using namespace prefs_pane;
        // Three radio rows and a two-line note fit in this height.
        constexpr double height = 148;
        _view = paneView(kWidth, height);
        _view->addSubview(
            label(QXLS("msg.preferences.privacyoption.statuses", "Statuses I can show:"),
                  platform::Rect(16, height - 36, 160, 20)));
        // The tags are the setting's values.
        _visibilityMatrix =
            radioMatrix(platform::Rect(180, height - 98, 320, 80),
                        {{QXLS("msg.preferences.privacyoption.every", "Every status"), 0},
                         {QXLS("msg.preferences.privacyoption.availableOrOffline",
                               "Only Available and Offline"),
                          1},
                         {QXLS("msg.preferences.privacyoption.offlineOnly", "Only Offline"), 2}});
        _view->addSubview(_visibilityMatrix);
        // Room for two lines: the note that the choice does not apply is a long one.
        _note = label({}, platform::Rect(16, 8, kWidth - 32, 36));
        _note->cell()->setWraps(true);
        _view->addSubview(_note);
    }
    return _view;
}

// The choice narrows the presence menu only where the sign-in brings the hosted service (a
// service-mode session shows the pane without it): otherwise it is kept, shown and not
// offered, and the pane says why.
void PrefsPrivacyOptionsController::viewWillShow(QXPrefWindowController&) {
    view();
    _visibilityMatrix->setTarget(this);
    _visibilityMatrix->setAction(std::string(kVisibilityChanged));
    // The bindings are made on every show and freed on hide, so the matrix is tied to the setting
    // only while the pane is visible.
    _bindings = std::make_unique<SettingBindings>(true);
    prefs_pane::bindRows(*_bindings, {{_visibilityMatrix, SettingBindings::Kind::matrixTag,
                                       "privacy/presenceVisibility"}});
    // When the feature is off, the matrix still shows the stored choice but cannot change it.
    const bool applies = featureOn("connectServiceEnabled");
    _visibilityMatrix->setEnabled(applies);
    _note->setStringValue(
        applies ? QXLS("msg.preferences.privacyoption.applies",
                       "Your status menu offers only the statuses chosen here.")
                : QXLS("msg.preferences.privacyoption.notApplied",
                       "Applies only where your sign-in includes Corvane, which this one does "
                       "not."));
}

void PrefsPrivacyOptionsController::viewDidHide(QXPrefWindowController&) {
    // Ends the binding, so later matrix changes no longer reach the setting.
    _bindings.reset();
}

// The presence menu follows the choice at once.
void PrefsPrivacyOptionsController::visibilityChanged() {
    // No setting is written here; the matrix is bound to its setting in viewWillShow.
    hub::updateToolbar();
}

const ActionTable<PrefsPrivacyOptionsController>& PrefsPrivacyOptionsController::actions() {
    // Maps kVisibilityChanged, set on the matrix in viewWillShow, to visibilityChanged.
    static const ActionTable<PrefsPrivacyOptionsController> table{
        {kVisibilityChanged, &PrefsPrivacyOptionsController::visibilityChanged},
    };
    return table;
}
