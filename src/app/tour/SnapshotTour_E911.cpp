#include "app/core/AppController.h"
#include "app/core/LoginController.h"
#include "app/tour/SnapshotTour.h"
#include "app/hosted/E911AddressConfirmationController.h"
#include "app/hosted/E911ProvisioningController.h"
#include "app/main_window/MainAppWindow.h"
#include "engine/E911Service.h"
#include "engine/StartupService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "widgets/QXBaseWindow.h"

namespace {

// The demo user whose line needs an emergency address.
constexpr const char* kUser = "emma";
constexpr const char* kPassword = "firstaid";

enum Step { signOut, signIn, page, addressSheet, addressKept, answer };

} // namespace

void SnapshotTour::startEmergencyAddress() {
    _stage = Stage::emergencyAddress;
    _e911Step = signOut;
    _stepStarted = platform::RunLoop::main().now();
    // The user starts with no address on file, however often the tour ran in this home: the
    // first sign-in provisions one and the next confirms it.
    const auto& store = StartupService::instance().store();
    if (store.isOpen() && !E911Service::forgetAddresses(kUser, store.file()))
        fail("the emergency addresses left by an earlier run cannot be cleared");
}

// Both pages are pictured, each in its turn: the first sign-in provisions an address and the
// next confirms it.
bool SnapshotTour::pollEmergencyAddress() {
    AppController* controller = AppController::sharedAppController();
    MainAppWindow* window = controller ? controller->mainWindow() : nullptr;
    if (!window)
        return false;
    const std::string view = window->currentViewName();
    const auto advance = [this](int step) { return advanceStep(_e911Step, step); };
    switch (_e911Step) {
    case signOut:
        if (_e911Provisioned && _e911Confirmed && _hostedStep >= kHostedUpdateStep)
            return pollHostedService();
        if (view != "mainView")
            return false;
        if (_e911Provisioned && _e911Confirmed)
            return pollHostedService();
        controller->logout(nullptr);
        return advance(signIn);
    case signIn:
        return signInAs(kUser, kPassword) && advance(page);
    case page: {
        if (view == "e911addressConfirmation" && !_e911Confirmed) {
            auto& confirmation = E911AddressConfirmationController::instance();
            if (!snapshot(*window, "e911-confirmation"))
                return true;
            _e911Confirmed = true;
            // No: the confirmation's own disclaimer follows, after the provisioning's pages
            // of the first sign-in have gone.
            confirmation.no(nullptr);
            return advance(answer);
        }
        if (view != "e911provision" || _e911Provisioned)
            return false;
        auto& provisioning = E911ProvisioningController::instance();
        const auto model = provisioning.provisioningModel();
        if (!model || !model->canCancel() || !provisioning.provisionStatus()->stringValue().empty())
            return false;
        if (!snapshot(*window, "e911-provision"))
            return true;
        provisioning.addAddress(nullptr);
        return advance(addressSheet);
    }
    case addressSheet: {
        auto& provisioning = E911ProvisioningController::instance();
        QXBaseWindow* sheet = provisioning.inputAddressSheet();
        if (!sheet || window->attachedSheet() != sheet)
            return false;
        provisioning.address1TextField()->setStringValue("221 Lake Shore Drive");
        provisioning.cityTextField()->setStringValue("Chicago");
        provisioning.zipcodeTextField()->setStringValue("60611");
        // Chicago's state, chosen as the pop-up's user would.
        provisioning.statePopupButton()->selectItemWithTitle("IL");
        provisioning.selectState(provisioning.statePopupButton());
        // As typing tells the sheet.
        platform::NotificationCenter::defaultCenter().postNotificationName(
            platform::TextDidChangeNotification, nullptr);
        if (!snapshot(*sheet, "e911-address-sheet"))
            return true;
        provisioning.inputAddress(nullptr);
        return advance(addressKept);
    }
    case addressKept: {
        auto& provisioning = E911ProvisioningController::instance();
        const auto model = provisioning.provisioningModel();
        if (window->attachedSheet() || !model || !model->canNext())
            return false;
        _e911Provisioned = true;
        provisioning.next(nullptr);
        return advance(answer);
    }
    case answer:
        if (view == "e911disclaimer") {
            if (E911ProvisioningController::instanceExists() &&
                E911ProvisioningController::instance().disclaimerModel()) {
                if (!snapshot(*window, "e911-disclaimer"))
                    return true;
                E911ProvisioningController::instance().accept(nullptr);
                _e911DisclaimerAccepted = true;
            } else if (E911AddressConfirmationController::instanceExists()) {
                if (!snapshot(*window, "e911-confirmation-disclaimer"))
                    return true;
                E911AddressConfirmationController::instance().accept(nullptr);
                _e911DisclaimerAccepted = true;
            }
            return false;
        }
        // The main view can show for a moment between the address's page and its disclaimer,
        // which comes from the service: the round ends with the disclaimer accepted.
        if (view != "mainView" || !_e911DisclaimerAccepted)
            return false;
        _e911DisclaimerAccepted = false;
        return advance(signOut);
    default:
        return false;
    }
}
