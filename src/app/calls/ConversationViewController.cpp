/*
 * The controller of one call panel, wiring the engine's conversation objects to a loaded set of
 * views. The constructor makes it the delegate of the phone service, the conversation model, the
 * conversation, the number entry model and the auto-complete model, and builds the collaborators
 * from the outlets member, which is still empty then. instantiate() registers and loads the
 * definition, whose builder hands the views over through setOutlets(); awake() then wires, styles
 * and draws them. cleanup() undoes every binding and runs again from the destructor.
 */
#include "app/calls/ConversationViewController.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/calls/ConversationView.h"
#include "app/calls/panel/CallPanelButtonLayout.h"
#include "app/calls/panel/CallPanelDrops.h"
#include "app/calls/panel/CallPanelIndicators.h"
#include "app/calls/panel/CallPanelLook.h"
#include "app/calls/panel/CallPanelMenus.h"
#include "app/calls/panel/CallPanelPartyRows.h"
#include "app/calls/panel/CallPanelStatusLine.h"
#include "app/calls/panel/CallPanelViews.h"
#include "engine/StartupService.h"
#include "platform/kit/Control.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXCollectionView.h"
#include "widgets/QXCollectionViewItem.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXSearchField.h"

#include <initializer_list>

using platform::Rect;

namespace {

// One name serves both to register the built-in definition and to load whichever definition is
// registered under it.
constexpr std::string_view kDefinition = "ConversationView";
// Gives each panel's collection item its own name: the first panel's item is "call 0", the next
// "call 1"; it is never reset.
int gPanelCounter = 0;

} // namespace

// Registering only when the name is free lets a definition registered earlier under the same name
// be the one that loads.
void ConversationViewController::registerDefinition() {
    if (!platform::InterfaceDefinition::isRegistered(kDefinition))
        platform::InterfaceDefinition::registerDefinition(
            std::string(kDefinition), &ConversationViewController::buildDefinition);
}

// When the load's owner is not a ConversationViewController the views are still built and kept as
// top-level objects, but no outlets are set, so instantiate() then reports failure.
void ConversationViewController::buildDefinition(platform::InterfaceDefinitionLoad& load) {
    auto* owner = dynamic_cast<ConversationViewController*>(load.owner());
    ConversationViewOutlets o = CallPanelViews::build();
    load.addTopLevelObject(o.conversationView);
    load.addTopLevelObject(o.conversationHoldView);
    load.wakeLater(o.numberEntryTextField.get());
    load.wakeLater(o.transferNow.get());
    if (owner)
        owner->setOutlets(std::move(o));
}

// Members are built in declaration order, so the outlets member exists before the collaborators
// that take it; the layout and the party rows get a callback to relayoutItem() for when the
// panel's height changes.
ConversationViewController::ConversationViewController(std::shared_ptr<OVConversationModel> model)
    : _look(std::make_unique<CallPanelLook>(_o)),
      _layout(std::make_unique<CallPanelButtonLayout>(_o, [this] { relayoutItem(); })),
      _indicators(std::make_unique<CallPanelIndicators>(_o)),
      _statusLine(std::make_unique<CallPanelStatusLine>(_o)),
      _partyRows(std::make_unique<CallPanelPartyRows>(*this, _o, [this] { relayoutItem(); })),
      _drops(std::make_unique<CallPanelDrops>(*this)),
      _menus(std::make_unique<CallPanelMenus>(_o)) {
    // The phone service may be absent and is checked wherever it is used; the model, its
    // conversation and its number entry model are used without a check and must exist.
    _phoneService = currentPhone();
    if (_phoneService)
        _phoneService->setDelegate(this);
    _conversationModel = std::move(model);
    _conversationModel->setDelegate(this);
    _conversation = _conversationModel->getSpaceConversation();
    _conversation->setDelegate(this);
    _numberEntryModel = _conversationModel->getNumberEntryModel();
    _numberEntryModel->setDelegate(this);
    _autoCompleteModel = _conversationModel->getAutoCompleteModel();
    if (_autoCompleteModel)
        _autoCompleteModel->setDelegate(this);
    _viewItem = std::make_shared<QXCollectionViewItem>("call " + std::to_string(gPanelCounter++));
}

// The menus let go of their delegate as the collaborators go.
ConversationViewController::~ConversationViewController() {
    cleanup();
}

bool ConversationViewController::instantiate() {
    registerDefinition();
    const auto loaded = platform::InterfaceDefinition::load(kDefinition, this);
    // A failed load, or a definition that gave no panel view, leaves awake() unrun: no control
    // targets this controller and the views have no controller.
    if (!loaded || !_o.conversationView)
        return false;
    awake();
    return true;
}

void ConversationViewController::setOutlets(ConversationViewOutlets outlets) {
    _o = std::move(outlets);
}

// Every step reads the outlets the definition gave; the first state is drawn last.
void ConversationViewController::awake() {
    _indicators->observeLevels();
    // Read once per panel; later brand changes do not reach it.
    _collapseOnHold = CallPanelLook::collapsesOnHold();
    _layout->placeRows();
    // Every action of the panel goes to this controller.
    for (auto* view : std::initializer_list<platform::View*>{
             _o.conversationView.get(), _o.conversationHoldView.get(), _o.numberEntryView.get(),
             _o.buttonsView.get()})
        if (view)
            for (const auto& sub : view->subviews())
                if (auto* control = dynamic_cast<platform::Control*>(sub.get()))
                    control->setTarget(this);
    // Buttons are styled and constrained only after their targets are set and the rows placed.
    _look->styleButtons();
    _layout->constrain();
    _look->showPlaceholder();
    _menus->attach(*this);
    // The status line, the first parties, the view's controller.
    if (_o.connectionStatus)
        _o.connectionStatus->setStringValue("");
    // The panel's height before any party row is the base the rows grow from.
    _partyRows->setBaseHeight(_o.conversationView->frame().height());
    // Iterates a copy of the party list, so a change to the conversation's list while rows are
    // added does not disturb the loop.
    for (const auto& party : std::vector(_conversation->participants()))
        participantAdded(party);
    // The views get their controller only after the rows exist, so focus, keys and drops reach a
    // filled panel.
    for (auto* view : {_o.conversationView.get(), _o.conversationHoldView.get()})
        if (view)
            view->setController(this);
    _look->dressPanels();
    _indicators->showRecording(false);
    _layout->hideAll();
    _indicators->showSecure(_conversation->isSecure());
    if (auto* field = _o.numberEntryTextField.get()) {
        field->setActiveRightButtonNamed("clear");
        field->setInactiveRightButtonNamed("drop_down");
        field->setUsesMenu(true);
        // Escape in the field cancels without giving the keyboard away.
        field->setResignResponderOnCancel(false);
        field->setDelegate(this);
        field->setDataSource(this);
    }
    // The collection item.
    _viewItem->setAlignment(3);
    _viewItem->setMargin(1, 1, 1, 1);
    _viewItem->setView(_o.conversationView);
    // The requested size is the panel's size now; relayoutItem() refreshes it whenever the rows
    // change the height.
    _viewItem->setRequestedSize(_o.conversationView->frame().size);
    // The three redraws come last, once every outlet, delegate and row is in place.
    updateCallButtons();
    updateConnectionMessage();
    updateParticipantInfo();
}

platform::TextView* ConversationViewController::textEditor() const {
    return _o.numberEntryTextField ? _o.numberEntryTextField->currentEditor() : nullptr;
}

// Quiet before the outlets exist and after cleanup() has dropped the item; an item outside any
// collection only records its new size.
void ConversationViewController::relayoutItem() {
    if (!_viewItem || !_o.conversationView)
        return;
    _viewItem->setRequestedSize(_o.conversationView->frame().size);
    if (auto* collection = _viewItem->collectionView())
        collection->layoutViews();
}

void ConversationViewController::participantAdded(const std::shared_ptr<Participant>& participant) {
    _partyRows->partyAdded(participant);
    updateParticipantInfo();
}

// While the call is ended the rows stay as they are and only the participant line is redrawn.
void ConversationViewController::participantRemoved(
    const std::shared_ptr<Participant>& participant) {
    // An ended call keeps its rows as they were until its panel goes; only the line changes.
    if (_conversation && _conversation->connectionStatus() == Conversation::statusEnded) {
        updateParticipantInfo();
        return;
    }
    _partyRows->partyRemoved(participant);
    updateParticipantInfo();
}

ParticipantViewController*
ConversationViewController::participantRowFor(const std::shared_ptr<Participant>& party) const {
    return _partyRows->rowFor(party);
}

const std::vector<std::shared_ptr<ParticipantViewController>>&
ConversationViewController::participantRows() const {
    return _partyRows->rows();
}

RelatedConversationViewController* ConversationViewController::relatedConversationStrip() const {
    return _partyRows->relatedStrip();
}

bool ConversationViewController::isNumberEntryShown() const {
    return _layout->numberEntryShown();
}

std::shared_ptr<platform::Menu> ConversationViewController::actionsMenu() const {
    return _menus->actions();
}

std::shared_ptr<platform::Menu> ConversationViewController::quickTransferMenu() const {
    return _menus->quickTransfer();
}

std::shared_ptr<platform::Menu> ConversationViewController::numberEntryActionsMenu() const {
    return _menus->numberEntryActions();
}

std::shared_ptr<platform::Menu> ConversationViewController::droppedContactMenu() const {
    return _drops->lastMenu();
}

void ConversationViewController::setSpeakerVolumeLevelPercentage(int percent) {
    _indicators->setSpeakerLevelPercentage(percent);
}

void ConversationViewController::setMicVolumeLevelPercentage(int percent) {
    _indicators->setMicLevelPercentage(percent);
}

int ConversationViewController::speakerLevelImage() const {
    return _indicators->speakerLevelImage();
}

int ConversationViewController::micLevelImage() const {
    return _indicators->micLevelImage();
}

int ConversationViewController::micIndicatorDiameter(int level) {
    return CallPanelIndicators::micIndicatorDiameter(level);
}

bool ConversationViewController::micShownMuted() const {
    return _indicators->micShownMuted();
}

bool ConversationViewController::micMuted() const {
    // Reads as not muted while there is no phone service, including after cleanup().
    return _phoneService && _phoneService->micMuted();
}

void ConversationViewController::showMicMuteState() {
    _indicators->showMicMuted(micMuted());
}

void ConversationViewController::microphoneInputLevelChanged(int level) {
    // Each level is shown with the phone's current mute, so a muted mic shows as muted whatever
    // the level.
    _indicators->showMicLevel(micMuted(), level);
}

void ConversationViewController::micMutedChanged(bool /*muted*/) {
    // The argument is ignored; the buttons are rebuilt from the current state, which reads the
    // mute again.
    updateCallButtons();
}

void ConversationViewController::ovmdConversationPropertyChanged(const std::string& name) {
    // Property names other than these three are ignored; with the model gone the related strip is
    // given nullptr.
    if (name == OVConversationModel::visualStateNameProperty)
        updateCallButtons();
    else if (name == OVConversationModel::connectionStatusDisplayProperty)
        updateConnectionMessage();
    else if (name == OVConversationModel::myRelatedConversationModelProperty)
        _partyRows->showRelatedStrip(
            _conversationModel ? _conversationModel->getRelatedConversation() : nullptr);
}

void ConversationViewController::ovmdConversationFocusRequested(const std::string&) {
    // Does nothing while the panel is outside a window; the property name is not used.
    if (auto* view = _o.conversationView.get(); view && view->window())
        view->window()->makeFirstResponder(view);
}

void ConversationViewController::connectionStatusChange(int /*status*/) {
    hub::updateToolbar();
}

void ConversationViewController::isSecureUpdate(bool /*secure*/) {
    // The flag is read again from the conversation instead of the argument.
    _indicators->showSecure(_conversation->isSecure());
}

void ConversationViewController::conversationEnded() {
    // The level notifications stop and the Mute button hides; the party rows stay, as
    // participantRemoved() leaves them while ended.
    _indicators->stopObservingLevels();
    if (_o.muteMic)
        _o.muteMic->setHidden(true);
}

void ConversationViewController::applySearchFilter(const std::string& text) {
    // The search filter and the field's edits both set the number entered; neither acts once
    // cleanup() has dropped the model.
    if (_numberEntryModel)
        _numberEntryModel->setNumberEntered(text);
}

void ConversationViewController::textDidChange(const platform::Notification& /*notification*/) {
    if (_numberEntryModel && _o.numberEntryTextField)
        _numberEntryModel->setNumberEntered(_o.numberEntryTextField->stringValue());
}

// Delegates are removed while the shared pointers still hold their objects, and only then are the
// pointers reset; a second run finds them empty and skips those steps.
void ConversationViewController::cleanup() {
    _indicators->stopObservingLevels();
    _partyRows->clear();
    if (_conversation)
        _conversation->removeDelegate(this);
    if (_conversationModel)
        _conversationModel->removeDelegate(this);
    if (_numberEntryModel)
        _numberEntryModel->removeDelegate(this);
    if (_autoCompleteModel)
        _autoCompleteModel->removeDelegate(this);
    if (_phoneService)
        _phoneService->removeDelegate(this);
    _phoneService.reset();
    _conversation.reset();
    _conversationModel.reset();
    _numberEntryModel.reset();
    _autoCompleteModel.reset();
    _cefSuggestions.clear();
    // The views do not own their controller, so it is cleared here before this controller can go.
    for (auto* view : {_o.conversationView.get(), _o.conversationHoldView.get()})
        if (view)
            view->setController(nullptr);
    if (_o.numberEntryTextField) {
        _o.numberEntryTextField->setDelegate(nullptr);
        _o.numberEntryTextField->setDataSource(nullptr);
    }
    // Only direct subviews are visited, the same ones awake() set, and only targets still pointing
    // here are cleared, so a control given another target keeps it.
    auto clearTargets = [this](platform::View* parent) {
        if (parent)
            for (const auto& sub : parent->subviews())
                if (auto* control = dynamic_cast<platform::Control*>(sub.get());
                    control && control->target() == this)
                    control->setTarget(nullptr);
    };
    clearTargets(_o.buttonsView.get());
    clearTargets(_o.numberEntryView.get());
    clearTargets(_o.conversationView.get());
    clearTargets(_o.conversationHoldView.get());
    // With the item gone, relayoutItem() returns early from any later callback.
    _viewItem.reset();
}
