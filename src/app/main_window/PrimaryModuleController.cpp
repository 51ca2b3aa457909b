/*
 * Runs the primary module of the main window: a vertical stack of views (call entry, message area,
 * docked dialpad) inside one container, and the engine delegate roles behind them. One shared
 * controller is made on first use, which also registers and loads the interface definition; the
 * load hands the built views back through setOutlets. Most methods forward to five parts made in
 * the constructor (call entry, dial menu, commands, presence, message area), so the controller is
 * the single delegate and action target the platform and engine see. Actions arrive by name
 * through a static table; setup takes the engine's models once a phone exists and cleanup lets
 * them go.
 */
#include "app/main_window/PrimaryModuleController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/NumberEntrySuggestions.h"
#include "app/base/SheetsTracker.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleMessageArea.h"
#include "app/main_window/PrimaryModulePresence.h"
#include "app/main_window/PrimaryModuleView.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "support/Notifications.h"
#include "support/PresenceExtensions.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXLinkTextView.h"
#include "widgets/QXPartitionView.h"

using platform::Rect;

namespace {

// A function-local static lets releaseSharedController destroy the controller, after which the
// next sharedController call builds a new one.
std::unique_ptr<PrimaryModuleController>& sharedInstance() {
    static std::unique_ptr<PrimaryModuleController> controller;
    return controller;
}

// The module's interface definition: the call-entry area (field, dial button and the
// account-for-calls line) and the message area with its text and dismiss button.
void registerPrimaryModuleDefinition() {
    // Registration happens once; every later call returns here.
    if (platform::InterfaceDefinition::isRegistered("PrimaryModule"))
        return;
    platform::InterfaceDefinition::registerDefinition(
        "PrimaryModule", [](platform::InterfaceDefinitionLoad& load) {
            auto* owner = dynamic_cast<PrimaryModuleController*>(load.owner());
            auto cefView = std::make_shared<PrimaryModuleView>(Rect(0, 0, 340, 50));
            auto cef = platform::make<QXSearchField>(Rect(8, 18, 232, 24));
            cef->setDataView(NumberEntrySuggestions::makeTable());
            cefView->setCallEntryField(cef);
            // Only the field stretches with the width; the dial button keeps its right margin, so
            // on a 340-point view the field spans 8 to 240 and the button 246 to 332, and widening
            // grows the field alone.
            cef->setAutoresizingMask(platform::ViewWidthSizable);
            auto dialButton = platform::make<QXBezierComboButton>(Rect(246, 18, 86, 24));
            dialButton->setAutoresizingMask(platform::ViewMinXMargin);
            auto account = platform::TextField::labelWithString(
                {}, Rect(8, 1, 324, 15), platform::Font::systemFontOfSize(10));
            account->setSelectable(true);
            account->setAutoresizingMask(platform::ViewWidthSizable);
            cefView->addSubview(cef);
            cefView->addSubview(dialButton);
            cefView->addSubview(account);

            auto messageView = std::make_shared<platform::View>(Rect(0, 0, 340, 30));
            auto text = std::make_shared<QXLinkTextView>(Rect(8, 4, 300, 22));
            // The handler reaches the controller through sharedController, not through the load's
            // owner.
            text->setLinkHandler([](const std::string& link) {
                PrimaryModuleController::sharedController().statusMessageLinkClicked(link);
            });
            text->setDrawsBackground(false);
            text->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
            auto dismiss = std::make_shared<platform::Button>(Rect(314, 8, 16, 16));
            dismiss->setTitle("x");
            // The dismiss button stays at the right and top of the message view while the text
            // stretches in both directions.
            dismiss->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMinYMargin);
            messageView->addSubview(text);
            messageView->addSubview(dismiss);

            load.addTopLevelObject(cefView);
            load.addTopLevelObject(messageView);
            load.wakeLater(cef.get());
            load.wakeLater(dialButton.get());
            // The views reach the controller only when the load's owner is a
            // PrimaryModuleController; otherwise they stay top-level objects of the load.
            if (owner)
                owner->setOutlets(cefView, cef, dialButton, messageView, text, dismiss, account);
        });
}

// The brand's section of the module: the dial button's colours, the field's radius and its
// suggestion list's gradient and length.
const platform::Value& brandSection() {
    return hub::brand()["PrimaryModule"];
}

QXPartitionView* moduleStackOf(platform::View& view) {
    // Null when the view's direct superview is not a QXPartitionView, for example before the
    // module has been placed in the main window.
    return dynamic_cast<QXPartitionView*>(view.superview());
}

} // namespace

// Both observers capture this, which is why the destructor removes them first. The dial menu is
// made after the call entry because it holds the call entry by reference.
PrimaryModuleController::PrimaryModuleController() {
    platform::NotificationCenter::defaultCenter().addObserver(
        this, ApplicationNotification, nullptr,
        [this](const platform::Notification& notification) { applicationEvent(notification); });
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::ControlTextDidChangeNotification, nullptr,
        [this](const platform::Notification& notification) { textChanged(notification); });
    _callEntry = std::make_unique<PrimaryModuleCallEntry>(*this);
    _dialMenu = std::make_unique<PrimaryModuleDialMenu>(*this, *_callEntry);
    _commands = std::make_unique<PrimaryModuleCommands>(*this);
    _presence = std::make_unique<PrimaryModulePresence>(*this);
    _messageArea = std::make_unique<PrimaryModuleMessageArea>(*this);
}

// Observers go before cleanup, so no notification reaches a controller that is being taken apart.
PrimaryModuleController::~PrimaryModuleController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    cleanup();
}

PrimaryModuleController& PrimaryModuleController::sharedController() {
    auto& shared = sharedInstance();
    if (!shared) {
        // The controller exists before the definition loads, because the load's builder hands its
        // views to the owner through setOutlets.
        shared = std::make_unique<PrimaryModuleController>();
        registerPrimaryModuleDefinition();
        platform::InterfaceDefinition::load("PrimaryModule", shared.get());
    }
    return *shared;
}

void PrimaryModuleController::releaseSharedController() {
    sharedInstance().reset();
}

void PrimaryModuleController::setOutlets(
    std::shared_ptr<platform::View> cefView, std::shared_ptr<QXSearchField> cef,
    std::shared_ptr<QXBezierComboButton> dialButton, std::shared_ptr<platform::View> messageView,
    std::shared_ptr<platform::TextView> messageTextView,
    std::shared_ptr<platform::Button> dismissMessageButton,
    std::shared_ptr<platform::TextField> accountInUseTextField) {
    _cefView = std::move(cefView);
    _callEntry->setField(std::move(cef));
    _dialMenu->setButton(std::move(dialButton));
    _accountInUseTextField = std::move(accountInUseTextField);

    // Must exist before addView, which does nothing while _theView is null. Sized from the
    // call-entry view, so addView's total (50 for the entry, no others yet) matches it.
    _theView = std::make_shared<platform::View>(_cefView->frame());
    _theView->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    addView(_cefView, 0);
    _messageArea->setViews(std::move(messageView), std::move(messageTextView),
                           std::move(dismissMessageButton));
    // Styling comes after setField and setButton so the brand reaches views that now exist.
    styleFieldAndButton();
}

void PrimaryModuleController::styleFieldAndButton() {
    const platform::Value& brand = brandSection();
    _dialMenu->style(brand);
    _callEntry->style(brand);
}

std::shared_ptr<platform::View> PrimaryModuleController::theView() {
    // Built at 340 by 50 when asked for before setOutlets; setOutlets then puts a new view in its
    // place.
    if (!_theView)
        _theView = std::make_shared<platform::View>(Rect(0, 0, 340, 50));
    return _theView;
}

void PrimaryModuleController::setup() {
    // Counted even when there is no phone and setup returns early.
    ++_setupCount;
    const auto phone = currentPhone();
    if (!phone)
        return;
    // The models come before styling and the user setting, which work on the call entry and dial
    // menu those models back.
    takeEngineModels(phone);
    fixModuleHeight();
    styleFieldAndButton();
    loadUserSetting();
    // The engine reports changes of whether calls may be placed; one already allowed when the
    // module comes up would otherwise never be reported.
    if (_conversationService->newConversationAllowed())
        newConversationAllowed(true);
}

// The module reports to the engine's conversation service, the call entry's models and the
// notices; the call entry stays disabled until calls may be placed.
void PrimaryModuleController::takeEngineModels(const std::shared_ptr<PhoneService>& phone) {
    // The conversation service is kept as a member, and setup reads it right after this returns.
    _conversationService = phone->getConversationService();
    _conversationService->setDelegate(this);
    _callEntry->start(phone);
    _notificationModel = OVNotificationModel::create();
    _notificationModel->setDelegate(this);
}

// In the main window's module stack the module keeps its height whatever the window's.
void PrimaryModuleController::fixModuleHeight() {
    // Needs the container directly inside a module stack and a main window; otherwise nothing is
    // fixed. Minimum and maximum height are both the current height, so a 50-point module stays 50
    // points whatever the window's height, while widths follow the window's limits.
    auto* stack = _theView ? moduleStackOf(*_theView) : nullptr;
    auto* window = hub::mainWindow();
    if (!stack || !window)
        return;
    const double height = _theView->frame().height();
    stack->setModuleConstraints(stack->getModuleIndex(_theView.get()),
                                {window->minSize().width, height},
                                {window->maxSize().width, height});
}

void PrimaryModuleController::cleanup() {
    // Suggestions and any sheets this controller created close before the models go. Delegates are
    // removed before the references are dropped so the services stop calling back; both are
    // null-checked, so a second cleanup, as the destructor may run, skips them.
    _callEntry->closeSuggestions();
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    _dialMenu->cancelTracking();
    _messageArea->stop();
    _presence->cleanup();
    _callEntry->stop();
    if (_notificationModel)
        _notificationModel->removeDelegate(this);
    _notificationModel.reset();
    if (_conversationService)
        _conversationService->removeDelegate(this);
    _conversationService.reset();
}

void PrimaryModuleController::applicationEvent(const platform::Notification& notification) {
    // Without the ready flag only presence hears of it; the dial default and call options wait for
    // a ready notice.
    const bool ready = notification.userInfo[std::string(ApplicationReady)].boolValue();
    if (!ready) {
        _presence->applicationReady(false);
        return;
    }
    // The default call action first, then presence, then the call options the brand wants on.
    restoreUserInterfaceStateUsingOVSettings();
    _presence->applicationReady(true);
    // togglLettersToNumbers flips the engine's current value through toggleCallOption and changes
    // nothing when there is no conversation service.
    if (featureOn("letters_to_numbers_on_by_default"))
        togglLettersToNumbers(nullptr);
}

void PrimaryModuleController::addView(const std::shared_ptr<platform::View>& view, long index) {
    // Ignores a null view, a call before the container exists and a view already in the container.
    if (!view || !_theView || view->superview() == _theView.get())
        return;
    view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    // The new total is the view's height plus every view already stacked, summed before inserting
    // so the view is not counted twice; e.g. entry 50 plus message 30 gives 80.
    double total = view->frame().height();
    for (const auto& shown : _views)
        total += shown->frame().height();
    setModuleHeight(total);
    // An index inside the stack inserts there; a negative or too-large one appends, as 100 does
    // for the docked dialpad.
    if (index >= 0 && index < static_cast<long>(_views.size()))
        _views.insert(_views.begin() + index, view);
    else
        _views.push_back(view);
    // Frames are set before the view joins the container, so it appears in its slot.
    layoutViews();
    _theView->addSubview(view);
}

void PrimaryModuleController::removeView(const std::shared_ptr<platform::View>& view) {
    // A view in no superview is ignored.
    if (!view || !view->superview())
        return;
    view->removeFromSuperview();
    // Removes every entry equal to this pointer.
    std::erase(_views, view);
    // Summed from the views left, e.g. 80 minus a 30-point message area gives 50.
    double total = 0;
    for (const auto& shown : _views)
        total += shown->frame().height();
    layoutViews();
    setModuleHeight(total);
    // Laid out again after the height change, since layoutViews places views from the container's
    // top edge, which moved.
    layoutViews();
}

void PrimaryModuleController::adjustHeightForView(platform::View& view, double height) {
    // Only for a view directly inside the container.
    if (!_theView || view.superview() != _theView.get())
        return;
    // The view shrinks before the container and grows after it, so the views never outgrow the
    // container mid-change; e.g. 30 to 50 gives change 20, the container grows by 20, then the
    // view takes 50.
    const double change = height - view.frame().height();
    Rect frame = view.frame();
    frame.size.height = height;
    if (change < 0)
        view.setFrame(frame);
    setModuleHeight(_theView->frame().height() + change);
    if (change >= 0)
        view.setFrame(frame);
    layoutViews();
}

// Tells the module stack (or, outside one, the view itself) the module's new height; the main
// window grows and shrinks with it.
void PrimaryModuleController::setModuleHeight(double height) {
    // Outside a stack or without a main window only the container's own frame changes.
    auto* stack = moduleStackOf(*_theView);
    auto* window = hub::mainWindow();
    if (stack && window) {
        stack->setModuleConstraints(stack->getModuleIndex(_theView.get()),
                                    {window->minSize().width, height},
                                    {window->maxSize().width, height});
        platform::Logf("addView: changed minSize to: (%f,%f) maxSize to: (%f,%f)",
                       window->minSize().width, height, window->maxSize().width, height);
    }
    // The frame is set only when the heights differ by more than 0.001, so equal heights cause no
    // resize.
    if (std::abs(_theView->frame().height() - height) > 0.001) {
        Rect frame = _theView->frame();
        frame.size.height = height;
        _theView->setFrame(frame);
    }
}

void PrimaryModuleController::layoutViews() {
    // Stacks views from the top edge down in _views order at full width: in an 80-point container
    // the 50-point entry gets y 30 and the 30-point message y 0.
    double top = _theView->frame().height();
    const double width = _theView->frame().width();
    for (const auto& view : _views) {
        const double height = view->frame().height();
        top -= height;
        view->setFrame(Rect(0, top, width, height));
    }
}

const ActionTable<PrimaryModuleController>& PrimaryModuleController::actions() {
    // Maps each action name to a call on the controller; where a handler wants a MenuItem, a
    // sender of another kind arrives as null from the dynamic_cast.
    static const ActionTable<PrimaryModuleController> table{
        {"callParticipant:", [](auto& c, auto* s) { c.callParticipant(s); }},
        {"redial:", [](auto& c, auto* s) { c.redial(s); }},
        {"contextSetAudioCallAsDefault:", [](auto& c, auto* s) { c.contextSetAudioCallAsDefault(s); }},
        {"contextSetVideoCallAsDefault:", [](auto& c, auto* s) { c.contextSetVideoCallAsDefault(s); }},
        {"contextSetConferenceCallAsDefault:",
         [](auto& c, auto* s) { c.contextSetConferenceCallAsDefault(s); }},
        {"contextCall:", [](auto& c, auto* s) { c.contextCall(dynamic_cast<platform::MenuItem*>(s)); }},
        {"contextAudioCall:", [](auto& c, auto* s) { c.contextAudioCall(s); }},
        {"contextVideoCall:", [](auto& c, auto* s) { c.contextVideoCall(s); }},
        {"contextStartConferenceCall:", [](auto& c, auto* s) { c.contextStartConferenceCall(s); }},
        {"contextCheckVoiceMail:",
         [](auto& c, auto* s) { c.contextCheckVoiceMail(dynamic_cast<platform::MenuItem*>(s)); }},
        {"contextSendInstantMessage:", [](auto& c, auto* s) { c.contextSendInstantMessage(s); }},
        {"contextSendInstantMessageViaXMPP:",
         [](auto& c, auto* s) { c.contextSendInstantMessageViaXMPP(s); }},
        {"contextSendInstantMessageViaSMS:",
         [](auto& c, auto* s) { c.contextSendInstantMessageViaSMS(s); }},
        {"dismissMessage:", [](auto& c, auto* s) { c.dismissMessage(s); }},
        {"toggleAccountForCall:",
         [](auto& c, auto* s) { c.toggleAccountForCall(dynamic_cast<platform::MenuItem*>(s)); }},
        // The custom status sheet's buttons and pop-up.
        {"customPresenceOK:", [](auto& c, auto* s) { c.customPresenceOK(s); }},
        {"customPresenceCancel:", [](auto& c, auto* s) { c.customPresenceCancel(s); }},
        {"customPresenceStatusChanged:", [](auto& c, auto* s) { c.customPresenceStatusChanged(s); }},
    };
    return table;
}

bool PrimaryModuleController::respondsToAction(std::string_view action) const {
    return actions().responds(action);
}

bool PrimaryModuleController::tryToPerform(std::string_view action, platform::Object* sender) {
    return actions().perform(*this, action, sender);
}

// The call entry field and the engine's models behind it.

std::optional<bool> PrimaryModuleController::keyPressed(const platform::Event& event) {
    // This section forwards the field's and the engine's callbacks to _callEntry unchanged.
    return _callEntry->keyPressed(event);
}

std::optional<bool> PrimaryModuleController::keyReleased(const platform::Event& event) {
    return _callEntry->keyReleased(event);
}

void PrimaryModuleController::textDidChange(const platform::Notification& /*notification*/) {
    _callEntry->textDidChange();
}

void PrimaryModuleController::clearPressed() {
    _callEntry->clearPressed();
}

void PrimaryModuleController::textFieldGotFocus(QXTextField& field) {
    _callEntry->gotFocus(field);
}

void PrimaryModuleController::textFieldLostFocus(QXTextField& field) {
    _callEntry->lostFocus(field);
}

void PrimaryModuleController::rowEntryPicked(long row) {
    _callEntry->pick(row);
}

void PrimaryModuleController::rowEntryDoubleClicked(long row) {
    // A double click picks the row the same way a single pick does.
    _callEntry->pick(row);
}

void PrimaryModuleController::dropDownMenuWillShowMenu(QXTextField& /*field*/,
                                                       platform::Menu& menu) {
    _callEntry->dropDownMenuWillShow(menu);
}

long PrimaryModuleController::numberOfRowsInTableView(platform::TableView& /*tableView*/) {
    return _callEntry->numberOfRows();
}

platform::Value PrimaryModuleController::tableViewObjectValueForTableColumn(
    platform::TableView& /*tableView*/, platform::TableColumn* column, long row) {
    return _callEntry->objectValue(column, row);
}

void PrimaryModuleController::ovmdNumberEntryPropertyChanged(const std::string& propertyName) {
    _callEntry->numberEntryPropertyChanged(propertyName);
}

void PrimaryModuleController::ovmdNumberEntryFocusRequested(OVNumberEntryModel& /*model*/) {
    _callEntry->focusRequested();
}

void PrimaryModuleController::ovmdNumberEntryTextSelectionStateRequested(int state) {
    _callEntry->selectionStateRequested(state);
}

void PrimaryModuleController::ovmdNumberEntryUpdateTextSelectionState(int /*state*/, long start,
                                                                      long length) {
    _callEntry->updateSelection(start, length);
}

void PrimaryModuleController::ovmdAutoCompleteListCollectionChanged() {
    _callEntry->suggestionsChanged();
}

void PrimaryModuleController::ovmdAutoCompletePropertyChanged(const std::string& /*name*/) {
    _callEntry->suggestionsShownChanged();
}

void PrimaryModuleController::newConversationAllowed(bool allowed) {
    _callEntry->newConversationAllowed(allowed);
}

void PrimaryModuleController::call(int kind) {
    _callEntry->call(kind);
}

void PrimaryModuleController::redial(platform::Object* /*sender*/) {
    _callEntry->redial();
}

void PrimaryModuleController::contextCall(platform::MenuItem* item) {
    _callEntry->callRedialItem(item);
}

void PrimaryModuleController::clearSuggestion() {
    _callEntry->clearSuggestion();
}

void PrimaryModuleController::focusCallEntryField() {
    _callEntry->focus();
}

// The dial button and its menu.

void PrimaryModuleController::callParticipant(platform::Object* /*sender*/) {
    // The dial button places the call kind the dial menu holds as default.
    _dialMenu->callWithDefault();
}

void PrimaryModuleController::contextSetAudioCallAsDefault(platform::Object* /*sender*/) {
    // 0, 1 and 2 are the kinds call uses: audio, video and conference.
    _dialMenu->setDefaultCallAction(0);
}

void PrimaryModuleController::contextSetVideoCallAsDefault(platform::Object* /*sender*/) {
    _dialMenu->setDefaultCallAction(1);
}

void PrimaryModuleController::contextSetConferenceCallAsDefault(platform::Object* /*sender*/) {
    _dialMenu->setDefaultCallAction(2);
}

void PrimaryModuleController::restoreUserInterfaceStateUsingOVSettings() {
    _dialMenu->restoreDefault();
}

void PrimaryModuleController::loadUserSetting() {
    _dialMenu->convertOldDefault();
}

void PrimaryModuleController::menuNeedsUpdate(platform::Menu& menu) {
    _dialMenu->rebuild(menu);
}

std::optional<bool> PrimaryModuleController::validateMenuItem(platform::MenuItem& item) {
    // Toggle items are validated first; only actions validateToggle does not know, answered with
    // nullopt, go to the dial menu.
    if (auto toggle = validateToggle(item))
        return toggle;
    return _dialMenu->validate(item);
}

void PrimaryModuleController::contextAudioCall(platform::Object* /*sender*/) {
    call(0);
}

void PrimaryModuleController::contextVideoCall(platform::Object* /*sender*/) {
    call(1);
}

void PrimaryModuleController::contextStartConferenceCall(platform::Object* /*sender*/) {
    _dialMenu->startConferenceCall();
}

void PrimaryModuleController::contextCheckVoiceMail(platform::MenuItem* item) {
    // Static, so it does not depend on the dial menu's state.
    PrimaryModuleDialMenu::checkVoiceMail(item);
}

void PrimaryModuleController::contextSendInstantMessage(platform::Object* sender) {
    _dialMenu->sendInstantMessage(sender, false);
}

void PrimaryModuleController::contextSendInstantMessageViaXMPP(platform::Object* sender) {
    _dialMenu->sendInstantMessage(sender, true);
}

void PrimaryModuleController::contextSendInstantMessageViaSMS(platform::Object* sender) {
    _dialMenu->sendTextMessage(sender);
}

// The toolbar's and the menus' commands.

void PrimaryModuleController::toggleDialpad(platform::Object* sender) {
    _commands->toggleDialpad(sender);
}

void PrimaryModuleController::toggleSpeakerPhone(platform::Object* sender) {
    _commands->toggleSpeakerPhone(sender);
}

void PrimaryModuleController::toggleVideo(platform::Object* sender) {
    _commands->toggleVideo(sender);
}

void PrimaryModuleController::toggleDeskphone(platform::Object* /*sender*/) {
    _commands->toggleDeskphone();
}

void PrimaryModuleController::voiceMailPressed(platform::Object* /*sender*/) {
    _commands->voiceMailPressed();
}

void PrimaryModuleController::missedCallsPressed(platform::Object* /*sender*/) {
    _commands->missedCallsPressed();
}

void PrimaryModuleController::togglAnonymousCalling(platform::Object* /*sender*/) {
    _commands->toggleAnonymousCalling();
}

void PrimaryModuleController::togglAutoAnswer(platform::Object* /*sender*/) {
    _commands->toggleAutoAnswer();
}

void PrimaryModuleController::togglLettersToNumbers(platform::Object* /*sender*/) {
    _commands->toggleLettersToNumbers();
}

std::optional<bool> PrimaryModuleController::validateToggle(platform::MenuItem& item) const {
    // Uses the item's own action name.
    return _commands->validateToggle(item, item.action());
}

std::optional<bool> PrimaryModuleController::validateToggle(platform::MenuItem& item,
                                                            std::string_view action) const {
    return _commands->validateToggle(item, action);
}

std::shared_ptr<ConversationService> PrimaryModuleController::conversationService() const {
    return PrimaryModuleCommands::conversationService();
}

// The message area and the account-for-calls line.

void PrimaryModuleController::ovmdNotificationModelMessageRemoved(const std::string&) {
    // Any removed notification clears the whole message, whichever one was removed.
    setStatusMessage(platform::AttributedString());
}

void PrimaryModuleController::setStatusMessage(const platform::AttributedString& message) {
    _messageArea->setMessage(message);
}

const platform::AttributedString& PrimaryModuleController::statusMessage() const {
    return _messageArea->message();
}

platform::View* PrimaryModuleController::messageView() const {
    return _messageArea->view();
}

void PrimaryModuleController::dismissMessage(platform::Object* /*sender*/) {
    _messageArea->dismiss();
}

bool PrimaryModuleController::statusMessageLinkClicked(std::string_view link) {
    _messageArea->followLink(link);
    // Always reports the link as handled.
    return true;
}

void PrimaryModuleController::accountChanged() {
    // The line shows only with an account for calls and at least two accounts enabled for calls;
    // one enabled call account, or no phone, leaves it empty.
    if (!_accountInUseTextField)
        return;
    auto phone = currentPhone();
    std::string line;
    if (phone) {
        int enabled = 0;
        for (const auto& account : phone->getAccountService()->accounts())
            if (account->isFeatureEnabled(OVAccountFeature::featureCall) &&
                account->status() == OVAccountStatus::statusEnabled)
                ++enabled;
        const auto forCall = phone->getConversationService()->accountForCall();
        if (forCall && enabled >= 2)
            line = platform::formatString(QXLS("msg.accountForCalls", "Account for calls: %@"),
                                          forCall->accountName());
    }
    _accountInUseTextField->setStringValue(line);
}

void PrimaryModuleController::toggleAccountForCall(platform::MenuItem* item) {
    auto phone = currentPhone();
    if (!item || !phone || !_accountInUseTextField)
        return;
    // A represented object that is not an OVAccount casts to null, so no account is set for calls
    // and the line is emptied.
    auto account = std::dynamic_pointer_cast<OVAccount>(item->representedObject().object());
    phone->getConversationService()->setAccountForCall(account);
    _accountInUseTextField->setStringValue(
        account ? platform::formatString(QXLS("msg.accountForCalls", "Account for calls: %@"),
                                         account->accountName())
                : std::string());
}

// The user's own presence.

void PrimaryModuleController::presenceChanged(platform::Object* sender) {
    // Recorded in the same list as the toolbar commands, before presence acts on it.
    _commands->record("presenceChanged:");
    _presence->choose(sender);
}

void PrimaryModuleController::presenceAlertDidEnd(int returnCode) {
    _presence->alertDidEnd(returnCode);
}

void PrimaryModuleController::publishPresence(int status, const std::string& message) {
    _presence->publish(status, message);
}

std::optional<std::string> PrimaryModuleController::getPresenceMessage(int status) const {
    return _presence->presenceMessage(status);
}

void PrimaryModuleController::customPresenceOK(platform::Object* sender) {
    _presence->customOK(sender);
}

void PrimaryModuleController::customPresenceCancel(platform::Object* sender) {
    _presence->customCancel(sender);
}

void PrimaryModuleController::customPresenceSheetDidEnd(int returnCode) {
    _presence->customSheetDidEnd(returnCode);
}

void PrimaryModuleController::customPresenceStatusChanged(platform::Object* /*sender*/) {
    _presence->validateCustomText();
}

void PrimaryModuleController::textChanged(const platform::Notification& /*notification*/) {
    // Every control's text change reaches here, since the observer was added with no object, and
    // each one revalidates the custom text.
    _presence->validateCustomText();
}

bool PrimaryModuleController::customPresenceSheetVisible() const {
    return _presence->customSheetVisible();
}

void PrimaryModuleController::setCustomPresenceSheetVisible(bool visible) {
    _presence->setCustomSheetVisible(visible);
}

void PrimaryModuleController::selfPresenceChanged(
    const std::shared_ptr<PresenceInfoModifier>& presence) {
    _presence->selfPresenceChanged(presence);
}

const std::shared_ptr<PresenceInfoModifier>& PrimaryModuleController::selfPresence() const {
    return _presence->selfPresence();
}

void PrimaryModuleController::refreshIdleInterval() {
    _presence->refreshIdleInterval();
}

void PrimaryModuleController::timerBeginsIdling(NQSystemIdleTimer& timer) {
    _presence->beginIdling(timer);
}

void PrimaryModuleController::timerFinishedIdling(NQSystemIdleTimer& timer) {
    _presence->finishIdling(timer);
}

void PrimaryModuleController::saveUserSetting() {
    // Presence runs first, before the interface state is saved.
    _presence->forgetWhenStatusDisabled();
    saveUserInterfaceStateUsingOVSettings();
}

const std::shared_ptr<PresenceInfoModifier>& PrimaryModuleController::presenceInfo() const {
    return _presence->presenceInfo();
}

bool PrimaryModuleController::presenceFeatureEnabled() const {
    return _presence->presenceFeatureEnabled();
}

const std::shared_ptr<NQSystemIdleTimer>& PrimaryModuleController::idleTimer() const {
    return _presence->idleTimer();
}

void PrimaryModuleController::setIdleTimeSource(std::shared_ptr<platform::IdleTimeSource> source) {
    _presence->setIdleTimeSource(std::move(source));
}

platform::MenuItem* PrimaryModuleController::customStatusMenuItem() const {
    return _presence->customStatusMenuItem();
}

platform::Panel* PrimaryModuleController::customPresenceSheet() const {
    return _presence->customPresenceSheet();
}

platform::TextField* PrimaryModuleController::customPresenceTextField() const {
    return _presence->customPresenceTextField();
}

platform::PopUpButton* PrimaryModuleController::customPresencePopupButton() const {
    return _presence->customPresencePopupButton();
}

platform::Button* PrimaryModuleController::customPresenceOKButton() const {
    return _presence->customPresenceOKButton();
}
