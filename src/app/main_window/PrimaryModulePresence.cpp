/*
 * Keeps the user's own presence in step across the toolbar's status pop-up, the engine's presence
 * service and the saved user defaults. A choice on the pop-up goes through choose. It resolves the
 * item, asks for confirmation where needed, and then either publishes the status or opens the
 * custom status sheet built at construction. The sheet's OK and Cancel end in customSheetDidEnd,
 * which stores or clears the custom presence and shows or hides the custom item in the presence
 * menu. selfPresenceChanged mirrors the engine's reports back onto the pop-up, and an idle timer
 * set from Preferences swaps in the idle status and restores the earlier one afterwards.
 * applicationReady(true) supplies the service and self presence that most paths need, and cleanup
 * lets them go.
 */
#include "app/main_window/PrimaryModulePresence.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/base/SheetsTracker.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/ToolbarController.h"
#include "engine/PhoneService.h"
#include "engine/PresenceService.h"
#include "engine/SettingBlock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/PresenceExtensions.h"
#include "support/PresenceMessageTranslator.h"

namespace {

// Tag of the status menu entry that opens the custom status sheet; choose compares each chosen
// item's tag against it before anything else.
constexpr long kSetCustomStatusTag = 99;
// Status written to the self presence while idle; beginIdling sets it only when the status before
// idling was 0.
constexpr int kIdleStatus = 3;
// User-defaults keys under which publish stores the last status and message;
// forgetWhenStatusDisabled removes both.
constexpr std::string_view kStatusDefault = "mainPhone.presence.status";
constexpr std::string_view kMessageDefault = "mainPhone.presence.message";

// Looked up on the shared toolbar at each call rather than held, so a rebuilt toolbar is always
// the one used.
platform::PopUpButton& statusPopUp() {
    return ToolbarController::sharedController().status();
}

// Null when there is no current phone, so every caller has to cope with an absent service.
std::shared_ptr<PresenceService> presenceServiceOfEngine() {
    const auto phone = currentPhone();
    return phone ? phone->getPresenceService() : nullptr;
}

// True during a forced or normal shutdown; selfPresenceChanged ignores reports then.
bool applicationEnding() {
    return hub::isForceShutDown() || hub::isTerminating();
}

// Where the pop-up may show another face (another title, another picture), the toolbar fits
// it to that face once the change is done, however the function returns.
struct StatusLineRefit {
    StatusLineRefit() = default;
    // Not copyable, so each guard causes exactly one relayout when it is destroyed.
    StatusLineRefit(const StatusLineRefit&) = delete;
    StatusLineRefit& operator=(const StatusLineRefit&) = delete;
    ~StatusLineRefit() { ToolbarController::sharedController().layoutToolbar(); }
};

} // namespace

// The sheet is built at once, so its controls exist before applicationReady or openCustomSheet
// touch them.
PrimaryModulePresence::PrimaryModulePresence(PrimaryModuleController& owner) : _owner(owner) {
    buildCustomSheet();
}

PrimaryModulePresence::~PrimaryModulePresence() {
    // Clears the target of each sheet control aimed at the owner, so a control still held by its
    // view sends no action to the owner after this object is gone; the text field has no target
    // and is not listed.
    for (const auto& control : std::initializer_list<std::shared_ptr<platform::Control>>{
             _customPresencePopupButton, _customPresenceOKButton, _customPresenceCancelButton})
        if (control)
            control->setTarget(nullptr);
}

// Stops the timer before dropping it, so it fires no more, then drops the pending item, the saved
// pre-idle message and the service; _presenceInfo is only dropped by applicationReady(false).
void PrimaryModulePresence::cleanup() {
    if (_idleTimer) {
        _idleTimer->invalidate();
        _idleTimer.reset();
    }
    _presenceMessageBeforeIdle.reset();
    _pendingPresenceItem.reset();
    _presenceService.reset();
}

// Set-up and the application's readiness.

void PrimaryModulePresence::buildCustomSheet() {
    // Layout in points: the text field and pop-up are 340 − 40 = 300 wide at x = 20, OK sits at x
    // = 240 and Cancel at x = 150, each 80 wide, leaving 10 between them.
    constexpr double width = 340, height = 130;
    _customPresenceSheet = platform::make<platform::Panel>(platform::Rect{0, 0, width, height},
                                                           platform::TitledWindowMask);
    // Kept after closing, because openCustomSheet shows this same panel again each time.
    _customPresenceSheet->setReleasedWhenClosed(false);
    // Titled as the status menu's entry that opens it, without its ellipsis.
    std::string title = QXLS("msg.presence.status.setcustomstatus", "Set custom status...");
    // Strips one trailing ellipsis, three dots or the single character, so for example "Set custom
    // status..." becomes "Set custom status".
    for (const std::string_view ellipsis : {"...", "\u2026"})
        if (title.size() >= ellipsis.size() && title.ends_with(ellipsis))
            title.resize(title.size() - ellipsis.size());
    _customPresenceSheet->setTitle(title);
    auto content = std::make_shared<platform::View>(platform::Rect{0, 0, width, height});
    _customPresenceTextField =
        std::make_shared<platform::TextField>(platform::Rect{20, 88, width - 40, 22});
    _customPresencePopupButton =
        std::make_shared<platform::PopUpButton>(platform::Rect{20, 54, width - 40, 24});
    // The statuses a custom text may go with; the first five carry the engine's status icons.
    // The pop-up makes its own items, so that choosing one selects it and sends its action.
    using S = OVPresenceStatus;
    // Each item's tag is the status's numeric value; customSheetDidEnd later stores the selected
    // tag as the custom presence status.
    for (const S status : {S::statusAvailable, S::statusBusy, S::statusAway, S::statusOnThePhone,
                           S::statusDoNotDisturb, S::statusNotAvailableForCalls}) {
        _customPresencePopupButton->addItemWithTitle(
            translatePresenceMessage(OrvantaExtensions::string(status)));
        platform::MenuItem* item = _customPresencePopupButton->lastItem();
        item->setTag(static_cast<long>(status));
        // The last status gets no icon, so customSheetImageForTag yields none for it.
        if (status != S::statusNotAvailableForCalls) {
            if (auto image = OrvantaExtensions::image(status)) {
                // A copy is resized rather than the image returned by image().
                auto icon = image->copy();
                icon->setSize({16, 16});
                item->setImage(icon);
            }
        }
    }
    _customPresencePopupButton->setAction("customPresenceStatusChanged:");
    // The sheet's actions go to the owner, not to this object.
    _customPresencePopupButton->setTarget(&_owner);
    _customPresenceOKButton =
        std::make_shared<platform::Button>(platform::Rect{width - 100, 12, 80, 26});
    _customPresenceOKButton->setTitle(QXLS("msg.opt.dialog.button.ok", "OK"));
    // Return ends the sheet as OK, and Escape ends it as Cancel.
    _customPresenceOKButton->setKeyEquivalent("\r");
    _customPresenceOKButton->setAction("customPresenceOK:");
    _customPresenceOKButton->setTarget(&_owner);
    _customPresenceCancelButton =
        std::make_shared<platform::Button>(platform::Rect{width - 190, 12, 80, 26});
    _customPresenceCancelButton->setTitle(QXLS("msg.opt.dialog.button.cancel", "Cancel"));
    _customPresenceCancelButton->setKeyEquivalent("\x1b");
    _customPresenceCancelButton->setAction("customPresenceCancel:");
    _customPresenceCancelButton->setTarget(&_owner);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _customPresenceTextField, _customPresencePopupButton, _customPresenceOKButton,
             _customPresenceCancelButton})
        content->addSubview(view);
    _customPresenceSheet->setContentView(content);
}

void PrimaryModulePresence::applicationReady(bool ready) {
    // On false only the self presence is dropped; the service and idle timer stay until cleanup.
    if (!ready) {
        _presenceInfo.reset();
        return;
    }
    _presenceService = presenceServiceOfEngine();
    _presenceInfo = _presenceService ? _presenceService->getSelfPresence() : nullptr;
    // The idle watch is restarted with the current Preferences each time the application becomes
    // ready.
    refreshIdleInterval();
    const auto custom = _presenceService ? _presenceService->getCustomPresences()
                                         : std::vector<std::shared_ptr<PresenceInfoModifier>>{};
    // Only the first stored custom presence is used. It fills the custom item and the sheet's text
    // and becomes the status the sheet starts from.
    if (!custom.empty()) {
        const long tag = static_cast<long>(custom.front()->status());
        const std::string title = translatePresenceMessage(custom.front()->message());
        showCustomStatusMenuItem(title, tag);
        _customPresenceTextField->setStringValue(title);
        _previousCustomPresenceStatus = static_cast<int>(tag);
    } else if (_customStatusMenuItem && statusPopUp().selectedItem() != _customStatusMenuItem.get()) {
        _customStatusMenuItem->setHidden(true);
    }
    // The not-available-for-calls choice in the sheet is hidden when its feature is off; nothing
    // here shows it again.
    if (!featureOn("not_available_for_calls_presence"))
        if (auto* item = _customPresencePopupButton->menu()->itemWithTag(
                static_cast<long>(OVPresenceStatus::statusNotAvailableForCalls)))
            item->setHidden(true);
    _presenceFeatureEnabled = featureOn("presenceEnabled");
}

// Choosing a status.

std::string PrimaryModulePresence::currentTitle() const {
    // An empty engine message stands for Available; the title is translated so it matches the
    // pop-up's item titles.
    const std::string message = hub::selfPresenceMessage();
    return translatePresenceMessage(
        message.empty() ? QXLS("msg.presence.status.available", "Available") : message);
}

void PrimaryModulePresence::revertPopUp() {
    // Puts the pop-up back on the item that matches the current self presence, undoing the user's
    // selection.
    statusPopUp().selectItemWithTitle(currentTitle());
}

void PrimaryModulePresence::choose(platform::Object* sender) {
    // Relayouts the toolbar on every return below, including the early one.
    const StatusLineRefit refit;
    const auto item = chosenItem(sender);
    if (!item)
        return;
    // With remote synchronization the pop-up goes back to the current presence before the choice
    // is acted on.
    if (featureOn("remote_presence_synchronization"))
        revertPopUp();
    const long tag = item->tag();
    // Three paths. The custom entry opens the sheet. A status needing confirmation asks first and
    // takes effect in alertDidEnd. Any other status is published at once.
    if (tag == kSetCustomStatusTag) {
        openCustomSheet();
    } else if (const std::string question = confirmationFor(tag); !question.empty()) {
        askToConfirm(item, question);
    } else {
        applyItem(*item);
    }
    // Records the status now in force as the one to return to after idling; after askToConfirm
    // this is still the old status, and alertDidEnd records it again on Yes.
    if (_presenceInfo)
        _presenceStateBeforeIdle = static_cast<int>(_presenceInfo->status());
}

// The item chosen (a pop-up's selected one), kept for the life of the choice: a sheet may hold
// it until the user answers.
std::shared_ptr<platform::MenuItem> PrimaryModulePresence::chosenItem(platform::Object* sender) {
    // A menu item sender is used as it is, a pop-up sender gives its selected item, and any other
    // sender yields null.
    platform::MenuItem* chosen = dynamic_cast<platform::MenuItem*>(sender);
    if (!chosen)
        if (auto* popUp = dynamic_cast<platform::PopUpButton*>(sender))
            chosen = popUp->selectedItem();
    if (!chosen)
        return nullptr;
    // Prefers an existing shared owner so the item stays alive while a sheet waits. Otherwise a
    // fresh copy with the same title and tag is made, and that copy never equals
    // _customStatusMenuItem.
    std::shared_ptr<platform::MenuItem> item = chosen->weak_from_this().lock();
    if (!item) {
        item = std::make_shared<platform::MenuItem>(chosen->title(), "presenceChanged:", "");
        item->setTag(chosen->tag());
    }
    return item;
}

// The question asked before a status that silences calls is taken, where the brand wants it;
// empty for any other status and for the status already shown.
std::string PrimaryModulePresence::confirmationFor(long tag) const {
    // -1 when there is no self presence, so any tag differs from it; choosing Do not disturb while
    // already in it asks nothing.
    const long current = _presenceInfo ? static_cast<long>(_presenceInfo->status()) : -1;
    if (tag == current)
        return {};
    if (tag == static_cast<long>(OVPresenceStatus::statusDoNotDisturb) &&
        featureOn("dnd_state_reject_calls"))
        return QXLS("msg.phone.status.set_presence_to_dnd",
                    "When status is set to Do not disturb, you will not receive alerts for "
                    "calls and messages. Do you want to continue?");
    if (tag == static_cast<long>(OVPresenceStatus::statusNotAvailableForCalls) &&
        featureOn("nafc_state_reject_calls"))
        return QXLS("msg.phone.status.set_presence_to_notavailableforcalls",
                    "When status is set to not available for calls, you will not receive "
                    "alerts for calls. Do you want to continue?");
    return {};
}

// Yes or No, as a sheet on the module's window (modal without one); the answer ends in
// alertDidEnd, which takes the item on Yes.
void PrimaryModulePresence::askToConfirm(const std::shared_ptr<platform::MenuItem>& item,
                                         const std::string& question) {
    auto* window = _owner.theView() ? _owner.theView()->window() : nullptr;
    auto alert = platform::Alert::alert();
    // Yes is added first, so it is the AlertFirstButtonReturn that alertDidEnd takes as consent.
    alert->addButtonWithTitle(QXLS("msg.opt.dialog.button.yes", "Yes"));
    OrvantaExtensions::addButton(*alert, QXLS("msg.opt.dialog.button.no", "No"));
    alert->setMessageText(QXLS("msg.opt.dialog.caption.warnings", "Warnings"));
    alert->setInformativeText(question);
    alert->setAlertStyle(platform::AlertStyle::Warning);
    // Stored before the alert runs, because the windowless path calls alertDidEnd synchronously
    // and reads it.
    _pendingPresenceItem = item;
    // Without a window the alert runs modally, and alertDidEnd has finished before this returns.
    if (!window) {
        alertDidEnd(alert->runModal());
        return;
    }
    // The completion holds the alert weakly, so the handler does not keep the alert alive.
    std::weak_ptr<platform::Alert> weak = alert;
    alert->beginSheetModalForWindow(*window, [this, weak](int returnCode) {
        // Undoes the registration below and hides the sheet window, then drops the held window
        // before handing on the answer.
        if (auto shown = weak.lock(); shown && shown->window()) {
            SheetsTracker::sharedController().deRegisterSheet(shown->window(), &_owner);
            shown->window()->orderOut(nullptr);
        }
        _presenceAlertSheet.reset();
        alertDidEnd(returnCode);
    });
    // Registered only once the panel is really a sheet, so SheetsTracker can close it with the
    // module's other sheets.
    if (platform::Panel* panel = alert->window(); panel && panel->isSheet()) {
        _presenceAlertSheet = panel->sharedWindow();
        SheetsTracker::sharedController().registerSheet(_presenceAlertSheet, &_owner);
    }
}

void PrimaryModulePresence::applyItem(platform::MenuItem& item) {
    // Remembered and published once, with the engine's word for the item's title.
    publish(static_cast<int>(item.tag()), translatePresenceMessageReverse(item.title()));
}

void PrimaryModulePresence::alertDidEnd(int returnCode) {
    // The pending item is taken first, so a repeated call finds nothing and returns.
    const std::shared_ptr<platform::MenuItem> item = std::move(_pendingPresenceItem);
    _pendingPresenceItem.reset();
    if (!item)
        return;
    if (returnCode == platform::AlertFirstButtonReturn) {
        applyItem(*item);
        // On Yes the newly applied status becomes the one idling returns to.
        if (_presenceInfo)
            _presenceStateBeforeIdle = static_cast<int>(_presenceInfo->status());
        return;
    }
    // On No the pop-up goes back to the current presence.
    revertPopUp();
    // If the refused item is the custom item at the end of its menu, its tag returns to the status
    // the sheet last started from. It also takes the icon of the plain item with that tag, where
    // there is one.
    if (item == _customStatusMenuItem && item->menu() && item->menu()->itemArray().back() == item) {
        item->setTag(_previousCustomPresenceStatus);
        if (auto* same = item->menu()->itemWithTag(_previousCustomPresenceStatus);
            same && same != item.get())
            item->setImage(same->image());
    }
    // The message is reset to the engine's word for the restored title, without publishing.
    if (_presenceInfo)
        _presenceInfo->setMessage(
            translatePresenceMessageReverse(statusPopUp().titleOfSelectedItem()));
}

void PrimaryModulePresence::publish(int status, const std::string& message) {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // The defaults are written even without a self presence, so the choice is kept; the engine
    // hears of it only when _presenceInfo exists.
    defaults.setInteger(kStatusDefault, status);
    defaults.setObject(kMessageDefault, platform::Value(message));
    if (!_presenceInfo)
        return;
    _presenceInfo->setStatus(status);
    _presenceInfo->setMessage(message);
    _presenceInfo->publish();
}

std::optional<std::string> PrimaryModulePresence::presenceMessage(int status) const {
    // Title of the first non-separator pop-up item whose tag equals status; nullopt when none
    // matches.
    for (const auto& item : statusPopUp().itemArray())
        if (!item->isSeparatorItem() && item->tag() == status)
            return item->title();
    return std::nullopt;
}

// The custom status sheet.

platform::MenuItem& PrimaryModulePresence::ensureCustomStatusMenuItem() {
    // Made on first need, with the same action as the status items.
    if (!_customStatusMenuItem)
        _customStatusMenuItem = std::make_shared<platform::MenuItem>("", "presenceChanged:", "");
    // A menu rebuilt from empty has lost the item: it goes back at the end.
    if (!_customStatusMenuItem->menu())
        ToolbarController::sharedController().presenceMenu()->addItem(_customStatusMenuItem);
    // Enabled only while a service exists and allows presence; this is checked again on every
    // call.
    _customStatusMenuItem->setEnabled(_presenceService && _presenceService->presenceAllowed());
    return *_customStatusMenuItem;
}

std::shared_ptr<platform::Image> PrimaryModulePresence::customSheetImageForTag(long tag) const {
    // Icons come from the sheet's pop-up, so the not-available-for-calls tag and unknown tags give
    // none.
    const auto* item = _customPresencePopupButton->menu()->itemWithTag(tag);
    return item ? item->image() : nullptr;
}

void PrimaryModulePresence::showCustomStatusMenuItem(const std::string& title, long tag) {
    platform::MenuItem& item = ensureCustomStatusMenuItem();
    item.setHidden(false);
    item.setTitle(title);
    item.setTag(tag);
    item.setImage(customSheetImageForTag(tag));
}

bool PrimaryModulePresence::customSheetVisible() const {
    // True when the owner has marked the sheet visible, or when a sheet begun here is still on
    // screen.
    return _customPresenceSheetVisible || (_customPresenceSheetShowing && _customPresenceSheet &&
                                           _customPresenceSheet->isVisible());
}

void PrimaryModulePresence::openCustomSheet() {
    // The pop-up goes back so the custom-sheet entry does not stay selected behind the sheet.
    revertPopUp();
    _customPresenceTextField->setStringValue("");
    // Starts from the custom item's status. That is 0 without a custom item, and the sheet falls
    // back to its first status when the tag is not in its pop-up.
    const long tag = _customStatusMenuItem ? _customStatusMenuItem->tag() : 0;
    if (!_customPresencePopupButton->selectItemWithTag(tag))
        _customPresencePopupButton->selectItemAtIndex(0);
    // Saved so that a refused confirmation in alertDidEnd can restore the custom item's tag.
    _previousCustomPresenceStatus = static_cast<int>(tag);
    // A shown custom item fills in its text; a hidden one leaves the field empty.
    if (_customStatusMenuItem && !_customStatusMenuItem->isHidden())
        _customPresenceTextField->setStringValue(_customStatusMenuItem->title());
    // Sets OK's enabled state for the filled-in text before the sheet appears.
    validateCustomText();
    auto* window = _owner.theView() ? _owner.theView()->window() : nullptr;
    // Without a window nothing is shown, and _customPresenceSheetShowing stays false.
    if (!window)
        return;
    platform::Application::sharedApplication().activateIgnoringOtherApps(true);
    window->makeKeyAndOrderFront(nullptr);
    // Set before beginSheet so that customOK and customCancel can end the sheet.
    _customPresenceSheetShowing = true;
    platform::Application::sharedApplication().beginSheet(
        *_customPresenceSheet, *window, [this](int code) { customSheetDidEnd(code); });
    SheetsTracker::sharedController().registerSheet(_customPresenceSheet, &_owner);
}

void PrimaryModulePresence::customOK(platform::Object* /*sender*/) {
    // Acts only on a sheet begun here; customSheetDidEnd reads 1 as OK and anything else as
    // Cancel.
    if (_customPresenceSheetShowing)
        platform::Application::sharedApplication().endSheet(*_customPresenceSheet, 1);
}

void PrimaryModulePresence::customCancel(platform::Object* /*sender*/) {
    if (_customPresenceSheetShowing)
        platform::Application::sharedApplication().endSheet(*_customPresenceSheet, -1);
}

// Three outcomes. OK with text stores one custom presence and shows and chooses the custom item.
// OK with empty text clears the custom presences, selects the plain status and hides the item.
// Cancel reverts.
void PrimaryModulePresence::customSheetDidEnd(int returnCode) {
    _customPresenceSheetShowing = false;
    SheetsTracker::sharedController().deRegisterSheet(_customPresenceSheet.get(), &_owner);
    _customPresenceSheet->orderOut(nullptr);
    // Whitespace-only text counts as empty, so "  " with OK takes the clearing branch.
    const std::string text = platform::trimmedWhitespace(_customPresenceTextField->stringValue());
    platform::MenuItem* selected = _customPresencePopupButton->selectedItem();
    const long tag = selected ? selected->tag() : 0;
    if (returnCode == 1 && !text.empty()) {
        if (_presenceService) {
            const auto existing = _presenceService->getCustomPresences();
            auto custom =
                existing.empty() ? _presenceService->getNewPresenceInfo() : existing.front();
            custom->setStatus(static_cast<int>(tag));
            // The engine stores its own word for the text, while the menu item shows the text as
            // typed.
            custom->setMessage(translatePresenceMessageReverse(text));
            _presenceService->setCustomPresences({custom});
        }
        showCustomStatusMenuItem(text, tag);
        _owner.presenceChanged(_customStatusMenuItem.get());
    } else if (returnCode == 1) {
        if (_presenceService)
            _presenceService->setCustomPresences({});
        // With no text, the sheet's chosen status is selected as a plain status on the pop-up.
        statusPopUp().selectItemWithTag(tag);
        if (_customStatusMenuItem)
            _customStatusMenuItem->setHidden(true);
        _owner.presenceChanged(&statusPopUp());
    } else {
        revertPopUp();
        if (_presenceInfo)
            _presenceInfo->setMessage(
                translatePresenceMessageReverse(statusPopUp().titleOfSelectedItem()));
    }
    // Asked of the toolbar each time: it makes the item anew when its menu changes kind.
    if (auto* setCustom = ToolbarController::sharedController().setCustomStatusMenuItem())
        setCustom->setState(platform::OffState);
    hub::updateToolbar();
}

// Checks the visible, enabled items of the toolbar pop-up, not of the sheet's pop-up. The custom
// item is skipped so its own text can be saved again. Empty text leaves OK enabled, and "Away" is
// refused while a visible Away item exists.
void PrimaryModulePresence::validateCustomText() {
    if (!_customPresenceTextField || !_customPresenceOKButton)
        return;
    const std::string text = platform::trimmedWhitespace(_customPresenceTextField->stringValue());
    bool taken = text == QXLS("msg.presence.status.idle", "Idle");
    if (!text.empty() && !taken)
        for (const auto& item : statusPopUp().itemArray())
            if (item != _customStatusMenuItem && item->isEnabled() && !item->isHidden() &&
                !item->isSeparatorItem() && item->title() == text) {
                taken = true;
                break;
            }
    _customPresenceOKButton->setEnabled(!taken);
}

// The engine's reports.

void PrimaryModulePresence::selfPresenceChanged(
    const std::shared_ptr<PresenceInfoModifier>& presence) {
    // Stored even when null or during shutdown, so selfPresence() returns the last report.
    _selfPresence = presence;
    if (!presence || applicationEnding())
        return;
    const StatusLineRefit refit;
    platform::PopUpButton& popUp = statusPopUp();
    // A disabled pop-up shows Offline whatever the report says.
    if (!popUp.isEnabled()) {
        popUp.selectItemWithTitle(QXLS("msg.presence.status.offline", "Offline"));
        return;
    }
    if (featureOn("connectServiceEnabled"))
        ToolbarController::sharedController().updatePresenceMenuItems();
    const std::string& message = presence->message();
    const std::string title = translatePresenceMessage(
        message.empty() ? QXLS("msg.presence.status.available", "Available") : message);
    platform::MenuItem* item = popUp.itemWithTitle(title);
    // A non-empty message that has its own plain item selects that item; the custom item is
    // excluded so its title takes the path below.
    if (item && !message.empty() && item != _customStatusMenuItem.get()) {
        popUp.selectItem(item);
        return;
    }
    if (!item && !featureOn("remote_presence_synchronization"))
        platform::Log("Something is wrong with the self presence update logic");
    // A text of the user's own (the custom status set before, come back at the start of a
    // session that has not shown its custom item yet): the custom item shows it. Falling to
    // Available here would publish and keep Available in its place.
    if (!message.empty()) {
        // The custom item takes the icon of the plain pop-up item with the same status where there
        // is one, otherwise the sheet's icon.
        showCustomStatusMenuItem(title, static_cast<long>(presence->status()));
        if (auto* same = popUp.menu()->itemWithTag(static_cast<long>(presence->status()));
            same && same != _customStatusMenuItem.get())
            _customStatusMenuItem->setImage(same->image());
        popUp.selectItem(_customStatusMenuItem.get());
        return;
    }
    // From here the message is empty: unless shutdown is forced, the Available item (Connected
    // under allow_pab) is published and selected.
    if (hub::isForceShutDown())
        return;
    const std::string available = featureOn("allow_pab")
                                      ? QXLS("msg.presence.status.connected", "Connected")
                                      : QXLS("msg.presence.status.available", "Available");
    platform::MenuItem* availableItem = popUp.itemWithTitle(translatePresenceMessage(available));
    if (!availableItem)
        return;
    publish(static_cast<int>(availableItem->tag()), availableItem->title());
    popUp.selectItem(availableItem);
}

// Idle auto-away.

void PrimaryModulePresence::refreshIdleInterval() {
    // A running watch is first stopped, with its delegate cleared so no callback arrives, and then
    // finished so any status set by beginIdling is restored.
    if (_idleTimer) {
        _idleTimer->invalidate();
        _idleTimer->setDelegate(nullptr);
        auto stopped = std::move(_idleTimer);
        _idleTimer.reset();
        finishIdling(*stopped);
    }
    const auto settings = preferenceSettings();
    if (!settings)
        return;
    // With the idle watch turned off, no timer exists after this.
    if (!SettingPath<bool>("preferences/application/enableIdleTimer").read(settings))
        return;
    // Minutes, as Preferences takes them (1 to 999); unset, 10.
    auto setting = SettingPath<std::int64_t>("preferences/application/setIdleTimer").make(settings);
    // Read within 0 to 999. A 0 counts as unset and is written back as 10, which gives 10 × 60 =
    // 600 seconds.
    auto minutes = setting->longSetting(0, 999);
    if (minutes == 0) {
        minutes = 10;
        setting->setLongSetting(minutes, true);
    }
    _idleTimer = NQSystemIdleTimer::initSystemIdleTimerWithTimeInterval(
        static_cast<double>(minutes) * 60.0, _idleTimeSource);
    // The timer's callbacks go to the owner.
    _idleTimer->setDelegate(&_owner);
}

void PrimaryModulePresence::beginIdling(NQSystemIdleTimer& /*timer*/) {
    // Does nothing without an allowing service and a self presence, so finishIdling later finds no
    // saved message.
    if (!_presenceService || !_presenceService->presenceAllowed() || !_presenceInfo)
        return;
    _presenceStateBeforeIdle = static_cast<int>(_presenceInfo->status());
    _presenceMessageBeforeIdle = _presenceInfo->message();
    if (_presenceStateBeforeIdle != 0) {
        // Not available: the presence stays as it is and the watch starts over.
        refreshIdleInterval();
        return;
    }
    if (auto* away = ToolbarController::sharedController().idleAwayMenuItem())
        away->setTitle(QXLS("msg.presence.status.idle", "Idle"));
    _presenceInfo->setStatus(kIdleStatus);
    // With the custom item selected its text stays and only its icon turns to Away's; otherwise
    // the message becomes the engine's word for Idle.
    if (_customStatusMenuItem && statusPopUp().selectedItem() == _customStatusMenuItem.get())
        _customStatusMenuItem->setImage(
            customSheetImageForTag(static_cast<long>(OVPresenceStatus::statusAway)));
    else
        _presenceInfo->setMessage(
            translatePresenceMessageReverse(QXLS("msg.presence.status.idle", "Idle")));
    _presenceInfo->publish();
}

void PrimaryModulePresence::finishIdling(NQSystemIdleTimer& /*timer*/) {
    // Acts only when beginIdling saved a message, that is, when an idle period really began.
    if (_presenceMessageBeforeIdle && _presenceInfo) {
        _presenceInfo->setStatus(_presenceStateBeforeIdle);
        if (_customStatusMenuItem && statusPopUp().selectedItem() == _customStatusMenuItem.get())
            _customStatusMenuItem->setImage(customSheetImageForTag(_presenceStateBeforeIdle));
        else
            _presenceInfo->setMessage(translatePresenceMessageReverse(*_presenceMessageBeforeIdle));
        _presenceInfo->publish();
    }
    _presenceMessageBeforeIdle.reset();
    // The idle entry is renamed back to Away whether or not a status was restored.
    if (auto* away = ToolbarController::sharedController().idleAwayMenuItem())
        away->setTitle(QXLS("msg.presence.status.away", "Away"));
}

void PrimaryModulePresence::forgetWhenStatusDisabled() {
    // A session whose presence never came up (quit while signing in) says nothing of it: the
    // status kept stays for the next.
    if (statusPopUp().isEnabled() || !_presenceService || !_presenceService->initialized())
        return;
    // Both keys are removed, so publish's saved status and message are forgotten together.
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(kStatusDefault);
    defaults.removeObjectForKey(kMessageDefault);
}
