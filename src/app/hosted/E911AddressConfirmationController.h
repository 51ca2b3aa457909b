#pragma once

#include "engine/OVE911DisclaimerModel.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Responder.h"

#include <memory>
#include <string>

class QXCollectionWindow;
class QXContentView;
namespace platform {
class Window;
class Button;
class ScrollView;
class TextField;
class TextView;
} // namespace platform

// What the address-confirmation and disclaimer flows tell the application controller.
class OVE911AddressConfirmationPro {
public:
    virtual ~OVE911AddressConfirmationPro() = default;
    virtual void e911AddressConfirmationSucceed(bool /*succeeded*/) {}
    virtual void e911DisclaimerSucceed(bool /*accepted*/) {}
};

// The lighter emergency-address step inside the main window, before its main view: whether
// the address on file is right (Yes / No), and the emergency-service disclaimer (OK, and
// Decline where the service allows it). The engine's models decide; this renders them, fits
// each page to its text and reports the outcome.
class E911AddressConfirmationController
    : public platform::Object,
      public platform::ActionTarget,
      public OVE911ModelBasePro,
      public std::enable_shared_from_this<E911AddressConfirmationController> {
public:
    static E911AddressConfirmationController& instance();
    static bool instanceExists();
    static void releaseInstance();
    static void registerInterfaceDefinition();

    E911AddressConfirmationController();
    ~E911AddressConfirmationController() override;
    E911AddressConfirmationController(const E911AddressConfirmationController&) = delete;
    E911AddressConfirmationController& operator=(const E911AddressConfirmationController&) = delete;

    // Adds the pages "e911addressConfirmation" and "e911disclaimer" to the main window; they
    // leave it with this controller.
    void initWithWindow(QXCollectionWindow& window);
    QXCollectionWindow* window() const { return _parentWindow; }

    // Not owned; cleared by the delegate at its teardown.
    void setDelegate(OVE911AddressConfirmationPro* delegate) { _delegate = delegate; }
    OVE911AddressConfirmationPro* delegate() const { return _delegate; }

    void startE911AddressConfirmation();
    void startE911Disclaimer();
    void stopE911AddressConfirmation();
    bool provisioned() const { return _provisioned; }

    void yes(platform::Object* sender);
    void no(platform::Object* sender);
    void accept(platform::Object* sender);
    void decline(platform::Object* sender);
    bool tryToPerform(std::string_view action, platform::Object* sender) override;
    bool respondsToAction(std::string_view action) const override;

    void E911ModelPropertyChanged(const std::string&, const std::string&) override {}
    void E911ModelFocusRequested(const std::string&) override {}
    void E911ModelCloseRequested(const std::string& sourceName) override;

    // The page fitted to a disclaimer text of `height` points, as the text's real height
    // fits it (a scroll view of `scrollHeight` before).
    void textviewResizeFromContents(double textHeight);

    // The parts, for the tour and the tests.
    QXContentView* addressConfirmationView() const { return _addressConfirmationView.get(); }
    QXContentView* disclaimerView() const { return _disclaimerView.get(); }
    platform::TextField* mainContent1() const { return _mainContent1.get(); }
    platform::TextView* disclaimerTextView() const { return _disclaimerTextView.get(); }
    platform::ScrollView* disclaimerScrollView() const { return _disclaimerScrollView.get(); }
    platform::Button* yesButton() const { return _yesButton.get(); }
    platform::Button* noButton() const { return _noButton.get(); }
    platform::Button* acceptButton() const { return _acceptButton.get(); }
    platform::Button* declineButton() const { return _declineButton.get(); }
    const std::shared_ptr<OVE911AddressConfirmationModel>& addressConfirmationModel() const {
        return _addressConfirmationModel;
    }
    const std::shared_ptr<OVE911DisclaimerModel>& disclaimerModel() const {
        return _disclaimerModel;
    }

private:
    struct Builder;

    void updateProvisionView();
    void updateDisclaimerView();
    void textfieldResizeFromContents(const std::string& text);
    void dropAddressConfirmationModel();
    void dropDisclaimerModel();

    std::shared_ptr<QXContentView> _disclaimerView;
    std::shared_ptr<QXContentView> _addressConfirmationView;
    std::shared_ptr<platform::TextField> _mainContent1;
    std::shared_ptr<platform::Button> _yesButton;
    std::shared_ptr<platform::Button> _noButton;
    std::shared_ptr<platform::TextView> _disclaimerTextView;
    std::shared_ptr<platform::ScrollView> _disclaimerScrollView;
    std::shared_ptr<platform::Button> _acceptButton;
    std::shared_ptr<platform::Button> _declineButton;

    OVE911AddressConfirmationPro* _delegate = nullptr;
    QXCollectionWindow* _parentWindow = nullptr;
    // The window may go first (at the application's end): teardown asks this one.
    std::weak_ptr<platform::Window> _parentWindowLife;
    std::shared_ptr<OVE911AddressConfirmationModel> _addressConfirmationModel;
    std::shared_ptr<OVE911DisclaimerModel> _disclaimerModel;
    bool _provisioned = false;
};
