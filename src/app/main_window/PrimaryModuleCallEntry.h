#pragma once

#include "app/base/NumberEntrySuggestions.h"
#include "engine/OVCallEntryModel.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CallHistoryService;
class DialPlanService;
class PhoneService;
class PrimaryModuleController;
class QXSearchField;
class QXTextField;
namespace platform {
class Event;
class Menu;
class MenuItem;
class TableColumn;
class Value;
} // namespace platform

// The call entry field of the primary module and the engine's models behind it. The field
// keeps no number of its own: what is typed goes to the number-entry model and the model's
// echo is what the field shows; the suggestions under it are the auto-complete model's. Calls
// are placed from what was entered. The models report to the module, which hands their
// reports here.
class PrimaryModuleCallEntry {
public:
    explicit PrimaryModuleCallEntry(PrimaryModuleController& owner) : _owner(owner) {}
    ~PrimaryModuleCallEntry();
    PrimaryModuleCallEntry(const PrimaryModuleCallEntry&) = delete;
    PrimaryModuleCallEntry& operator=(const PrimaryModuleCallEntry&) = delete;

    void setField(std::shared_ptr<QXSearchField> field) { _field = std::move(field); }
    QXSearchField* field() const { return _field.get(); }
    // The field's buttons, suggestion list and placeholder, as the brand's module section says.
    void style(const platform::Value& brand);

    // Takes the phone's models into use, the module as their delegate, and leaves the field
    // empty and disabled until calls may be placed.
    void start(const std::shared_ptr<PhoneService>& phone);
    // Lets the models and services go.
    void stop();
    // Closes the suggestions without telling the engine.
    void closeSuggestions();

    const std::shared_ptr<PhoneService>& phone() const { return _phoneService; }
    const std::shared_ptr<OVCallEntryModel>& callEntryModel() const { return _callEntryModel; }
    const std::shared_ptr<OVNumberEntryModel>& numberEntryModel() const {
        return _numberEntryModel;
    }
    const std::shared_ptr<OVAutoCompleteModel>& autoCompleteModel() const {
        return _autoCompleteModel;
    }
    const NumberEntrySuggestions& suggestions() const { return _suggestions; }
    // What was entered, empty outside a session.
    std::string entered() const;
    // The entry went to a call or a chat: the field is emptied.
    void clearEntered();

    // Calls: 0 audio, 1 video (the video window comes up at once), 2 conference; a kind the
    // entry cannot place becomes the call the engine chooses.
    void call(int kind);
    void redial();
    int redialRequests() const { return _redialRequests; }
    // The redial item of the field's drop-down menu is called.
    void callRedialItem(platform::MenuItem* item);
    // Closes the suggestions and tells the engine so.
    void clearSuggestion();
    // Makes the field first responder with the selection it had.
    void focus();

    // The field.
    std::optional<bool> keyPressed(const platform::Event& event);
    std::optional<bool> keyReleased(const platform::Event& event);
    void textDidChange();
    void clearPressed();
    void gotFocus(QXTextField& field);
    void lostFocus(QXTextField& field);
    void pick(long row);
    void dropDownMenuWillShow(platform::Menu& menu);
    long numberOfRows() const { return _suggestions.numberOfRows(); }
    platform::Value objectValue(platform::TableColumn* column, long row) const;

    // The engine.
    void numberEntryPropertyChanged(const std::string& propertyName);
    void focusRequested();
    void selectionStateRequested(int state);
    void updateSelection(long start, long length);
    void suggestionsChanged();
    void suggestionsShownChanged();
    void newConversationAllowed(bool allowed);

private:
    static constexpr std::string_view kDialKeys = "0123456789*#";
    bool returnPressed(const platform::Event& event);
    void checkCallable();
    void showEnteredNumber();
    void showEnteredObject();

    PrimaryModuleController& _owner;
    std::shared_ptr<QXSearchField> _field;
    NumberEntrySuggestions _suggestions;
    std::shared_ptr<OVCallEntryModel> _callEntryModel;
    std::shared_ptr<OVNumberEntryModel> _numberEntryModel;
    std::shared_ptr<OVAutoCompleteModel> _autoCompleteModel;
    std::shared_ptr<PhoneService> _phoneService;
    std::shared_ptr<DialPlanService> _dialPlanService;
    std::shared_ptr<CallHistoryService> _callHistoryService;
    int _redialRequests = 0;
};
