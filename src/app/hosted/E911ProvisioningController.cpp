/*
 * Runs the emergency-address provisioning flow in the main window: a page listing saved addresses,
 * a sheet to add or modify one, a sheet on top of it to choose among the service's matches, and
 * the disclaimer page. Engine models for provisioning, address input, address selection and the
 * disclaimer decide what is allowed: each button action asks its model first, and the models'
 * callbacks come back here to refresh button states, open child windows and report closes. Each
 * step gets a new model, and the drop methods unregister this controller as delegate before
 * releasing it. instance() creates and loads one shared controller, initWithWindow attaches its
 * pages, and the address choice runs a nested modal loop that _choosing tracks and endChoice
 * stops.
 */
#include "app/hosted/E911ProvisioningController.h"

#include "app/base/SheetsTracker.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/StringExtensions.h"
#include "widgets/QXBaseWindow.h"
#include "widgets/QXCollectionWindow.h"
#include "widgets/QXContentView.h"

#include <array>

namespace {

// The single controller lives in a function-local static, so it is created on first use by
// instance(), cleared by releaseInstance, and instanceExists only checks whether it is set.
std::shared_ptr<E911ProvisioningController>& sharedInstance() {
    static std::shared_ptr<E911ProvisioningController> controller;
    return controller;
}

// Turns the model's status prompt into localized text. statusMessageNone, and any value not
// listed, falls through to an empty string, which clears the status field it is written to.
std::string statusText(OVE911StatusMessage prompt) {
    switch (prompt) {
    case OVE911StatusMessage::statusMessageInitial:
        return QXLS("msg.e911.msg.retrieve_address", "Please Wait. Retrieving saved addresses...");
    case OVE911StatusMessage::statusMessageAdding:
        return QXLS("msg.e911.msg.add_address", "Adding Address...");
    case OVE911StatusMessage::statusMessageModifying:
        return QXLS("msg.e911.msg.modify_address", "Modifying Address...");
    case OVE911StatusMessage::statusMessageRemoving:
        return QXLS("msg.e911.msg.remove_address", "Removing Address...");
    case OVE911StatusMessage::statusMessageProvisioning:
        return QXLS("msg.e911.msg.provision_address", "Provisioning Address...");
    case OVE911StatusMessage::statusMessageUnknownError:
        return QXLS("msg.e911.msg.unknow_error", "Unknown Error Occurred");
    case OVE911StatusMessage::statusMessageNotSaved:
        return QXLS("msg.e911.msg.not_saved",
                    "The change could not be saved. Free some disk space, then try again.");
    case OVE911StatusMessage::statusMessageNone:
        break;
    }
    return {};
}

// Picks the image for the status column by exact string match: "PROVISIONED" gives the good image,
// "GEOCODED" the in-progress one, "INVALID" or "ERROR" the failed one, and any other status, empty
// included, the offline image.
std::string statusImageName(const std::string& status) {
    if (status == "PROVISIONED")
        return "AccountConnection_Good";
    if (status == "GEOCODED")
        return "AccountConnection_InProgress";
    if (status == "INVALID" || status == "ERROR")
        return "AccountConnection_Failed";
    return "AccountConnection_Offline";
}

// Bounds-checked row lookup for the tables: a negative row, such as -1 when nothing is selected,
// or a row at or past the end returns null instead of indexing out of range.
std::shared_ptr<OVE911Address>
addressAt(const std::vector<std::shared_ptr<OVE911Address>>& list, long row) {
    return row >= 0 && row < static_cast<long>(list.size()) ? list[static_cast<std::size_t>(row)]
                                                            : nullptr;
}

// A null field gives an empty string; otherwise the field's text is passed on with whitespace and
// newlines trimmed, so the input model never sees stray spaces.
std::string trimmedValue(const platform::TextField* field) {
    return field ? OrvantaExtensions::whitespaceAndNewlineTrimmed(field->stringValue()) : std::string();
}

platform::Application& application() {
    return platform::Application::sharedApplication();
}

} // namespace

// The interface definition is registered before the controller is made, then loaded with the new
// controller as its owner. A failed load is only logged: the instance is still kept and returned,
// and its views stay null, which the update methods' null checks let through.
E911ProvisioningController& E911ProvisioningController::instance() {
    auto& shared = sharedInstance();
    if (!shared) {
        registerInterfaceDefinition();
        shared = std::make_shared<E911ProvisioningController>();
        if (!platform::InterfaceDefinition::load("E911ProvisioningView", shared.get()))
            platform::Log("The emergency-address provisioning view cannot be loaded");
    }
    return *shared;
}

bool E911ProvisioningController::instanceExists() {
    return sharedInstance() != nullptr;
}

// Only the shared reference is released; a controller that an action's keep guard still holds
// lives until that call returns.
void E911ProvisioningController::releaseInstance() {
    sharedInstance().reset();
}

E911ProvisioningController::E911ProvisioningController() = default;

// Teardown runs in order: stop notifications, take the pages off the window if it still lives,
// close this controller's sheets, clear the tables' and controls' links back to this object, then
// drop every model so none can call back into it.
E911ProvisioningController::~E911ProvisioningController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The pages go with their controller: a later controller's page of the same name
    // (the other emergency flow's disclaimer) is then the one the window shows.
    if (_parentWindow && !_parentWindowLife.expired())
        for (const QXContentView* page : {_provisionView.get(), _disclaimerView.get()})
            _parentWindow->removeView(page);
    // Any sheet registered with this controller as its creator is closed here, so none stays on
    // screen after the controller is gone.
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    // The tables' data source, delegate and target, and every control's target below, are set to
    // null so that nothing left on screen still refers to this controller.
    for (auto* table : {_provisionedAddressTable.get(), _addressSelectionTable.get()}) {
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
            table->setTarget(nullptr);
        }
    }
    for (auto* control : std::initializer_list<platform::Control*>{
             _addButton.get(), _modifyButton.get(), _removeButton.get(),
             _cancelProvisionButton.get(), _nextButton.get(), _inputButton.get(),
             _cancelInputButton.get(), _selectButton.get(), _cancelSelectButton.get(),
             _acceptButton.get(), _declineButton.get(), _statePopupButton.get()})
        if (control)
            control->setTarget(nullptr);
    // Each drop unregisters this controller from its model before releasing it; a model with no
    // model object set is skipped.
    dropProvisioningModel();
    dropAddressInputModel();
    dropAddressSelectionModel();
    dropDisclaimerModel();
}

// The window is kept both as a raw pointer and as a weak one; the weak one lets teardown see
// whether the window has already gone. Pages are added only when indexOfView reports them absent
// (below zero), so a second call adds no duplicates.
void E911ProvisioningController::initWithWindow(QXCollectionWindow& window) {
    _parentWindow = &window;
    _parentWindowLife = window.sharedWindow();
    if (_provisionView && window.indexOfView(_provisionView.get()) < 0)
        window.addView(_provisionView, "e911provision");
    // The waiting text stays on the page until the provisioning model's first status prompt
    // replaces it.
    if (_provisionStatus)
        _provisionStatus->setStringValue(
            QXLS("msg.e911.retriveaddress", "Please Wait. Retrieving saved addresses..."));
    if (_disclaimerView && window.indexOfView(_disclaimerView.get()) < 0)
        window.addView(_disclaimerView, "e911disclaimer");
}

// A restart replaces any earlier model, which is dropped first so it stops calling back. The
// buttons are then set from the new model before the flow counts as provisioned.
void E911ProvisioningController::startE911Provisioning() {
    dropProvisioningModel();
    _provisioningModel = OVE911ProvisioningModel::create();
    _provisioningModel->setDelegate(this);
    updateProvisionView();
    _provisioned = true;
}

// endChoice comes first so a running choice loop returns before its models go; the selection and
// input models, whose sheets sit on top, are dropped before the disclaimer and provisioning
// models.
void E911ProvisioningController::stopE911Provisioning() {
    // Logout and quit end whatever the flow has open: the choice's modal loop, the sheets and
    // the models behind them.
    endChoice();
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    dropAddressSelectionModel();
    dropAddressInputModel();
    dropDisclaimerModel();
    dropProvisioningModel();
    _provisioned = false;
}

// Buttons. Each asks its model first and does nothing when the model says no.

void E911ProvisioningController::addAddress(platform::Object*) {
    if (_provisioningModel && _provisioningModel->canAdd())
        _provisioningModel->add();
}

void E911ProvisioningController::modifyAddress(platform::Object*) {
    if (_provisioningModel && _provisioningModel->canModify())
        _provisioningModel->modify();
}

void E911ProvisioningController::removeAddress(platform::Object*) {
    if (_provisioningModel && _provisioningModel->canRemove())
        _provisioningModel->remove();
}

void E911ProvisioningController::cancelProvision(platform::Object*) {
    if (_provisioningModel && _provisioningModel->canCancel())
        _provisioningModel->cancel();
}

void E911ProvisioningController::next(platform::Object*) {
    if (_provisioningModel && _provisioningModel->canNext())
        _provisioningModel->next();
}

// The state pop-up has no can-check: the selected title goes straight to the input model, and
// nothing happens without the model or the pop-up.
void E911ProvisioningController::selectState(platform::Object*) {
    if (_addressInputModel && _statePopupButton)
        _addressInputModel->setState(_statePopupButton->titleOfSelectedItem());
}

void E911ProvisioningController::inputAddress(platform::Object*) {
    if (_addressInputModel && _addressInputModel->canInput())
        _addressInputModel->input();
}

void E911ProvisioningController::cancelInput(platform::Object*) {
    if (_addressInputModel && _addressInputModel->canCancel())
        _addressInputModel->cancel();
}

// The choice's modal loop ends only when the choice was sent to the model (or when the model
// asks to close): a press the model refuses leaves the sheet up, in step with the model.
void E911ProvisioningController::select(platform::Object*) {
    // endChoice is called only after select() reaches the model, so runAddressSelection later
    // finds _choosing false and counts the loop as ended by a choice.
    if (_addressSelectionModel && _addressSelectionModel->canSelect()) {
        _addressSelectionModel->select();
        endChoice();
    }
}

void E911ProvisioningController::cancelSelection(platform::Object*) {
    if (_addressSelectionModel && _addressSelectionModel->canCancel()) {
        _addressSelectionModel->cancel();
        endChoice();
    }
}

void E911ProvisioningController::accept(platform::Object*) {
    if (_disclaimerModel && _disclaimerModel->canAccept())
        _disclaimerModel->accept();
}

void E911ProvisioningController::decline(platform::Object*) {
    if (_disclaimerModel && _disclaimerModel->canDecline())
        _disclaimerModel->decline();
}

namespace {

using Action = void (E911ProvisioningController::*)(platform::Object*);
// Action names as the interface sends them, each with its trailing colon. tryToPerform and
// respondsToAction both search this one table, so an entry added here is both advertised and
// dispatched; the array size, 12, is the number of entries.
constexpr std::array<std::pair<std::string_view, Action>, 12> kActions{{
    {"addAddress:", &E911ProvisioningController::addAddress},
    {"modifyAddress:", &E911ProvisioningController::modifyAddress},
    {"removeAddress:", &E911ProvisioningController::removeAddress},
    {"cancelProvision:", &E911ProvisioningController::cancelProvision},
    {"next:", &E911ProvisioningController::next},
    {"selectState:", &E911ProvisioningController::selectState},
    {"inputAddress:", &E911ProvisioningController::inputAddress},
    {"cancelInput:", &E911ProvisioningController::cancelInput},
    {"select:", &E911ProvisioningController::select},
    {"cancelSelection:", &E911ProvisioningController::cancelSelection},
    {"accept:", &E911ProvisioningController::accept},
    {"decline:", &E911ProvisioningController::decline},
}};

} // namespace

// The keep guard holds a strong reference through the call, so an action that ends the flow and
// leads to releaseInstance still returns into a live object. shared_from_this needs the controller
// to be owned by a shared_ptr already, as instance() makes it. An unknown name returns false,
// meaning the action was not handled here.
bool E911ProvisioningController::tryToPerform(std::string_view action, platform::Object* sender) {
    for (const auto& [name, function] : kActions)
        if (name == action) {
            // A press may end the flow, and with it the application's hold on the controller.
            auto keep = shared_from_this();
            (this->*function)(sender);
            return true;
        }
    return false;
}

// Answers from the same table as tryToPerform, so the two always agree on which actions exist.
bool E911ProvisioningController::respondsToAction(std::string_view action) const {
    for (const auto& entry : kActions)
        if (entry.first == action)
            return true;
    return false;
}

// Engine callbacks.

void E911ProvisioningController::E911ModelPropertyChanged(const std::string& propertyName,
                                                          const std::string& sourceName) {
    // Only status-prompt changes are handled; every other property change is ignored.
    if (propertyName != OVE911ModelBase::statusPromptProperty)
        return;
    // The source is matched by model name; if that model has already been dropped, the None prompt
    // is used and the status field is cleared.
    if (sourceName == "OVE911ProvisioningModel") {
        const auto prompt = _provisioningModel ? _provisioningModel->statusPrompt()
                                               : OVE911ModelBase::statusMessageNone;
        if (_provisionStatus)
            _provisionStatus->setStringValue(statusText(prompt));
        updateProvisionView();
    } else if (sourceName == "OVE911AddressInputModel") {
        const auto prompt = _addressInputModel ? _addressInputModel->statusPrompt()
                                               : OVE911ModelBase::statusMessageNone;
        if (_inputStatusTextField)
            _inputStatusTextField->setStringValue(statusText(prompt));
        updateAddressInputWindow();
    }
}

// Closes arrive by model name, and each branch reads whatever result it needs before dropping the
// model that sent it.
void E911ProvisioningController::E911ModelCloseRequested(const std::string& sourceName) {
    // Telling the delegate may end the application and release this controller.
    auto keep = shared_from_this();
    if (sourceName == "OVE911AddressInputModel") {
        // The input model is dropped before its sheet ends, so addressInputSheetDidEnd finds no
        // model and does not send Cancel to one that has already asked to close.
        dropAddressInputModel();
        if (_inputAddressSheet)
            application().endSheet(*_inputAddressSheet, 1);
    } else if (sourceName == "OVE911AddressSelectionModel") {
        // The selection's result and chosen address reach the input model before the selection
        // model is dropped. endChoice then stops the loop, and because _choosing is now false and
        // the model is gone, runAddressSelection sends no Cancel.
        if (_addressInputModel && _addressSelectionModel)
            _addressInputModel->setWindowClosedResult(_addressSelectionModel->result(),
                                                      _addressSelectionModel->selectedAddress());
        dropAddressSelectionModel();
        endChoice();
        if (_selectAddresSheet)
            application().endSheet(*_selectAddresSheet, 1);
    } else if (sourceName == "OVE911ProvisioningModel") {
        // The result is read before the drop; with no model it counts as false.
        const bool result = _provisioningModel && _provisioningModel->result();
        dropProvisioningModel();
        // While a disclaimer model is live, the delegate is not told here: the disclaimer's own
        // close reports the outcome later.
        if (_disclaimerModel)
            return;
        if (_delegate)
            _delegate->e911provisioningSucceed(result);
    } else if (sourceName == "OVE911DisclaimerModel") {
        // The disclaimer's result goes to the provisioning model, if it is still there, and is
        // also what the delegate hears.
        const bool result = _disclaimerModel && _disclaimerModel->result();
        if (_provisioningModel)
            _provisioningModel->windowClosedResult(result);
        dropDisclaimerModel();
        if (_delegate)
            _delegate->e911provisioningSucceed(result);
    } else {
        platform::Log("unexpected E911ModelCloseRequested!!");
    }
}

// The table is reloaded first so its rows match the new list. The first PROVISIONED address is
// selected, or row 0 when none is: statuses [GEOCODED, PROVISIONED] select row 1. An empty list
// selects nothing but still refreshes the buttons.
void E911ProvisioningController::ove911ProvisionAddressListChanged() {
    if (!_provisioningModel || !_provisionedAddressTable)
        return;
    _provisionedAddressTable->reloadData();
    const auto& list = _provisioningModel->addressList();
    if (!list.empty()) {
        std::size_t row = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]->status() == "PROVISIONED") {
                row = i;
                break;
            }
        _provisioningModel->setSelectedAddress(list[row]);
        _provisionedAddressTable->selectRowIndexes({static_cast<long>(row)}, false);
    }
    updateProvisionView();
}

void E911ProvisioningController::ove911ProvisionDisplayChildWindow(OVE911ChildWindow kind) {
    // Child windows can run modally or end the flow, so a strong reference is held for the whole
    // call.
    auto keep = shared_from_this();
    switch (kind) {
    case OVE911ChildWindow::e911ConfirmRemove: {
        if (!_provisioningModel)
            return;
        // The row is checked first: with no address there, nothing is removed.
        const auto address = selectedListAddress();
        if (!address) {
            _provisioningModel->windowClosedResult(false);
            return;
        }
        // The confirmation uses a modal alert: Yes is added first, so AlertFirstButtonReturn means
        // Yes.
        auto alert = platform::Alert::alert();
        alert->setAlertStyle(platform::AlertStyle::Warning);
        alert->setMessageText(QXLS("msg.opt.dialog.caption.WARNING", "Warning"));
        alert->setInformativeText(platform::stringWithFormat(
            QXLS("msg.e911.dialog.message.delete_address",
                 "Are you sure you want to remove this address? \n %@"),
            {address->addressString()}));
        alert->addButtonWithTitle(QXLS("msg.opt.dialog.button.yes", "Yes"));
        OrvantaExtensions::addButton(*alert, QXLS("msg.opt.dialog.button.no", "No"));
        const int code = alert->runModal();
        // The model is checked again because it may have been dropped while the modal alert was
        // up.
        if (_provisioningModel)
            _provisioningModel->windowClosedResult(code == platform::AlertFirstButtonReturn);
        return;
    }
    case OVE911ChildWindow::e911AddressAdd:
    case OVE911ChildWindow::e911AddressModify: {
        // Modify needs an address in the selected row; without one, or without the sheet or
        // window, no sheet opens and the model is not told.
        updateProvisionView();
        const bool modify = kind == OVE911ChildWindow::e911AddressModify;
        const auto address = modify ? selectedListAddress() : nullptr;
        if (modify && !address)
            return;
        if (!_inputAddressSheet || !_parentWindow)
            return;
        // Each opening gets a fresh input model, created with the selected address for Modify or
        // with empty fields for Add.
        dropAddressInputModel();
        _addressInputModel = modify ? OVE911AddressInputModel::createWithAddress(
                                          address, "Modify Address", "Modify")
                                    : OVE911AddressInputModel::createWithTitle("Add Address", "Add");
        _addressInputModel->setDelegate(this);
        updateAddressInputWindowWithAddress(address);
        // If the sheet is already up, only its contents and model are replaced; the observer and
        // the sheet are not set up a second time.
        if (_inputSheetShowing)
            return;
        auto& center = platform::NotificationCenter::defaultCenter();
        // Removing before adding keeps exactly one text-change observer. With a null object it
        // hears text changes from any object and forwards them to textChanged.
        center.removeObserver(this, platform::TextDidChangeNotification, nullptr);
        center.addObserver(this, platform::TextDidChangeNotification, nullptr,
                           [this](const platform::Notification&) { textChanged(); });
        _inputSheetShowing = true;
        // The completion handler holds only a weak pointer, so if the controller is released
        // before the sheet ends, the handler does nothing.
        std::weak_ptr<E911ProvisioningController> weak = weak_from_this();
        application().beginSheet(*_inputAddressSheet, *_parentWindow, [weak](int code) {
            if (auto self = weak.lock())
                self->addressInputSheetDidEnd(code);
        });
        // Registration lets closeSheetsForCreator, called by stop and by teardown, close this
        // sheet.
        SheetsTracker::sharedController().registerSheet(_inputAddressSheet, this);
        _inputAddressSheet->makeFirstResponder(_address1TextField.get());
        return;
    }
    case OVE911ChildWindow::disclaimer: {
        // The disclaimer gets a new model, its page replaces the current one by name, and the
        // window is brought to the front if it was hidden.
        dropDisclaimerModel();
        _disclaimerModel = OVE911DisclaimerModel::create();
        _disclaimerModel->setDelegate(this);
        updateDisclaimerView();
        if (_parentWindow) {
            _parentWindow->swapViewWithName("e911disclaimer");
            if (!_parentWindow->isVisible())
                _parentWindow->makeKeyAndOrderFront(nullptr);
        }
        return;
    }
    default:
        return;
    }
}

void E911ProvisioningController::ove911AddressInputDisplayChildWindow(
    OVE911ChildWindow kind, const std::shared_ptr<OVObject>& data) {
    // Selection runs a nested modal loop and the alerts run as sheets, so a strong reference is
    // held through them.
    auto keep = shared_from_this();
    switch (kind) {
    case OVE911ChildWindow::e911AddressSelection:
        runAddressSelection(data);
        return;
    case OVE911ChildWindow::errorDialog:
        showAddressAlert(QXLS("msg.e911.dialog.caption.Error", "Error"),
                         QXLS("msg.e911.dialog.message.address_error",
                              "The address you have entered was not registered with our system. "
                              "Please contact technical support."));
        return;
    case OVE911ChildWindow::invalidDialog: {
        // The fields the service could not read are named, and the first one takes the focus.
        std::string text = QXLS("msg.e911.dialog.message.address_invalid",
                                "The address you have entered contains errors. Please re-enter the "
                                "address and ensure it is correct.");
        platform::TextField* first = nullptr;
        // Data of any other type gives only the general message, with no field named and no focus
        // change.
        if (const auto* invalid = dynamic_cast<const OVE911InvalidFields*>(data.get())) {
            for (const E911InvalidField field : invalid->fields()) {
                // Each invalid field adds one line; the first one that has a text field gets the
                // focus. State has none, so for [state, city] the city field is focused.
                const auto [why, where] = invalidFieldText(field);
                text += "\n" + why;
                if (!first)
                    first = where;
            }
        }
        if (first && _inputAddressSheet)
            _inputAddressSheet->makeFirstResponder(first);
        showAddressAlert(QXLS("msg.e911.dialog.caption.Invalid", "Invalid"), text);
        return;
    }
    default:
        return;
    }
}

// As in runAddressSelection, a reloaded list preselects its first match, in both the model and the
// table.
void E911ProvisioningController::ove911AddressSelectionAddressListChanged() {
    if (!_addressSelectionTable)
        return;
    _addressSelectionTable->reloadData();
    if (_addressSelectionModel && !_addressSelectionModel->addressList().empty()) {
        _addressSelectionModel->setSelectedAddress(_addressSelectionModel->addressList().front());
        _addressSelectionTable->selectRowIndexes({0}, false);
    }
    updateSelectAddressView();
}

// The choice among the service's matches: a sheet on the address sheet, run application-
// modally until the choice is sent or the selection model asks to close.
void E911ProvisioningController::runAddressSelection(const std::shared_ptr<OVObject>& data) {
    // The input buttons are refreshed first; a second request while a choice is already running
    // (_choosing) is ignored.
    updateAddressInputWindow();
    if (!_selectAddresSheet || !_inputAddressSheet || !_inputSheetShowing || _choosing)
        return;
    dropAddressSelectionModel();
    _addressSelectionModel = OVE911AddressSelectionModel::createWithData(data);
    _addressSelectionModel->setDelegate(this);
    _addressSelectionTable->reloadData();
    if (!_addressSelectionModel->addressList().empty()) {
        _addressSelectionModel->setSelectedAddress(_addressSelectionModel->addressList().front());
        _addressSelectionTable->selectRowIndexes({0}, false);
    }
    updateSelectAddressView();
    // The strong reference keeps the controller alive through the nested loop, during which a
    // close or a quit may release it.
    auto keep = shared_from_this();
    // _choosing is set before the loop starts; runModalForWindow blocks until endChoice calls
    // stopModal or the loop is ended from elsewhere.
    _choosing = true;
    application().beginSheet(*_selectAddresSheet, *_inputAddressSheet);
    application().runModalForWindow(*_selectAddresSheet);
    // endChoice clears _choosing before stopping the loop, so false here means a choice or a close
    // ended it, while true means something else did.
    const bool stoppedByChoice = !_choosing;
    _choosing = false;
    // The choice's sheet is ended and hidden whichever way the loop returned.
    application().endSheet(*_selectAddresSheet, 1);
    _selectAddresSheet->orderOut(nullptr);
    // The address sheet may have ended during the choice (the address was kept): ending the
    // choice's sheet made its parent key again, which must not bring it back on the screen.
    if (!_inputSheetShowing) {
        _inputAddressSheet->orderOut(nullptr);
        if (_parentWindow && _parentWindow->isVisible())
            _parentWindow->makeKeyWindow();
    }
    // A loop ended from outside (its window gone, the session aborted) leaves no choice made:
    // the model hears Cancel, so that it does not wait for a sheet that is no longer up.
    if (!stoppedByChoice && _addressSelectionModel && _addressSelectionModel->canCancel())
        _addressSelectionModel->cancel();
    updateAddressInputWindow();
}

// Does nothing unless a loop is running, so stop, sheet end and close can all call it freely;
// clearing the flag first lets runAddressSelection tell how its loop ended.
void E911ProvisioningController::endChoice() {
    if (!_choosing)
        return;
    _choosing = false;
    application().stopModal();
}

std::pair<std::string, platform::TextField*>
E911ProvisioningController::invalidFieldText(E911InvalidField field) const {
    switch (field) {
    case E911InvalidField::houseNumber: {
        // The field named as the sheet labels it, without the label's colon.
        std::string street = QXLS("msg.e911.field.address1", "Street:");
        // Trailing colons and spaces are cut: "Street:" becomes "Street", giving "- Street must
        // begin with the house number."
        while (!street.empty() && (street.back() == ':' || street.back() == ' '))
            street.pop_back();
        return {platform::formatString(QXLS("msg.e911.invalid.house_number",
                                            "- %@ must begin with the house number."),
                                       street),
                _address1TextField.get()};
    }
    case E911InvalidField::city:
        return {QXLS("msg.e911.invalid.city", "- The city is missing."), _cityTextField.get()};
    case E911InvalidField::state:
        // State is picked from a pop-up, so no text field is returned and the focus goes to the
        // next named field.
        return {QXLS("msg.e911.invalid.state", "- The state is missing."), nullptr};
    case E911InvalidField::postalCode:
        return {QXLS("msg.e911.invalid.zip",
                     "- The ZIP code must be 5 digits, or 9 written as 12345-6789."),
                _zipcodeTextField.get()};
    }
    // Reached only by a value not listed above; gives empty text and no field.
    return {};
}

void E911ProvisioningController::showAddressAlert(const std::string& caption,
                                                  const std::string& text) {
    // The alert is shown as a sheet only while the address sheet is up; the buttons are refreshed
    // either way.
    if (_inputAddressSheet && _inputSheetShowing)
        OrvantaExtensions::sheetOK(_inputAddressSheet.get(), caption, text,
                                   platform::AlertStyle::Critical);
    updateAddressInputWindow();
}

// Runs however the sheet ended. The flag is cleared before endChoice, so a running choice loop
// returns to find the address sheet gone and hides it.
void E911ProvisioningController::addressInputSheetDidEnd(int /*returnCode*/) {
    SheetsTracker::sharedController().deRegisterSheet(_inputAddressSheet.get(), this);
    platform::NotificationCenter::defaultCenter().removeObserver(
        this, platform::TextDidChangeNotification, nullptr);
    _inputSheetShowing = false;
    // Ended from outside (quit, logout, the window manager's close): the choice on it ends
    // too, and the address being typed is cancelled.
    endChoice();
    // A model still here means the sheet ended without the model asking to close, so it is sent
    // Cancel if it accepts one, then dropped.
    if (_addressInputModel) {
        if (_addressInputModel->canCancel())
            _addressInputModel->cancel();
        dropAddressInputModel();
    }
    _inputAddressSheet->orderOut(nullptr);
    updateProvisionView();
}

// Views.

void E911ProvisioningController::updateProvisionView() {
    // The add button stands for the whole page: once it is loaded, the other buttons are used
    // without checks. Add stays enabled for an empty list even when canAdd is false.
    if (!_provisioningModel || !_addButton)
        return;
    const auto& model = *_provisioningModel;
    _addButton->setEnabled(model.addressList().empty() || model.canAdd());
    _modifyButton->setEnabled(model.canModify());
    _removeButton->setEnabled(model.canRemove());
    _cancelProvisionButton->setEnabled(model.canCancel());
    _nextButton->setEnabled(model.canNext());
}

void E911ProvisioningController::updateAddressInputWindowWithAddress(
    const std::shared_ptr<OVE911Address>& address) {
    if (!_address1TextField)
        return;
    // A given address fills the fields; with none, they are cleared and the state pop-up returns
    // to its first item.
    if (address) {
        _address1TextField->setStringValue(address->address1());
        _address2TextField->setStringValue(address->address2());
        _cityTextField->setStringValue(address->community());
        _zipcodeTextField->setStringValue(address->postalCode());
        _statePopupButton->selectItemWithTitle(address->e911State());
    } else {
        for (auto* field : {_address1TextField.get(), _address2TextField.get(),
                            _cityTextField.get(), _zipcodeTextField.get()})
            field->setStringValue("");
        _statePopupButton->selectItemAtIndex(0);
    }
    // Any status left from an earlier use of the sheet is cleared.
    _inputStatusTextField->setStringValue("");
    if (_addressInputModel) {
        _inputButton->setTitle(_addressInputModel->buttonText());
        _inputAddressSheet->setTitle(_addressInputModel->windowTitle());
        _inputTitleTextField->setStringValue(_addressInputModel->windowTitle());
        // The model starts from what the sheet shows.
        _addressInputModel->setState(_statePopupButton->titleOfSelectedItem());
    }
    updateAddressInputWindow();
}

void E911ProvisioningController::updateAddressInputWindow() {
    if (!_addressInputModel || !_inputButton)
        return;
    _inputButton->setEnabled(_addressInputModel->canInput());
    _cancelInputButton->setEnabled(_addressInputModel->canCancel());
}

void E911ProvisioningController::updateSelectAddressView() {
    if (!_addressSelectionModel || !_selectButton)
        return;
    _selectButton->setEnabled(_addressSelectionModel->canSelect());
    _cancelSelectButton->setEnabled(_addressSelectionModel->canCancel());
}

// The text is a fixed localized string; only the button states come from the model.
void E911ProvisioningController::updateDisclaimerView() {
    if (!_disclaimerModel || !_disclaimerTextView)
        return;
    _disclaimerTextView->setString(QXLS("msg.e911.dialog.message.disclaimer",
                                        "disclaimer message missed, what's going on?"));
    _acceptButton->setEnabled(_disclaimerModel->canAccept());
    _declineButton->setEnabled(_disclaimerModel->canDecline());
}

// Runs on every text-change notification and sends all four trimmed fields each time, not just the
// one that changed; the state arrives through selectState.
void E911ProvisioningController::textChanged() {
    if (!_addressInputModel)
        return;
    _addressInputModel->setAddress1Field(trimmedValue(_address1TextField.get()));
    _addressInputModel->setAddress2Field(trimmedValue(_address2TextField.get()));
    _addressInputModel->setCityField(trimmedValue(_cityTextField.get()));
    _addressInputModel->setPostalCode(trimmedValue(_zipcodeTextField.get()));
    updateAddressInputWindow();
}

// Tables.

long E911ProvisioningController::numberOfRowsInTableView(platform::TableView& tableView) {
    // One data source serves both tables, told apart by pointer; an unknown table, or one whose
    // model is gone, has 0 rows.
    if (&tableView == _provisionedAddressTable.get())
        return _provisioningModel ? static_cast<long>(_provisioningModel->addressList().size())
                                  : 0;
    if (&tableView == _addressSelectionTable.get())
        return _addressSelectionModel
                   ? static_cast<long>(_addressSelectionModel->addressList().size())
                   : 0;
    return 0;
}

// A value is given only for the "addressString" column; an out-of-range row or a missing model
// gives an empty value.
platform::Value E911ProvisioningController::tableViewObjectValueForTableColumn(
    platform::TableView& tableView, platform::TableColumn* column, long row) {
    std::shared_ptr<OVE911Address> address;
    if (&tableView == _provisionedAddressTable.get() && _provisioningModel)
        address = addressAt(_provisioningModel->addressList(), row);
    else if (&tableView == _addressSelectionTable.get() && _addressSelectionModel)
        address = addressAt(_addressSelectionModel->addressList(), row);
    if (!address || !column || column->identifier() != "addressString")
        return {};
    return platform::Value(address->addressString());
}

void E911ProvisioningController::tableViewWillDisplayCell(platform::TableView& tableView,
                                                          platform::Cell& cell,
                                                          platform::TableColumn* column,
                                                          long row) {
    // Only the "addressStatus" column gets an image; a row with no address has its image cleared.
    if (!column || column->identifier() != "addressStatus")
        return;
    std::shared_ptr<OVE911Address> address;
    if (&tableView == _provisionedAddressTable.get() && _provisioningModel)
        address = addressAt(_provisioningModel->addressList(), row);
    else if (&tableView == _addressSelectionTable.get() && _addressSelectionModel)
        address = addressAt(_addressSelectionModel->addressList(), row);
    cell.setImage(address ? platform::Image::imageNamed(statusImageName(address->status()))
                          : nullptr);
}

// A selected row with no address, such as -1 after a deselect, leaves the model's selection as it
// was.
void E911ProvisioningController::tableViewSelectionDidChange(
    const platform::Notification& notification) {
    if (notification.object == _provisionedAddressTable.get()) {
        if (!_provisioningModel)
            return;
        if (const auto address = addressAt(_provisioningModel->addressList(),
                                           _provisionedAddressTable->selectedRow())) {
            _provisioningModel->setSelectedAddress(address);
            updateProvisionView();
        }
    } else if (notification.object == _addressSelectionTable.get()) {
        if (!_addressSelectionModel)
            return;
        if (const auto address = addressAt(_addressSelectionModel->addressList(),
                                           _addressSelectionTable->selectedRow())) {
            _addressSelectionModel->setSelectedAddress(address);
            updateSelectAddressView();
        }
    }
}

// The selected row is read from the table, not the model, so it matches what is shown on screen.
std::shared_ptr<OVE911Address> E911ProvisioningController::selectedListAddress() const {
    if (!_provisioningModel || !_provisionedAddressTable)
        return nullptr;
    return addressAt(_provisioningModel->addressList(), _provisionedAddressTable->selectedRow());
}

// The delegate is removed before the reset, so a model kept alive elsewhere no longer calls back
// here.
void E911ProvisioningController::dropProvisioningModel() {
    if (_provisioningModel) {
        _provisioningModel->removeDelegate(this);
        _provisioningModel.reset();
    }
}

void E911ProvisioningController::dropAddressInputModel() {
    if (_addressInputModel) {
        _addressInputModel->removeDelegate(this);
        _addressInputModel.reset();
    }
}

void E911ProvisioningController::dropAddressSelectionModel() {
    if (_addressSelectionModel) {
        _addressSelectionModel->removeDelegate(this);
        _addressSelectionModel.reset();
    }
}

void E911ProvisioningController::dropDisclaimerModel() {
    if (_disclaimerModel) {
        _disclaimerModel->removeDelegate(this);
        _disclaimerModel.reset();
    }
}
