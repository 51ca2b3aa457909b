/*
 * Connects the call panel's keyboard, focus, drop and suggestion-table events to the number entry
 * and auto-complete models. Key and focus events from the panel body or the number field go to the
 * number entry model. The model's ovmd callbacks push entered text, picked objects, focus and
 * selection back into the field, refreshing the buttons after each text change. Suggestion rows
 * come from _cefSuggestions, which is reloaded from the auto-complete model whenever its list
 * changes.
 */
#include "app/base/Features.h"
#include "app/base/Helpers.h"
#include "app/base/NumberEntrySuggestions.h"
#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/panel/CallPanelDrops.h"
#include "engine/CallHistoryService.h"
#include "engine/OVContactManager.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Event.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "support/MenuExtensions.h"
#include "support/ValueTransformers.h"

#include <algorithm>

using Model = OVConversationModel;

namespace {

// Uses the first byte only, as an unsigned value, and 0 for an empty string. A multi-byte UTF-8
// character therefore reports its lead byte.
int keyCodeOf(const std::string& characters) {
    return characters.empty() ? 0 : static_cast<unsigned char>(characters.front());
}

} // namespace

// The panel's view.

void ConversationViewController::conversationViewGotFocus() {
    if (_numberEntryModel)
        _numberEntryModel->gotFocus(true);
}

void ConversationViewController::conversationViewLostFocus() {
    if (_numberEntryModel)
        _numberEntryModel->lostFocus(true);
}

void ConversationViewController::keyPressedOnView(const platform::Event& event) {
    if (_numberEntryModel)
        _numberEntryModel->keyIsPressed(keyCodeOf(event.characters()));
}

void ConversationViewController::keyReleasedOnView(const platform::Event& event) {
    if (_numberEntryModel)
        _numberEntryModel->keyIsReleased(keyCodeOf(event.charactersIgnoringModifiers()));
}

// Drops.

void ConversationViewController::receivedDraggedItem(const platform::Value& item) {
    _drops->receive(item);
}

void ConversationViewController::contextCallDroppedAddress(platform::Object* sender) {
    if (auto* item = dynamic_cast<platform::MenuItem*>(sender))
        _drops->callDroppedAddress(*item);
}

// The in-call number entry field.

std::optional<bool> ConversationViewController::keyPressed(const platform::Event& event) {
    // Only key-down events carrying exactly one character are handled. Returning false lets the
    // field process the key normally.
    if (!_numberEntryModel || event.type() != platform::EventType::KeyDown)
        return false;
    const std::string& plain = event.charactersIgnoringModifiers();
    if (plain.size() != 1)
        return false;
    // A carriage return or '\x03' is reported to the model as the return key and consumed by
    // returning true. Every other key goes to the shared helper and still reaches the field.
    if (plain.front() == '\r' || plain.front() == '\x03') {
        if (_o.numberEntryTextField)
            _o.numberEntryTextField->tidyup(false);
        _numberEntryModel->specialKeyPressed(OVNumberEntryModel::returnKey);
        return true;
    }
    Helpers::instance().numberEntryKeyPressed(
        event, *_numberEntryModel,
        _o.numberEntryTextField ? _o.numberEntryTextField->stringValue() : std::string());
    return false;
}

// Escape (the editor's "cancelOperation:", which an open suggestion list takes first) while a
// transfer, forward or invitation target is entered cancels the entry, as Cancel does;
// otherwise the field clears itself. A consultation call under way is not ended by it.
bool ConversationViewController::controlTextViewDoCommandBySelector(QXTextField& field,
                                                                    platform::TextView& /*textView*/,
                                                                    std::string_view selector) {
    const platform::Event* event = platform::WindowServer::shared().currentEvent();
    // Control-Escape and Escape outside a target-entry state are left to the field. Only the
    // panel's own number field is handled here.
    if (selector != "cancelOperation:" || &field != _o.numberEntryTextField.get() ||
        (event && (event->modifierFlags() & platform::ControlKeyMask)) ||
        !(isTransfering() || callForwardInProgress() || invitingToConference()))
        return false;
    cancel(nullptr);
    return true;
}

std::optional<bool> ConversationViewController::keyReleased(const platform::Event& event) {
    if (_numberEntryModel)
        Helpers::instance().numberEntryKeyReleased(event, *_numberEntryModel);
    // Releases are always reported as handled, whether or not a model exists.
    return true;
}

void ConversationViewController::clearPressed() {
    if (_numberEntryModel)
        _numberEntryModel->clearNumberEntered();
}

void ConversationViewController::textFieldGotFocus(QXTextField& field) {
    if (_numberEntryModel && &field == _o.numberEntryTextField.get())
        _numberEntryModel->gotFocus(true);
}

void ConversationViewController::textFieldLostFocus(QXTextField& field) {
    if (_numberEntryModel && &field == _o.numberEntryTextField.get())
        _numberEntryModel->lostFocus(true);
}

void ConversationViewController::rowEntryPicked(long row) {
    if (_autoCompleteModel)
        _cefSuggestions.pick(*_autoCompleteModel, row);
}

void ConversationViewController::rowEntryDoubleClicked(long row) {
    // A double-click picks the row the same way a single pick does.
    rowEntryPicked(row);
}

void ConversationViewController::dropDownMenuWillShowMenu(QXTextField& /*field*/,
                                                          platform::Menu& menu) {
    if (_autoCompleteModel)
        NumberEntrySuggestions::appendRedialItems(*_autoCompleteModel, menu, this,
                                                  "contextRedialItemPicked:");
}

void ConversationViewController::contextRedialItemPicked(platform::Object* sender) {
    if (_autoCompleteModel)
        NumberEntrySuggestions::redialPicked(*_autoCompleteModel,
                                             dynamic_cast<platform::MenuItem*>(sender));
}

long ConversationViewController::numberOfRowsInTableView(platform::TableView& /*tableView*/) {
    return _cefSuggestions.numberOfRows();
}

platform::Value ConversationViewController::tableViewObjectValueForTableColumn(
    platform::TableView& /*tableView*/, platform::TableColumn* column, long row) {
    return _cefSuggestions.objectValue(column, row);
}

// The engine.

void ConversationViewController::ovmdNumberEntryPropertyChanged(const std::string& name) {
    auto* field = _o.numberEntryTextField.get();
    if (!_numberEntryModel)
        return;
    if (name == OVNumberEntryModel::numberEnteredProperty) {
        // The field is written only when its text differs, so an update that came from the user's
        // own typing does not reset the field.
        if (field && field->stringValue() != _numberEntryModel->numberEntered())
            field->setStringValue(_numberEntryModel->numberEntered());
        updateCallButtons();
    } else if (name == OVNumberEntryModel::objectEnteredProperty) {
        if (field) {
            if (const auto item = _numberEntryModel->objectEntered()) {
                platform::TextAttributes attributes;
                attributes.font = field->font().fontWithItalic(true);
                attributes.foregroundColor = platform::Color(0.5, 0.5, 0.5, 1);
                // A picked object is shown in grey italics as name, address type label and
                // address. For example, "Ann", "Work" and "101" give "Ann [Work:101]".
                field->setItemString(platform::AttributedString(
                    platform::formatString("%@ [%@:%@]", item->displayName(),
                                           addressTypeLabel(item->addressType()),
                                           item->addressToDisplay()),
                    attributes));
            } else {
                field->setItemString(std::nullopt);
            }
        }
        updateCallButtons();
    }
}

void ConversationViewController::ovmdNumberEntryFocusRequested(OVNumberEntryModel& /*model*/) {
    auto* field = _o.numberEntryTextField.get();
    auto* window = field ? field->window() : nullptr;
    if (!window)
        return;
    // The field is left alone when it is already being edited, so the caret is not moved.
    if (field->currentEditor() && window->firstResponder() == field->currentEditor())
        return;
    window->makeFirstResponder(field);
    // Places the caret after the last character with an empty selection.
    if (auto* editor = field->currentEditor())
        editor->setSelectedRange({editor->string().size(), 0});
}

void ConversationViewController::ovmdNumberEntryTextSelectionStateRequested(int state) {
    auto* editor = textEditor();
    if (!_numberEntryModel || !editor)
        return;
    const auto range = editor->selectedRange();
    // The requested state is sent back to the model together with the editor's current selection.
    _numberEntryModel->setTextSelectionState(state, static_cast<long>(range.location),
                                             static_cast<long>(range.length));
}

void ConversationViewController::ovmdNumberEntryUpdateTextSelectionState(int /*state*/, long start,
                                                                         long length) {
    auto* editor = textEditor();
    // Negative values are dropped before the conversion to size_t, where they would wrap to huge
    // offsets.
    if (!editor || start < 0 || length < 0)
        return;
    editor->setSelectedRange({static_cast<std::size_t>(start), static_cast<std::size_t>(length)});
}

void ConversationViewController::ovmdAutoCompletePropertyChanged(const std::string& name) {
    auto* field = _o.numberEntryTextField.get();
    // Only a change to whether the suggestion list is shown matters here; other auto-complete
    // properties are ignored.
    if (!field || !_autoCompleteModel || name != OVAutoCompleteModel::isAutoCompleteShownProperty)
        return;
    if (_autoCompleteModel->getIsAutoCompleteShown())
        field->tryShowSuggestions(true);
    else
        field->tidyup(true);
}

void ConversationViewController::ovmdAutoCompleteListCollectionChanged() {
    if (_autoCompleteModel)
        _cefSuggestions.reload(*_autoCompleteModel);
}
