/*
 * Connects the call entry field and the dial button to the engine's call models. It styles both
 * from the brand's "PrimaryModule" section. The field's key, text, focus and suggestion events go
 * to the number-entry and auto-complete models, and the models' property changes come back into
 * the field and its editor. Calls go through the call-entry model by kind (0 audio, 1 video, 2
 * conference), with a fallback when a kind cannot be placed. The default kind is kept in the
 * controller and in the phone's preference setting; it is restored from that setting and converted
 * once from an old user default.
 */
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/core/AppController.h"
#include "app/main_window/PrimaryModuleController.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "support/BrandText.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "support/StringExtensions.h"
#include "support/ValueTransformers.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXGradient.h"

#include "app/base/NumberEntrySuggestions.h"
#include <algorithm>

namespace {

// The old user-default key; loadUserSetting reads it once and then removes it.
constexpr std::string_view kVideoCallAsDefaultKey = "mainPhone.videoCallAsDefault";

// When there is no application controller, a static empty value is returned instead, so callers
// can always index the result and get null entries.
const platform::Value& brandSection() {
    static const platform::Value empty;
    auto* controller = AppController::sharedAppController();
    return controller ? controller->brandDict()["PrimaryModule"] : empty;
}

// True when any character of characters also appears in dialKeys; an empty characters string never
// matches.
bool carriesDialKey(std::string_view characters, std::string_view dialKeys) {
    return characters.find_first_of(dialKeys) != std::string_view::npos;
}

} // namespace

// The dial button takes its gradients and colors from brand strings and the dial menu as its menu.
// "Call" is only its first title; setDefaultCallAction replaces it with the title of the default
// kind.
void PrimaryModuleController::styleFieldAndButton() {
    const platform::Value& brand = brandSection();
    if (_ibDialButton) {
        _ibDialButton->setNormalGradient(
            QXGradient::gradientFromString(brand["DialButtonGradient"].string()));
        _ibDialButton->setPressedGradient(
            QXGradient::gradientFromString(brand["DialButtonGradientPressed"].string()));
        _ibDialButton->setBorderColor(
            colorWithRGBAfromString(brand["DialButtonBorderColor"].string()));
        _ibDialButton->setFontColor(colorWithRGBAfromString(brand["DialButtonFontColor"].string()));
        _ibDialButton->setMenu(_ibDialMenu);
        _ibDialButton->setTitle(QXLS("msg.menuitem.call_action.call", "Call"));
    }
    // Without the field, none of the field's delegate, data source or look is set up.
    if (!_cef)
        return;
    _cef->setActiveRightButtonNamed("clear");
    _cef->setInactiveRightButtonNamed("drop_down");
    _cef->setUsesMenu(true);
    _cef->setResignResponderOnCancel(false);
    _cef->setAllowAutoRepeat(false);
    _cef->setDelegate(this);
    _cef->setDataSource(this);
    if (const auto* gradient = brand["AutoCompleteGradient"].string())
        _cef->setDropdownGradient(QXGradient::gradientFromString(gradient));
    // The line count is taken from a number or a string, so a brand value of "8" gives 8 visible
    // suggestions.
    if (brand["AutoCompleteMaxVisibleLines"].isNumber() ||
        brand["AutoCompleteMaxVisibleLines"].isString())
        _cef->setMaximumVisibleSuggestions(brand["AutoCompleteMaxVisibleLines"].intValue());
    if (!brand["CallEntryFieldRadius"].isNull())
        _cef->setRadius(brand["CallEntryFieldRadius"].floatValue());
    // The placeholder depends on the contacts feature: with it, "Enter a name or number";
    // otherwise only a number. A missing features service counts as no contacts.
    const bool contacts =
        StartupService::instance().featuresService() &&
        StartupService::instance().featuresService()->featureAvailable("contactsEnabled");
    platform::TextAttributes placeholder;
    placeholder.font = _cef->font().fontWithItalic(true);
    placeholder.foregroundColor = platform::Color(0.5, 0.5, 0.5, 1);
    _cef->setPlaceholderString(platform::AttributedString(
        contacts ? QXLS("msg.phone.cef.placeHolder", "Enter a name or number")
                 : QXLS("msg.phone.cef.placeHolderNumberOnly", "Enter number"),
        placeholder));
}

// Returning false lets the field handle the key as usual, and true consumes it. Without a
// number-entry model, every key is left to the field.
std::optional<bool> PrimaryModuleController::keyPressed(const platform::Event& event) {
    if (!_numberEntryModel)
        return false;
    const std::string& characters = event.characters();
    if (carriesDialKey(characters, kDialKeys)) {
        // The field still inserts the key; the engine only plays its tone.
        _numberEntryModel->keyIsPressed(static_cast<unsigned char>(characters.front()));
        return false;
    }
    const std::string& plain = event.charactersIgnoringModifiers();
    // Return or '\x03', as the only character without modifiers on key-down, closes the
    // suggestions and sends the engine its return key; true keeps the field from acting on it too.
    if (event.type() == platform::EventType::KeyDown && plain.size() == 1 &&
        (plain.front() == '\r' || plain.front() == '\x03')) {
        if (_cef)
            _cef->tidyup(false);
        _numberEntryModel->specialKeyPressed(OVNumberEntryModel::returnKey);
        return true;
    }
    return false;
}

// Modifier-only changes are consumed. For other releases, a dial key is reported to the model, and
// anything else stops the DTMF tone directly. Then the engine is asked whether the trimmed number
// is callable, and the answer comes back through the dial-plan delegate.
std::optional<bool> PrimaryModuleController::keyReleased(const platform::Event& event) {
    if (event.type() == platform::EventType::FlagsChanged)
        return true;
    if (!_numberEntryModel || !_phoneService)
        return false;
    const std::string& plain = event.charactersIgnoringModifiers();
    if (carriesDialKey(event.characters(), kDialKeys) && !plain.empty())
        _numberEntryModel->keyIsReleased(static_cast<unsigned char>(plain.front()));
    else
        _phoneService->getDTMFService()->stopTone();
    // The dial-plan service is fetched on the first key release, and the controller registers as
    // its delegate only that once.
    if (!_dialPlanService) {
        _dialPlanService = _phoneService->getDialPlanService();
        _dialPlanService->setDelegate(this);
    }
    _dialPlanService->isNumberCallable(
        OrvantaExtensions::whitespaceAndNewlineTrimmed(_numberEntryModel->numberEntered()));
    return false;
}

void PrimaryModuleController::textDidChange(const platform::Notification& /*notification*/) {
    // Pasted or deleted text reaches the engine only this way.
    if (_numberEntryModel && _cef)
        _numberEntryModel->setNumberEntered(_cef->stringValue());
}

void PrimaryModuleController::clearPressed() {
    if (_numberEntryModel)
        _numberEntryModel->clearNumberEntered();
}

// Only the call entry field's focus is reported; any other field that reports to this delegate is
// ignored.
void PrimaryModuleController::textFieldGotFocus(QXTextField& field) {
    if (_numberEntryModel && &field == _cef.get())
        _numberEntryModel->gotFocus(true);
}

void PrimaryModuleController::textFieldLostFocus(QXTextField& field) {
    if (_numberEntryModel && &field == _cef.get())
        _numberEntryModel->lostFocus(true);
}

void PrimaryModuleController::rowEntryPicked(long row) {
    if (_autoCompleteModel)
        _cefSuggestions.pick(*_autoCompleteModel, row);
}

void PrimaryModuleController::rowEntryDoubleClicked(long row) {
    rowEntryPicked(row);
}

// The redial drop-down gets the engine's redial items appended, each sending contextCall: to this
// controller.
void PrimaryModuleController::dropDownMenuWillShowMenu(QXTextField& /*field*/,
                                                       platform::Menu& menu) {
    if (_autoCompleteModel)
        NumberEntrySuggestions::appendRedialItems(*_autoCompleteModel, menu, this, "contextCall:");
}

long PrimaryModuleController::numberOfRowsInTableView(platform::TableView& /*tableView*/) {
    return _cefSuggestions.numberOfRows();
}

platform::Value PrimaryModuleController::tableViewObjectValueForTableColumn(
    platform::TableView& /*tableView*/, platform::TableColumn* column, long row) {
    return _cefSuggestions.objectValue(column, row);
}

// The engine's number is written into the field only when it differs from the text, so a change
// that came from the field itself is not set again. While the field is disabled, a non-empty
// number is cleared in the engine instead.
void PrimaryModuleController::ovmdNumberEntryPropertyChanged(const std::string& propertyName) {
    if (!_cef || !_numberEntryModel)
        return;
    if (propertyName == OVNumberEntryModel::numberEnteredProperty) {
        const std::string& number = _numberEntryModel->numberEntered();
        if (_cef->isEnabled()) {
            if (_cef->stringValue() != number)
                _cef->setStringValue(number);
        } else if (!number.empty()) {
            _numberEntryModel->clearNumberEntered();
        }
    } else if (propertyName == OVNumberEntryModel::objectEnteredProperty) {
        // An entered object shows as a grey italic item string, "name [type label:address]"; when
        // no object is entered, the item string is removed.
        const auto item = _numberEntryModel->objectEntered();
        if (!item) {
            _cef->setItemString(std::nullopt);
            return;
        }
        platform::TextAttributes attributes;
        attributes.font = platform::Font::fontWithName("Helvetica", _cef->font().pointSize())
                              .fontWithItalic(true);
        attributes.foregroundColor = platform::Color(0.5, 0.5, 0.5, 1);
        _cef->setItemString(platform::AttributedString(
            platform::formatString("%@ [%@:%@]", item->displayName(),
                                   addressTypeLabel(item->addressType()), item->addressToDisplay()),
            attributes));
    }
}

// Ignored when the field is already being edited. Otherwise the field becomes first responder and
// the caret goes to the end, e.g. text "123" gives the selection {3, 0}.
void PrimaryModuleController::ovmdNumberEntryFocusRequested(OVNumberEntryModel& /*model*/) {
    if (!_cef || !_cef->window())
        return;
    platform::Window* window = _cef->window();
    if (_cef->currentEditor() && window->firstResponder() == _cef->currentEditor())
        return;
    window->makeFirstResponder(_cef.get());
    if (auto* editor = _cef->currentEditor())
        editor->setSelectedRange({editor->string().size(), 0});
}

// Reports the editor's current selection to the engine with the requested state; nothing is
// reported while the field has no editor.
void PrimaryModuleController::ovmdNumberEntryTextSelectionStateRequested(int state) {
    auto* editor = _cef ? _cef->currentEditor() : nullptr;
    if (!_numberEntryModel || !editor)
        return;
    const auto range = editor->selectedRange();
    _numberEntryModel->setTextSelectionState(state, static_cast<long>(range.location),
                                             static_cast<long>(range.length));
}

void PrimaryModuleController::ovmdNumberEntryUpdateTextSelectionState(int /*state*/, long start,
                                                                      long length) {
    auto* editor = _cef ? _cef->currentEditor() : nullptr;
    // Negative values are refused before the conversion to size_t, where they would turn into huge
    // offsets.
    if (!editor || start < 0 || length < 0)
        return;
    const platform::TextRange range{static_cast<std::size_t>(start),
                                    static_cast<std::size_t>(length)};
    editor->setSelectedRange(range);
}

void PrimaryModuleController::ovmdAutoCompleteListCollectionChanged() {
    if (_autoCompleteModel)
        _cefSuggestions.reload(*_autoCompleteModel);
}

void PrimaryModuleController::ovmdAutoCompletePropertyChanged(const std::string& /*name*/) {
    if (!_cef || !_autoCompleteModel)
        return;
    // The model decides whether the suggestions show; the field opens or closes them to match.
    if (_autoCompleteModel->getIsAutoCompleteShown())
        _cef->tryShowSuggestions(true);
    else
        _cef->tidyup(true);
}

void PrimaryModuleController::newConversationAllowed(bool allowed) {
    if (!_cef)
        return;
    // When allowed, the field is enabled again and takes focus only if the window itself is first
    // responder, that is, if no other control has focus.
    if (allowed) {
        _cef->setEnabled(true);
        platform::Window* window = _cef->window();
        if (window && window->firstResponder() == window)
            window->makeFirstResponder(_cef.get());
        return;
    }
    // When not allowed, the suggestions close and the entered number is cleared while the field is
    // still enabled, and only then is the field disabled.
    _cef->tidyup(true);
    if (_numberEntryModel)
        _numberEntryModel->clearNumberEntered();
    _cef->setEnabled(false);
}

// When audio calls are not possible, the generic call() is used whatever the kind. Video falls
// back to audio, and conference falls back to call(); e.g. kind 1 without video gives audioCall.
// An unknown kind places nothing but still clears the number.
void PrimaryModuleController::call(int kind) {
    if (_cef)
        _cef->tidyup(false);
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
    _numberEntryModel->clearNumberEntered();
}

// The dial button's main action places the stored default kind.
void PrimaryModuleController::callParticipant(platform::Object* /*sender*/) {
    call(_defualtCallMethod);
}

void PrimaryModuleController::redial(platform::Object* /*sender*/) {
    // Every request is counted, even when there is no call history service. The first redial
    // history item is then called by audio.
    ++_redialRequests;
    if (!_callHistoryService)
        return;
    const auto items = _callHistoryService->redialHistoryItems();
    if (!items.empty())
        items.front()->audioCall();
}

// The item's represented object must be a call history item; it becomes the auto-complete model's
// redial item, and the redial action is run on it.
void PrimaryModuleController::contextCall(platform::MenuItem* item) {
    if (!item || !_autoCompleteModel)
        return;
    auto entry =
        std::dynamic_pointer_cast<OVModelCallHistoryItem>(item->representedObject().object());
    if (!entry)
        return;
    _autoCompleteModel->setRedialItem(entry);
    _autoCompleteModel->redialAction();
}

void PrimaryModuleController::clearSuggestion() {
    if (_cef)
        _cef->tidyup(false);
    // After the suggestions close, the engine is told by a released space key.
    if (_numberEntryModel)
        _numberEntryModel->keyIsReleased(' ');
}

void PrimaryModuleController::focusCallEntryField() {
    if (!_cef || !_cef->window())
        return;
    // The selection is read before the field becomes first responder and restored afterwards, and
    // only when there was an editor before.
    auto* editor = _cef->currentEditor();
    const auto selection = editor ? editor->selectedRange() : platform::TextRange{};
    _cef->window()->makeFirstResponder(_cef.get());
    if (auto* now = _cef->currentEditor(); now && editor)
        now->setSelectedRange(selection);
}

std::shared_ptr<SettingBlock> PrimaryModuleController::defaultCallActionSetting() const {
    // Falls back to the startup service's phone service; returns null when neither exists.
    auto phone = _phoneService ? _phoneService : StartupService::instance().phoneService();
    if (!phone)
        return nullptr;
    return setting_paths::defaultCallAction.make(phone->getPreferenceSettings());
}

void PrimaryModuleController::setDefaultCallAction(int value) {
    static constexpr std::pair<const char*, const char*> titles[] = {
        {"msg.menuitem.call_action.call", "Call"},
        {"msg.menuitem.call_action.video_call", "Video Call"},
        {"msg.menuitem.call_action.conference_call", "Conference Call"}};
    // The title index is clamped, e.g. 5 shows "Conference Call" and -1 shows "Call". The value
    // itself is stored and saved unclamped.
    const auto& [key, english] = titles[std::clamp(value, 0, 2)];
    if (_ibDialButton)
        _ibDialButton->setTitle(QXLS(key, english));
    _defualtCallMethod = value;
    if (auto setting = defaultCallActionSetting())
        setting->setLongSetting(value, true);
}

void PrimaryModuleController::contextSetAudioCallAsDefault(platform::Object* /*sender*/) {
    setDefaultCallAction(0);
}

void PrimaryModuleController::contextSetVideoCallAsDefault(platform::Object* /*sender*/) {
    setDefaultCallAction(1);
}

void PrimaryModuleController::contextSetConferenceCallAsDefault(platform::Object* /*sender*/) {
    setDefaultCallAction(2);
}

// With no setting, the default is 0 (audio). Any stored value other than 0 or 1 selects
// conference, which writes 2 back, e.g. a stored 7 becomes 2.
void PrimaryModuleController::restoreUserInterfaceStateUsingOVSettings() {
    const auto setting = defaultCallActionSetting();
    _defualtCallMethod = setting ? static_cast<int>(setting->longSetting()) : 0;
    if (_defualtCallMethod == 1)
        contextSetVideoCallAsDefault(nullptr);
    else if (_defualtCallMethod == 0)
        contextSetAudioCallAsDefault(nullptr);
    else
        contextSetConferenceCallAsDefault(nullptr);
}

// A true old value makes video the default and false makes audio the default. The key is then
// removed so the conversion runs only once; an absent key changes nothing.
void PrimaryModuleController::loadUserSetting() {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    const platform::Value& old = defaults.objectForKey(kVideoCallAsDefaultKey);
    if (old.isNull())
        return;
    if (old.boolValue())
        contextSetVideoCallAsDefault(nullptr);
    else
        contextSetAudioCallAsDefault(nullptr);
    defaults.removeObjectForKey(kVideoCallAsDefaultKey);
}
