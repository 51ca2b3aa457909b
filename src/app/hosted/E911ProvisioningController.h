#pragma once

#include "engine/OVE911AddressInputModel.h"
#include "engine/OVE911AddressSelectionModel.h"
#include "engine/OVE911DisclaimerModel.h"
#include "engine/OVE911ProvisioningModel.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Responder.h"
#include "platform/kit/TableView.h"

#include <memory>
#include <string>

class QXBaseWindow;
class QXCollectionWindow;
class QXContentView;
namespace platform {
class Window;
class Button;
class PopUpButton;
class TextField;
class TextView;
} // namespace platform

// What the provisioning flow tells the application controller when it ends.
class OVE911ProvisionPro {
public:
    virtual ~OVE911ProvisionPro() = default;
    virtual void e911provisioningSucceed(bool /*succeeded*/) {}
};

// The emergency-address provisioning step inside the main window, before its main view: the
// user's addresses with Add, Modify, Remove, Cancel and Next, the address sheet on the main
// window, the choice among the service's matches as a sheet on the address sheet (run
// application-modally), the removal confirmation and the disclaimer page. Everything is decided
// by the engine's models; this renders them, forwards the buttons and opens what they ask for.
class E911ProvisioningController : public platform::Object,
                                   public platform::ActionTarget,
                                   public OVE911ProvisioningModelPro,
                                   public OVE911AddressInputModelPro,
                                   public OVE911AddressSelectionModelPro,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate,
                                   public std::enable_shared_from_this<E911ProvisioningController> {
public:
    // The single instance, made with its interface definition "E911ProvisioningView" on first
    // use. releaseInstance lets it go; one still busy in its choice goes when that ends.
    static E911ProvisioningController& instance();
    static bool instanceExists();
    static void releaseInstance();
    static void registerInterfaceDefinition();

    E911ProvisioningController();
    ~E911ProvisioningController() override;
    E911ProvisioningController(const E911ProvisioningController&) = delete;
    E911ProvisioningController& operator=(const E911ProvisioningController&) = delete;

    // Adds the pages "e911provision" and "e911disclaimer" to the main window, which it keeps;
    // they leave it with this controller.
    void initWithWindow(QXCollectionWindow& window);
    QXCollectionWindow* window() const { return _parentWindow; }

    // Not owned; cleared by the delegate at its teardown.
    void setDelegate(OVE911ProvisionPro* delegate) { _delegate = delegate; }
    OVE911ProvisionPro* delegate() const { return _delegate; }

    bool provisioned() const { return _provisioned; }
    void startE911Provisioning();
    void stopE911Provisioning();

    // Buttons.
    void addAddress(platform::Object* sender);
    void modifyAddress(platform::Object* sender);
    void removeAddress(platform::Object* sender);
    void cancelProvision(platform::Object* sender);
    void next(platform::Object* sender);
    void selectState(platform::Object* sender);
    void inputAddress(platform::Object* sender);
    void cancelInput(platform::Object* sender);
    void select(platform::Object* sender);
    void cancelSelection(platform::Object* sender);
    void accept(platform::Object* sender);
    void decline(platform::Object* sender);
    bool tryToPerform(std::string_view action, platform::Object* sender) override;
    bool respondsToAction(std::string_view action) const override;

    // Engine callbacks.
    void E911ModelPropertyChanged(const std::string& propertyName,
                                  const std::string& sourceName) override;
    void E911ModelFocusRequested(const std::string& /*propertyName*/) override {}
    void E911ModelCloseRequested(const std::string& sourceName) override;
    void ove911ProvisionAddressListChanged() override;
    void ove911ProvisionDisplayChildWindow(OVE911ChildWindow kind) override;
    void ove911AddressInputDisplayChildWindow(OVE911ChildWindow kind,
                                              const std::shared_ptr<OVObject>& data) override;
    void ove911AddressSelectionAddressListChanged() override;

    // Tables.
    long numberOfRowsInTableView(platform::TableView& tableView) override;
    platform::Value tableViewObjectValueForTableColumn(platform::TableView& tableView,
                                                       platform::TableColumn* column,
                                                       long row) override;
    void tableViewWillDisplayCell(platform::TableView& tableView, platform::Cell& cell,
                                  platform::TableColumn* column, long row) override;
    bool tableViewShouldSelectRow(platform::TableView&, long) override { return true; }
    void tableViewSelectionDidChange(const platform::Notification& notification) override;

    // The parts, for the tour and the tests.
    QXContentView* provisionView() const { return _provisionView.get(); }
    QXContentView* disclaimerView() const { return _disclaimerView.get(); }
    QXBaseWindow* inputAddressSheet() const { return _inputAddressSheet.get(); }
    QXBaseWindow* selectAddressSheet() const { return _selectAddresSheet.get(); }
    platform::TableView* provisionedAddressTable() const { return _provisionedAddressTable.get(); }
    platform::TableView* addressSelectionTable() const { return _addressSelectionTable.get(); }
    platform::TextField* provisionStatus() const { return _provisionStatus.get(); }
    platform::TextField* inputStatusTextField() const { return _inputStatusTextField.get(); }
    platform::TextField* address1TextField() const { return _address1TextField.get(); }
    platform::TextField* address2TextField() const { return _address2TextField.get(); }
    platform::TextField* cityTextField() const { return _cityTextField.get(); }
    platform::TextField* zipcodeTextField() const { return _zipcodeTextField.get(); }
    platform::PopUpButton* statePopupButton() const { return _statePopupButton.get(); }
    platform::TextView* disclaimerTextView() const { return _disclaimerTextView.get(); }
    platform::Button* addButton() const { return _addButton.get(); }
    platform::Button* modifyButton() const { return _modifyButton.get(); }
    platform::Button* removeButton() const { return _removeButton.get(); }
    platform::Button* cancelProvisionButton() const { return _cancelProvisionButton.get(); }
    platform::Button* nextButton() const { return _nextButton.get(); }
    platform::Button* inputButton() const { return _inputButton.get(); }
    platform::Button* cancelInputButton() const { return _cancelInputButton.get(); }
    platform::Button* selectButton() const { return _selectButton.get(); }
    platform::Button* cancelSelectButton() const { return _cancelSelectButton.get(); }
    platform::Button* acceptButton() const { return _acceptButton.get(); }
    platform::Button* declineButton() const { return _declineButton.get(); }
    const std::shared_ptr<OVE911ProvisioningModel>& provisioningModel() const {
        return _provisioningModel;
    }
    const std::shared_ptr<OVE911AddressInputModel>& addressInputModel() const {
        return _addressInputModel;
    }
    const std::shared_ptr<OVE911AddressSelectionModel>& addressSelectionModel() const {
        return _addressSelectionModel;
    }
    const std::shared_ptr<OVE911DisclaimerModel>& disclaimerModel() const {
        return _disclaimerModel;
    }
    // Whether the choice among the matches is up, its modal loop running.
    bool isChoosingAddress() const { return _choosing; }

private:
    struct Builder;

    void updateProvisionView();
    void updateAddressInputWindow();
    void updateAddressInputWindowWithAddress(const std::shared_ptr<OVE911Address>& address);
    void updateSelectAddressView();
    void updateDisclaimerView();
    void textChanged();
    void addressInputSheetDidEnd(int returnCode);
    void runAddressSelection(const std::shared_ptr<OVObject>& data);
    void showAddressAlert(const std::string& caption, const std::string& text);
    // The line the Invalid alert gives a field the service could not read, and the field.
    std::pair<std::string, platform::TextField*> invalidFieldText(E911InvalidField field) const;
    // The address at the address list's selected row, or nullptr.
    std::shared_ptr<OVE911Address> selectedListAddress() const;
    void dropProvisioningModel();
    void dropAddressInputModel();
    void dropAddressSelectionModel();
    void dropDisclaimerModel();
    void endChoice();

    std::shared_ptr<QXBaseWindow> _inputAddressSheet;
    std::shared_ptr<QXBaseWindow> _selectAddresSheet;
    std::shared_ptr<QXContentView> _disclaimerView;
    std::shared_ptr<QXContentView> _provisionView;
    std::shared_ptr<platform::TextField> _provisionStatus;
    std::shared_ptr<platform::TableView> _provisionedAddressTable;
    std::shared_ptr<platform::Button> _addButton;
    std::shared_ptr<platform::Button> _modifyButton;
    std::shared_ptr<platform::Button> _removeButton;
    std::shared_ptr<platform::Button> _cancelProvisionButton;
    std::shared_ptr<platform::Button> _nextButton;
    std::shared_ptr<platform::TextField> _address1TextField;
    std::shared_ptr<platform::TextField> _address2TextField;
    std::shared_ptr<platform::TextField> _cityTextField;
    std::shared_ptr<platform::TextField> _zipcodeTextField;
    std::shared_ptr<platform::TextField> _inputStatusTextField;
    std::shared_ptr<platform::TextField> _inputTitleTextField;
    std::shared_ptr<platform::PopUpButton> _statePopupButton;
    std::shared_ptr<platform::Button> _inputButton;
    std::shared_ptr<platform::Button> _cancelInputButton;
    std::shared_ptr<platform::Button> _selectButton;
    std::shared_ptr<platform::Button> _cancelSelectButton;
    std::shared_ptr<platform::TableView> _addressSelectionTable;
    std::shared_ptr<platform::TextView> _disclaimerTextView;
    std::shared_ptr<platform::Button> _acceptButton;
    std::shared_ptr<platform::Button> _declineButton;

    OVE911ProvisionPro* _delegate = nullptr;
    QXCollectionWindow* _parentWindow = nullptr;
    // The window may go first (at the application's end): teardown asks this one.
    std::weak_ptr<platform::Window> _parentWindowLife;
    std::shared_ptr<OVE911ProvisioningModel> _provisioningModel;
    std::shared_ptr<OVE911AddressInputModel> _addressInputModel;
    std::shared_ptr<OVE911AddressSelectionModel> _addressSelectionModel;
    std::shared_ptr<OVE911DisclaimerModel> _disclaimerModel;
    bool _provisioned = false;
    bool _inputSheetShowing = false;
    bool _choosing = false;
};
