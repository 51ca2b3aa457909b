/*
 * Connects the primary module's call entry field to the engine's call-entry, number-entry and
 * auto-complete models, with the owning module acting as delegate and data source for the field
 * and for every model. The module is expected to call style first to dress the field from the
 * brand. start then creates the models, and stop unregisters and drops them, so every other method
 * checks for a missing model or field and does nothing in that case. Keys and edits in the field
 * flow into the number-entry model, and the dial plan is asked whether the entry is callable. The
 * engine's property changes come back through numberEntryPropertyChanged and are shown in the
 * field.
 */
#include "app/main_window/PrimaryModuleCallEntry.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/main_window/DialpadViewController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Event.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "support/BrandText.h"
#include "support/Localization.h"
#include "support/StringExtensions.h"
#include "widgets/QXGradient.h"
#include "widgets/QXSearchField.h"

namespace {

// True when any single character of characters appears anywhere in dialKeys; an empty characters
// string gives false.
bool carriesDialKey(std::string_view characters, std::string_view dialKeys) {
    return characters.find_first_of(dialKeys) != std::string_view::npos;
}

// Grey italic, as the field's placeholder and the name of a chosen suggestion show.
platform::TextAttributes greyItalic(const platform::Font& font) {
    platform::TextAttributes attributes;
    attributes.font = font.fontWithItalic(true);
    attributes.foregroundColor = platform::Color(0.5, 0.5, 0.5, 1);
    return attributes;
}

} // namespace

// Undoes the delegate and data source that style set on the field.
PrimaryModuleCallEntry::~PrimaryModuleCallEntry() {
    if (_field) {
        _field->setDelegate(nullptr);
        _field->setDataSource(nullptr);
    }
}

// Without a field nothing is styled. Each brand key is optional: brandNumber receives the field's
// current value alongside the range 0 to 100 for visible lines and 0 to 1000 for the radius.
void PrimaryModuleCallEntry::style(const platform::Value& brand) {
    if (!_field)
        return;
    _field->setActiveRightButtonNamed("clear");
    _field->setInactiveRightButtonNamed("drop_down");
    _field->setUsesMenu(true);
    _field->setResignResponderOnCancel(false);
    _field->setAllowAutoRepeat(false);
    _field->setDelegate(&_owner);
    _field->setDataSource(&_owner);
    if (const auto* gradient = brand["AutoCompleteGradient"].string())
        _field->setDropdownGradient(QXGradient::gradientFromString(gradient));
    if (brand["AutoCompleteMaxVisibleLines"].isNumber() ||
        brand["AutoCompleteMaxVisibleLines"].isString())
        _field->setMaximumVisibleSuggestions(static_cast<int>(brandNumber(
            brand, "AutoCompleteMaxVisibleLines", _field->maximumVisibleSuggestions(), 0, 100)));
    if (!brand["CallEntryFieldRadius"].isNull())
        _field->setRadius(static_cast<float>(
            brandNumber(brand, "CallEntryFieldRadius", _field->radius(), 0, 1000)));
    // With the contactsEnabled feature off, the placeholder asks only for a number.
    _field->setPlaceholderString(platform::AttributedString(
        featureOn("contactsEnabled")
            ? QXLS("msg.phone.cef.placeHolder", "Enter a name or number")
            : QXLS("msg.phone.cef.placeHolderNumberOnly", "Enter number"),
        greyItalic(_field->font())));
    // The placeholder starts where the caret stands and typed text starts, at every width.
    _field->setPlaceholderAlignment(2);
}

// phone must not be null, since it is dereferenced at once. Each call creates fresh models. The
// field is emptied and disabled until newConversationAllowed(true) enables it.
void PrimaryModuleCallEntry::start(const std::shared_ptr<PhoneService>& phone) {
    _phoneService = phone;
    _callHistoryService = phone->getCallHistoryService();
    _callEntryModel = OVCallEntryModel::create();
    _numberEntryModel = _callEntryModel->getNumberEntryModel();
    _autoCompleteModel = _callEntryModel->getAutoCompleteModel();
    _callEntryModel->setDelegate(&_owner);
    _numberEntryModel->setDelegate(&_owner);
    _autoCompleteModel->setDelegate(&_owner);
    if (_field) {
        _field->setStringValue("");
        _field->setEnabled(false);
    }
}

// The owner is removed as delegate before each model is dropped. The dial plan service is only
// present if checkCallable fetched it. Parts that were never set up are skipped.
void PrimaryModuleCallEntry::stop() {
    if (_callEntryModel)
        _callEntryModel->removeDelegate(&_owner);
    if (_numberEntryModel)
        _numberEntryModel->removeDelegate(&_owner);
    if (_autoCompleteModel)
        _autoCompleteModel->removeDelegate(&_owner);
    _callEntryModel.reset();
    _numberEntryModel.reset();
    _autoCompleteModel.reset();
    _suggestions.clear();
    if (_dialPlanService)
        _dialPlanService->removeDelegate(&_owner);
    _dialPlanService.reset();
    _callHistoryService.reset();
    _phoneService.reset();
}

void PrimaryModuleCallEntry::closeSuggestions() {
    if (_field)
        _field->tidyup(false);
}

// Empty before start or after stop.
std::string PrimaryModuleCallEntry::entered() const {
    return _numberEntryModel ? _numberEntryModel->numberEntered() : "";
}

void PrimaryModuleCallEntry::clearEntered() {
    if (_numberEntryModel)
        _numberEntryModel->clearNumberEntered();
}

// kind 0 is audio, 1 is video, 2 is conference. When the model cannot place an audio call, the
// generic call is used and the entry stays. For example, kind 1 without video support places an
// audio call.
void PrimaryModuleCallEntry::call(int kind) {
    closeSuggestions();
    if (!_callEntryModel)
        return;
    if (!_callEntryModel->canAudioCall()) {
        _callEntryModel->call();
        return;
    }
    switch (kind) {
    case 0:
        _callEntryModel->audioCall();
        break;
    case 1:
        if (_callEntryModel->canVideoCall()) {
            _callEntryModel->videoCall();
            // The picture is wanted at once, not only once the call is answered.
            hub::showVideoWindow();
        } else {
            _callEntryModel->audioCall();
        }
        break;
    case 2:
        if (_callEntryModel->canConferenceCall())
            _callEntryModel->conferenceCall();
        else
            _callEntryModel->call();
        break;
    default:
        break;
    }
    // Also reached for an unknown kind, which clears the entry without calling.
    _numberEntryModel->clearNumberEntered();
}

// The counter counts every request, even when no history service exists. Only the first redial
// item is called, and always as audio; an empty history does nothing.
void PrimaryModuleCallEntry::redial() {
    ++_redialRequests;
    if (!_callHistoryService)
        return;
    const auto items = _callHistoryService->redialHistoryItems();
    if (!items.empty())
        items.front()->audioCall();
}

void PrimaryModuleCallEntry::callRedialItem(platform::MenuItem* item) {
    if (_autoCompleteModel)
        NumberEntrySuggestions::redialPicked(*_autoCompleteModel, item);
}

void PrimaryModuleCallEntry::clearSuggestion() {
    closeSuggestions();
    if (_numberEntryModel)
        _numberEntryModel->keyIsReleased(' ');
}

// The editor's selection is captured before the change of first responder and put back afterwards.
// It is restored only if the field was already being edited.
void PrimaryModuleCallEntry::focus() {
    if (!_field || !_field->window())
        return;
    auto* editor = _field->currentEditor();
    const auto selection = editor ? editor->selectedRange() : platform::TextRange{};
    _field->window()->makeFirstResponder(_field.get());
    if (auto* now = _field->currentEditor(); now && editor)
        now->setSelectedRange(selection);
}

// false before start leaves the key to the field. For a dial key, only the first character reaches
// the engine: "5" sends '5'.
std::optional<bool> PrimaryModuleCallEntry::keyPressed(const platform::Event& event) {
    if (!_numberEntryModel)
        return false;
    const std::string& characters = event.characters();
    if (carriesDialKey(characters, kDialKeys)) {
        // The field still inserts the key; the engine only plays its tone.
        _numberEntryModel->keyIsPressed(static_cast<unsigned char>(characters.front()));
        return false;
    }
    return returnPressed(event);
}

// Return or Enter: the suggestions close and the engine acts on the entry.
bool PrimaryModuleCallEntry::returnPressed(const platform::Event& event) {
    // A lone '\r' (Return) or '\x03' (Enter) on key-down counts. The caller must already have
    // checked that the number-entry model exists.
    const std::string& plain = event.charactersIgnoringModifiers();
    if (event.type() != platform::EventType::KeyDown || plain.size() != 1 ||
        (plain.front() != '\r' && plain.front() != '\x03'))
        return false;
    closeSuggestions();
    _numberEntryModel->specialKeyPressed(OVNumberEntryModel::returnKey);
    return true;
}

// Modifier-only changes are reported handled before any model check.
std::optional<bool> PrimaryModuleCallEntry::keyReleased(const platform::Event& event) {
    if (event.type() == platform::EventType::FlagsChanged)
        return true;
    if (!_numberEntryModel || !_phoneService)
        return false;
    const std::string& plain = event.charactersIgnoringModifiers();
    // A released dial key goes to the engine; any other key stops the DTMF tone. Callability is
    // rechecked after every release while started.
    if (carriesDialKey(event.characters(), kDialKeys) && !plain.empty())
        _numberEntryModel->keyIsReleased(static_cast<unsigned char>(plain.front()));
    else
        _phoneService->getDTMFService()->stopTone();
    checkCallable();
    return false;
}

// The dial plan is asked whether the entry can be called; it answers the module.
void PrimaryModuleCallEntry::checkCallable() {
    // The dial plan service is fetched on first use and the owner becomes its delegate; stop
    // removes it. Surrounding whitespace is trimmed before asking.
    if (!_dialPlanService) {
        _dialPlanService = _phoneService->getDialPlanService();
        _dialPlanService->setDelegate(&_owner);
    }
    _dialPlanService->isNumberCallable(
        OrvantaExtensions::whitespaceAndNewlineTrimmed(_numberEntryModel->numberEntered()));
}

// The docked dialpad hears of the edit before the field's text is copied into the model.
void PrimaryModuleCallEntry::textDidChange() {
    // Pasted or deleted text reaches the engine only this way.
    if (DialpadViewController* pad = _owner.dockedDialpad())
        pad->entryEdited();
    if (_numberEntryModel && _field)
        _numberEntryModel->setNumberEntered(_field->stringValue());
}

void PrimaryModuleCallEntry::clearPressed() {
    clearEntered();
}

void PrimaryModuleCallEntry::gotFocus(QXTextField& field) {
    if (_numberEntryModel && &field == _field.get())
        _numberEntryModel->gotFocus(true);
}

void PrimaryModuleCallEntry::lostFocus(QXTextField& field) {
    if (_numberEntryModel && &field == _field.get())
        _numberEntryModel->lostFocus(true);
}

void PrimaryModuleCallEntry::pick(long row) {
    if (_autoCompleteModel)
        _suggestions.pick(*_autoCompleteModel, row);
}

// Redial entries are appended to the drop-down, and their action contextCall: is sent to the
// owner.
void PrimaryModuleCallEntry::dropDownMenuWillShow(platform::Menu& menu) {
    if (_autoCompleteModel)
        NumberEntrySuggestions::appendRedialItems(*_autoCompleteModel, menu, &_owner,
                                                  "contextCall:");
}

platform::Value PrimaryModuleCallEntry::objectValue(platform::TableColumn* column,
                                                    long row) const {
    return _suggestions.objectValue(column, row);
}

// Only the number and object properties are shown; others are ignored.
void PrimaryModuleCallEntry::numberEntryPropertyChanged(const std::string& propertyName) {
    if (!_field || !_numberEntryModel)
        return;
    if (propertyName == OVNumberEntryModel::numberEnteredProperty)
        showEnteredNumber();
    else if (propertyName == OVNumberEntryModel::objectEnteredProperty)
        showEnteredObject();
}

// The engine's echo of the number: the field shows it while it takes input; a disabled field
// takes none, so the engine's number is cleared again.
void PrimaryModuleCallEntry::showEnteredNumber() {
    // When the field already shows the engine's number, nothing is written back.
    const std::string& number = _numberEntryModel->numberEntered();
    if (_field->isEnabled()) {
        if (_field->stringValue() != number)
            _field->setStringValue(number);
    } else if (!number.empty()) {
        _numberEntryModel->clearNumberEntered();
    }
}

// A chosen suggestion: its name, kind of address and address, in grey after the text.
void PrimaryModuleCallEntry::showEnteredObject() {
    // A null object clears the grey suffix. A display name N, label L and address A show as "N
    // [L:A]", in Helvetica at the field's point size.
    const auto item = _numberEntryModel->objectEntered();
    if (!item) {
        _field->setItemString(std::nullopt);
        return;
    }
    _field->setItemString(platform::AttributedString(
        platform::formatString("%@ [%@:%@]", item->displayName(),
                               addressTypeLabel(item->addressType()), item->addressToDisplay()),
        greyItalic(platform::Font::fontWithName("Helvetica", _field->font().pointSize()))));
}

// If the field's editor is already first responder, its selection is kept. Otherwise the caret
// goes to the end: text "555" gives location 3, length 0.
void PrimaryModuleCallEntry::focusRequested() {
    if (!_field || !_field->window())
        return;
    platform::Window* window = _field->window();
    if (_field->currentEditor() && window->firstResponder() == _field->currentEditor())
        return;
    window->makeFirstResponder(_field.get());
    if (auto* editor = _field->currentEditor())
        editor->setSelectedRange({editor->string().size(), 0});
}

// The engine gets the state together with the editor's current selection. Nothing happens when the
// field is not being edited.
void PrimaryModuleCallEntry::selectionStateRequested(int state) {
    auto* editor = _field ? _field->currentEditor() : nullptr;
    if (!_numberEntryModel || !editor)
        return;
    const auto range = editor->selectedRange();
    _numberEntryModel->setTextSelectionState(state, static_cast<long>(range.location),
                                             static_cast<long>(range.length));
}

// Negative values are ignored; the range is not checked against the text length.
void PrimaryModuleCallEntry::updateSelection(long start, long length) {
    auto* editor = _field ? _field->currentEditor() : nullptr;
    if (!editor || start < 0 || length < 0)
        return;
    const platform::TextRange range{static_cast<std::size_t>(start),
                                    static_cast<std::size_t>(length)};
    editor->setSelectedRange(range);
}

void PrimaryModuleCallEntry::suggestionsChanged() {
    if (_autoCompleteModel)
        _suggestions.reload(*_autoCompleteModel);
}

void PrimaryModuleCallEntry::suggestionsShownChanged() {
    if (!_field || !_autoCompleteModel)
        return;
    // The list drops over what lies under the field: with the dialpad there, digits clicked
    // on its keys open none, so the next key is still in reach (typed text opens it as ever).
    const DialpadViewController* pad = _owner.dockedDialpad();
    const bool overKeys = pad && pad->typedLast();
    // If the model says hidden, or the dialpad typed last, the list is tidied away.
    if (_autoCompleteModel->getIsAutoCompleteShown() && !overKeys)
        _field->tryShowSuggestions(true);
    else
        _field->tidyup(true);
}

// Enabling moves focus into the field only when the window itself is first responder, so focus
// held by another control is left alone.
void PrimaryModuleCallEntry::newConversationAllowed(bool allowed) {
    if (!_field)
        return;
    if (allowed) {
        _field->setEnabled(true);
        platform::Window* window = _field->window();
        if (window && window->firstResponder() == window)
            window->makeFirstResponder(_field.get());
        return;
    }
    // Disabling also makes showEnteredNumber clear any number the engine reports later.
    _field->tidyup(true);
    clearEntered();
    _field->setEnabled(false);
}
